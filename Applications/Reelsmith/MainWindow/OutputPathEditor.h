#pragma once

#include "TranscodeBase/TranscoderModel.h"
#include "Velmora/Pointers.h"

#include "ui_OutputPathEditor.h" // the form; tests reach its widgets through GetUi()

#include <QWidget>

#include <cstdint>
#include <map>

namespace Velmora {

// Popup that renames the output file of one list item. OK or Enter hands the name to the
// model; a name that is empty, starts with a dot (a hidden file), or would make the output the
// item's own source file is refused: the editor stays open and says why under the name.
// Opened again before the model's thread has made a name handed over, it shows that name.
class OutputPathEditor : public QWidget
{
    Q_OBJECT

public:
    OutputPathEditor(TranscoderModel& model, QWidget* parent = nullptr);
    ~OutputPathEditor() override;

    void SetItemUid(unsigned int itemUid);
    unsigned int GetItemUid() const { return m_itemUid; }

    // Why a name is refused for the current item; empty when it is acceptable.
    QString CheckName(const QString& name) const;

    Ui_OutputPathEditor& GetUi() { return *m_ui; }

public slots:
    void Accept();

signals:
    void Closed();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowRefusal(const QString& reason);
    // The height the form needs at the current width.
    void FitHeight();

    PropagateConstPtr<Ui_OutputPathEditor> m_ui;
    TranscoderModel& m_model;
    unsigned int m_itemUid = 0;
    // Names handed to the model that its published states may not show yet, by item, with the
    // number of the hand-over (a later one replaces an earlier).
    struct Handed
    {
        QString name;
        uint64_t number = 0;
    };
    std::map<unsigned int, Handed> m_handed;
    uint64_t m_handedCount = 0;
};

} // namespace Velmora
