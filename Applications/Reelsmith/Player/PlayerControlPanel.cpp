/*
 * Builds the player's control panel from its form and wires the cut module to it: the timeline,
 * the cut buttons and the trim settings view go to presenters, an interactor and a statistics
 * handler, which reach the item and the panel through proxies. As an item editor it turns the
 * current item's cut into applied and reset states. Pausing and frame steps are done by clicking
 * the form's own buttons, so whoever listens to those buttons carries them out. ShowCutMarkers
 * starts a trim session; HideCutMarkers or OnClosePlayer ends it.
 */
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"

#include "Applications/Reelsmith/Cut/Adapters/CutController.h"
#include "Applications/Reelsmith/Cut/Adapters/CutPresenter.h"
#include "Applications/Reelsmith/Cut/Adapters/StatisticsHandler.h"
#include "Applications/Reelsmith/Cut/Adapters/TimelinePresenter.h"
#include "Applications/Reelsmith/Cut/Details/PlayerCutControls.h"
#include "Applications/Reelsmith/Cut/UseCases/CutUseCase.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"
#include "Applications/Reelsmith/Player/EntityProxies.h"
#include "Applications/Reelsmith/Player/TrimController.h"

#include "ui_PlayerControlPanel.h"

#include "LoomToolbox/MediaTime.h"
#include "TranscodeBase/ItemEffects.h"

#include <QEvent>
#include <QTimer>

namespace Velmora {

PlayerControlPanel::PlayerControlPanel(QWidget* parent)
    : IControlPanel(parent)
    , m_ui(std::make_unique<Ui_PlayerControlPanel>())
    , m_trimController(std::make_unique<TrimController>())
{
    m_ui->setupUi(this);
    m_classIds = {Proc::SettingsFilterCutController::CLASS_ID};

    for (Gui::TimeEdit* edit : {m_ui->ProgressEdit, m_ui->TotalEdit}) {
        edit->SetForceMaxtimeFormat(true);
        edit->setCurrentSection(QDateTimeEdit::SecondSection);
    }

    m_playThumb = m_ui->Progress->GetPlayThumb();
    connect(m_playThumb, &Gui::AdvancedSliderThumb::stepped, this, &PlayerControlPanel::ProgressSteped);

    // Also fires when the timeline's position is written into the edit by the last connection of
    // this constructor, so the stored time follows playback as well as typing.
    connect(m_ui->ProgressEdit, &QTimeEdit::timeChanged, this,
            [this](const QTime& time) { m_currentProgressTime = Util::QTimeToAvTime(time); });
    // Made before the control-panel logic connects the same clicks: a frame step pauses first.
    connect(m_ui->NextFrame, &QPushButton::clicked, this, &PlayerControlPanel::PausePlayback);
    connect(m_ui->PrevFrame, &QPushButton::clicked, this, &PlayerControlPanel::PausePlayback);
    // The output view is requested before the editor is asked for, so listeners have the mode
    // change first.
    connect(m_ui->openEditorButton, &QToolButton::clicked, this, [this] {
        emit PlayerViewModeChanged(PVM_OUTPUT);
        emit OpenEditorClicked();
    });
    m_ui->Progress->jumpOnClick = true;

    // The cut module. The timeline and the cut buttons are shared with it: the destructor takes
    // them out of the form before the last owner lets go.
    using namespace Converter;
    m_timeline =
        std::shared_ptr<Adapters::ITimeline>(m_ui->Progress, [](Adapters::ITimeline* t) { delete t; });
    m_cutControls = std::shared_ptr<Adapters::ICutSettingsView>(
        m_ui->trimControlPanel, [](Adapters::ICutSettingsView* c) { delete c; });
    m_timelinePresenter = std::make_shared<Adapters::TimelinePresenter>(m_timeline, m_cutControls);
    // This view comes from a static call of the trim settings widget and is not part of this form,
    // which is why the destructor detaches only the timeline and the cut buttons.
    const std::shared_ptr<Adapters::ICutSettingsView> settingsPanel = TrimSettingsWidget::GetSettingsPanel();
    m_cutPresenter = std::make_shared<Adapters::CutPresenter>(settingsPanel, m_timelinePresenter);
    // The two presenters refer to each other. The cut presenter takes the timeline presenter when
    // it is made, so the link back can be set only now; the destructor cuts it before releasing
    // either.
    m_timelinePresenter->SetCutPresenter(m_cutPresenter);
    m_itemProxy = std::make_shared<Entities::DataItemProxy>();
    m_editorProxy = std::make_shared<Entities::ItemEditorProxy>(this);
    // The controller and the player proxy are not kept as members: they live only as long as the
    // objects they are passed to hold them.
    auto controller = std::make_shared<Adapters::CutController>(m_itemProxy);
    auto player = std::make_shared<Entities::PlayerProxy>(this);
    m_cutInteractor = std::make_unique<UseCases::CutInteractor>(m_itemProxy, m_editorProxy, player,
                                                                m_cutPresenter, controller);
    m_cutStatistics = std::make_shared<Adapters::StatisticsHandler>(
        settingsPanel, m_timelinePresenter, m_cutControls, controller, m_itemProxy, m_editorProxy);

    connect(m_ui->Progress, &Converter::Details::Timeline::TimeBoundsChanged, this,
            [this] { m_ui->TotalEdit->setTime(Util::AvTimeToQTime(m_ui->Progress->GetMaxTime())); });
    connect(m_ui->Progress, &Converter::Details::Timeline::PlaybackTimeChanged, this, [this] {
        m_ui->ProgressEdit->setTime(Util::AvTimeToQTime(m_ui->Progress->GetPlaybackPosition()));
    });
}

PlayerControlPanel::~PlayerControlPanel()
{
    m_timelinePresenter->SetCutPresenter(nullptr);
    // With a parent left in place, Qt would delete both widgets together with the panel, and a
    // shared pointer still held elsewhere would free them again. Without a parent, only the shared
    // pointers' deleters free them.
    m_ui->Progress->setParent(nullptr);
    m_ui->trimControlPanel->setParent(nullptr);
    // These drop the panel's own shares while the form and the panel still exist, since the
    // proxies keep a plain pointer to the panel.
    m_cutControls.reset();
    m_timeline.reset();
    m_cutStatistics.reset();
    m_timelinePresenter.reset();
    m_cutInteractor.reset();
    m_editorProxy.reset();
    m_itemProxy.reset();
    m_cutPresenter.reset();
}

QPushButton* PlayerControlPanel::GetPlayPauseButton() const
{
    return m_ui->PlayPause;
}
QToolButton* PlayerControlPanel::GetFullscreenButton() const
{
    return m_ui->Fullscreen;
}
QPushButton* PlayerControlPanel::GetNextFrameButton() const
{
    return m_ui->NextFrame;
}
QPushButton* PlayerControlPanel::GetPrevFrameButton() const
{
    return m_ui->PrevFrame;
}
Gui::TimeEdit* PlayerControlPanel::GetProgressEdit() const
{
    return m_ui->ProgressEdit;
}
Gui::TimeEdit* PlayerControlPanel::GetTotalEdit() const
{
    return m_ui->TotalEdit;
}
Converter::Details::Timeline* PlayerControlPanel::GetProgress() const
{
    return m_ui->Progress;
}
Converter::Details::PlayerCutControls* PlayerControlPanel::GetPlayerCutControls() const
{
    return m_ui->trimControlPanel;
}
Gui::VolumeControl* PlayerControlPanel::GetVolumeControl() const
{
    return m_ui->volumeControl;
}
QToolButton* PlayerControlPanel::GetSnapshotButton() const
{
    return m_ui->Snapshot;
}
QToolButton* PlayerControlPanel::GetOpenEditorButton() const
{
    return m_ui->openEditorButton;
}
int PlayerControlPanel::GetStateWidgetIndex() const
{
    return m_ui->stateSwitchWidget->currentIndex();
}

void PlayerControlPanel::ClickPlayPause()
{
    m_ui->PlayPause->click();
}

void PlayerControlPanel::PausePlayback()
{
    // A click toggles playback, so it is made only while "isPlay" is false; when it is true the
    // call does nothing. A property that was never set also reads as false and leads to a click.
    if (!m_ui->PlayPause->property("isPlay").toBool())
        m_ui->PlayPause->click();
}

void PlayerControlPanel::SetPlayerViewMode(const Velmora::PlayerViewMode& mode)
{
    // The mode is only announced, not stored here, so asking twice for the same mode emits the
    // signal twice.
    emit PlayerViewModeChanged(mode);
}

void PlayerControlPanel::SwitchToOutputMode()
{
    emit PlayerViewModeChanged(PVM_OUTPUT);
}

void PlayerControlPanel::SwitchToInputMode()
{
    emit PlayerViewModeChanged(PVM_INPUT);
}

void PlayerControlPanel::SwitchControlIndex(StateWidgetIndex index)
{
    m_ui->stateSwitchWidget->setCurrentIndex(int(index));
}

void PlayerControlPanel::ShowCutMarkers()
{
    // The statistics session starts last, once cut mode, interval, position and page are set up.
    // Each call sets the interval to Default and moves playback to 0, so nothing of an earlier
    // session's position carries over.
    m_timelinePresenter->SetCutModeEnabled(true);
    m_cutInteractor->SetInterval(Converter::Entities::ICutInteractor::Default);
    m_ui->Progress->SetPlaybackPosition(0);
    SwitchControlIndex(TrimControlsPage);
    m_cutStatistics->OnCutSessionStart();
}

void PlayerControlPanel::HideCutMarkers()
{
    m_timelinePresenter->SetCutModeEnabled(false);
    SwitchControlIndex(EmptyPage);
    m_cutStatistics->OnCutSessionEnd();
}

void PlayerControlPanel::OnClosePlayer()
{
    // Ends the session as HideCutMarkers does, but leaves the shown state page as it is.
    m_timelinePresenter->SetCutModeEnabled(false);
    m_cutStatistics->OnCutSessionEnd();
}

bool PlayerControlPanel::IsValidInterval() const
{
    return m_cutInteractor->IsValidInterval();
}

void PlayerControlPanel::IntervalErased()
{
    m_cutPresenter->IntervalErased();
}

void PlayerControlPanel::OnRemoveInterval()
{
    // Waits for the next turn of the event loop, so the removal that led here finishes before the
    // apply is requested. The timer is bound to the panel and does not fire once the panel is
    // gone.
    QTimer::singleShot(0, this, &PlayerControlPanel::RequestApply);
}

// The size of the step does not matter: 5 clicks the next-frame button once, -5 the previous-frame
// button once, and 0 counts as back. Since these are real clicks, playback is paused first, as
// with the user's own.
void PlayerControlPanel::ProgressSteped(int steps)
{
    (steps <= 0 ? m_ui->PrevFrame : m_ui->NextFrame)->click();
}

// ---- trim editor ----------------------------------------------------------------------------

void PlayerControlPanel::OnActiveItemChanged(unsigned int uid)
{
    // The history belongs to one item, so it is dropped only when the uid differs; a repeated
    // notice for the same item keeps it. The comparison has to come before the base call, which
    // receives the new uid.
    if (uid != m_activeUid)
        m_cutInteractor->ClearHistory();
    AbstractItemEditor::OnActiveItemChanged(uid);
    SetEditorActive();
}

void PlayerControlPanel::SetEditorActive()
{
    AbstractItemEditor::SetEditorActive();
    // From here on the cut module sees this item through the proxy. With no current item the proxy
    // is empty and the cut counts as off, so the applied and reset states both go out as false.
    m_itemProxy->SetActiveItem(m_currentItem);
    const bool cut = m_currentItem && ItemEffects::GetCutOrDefault(*m_currentItem).IsEnabled();
    m_applied = cut;
    emit ChangeAppliedState(cut);
    SwitchControlIndex(TrimControlsPage);
    emit ChangeResetState(cut);
}

void PlayerControlPanel::SetEditorInactive()
{
    AbstractItemEditor::SetEditorInactive();
    // An empty proxy reports 0 for both durations, so the cut module no longer works on the item
    // that was left.
    m_itemProxy->SetActiveItem(nullptr);
    m_ui->Progress->SetPlaybackPosition(0);
}

void PlayerControlPanel::ResetEffects(const std::string&)
{
    // The id is ignored, as this editor has only the cut to reset. The flag is cleared before the
    // signals go out, so a slot that asks for it already sees the cut as not applied. The proxy
    // then calls OnReset on each registered handler, and the view switches to output.
    m_applied = false;
    emit ChangeResetState(false);
    emit ChangeAppliedState(false);
    m_editorProxy->Reset();
    emit EnableCutButton(false);
    emit PlayerViewModeChanged(PVM_OUTPUT);
}

bool PlayerControlPanel::HasDefaultSettings()
{
    return m_cutInteractor->IsDefaultInterval();
}

// ---- Qt -------------------------------------------------------------------------------------

void PlayerControlPanel::UpdateEditPositions()
{
    m_ui->ProgressEdit->updateStyle();
    m_ui->TotalEdit->updateStyle();
    m_ui->Progress->updateThumbLayout();
    update();
}

void PlayerControlPanel::resizeEvent(QResizeEvent* event)
{
    IControlPanel::resizeEvent(event);
    UpdateEditPositions();
}

void PlayerControlPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        m_ui->volumeControl->retranslateUI(this);
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Deferred because the base class has not handled the event yet; the edits and the
        // timeline thumbs are updated once the font or style change has been processed.
        QTimer::singleShot(0, this, &PlayerControlPanel::UpdateEditPositions);
    }
    IControlPanel::changeEvent(event);
}

} // namespace Velmora
