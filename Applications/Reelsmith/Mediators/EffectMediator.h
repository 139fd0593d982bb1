#pragma once
// Joins the editing window's effect parts: owns the effect controller, connects the effect tool
// bar and the effect panel to it, shows the cut markers only on the trim page (where the panel's
// Apply button is hidden), locks the tool bar, the cut controls and Done while a file is saved
// without converting, and passes the controller's results on through its own signals.
// GUI thread only.

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"

#include "TranscodeBase/LossyFlags.h"
#include "TranscodeBase/TranscoderModel.h"
#include "TuningSets/AvTime.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora {

class EffectController;
class EffectsToolBar;
class EffectsWidget;
namespace App {
class ISettingsManager;
} // namespace App

class EffectMediator : public QObject
{
    Q_OBJECT

public:
    explicit EffectMediator(IItemAccess& items, App::ISettingsManager* settings = nullptr);
    ~EffectMediator() override;
    EffectMediator(const EffectMediator&) = delete;
    EffectMediator& operator=(const EffectMediator&) = delete;

    std::shared_ptr<EffectController> GetEffectController() const { return m_controller; }
    EffectsWidget* GetEffectsWidget() const { return m_panel; }
    EffectsToolBar* GetEffectsToolBar() const { return m_toolBar; }

    // The item the player shows: it becomes the controller's current item.
    void SetPlayingItemUid(uint32_t uid);
    // Same with the copy of the item already at hand (taken at once).
    void SetPlayingItem(const DataItemPtr& copy);
    uint32_t GetPlayingItemUid() const { return m_playingUid; }
    bool IsLosslessSaveInProgress() const { return m_losslessSave; }
    // Same as a click on the id's tool-bar button.
    void ActivateEffect(const std::string& id);

public slots:
    void OnEffectActivated(const std::string& id);
    void OnLosslessSaveStatusChanged(bool inProgress);

signals:
    void TranscodingRangeChanged(Velmora::avTime left, Velmora::avTime right);
    void PausePlayback();
    void NeedRebuildNet();
    void VisibleChangesApplied(uint32_t itemUid, bool applied);
    void EffectActivated(const Velmora::GUIEffectId& id);
    void HideCutMarkers();
    void ShowCutMarkers();
    void ResendActiveEffectSettings();
    void DoneClicked();
    void ApplyClicked();
    void ResetClicked();
    void ItemChanged();
    void RequestModeIn();
    void RequestModeOut();
    void LossyFlagsChanged(Velmora::Proc::LossyFlags flags);
    void SubtitlesIndexChanged(uint32_t itemUid);
    void ApplyEffectToAll(uint32_t itemUid, std::vector<std::string> effectsGroup);

private:
    // A tool-bar click: shows the page, lets the controller settle the open page and open the
    // new one, then sets the page up. When the user keeps the open page, the tool bar and the
    // panel go back to it.
    void OnToolBarActivated(const GUIEffectId& id);

    std::shared_ptr<EffectController> m_controller;
    EffectsWidget* m_panel = nullptr;
    EffectsToolBar* m_toolBar = nullptr;
    uint32_t m_playingUid = 0;
    bool m_losslessSave = false;
};

} // namespace Velmora
