#pragma once
// Ties the player together: answers the main window's requests (show the player for the current
// item, play or pause a row, block the interface), follows the list's current item, checks that
// the item's file still exists, switches the Input and Output views, enters and leaves full
// screen, takes snapshots through a save dialog, and tells the user when playback fails.
// Also shows the editing window for the current item, opening the page the item used last (or
// the first that suits it), and picks the Input or Output view as pages open and effects change.

#include "Applications/Reelsmith/Mediators/EffectMediator.h"
#include "Applications/Reelsmith/Player/PlayerController.h"
#include "Applications/Reelsmith/Player/PlayerTypes.h"

#include "TranscodeBase/TranscoderModel.h"

#include "BaseFacets/WorkPool.h"

#include <QObject>
#include <QString>

#include <thread>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora {

class MainForm;
class IPlaybackEngine;
class PlayerWidget;
namespace Media {
class JobControl;
} // namespace Media
namespace App {
class HotkeyManager;
class HotkeyListener;
class ISettingsManager;
} // namespace App

class PlayerMediator : public QObject
{
    Q_OBJECT

public:
    // `engine`, `views` and `withoutWindow` are for tests (see PlayerController).
    PlayerMediator(MainForm& mainForm, IDataItemSourceChangeable& source,
                   const std::shared_ptr<App::HotkeyManager>& hotkeys,
                   std::unique_ptr<IPlaybackEngine> engine = nullptr,
                   PlayerController::ViewBuilder views = {}, bool withoutWindow = false);
    ~PlayerMediator() override;
    PlayerMediator(const PlayerMediator&) = delete;
    PlayerMediator& operator=(const PlayerMediator&) = delete;

    std::shared_ptr<EffectMediator> GetEffectMediator() const { return m_effectMediator; }
    uint32_t GetCurrentItemUid() const { return m_currentItemUid; }
    PlayerController* GetController() const { return m_controller.get(); }
    PlayerWidget* GetPlayerWindow() const { return m_player; }
    bool IsFullScreen() const { return m_fullScreen; }
    const QString& GetTitle() const { return m_title; }

    void UpdatePlayerWindowTitle();
    void Update();
    void PlayerSetDataItem(uint32_t uid);
    void PlayerRemoveFile();
    bool CheckFileAvailable(const std::shared_ptr<DataItem>& item);
    // Opens the editor page the current item asks for, or the first that suits it.
    void ActivateInitialEffect();
    // The page ActivateInitialEffect opens for `item` (a pure rule, for tests).
    static GUIEffectId InitialEffectFor(const DataItem& item);

public slots:
    void OnPresetConfigured();
    void OnItemClicked(uint32_t itemUid);
    void OnItemChange(uint32_t itemUid);
    void OnItemAboutToRemove(uint32_t itemUid);
    void OnCurrentItemChanged(uint32_t itemUid);
    void OnPlayerViewModeChanged(const Velmora::PlayerViewMode& selectedModeIndex);
    void OnToggleFullScreenMode(bool state);
    void OnItemPlayPauseAction(uint32_t itemUid);
    void OnPlayingFileChanged(const std::string& title, bool hasVideo);
    void OnShowPlayer();
    void OnShowEditor();
    void OnOpenAudioEditor();
    void OnOpenEditorClicked();
    // Asks for a name, then decodes and saves on a worker thread: the window stays live, the
    // snapshot button is disabled meanwhile; SnapshotFinished tells the outcome.
    void OnSaveSnapshot();
    bool IsSavingSnapshot() const { return m_snapshotThread.Joinable() && !m_snapshotDone; }
    void OnGoWindowed();
    void OnGoFullscreen();
    void OnBlockInterface(bool block);
    void PlayerPlay();
    void PlayerPause();
    void PlayerStop();
    void OnApplyDialogShown(bool apply, bool remember);

signals:
    void NeedToTrackShowPlayer(bool editorMode);
    void RemoveItemFromModel(uint32_t itemUid);
    // A snapshot ended: saved, or not (the user was told why).
    void SnapshotFinished(bool saved);

private:
    void OnChangedPlayerViewMode(PlayerViewMode mode);
    void OnPlaybackFailed(bool inputError);
    void OnResetActiveChanged(bool state);
    void OnEffectItemChanged();
    void OnEffectActivatedViewMode(const GUIEffectId& id);
    // The player's overlay joins the overlay editors (PlayerMediatorOverlay.cpp).
    void WireEffectOverlay();
    void OnSnapshotSaved(const QString& file, const QString& error);
    void JoinSnapshot();

    MainForm& m_mainForm;
    uint32_t m_currentItemUid = 0;
    std::shared_ptr<EffectMediator> m_effectMediator;
    PlayerWidget* m_player = nullptr;
    std::shared_ptr<PlayerController> m_controller;
    QString m_title;
    App::ISettingsManager& m_settings;
    bool m_fullScreen = false;
    IDataItemSourceChangeable& m_source;
    std::shared_ptr<App::HotkeyManager> m_hotkeys;
    App::HotkeyListener* m_exitFullScreen = nullptr;
    // What the player shows of an item: the effect controller's working copy while the item is
    // edited, else the list's item.
    std::unique_ptr<IDataItemSource> m_previewSource;
    // The snapshot being saved: its worker and the flag that stops it.
    std::shared_ptr<Media::JobControl> m_snapshotControl;
    Core::WorkThread m_snapshotThread;
    bool m_snapshotDone = true;
};

} // namespace Velmora
