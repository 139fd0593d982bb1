#pragma once
// The row of three cut buttons under the player, shown with the cut tools: Begin and End put the
// start or the end of the fragment to cut at the current playback time ([ and ]), Delete cuts the
// selected fragment out (Delete). Like the player's other buttons they carry their key in the
// "hotkey" property under an "actionId"; the program's hotkey manager gives them their window
// shortcuts (a shortcut of their own would make each key ambiguous). It has no times or undo
// controls of its own; the timeline presenter wraps it with the timeline into one cut view.

#include "Applications/Reelsmith/Cut/Adapters/ICutSettingsView.h"
#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <map>

namespace Velmora::Converter::Details {

class PlayerCutControls : public QWidget,
                          public Adapters::ICutSettingsView,
                          public Core::EventHandlerList<Adapters::ICutSettingsViewEventObserver>
{
    Q_OBJECT

public:
    explicit PlayerCutControls(QWidget* parent = nullptr);
    ~PlayerCutControls() override;

    // The current playback time, which Begin and End report.
    void SetPlaybackTime(avTime time) { m_playbackTime = time; }
    avTime GetPlaybackTime() const { return m_playbackTime; }
    QPushButton* GetButton(int control) const;

    void SetCutModeEnabled(bool) override {}
    bool IsControlEnabled(int control) const override;
    void SetControlEnabled(int control, bool enabled) override;
    void SetCutBeginTime(avTime) override {}
    void SetCutEndTime(avTime) override {}
    void SetDeletedIntervals(const std::vector<UseCases::ICutController::Interval>&) override {}
    void OnReset() override {}

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetTexts();

    avTime m_playbackTime = 0;
    QPointer<LoomPane> m_frame;
    std::map<int, QPointer<QPushButton>> m_buttons;
};

} // namespace Velmora::Converter::Details
