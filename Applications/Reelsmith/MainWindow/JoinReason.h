#pragma once
// Why the Join box cannot be ticked, told where the user looks for it: the box's tool tip, and a
// short message when the box or its label is clicked while it is off.

#include "TranscodeBase/ItemState.h"
#include "TranscodeBase/TrimmedPreset.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QAbstractButton;
class QWidget;

namespace Velmora {

class TranscoderModel;

// The reason, in words, that `items` (the list, in order) cannot be joined into the general
// preset; empty when they can.
QString JoinBlockedReason(const std::vector<ItemStatePtr>& items, const TrimmedPreset& general);

// Explains a disabled Join box: its tool tip and a click on it or on `label` give the reason the
// model's list has now. Lives as long as the box.
class JoinBoxExplainer : public QObject
{
    Q_OBJECT

public:
    JoinBoxExplainer(TranscoderModel& model, QAbstractButton* box, QWidget* label);

    QString Reason() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Explain();

    TranscoderModel& m_model;
    QPointer<QAbstractButton> m_box;
    bool m_explaining = false;
};

} // namespace Velmora
