#include "Applications/Reelsmith/Player/PlayerControlPanel.h"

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

    connect(m_ui->ProgressEdit, &QTimeEdit::timeChanged, this,
            [this](const QTime& time) { m_currentProgressTime = Util::QTimeToAvTime(time); });
    // Made before the control-panel logic connects the same clicks: a frame step pauses first.
    connect(m_ui->NextFrame, &QPushButton::clicked, this, &PlayerControlPanel::PausePlayback);
    connect(m_ui->PrevFrame, &QPushButton::clicked, this, &PlayerControlPanel::PausePlayback);
    connect(m_ui->openEditorButton, &QToolButton::clicked, this, [this] {
        emit PlayerViewModeChanged(PVM_OUTPUT);
        emit OpenEditorClicked();
    });
    m_ui->Progress->jumpOnClick = true;

    connect(m_ui->Progress, &Converter::Details::Timeline::TimeBoundsChanged, this,
            [this] { m_ui->TotalEdit->setTime(Util::AvTimeToQTime(m_ui->Progress->GetMaxTime())); });
    connect(m_ui->Progress, &Converter::Details::Timeline::PlaybackTimeChanged, this, [this] {
        m_ui->ProgressEdit->setTime(Util::AvTimeToQTime(m_ui->Progress->GetPlaybackPosition()));
    });
}

PlayerControlPanel::~PlayerControlPanel() = default;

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
    return nullptr;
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
    if (!m_ui->PlayPause->property("isPlay").toBool())
        m_ui->PlayPause->click();
}

void PlayerControlPanel::SetPlayerViewMode(const Velmora::PlayerViewMode& mode)
{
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
    m_ui->Progress->SetPlaybackPosition(0);
    SwitchControlIndex(TrimControlsPage);
}

void PlayerControlPanel::HideCutMarkers()
{
    SwitchControlIndex(EmptyPage);
}

void PlayerControlPanel::OnClosePlayer() {}

void PlayerControlPanel::OnRemoveInterval()
{
    QTimer::singleShot(0, this, &PlayerControlPanel::RequestApply);
}

void PlayerControlPanel::ProgressSteped(int steps)
{
    (steps <= 0 ? m_ui->PrevFrame : m_ui->NextFrame)->click();
}

// ---- trim editor ----------------------------------------------------------------------------

void PlayerControlPanel::OnActiveItemChanged(unsigned int uid)
{
    AbstractItemEditor::OnActiveItemChanged(uid);
    SetEditorActive();
}

void PlayerControlPanel::SetEditorActive()
{
    AbstractItemEditor::SetEditorActive();
    m_trimController->SetActiveItem(m_currentItem);
    const bool cut = m_currentItem && ItemEffects::GetCutOrDefault(*m_currentItem).IsEnabled();
    m_applied = cut;
    emit ChangeAppliedState(cut);
    SwitchControlIndex(TrimControlsPage);
    emit ChangeResetState(cut);
}

void PlayerControlPanel::SetEditorInactive()
{
    AbstractItemEditor::SetEditorInactive();
    m_trimController->SetActiveItem(nullptr);
    m_ui->Progress->SetPlaybackPosition(0);
}

void PlayerControlPanel::ResetEffects(const std::string&)
{
    if (m_currentItem)
        m_trimController->Reset();
    m_applied = false;
    emit ChangeResetState(false);
    emit ChangeAppliedState(false);
    emit EnableCutButton(false);
    emit PlayerViewModeChanged(PVM_OUTPUT);
}

bool PlayerControlPanel::HasDefaultSettings()
{
    return m_trimController->IsDefault();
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
        QTimer::singleShot(0, this, &PlayerControlPanel::UpdateEditPositions);
    }
    IControlPanel::changeEvent(event);
}

} // namespace Velmora
