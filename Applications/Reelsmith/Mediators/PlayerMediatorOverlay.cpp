// The player's overlay (crop, captions and image watermark frames drawn on the picture) and the
// editors that feed it meet here.

#include "Applications/Reelsmith/Mediators/PlayerMediator.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/Overlay/PlayerEffectCoordinator.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CaptionsSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CropSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkSettingsWidget.h"
#include "Applications/Reelsmith/Mediators/EffectMediator.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Player/PlayerController.h"

#include "FramePainterPanels/VideoPlaybackOpenglWindow.h"

#include <glog/logging.h>

namespace Velmora {

namespace {

// Joins one editor and the coordinator in both directions: the editor reports parameter changes to
// the coordinator, which in turn knows the editor as the listener for `id`. An editor type used
// here must have SetEffectParameterChangeHandler and a ResendEffectSettings that both signals can
// call.
template <class Editor>
void Wire(Editor* editor, const GUIEffectId& id, PlayerEffectCoordinator* coordinator,
          EffectMediator* mediator)
{
    // The callers pass the result of a dynamic_cast, so null also stands for an editor of another
    // class; that effect is then left unlinked.
    if (!editor)
        return;
    editor->SetEffectParameterChangeHandler(coordinator);
    coordinator->RegisterListener(id, editor);
    // Two senders lead to the same slot: the overlay and the mediator can each make the editor
    // send its settings again. Qt drops both connections when the editor is destroyed.
    QObject::connect(coordinator, &PlayerEffectCoordinator::RequestEffectSettings, editor,
                     &Editor::ResendEffectSettings);
    QObject::connect(mediator, &EffectMediator::ResendActiveEffectSettings, editor,
                     &Editor::ResendEffectSettings);
}

} // namespace

void PlayerMediator::WireEffectOverlay()
{
    PlayerController* player = m_controller.get();
    const std::shared_ptr<EffectController> effects =
        m_effectMediator ? m_effectMediator->GetEffectController() : nullptr;
    Player::VideoPlaybackOpenglWindow* window = player ? player->GetPlaybackWindow() : nullptr;
    if (!effects || !window)
        return; // no player window (a run without one): nothing to draw on
    auto* coordinator = new PlayerEffectCoordinator(player);
    try {
        // Linking comes before anything else refers to the coordinator, so after an exception it
        // can be deleted at once and the player goes on without an overlay.
        coordinator->SetLinkToPlayer(window, nullptr, window->GetRenderer());
    } catch (const std::exception& e) {
        LOG(ERROR) << "The player's overlay is not available: " << e.what();
        delete coordinator;
        return;
    }
    // The view is asked for at each call rather than stored, so the answer follows every switch
    // between the views.
    coordinator->SetPlayerModeSource([player] { return player->GetPlayerViewMode() == PVM_OUTPUT; });
    player->SetEffectCoordinator(coordinator);
    EffectMediator* mediator = m_effectMediator.get();
    Wire(dynamic_cast<CropSettingsWidget*>(effects->GetEditor(GUI_EFFECT_CROP)), GUI_EFFECT_CROP, coordinator,
         mediator);
    Wire(dynamic_cast<WatermarkSettingsWidget*>(effects->GetEditor(GUI_EFFECT_WATERMARK)),
         GUI_EFFECT_WATERMARK, coordinator, mediator);
    Wire(dynamic_cast<CaptionsSettingsWidget*>(effects->GetEditor(GUI_EFFECT_CAPTIONS)), GUI_EFFECT_CAPTIONS,
         coordinator, mediator);
    QObject::connect(effects.get(), &EffectController::CurrentEffectChanged, coordinator,
                     [coordinator](const GUIEffectId& id) {
                         // Qt does not support exceptions that leave a slot, so a failure ends
                         // here in the log.
                         try {
                             coordinator->SetCurrentEffect(id);
                         } catch (const std::exception& e) {
                             LOG(ERROR) << "The overlay of " << id << " cannot be shown: " << e.what();
                         }
                     });
}

} // namespace Velmora
