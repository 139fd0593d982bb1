#pragma once
// The precise-entry form of the cut tools on the trim page: time fields for the start and the
// end of the fragment to cut out, and the buttons Delete interval, Undo and Redo. The cut
// presenter sets its times and enables its controls; the panel reports the user's edits and
// clicks to its observers (the cut presenter and the cut statistics).
//
// "Editing finished" is reported only when the field's time differs from the time it had when
// the previous editing finished (or, before any, from the first time the user produced), so that
// leaving a field untouched reports nothing.

#include "Applications/Reelsmith/Cut/Adapters/ICutSettingsView.h"
#include "Applications/Reelsmith/Widgets/CustomStepTimeEdit.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include <QLabel>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <map>

namespace Velmora::Converter::Details {

class CutSettingsPanel : public QWidget,
                         public Adapters::ICutSettingsView,
                         public Core::EventHandlerList<Adapters::ICutSettingsViewEventObserver>
{
    Q_OBJECT

public:
    explicit CutSettingsPanel(QWidget* parent = nullptr);
    ~CutSettingsPanel() override;

    void SetCutModeEnabled(bool) override {}
    bool IsControlEnabled(int control) const override;
    void SetControlEnabled(int control, bool enabled) override;
    void SetCutBeginTime(avTime time) override;
    void SetCutEndTime(avTime time) override;
    void SetDeletedIntervals(const std::vector<UseCases::ICutController::Interval>&) override {}
    void OnReset() override {}

    QWidget* GetControl(int control) const;
    Gui::CustomStepTimeEdit* GetBeginEdit() const { return m_begin; }
    Gui::CustomStepTimeEdit* GetEndEdit() const { return m_end; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetTexts();
    Gui::CustomStepTimeEdit* MakeTimeEdit(const char* name);
    void ConnectField(Gui::CustomStepTimeEdit* edit, QTime& remembered, bool begin);

    QPointer<LoomPane> m_frame;
    QPointer<QLabel> m_beginLabel;
    QPointer<QLabel> m_endLabel;
    QPointer<Gui::CustomStepTimeEdit> m_begin;
    QPointer<Gui::CustomStepTimeEdit> m_end;
    QPointer<IconButton> m_cut;
    QPointer<IconButton> m_undo;
    QPointer<IconButton> m_redo;
    std::map<int, QPointer<QWidget>> m_controls;
    QTime m_rememberedBegin;
    QTime m_rememberedEnd;
};

} // namespace Velmora::Converter::Details
