#pragma once
// The recommendation question: a score from 0 to 10 and Send. A passive view; the
// recommendation presenter enables Send and moves the score to the model.

#include "Velmora/Pointers.h"

#include <QDialog>
#include <QString>

namespace Velmora::Converter::Feedback {

class NPSDialog : public QDialog
{
    Q_OBJECT

public:
    // A window of its own: `parent` is not used.
    explicit NPSDialog(QWidget* parent);
    ~NPSDialog() override;

    // The chosen score, -1 when none.
    int GetRating() const;
    void SetRating(int score);
    void SetSendEnabled(bool enabled);
    void SetTitle(const QString& title);
    void SetProductName(const QString& name);

signals:
    void RatingChanged();
    void SendRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();

    class Impl;
    PropagateConstPtr<Impl> m_impl;
};

} // namespace Velmora::Converter::Feedback
