/*
 * Connects the player window's effects panel and tool bar with the EffectController that owns the
 * editing logic. The constructor takes both widgets from the controller's window and does nearly
 * all the wiring; after that, signals pass through here in both directions. An effect is opened by
 * asking the controller first, and only if it agrees does OnEffectActivated adapt the playback
 * controls and announce the effect. A lossless save locks the controls that could disturb it.
 */
#include "Applications/Reelsmith/Mediators/EffectMediator.h"

#include "Applications/Reelsmith/Effect/EffectsToolBar.h"
#include "Applications/Reelsmith/Effect/EffectsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CaptionsSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CropSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkWidget.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"

#include <QToolButton>

namespace Velmora {

namespace {

// An editor that shows its effect over the picture sends its settings again when asked.
template <class Editor>
void ConnectResend(EffectMediator* mediator, QObject* editor)
{
    // A missing editor or one of another type gives null and is skipped. The editor is the
    // receiver, so Qt drops the connection when it is destroyed.
    if (auto* shown = qobject_cast<Editor*>(editor))
        QObject::connect(mediator, &EffectMediator::ResendActiveEffectSettings, shown,
                         &Editor::ResendEffectSettings);
}

} // namespace

EffectMediator::EffectMediator(IItemAccess& items, App::ISettingsManager* settings)
    : m_controller(std::make_shared<EffectController>(items, nullptr, settings))
{
    EffectController* controller = m_controller.get();
    PlayerWidget* window = controller->GetPlayerWidget();
    m_panel = window->GetEffectsPanel();
    m_toolBar = window->GetEffectsToolBarWidget();

    std::set<GUIEffectId> present = m_panel->GetEditorIds();
    // Trim is added by hand so that the tool bar counts it as present even if the panel does not
    // list it among its editors.
    present.insert(GUI_EFFECT_TRIM);
    m_toolBar->SetPresentEditors(present);

    connect(m_toolBar, &EffectsToolBar::EffectActivated, this, &EffectMediator::OnToolBarActivated);
    // These two are activated from within the panel, so unlike OnToolBarActivated they do not ask
    // it to show a page. If the controller refuses, nothing else changes.
    connect(m_panel, &EffectsWidget::WatermarkActivated, this, [this] {
        if (m_controller->ActivateEditor(GUI_EFFECT_WATERMARK))
            OnEffectActivated(GUI_EFFECT_WATERMARK);
    });
    connect(m_panel, &EffectsWidget::CaptionsActivated, this, [this] {
        if (m_controller->ActivateEditor(GUI_EFFECT_CAPTIONS))
            OnEffectActivated(GUI_EFFECT_CAPTIONS);
    });
    connect(controller, &EffectController::CurrentEditorEffectsReset, this,
            &EffectMediator::OnEffectActivated);
    connect(m_panel->GetActionApplyEffect(), &QToolButton::clicked, controller, &EffectController::OnApply);
    connect(m_panel->GetActionResetEffect(), &QToolButton::clicked, controller, &EffectController::OnReset);
    connect(m_panel->GetActionDone(), &QToolButton::clicked, controller,
            &EffectController::HandlePlayerClose);
    connect(m_panel, &EffectsWidget::SubtitlesIndexChanged, this, &EffectMediator::SubtitlesIndexChanged);
    // Signals are connected to signals here: the mediator passes them on unchanged, so its users
    // need not know the controller.
    connect(controller, &EffectController::UpdatePlayer, this, &EffectMediator::NeedRebuildNet);
    connect(controller, &EffectController::RequestModeIn, this, &EffectMediator::RequestModeIn);
    connect(controller, &EffectController::RequestModeOut, this, &EffectMediator::RequestModeOut);
    connect(controller, &EffectController::ApplyEffectToAll, this, &EffectMediator::ApplyEffectToAll);
    connect(controller, &EffectController::ItemChanged, this, &EffectMediator::ItemChanged);
    // Runs the other way: a signal of the mediator is delivered to the controller.
    connect(this, &EffectMediator::LossyFlagsChanged, controller, &EffectController::LossyFlagsChanged);
    connect(controller, &EffectController::ApplyActiveChanged, m_panel, &EffectsWidget::OnApplyActiveChanged);
    connect(controller, &EffectController::ResetActiveChanged, m_panel, &EffectsWidget::OnResetActiveChanged);
    connect(controller, &EffectController::EffectApplyedChanged, m_panel, &EffectsWidget::UpdateLabelState);
    connect(controller, &EffectController::SetApplyToAllVisible, m_panel,
            &EffectsWidget::ToggleApplyToAllVisibility);
    connect(controller, &EffectController::EditorEffectAppliedChanged, m_toolBar,
            &EffectsToolBar::SetEffectApplied);
    connect(controller, &EffectController::AvailableEffectsChanged, m_toolBar,
            &EffectsToolBar::UpdateAvailableEffectsButtons);
    ConnectResend<CropSettingsWidget>(this, m_panel->GetEditor(GUI_EFFECT_CROP));
    ConnectResend<CaptionsSettingsWidget>(this, m_panel->GetEditor(GUI_EFFECT_CAPTIONS));
    ConnectResend<WatermarkSettingsWidget>(this, m_panel->GetEditor(GUI_EFFECT_WATERMARK));
}

EffectMediator::~EffectMediator() = default;

void EffectMediator::SetPlayingItemUid(uint32_t uid)
{
    m_playingUid = uid;
    m_controller->SetCurrentItem(uid);
}

void EffectMediator::SetPlayingItem(const DataItemPtr& copy)
{
    // A null copy means that nothing is playing, recorded as uid 0; the controller is still told,
    // so it can let go of the former item.
    m_playingUid = copy ? copy->GetUid() : 0;
    m_controller->SetCurrentCopy(copy);
}

void EffectMediator::ActivateEffect(const std::string& id)
{
    m_toolBar->ActivateEffect(id);
}

void EffectMediator::OnToolBarActivated(const GUIEffectId& id)
{
    // Read before ActivateEditor, which may change the open editor. Comparing afterwards tells a
    // refusal that kept the page from one that left another editor, or none, open.
    const GUIEffectId openBefore = m_controller->GetActivatedEditorId();
    // The open page stays shown while the user is asked about its changes.
    if (!m_controller->ActivateEditor(id)) {
        if (!openBefore.empty() && m_controller->GetActivatedEditorId() == openBefore) {
            // The user kept the open page.
            m_toolBar->DropCheckedState();
            m_toolBar->SetChecked(openBefore);
        }
        return;
    }
    // The page changes only after the controller has agreed, so page and active editor stay the
    // same effect.
    m_panel->ShowEffectSettings(id);
    OnEffectActivated(id);
}

// Also runs when the controller resets the current editor, so it sets each control for the given
// id instead of relying on the state before.
void EffectMediator::OnEffectActivated(const std::string& id)
{
    PlayerControlPanel* controls = m_controller->GetPlayerPlaybackControlPanel();
    const bool trim = id == GUI_EFFECT_TRIM;
    if (trim)
        controls->ShowCutMarkers();
    else
        controls->HideCutMarkers();
    // Comes after the markers are shown or hidden, so the range is updated for their new state.
    controls->UpdateRangeBetweenMarkers();
    // Trim has no use for the Apply button, so it is hidden there and comes back with any other
    // effect.
    m_panel->GetActionApplyEffect()->setVisible(!trim);
    if (auto* watermarkPage = qobject_cast<WatermarkWidget*>(m_panel->GetPageWidget(GUI_EFFECT_WATERMARK)))
        watermarkPage->SetWatermarkButtonActive(id == GUI_EFFECT_WATERMARK);
    emit EffectActivated(id);
}

// Called with true at the start and false at the end of a save; each control locked by the first
// call is released by the second. While locked, the user can neither switch effects, move the cuts
// nor close with Done.
void EffectMediator::OnLosslessSaveStatusChanged(bool inProgress)
{
    m_losslessSave = inProgress;
    m_toolBar->setEnabled(!inProgress);
    if (auto* trim = qobject_cast<TrimSettingsWidget*>(m_panel->GetPageWidget(GUI_EFFECT_TRIM)))
        trim->SetCutControlsEnabled(!inProgress);
    m_panel->GetActionDone()->setEnabled(!inProgress);
}

} // namespace Velmora
