#pragma once
// Ties the player together: answers the main window's requests (show the player for the current
// item, play or pause a row, block the interface), follows the list's current item, checks that
// the item's file still exists, switches the Input and Output views, enters and leaves full
// screen, takes snapshots through a save dialog, and tells the user when playback fails.
// Also shows the editing window for the current item, opening the page the item used last (or
// the first that suits it), and picks the Input or Output view as pages open and effects change.
// The player plays a private copy of the item (made on the model's thread, renewed when the list
// announces a change of it): showing the player or the editor waits for that copy without
// blocking, and a copy that comes after a newer request, or after the item left the list, is
// dropped.

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Applications/Reelsmith/Mediators/EffectMediator.h"
#include "Applications/Reelsmith/Player/PlayerController.h"
#include "Applications/Reelsmith/Player/PlayerTypes.h"

#include "TranscodeBase/TranscoderModel.h"

#include "BaseFacets/WorkPool.h"

#include <QObject>
#include <QString>

#include <thread>

#include <cstdint>
#include <functional>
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
    PlayerMediator(MainForm& mainForm, IItemAccess& source,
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
    // Plays `copy` (a private copy of a listed item) and edits it.
    void PlayerSetDataItem(const DataItemPtr& copy);
    void PlayerRemoveFile();
    bool CheckFileAvailable(const std::shared_ptr<DataItem>& item);
    // The private copy the player plays (null: none yet).
    const DataItemPtr& GetPlayedCopy() const { return m_copy; }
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
    // OnShowPlayer and OnShowEditor once the item's copy came.
    void ShowPlayer(const DataItemPtr& copy);
    void ShowEditor(const DataItemPtr& copy);
    void OnChangedPlayerViewMode(PlayerViewMode mode);
    enum class PlaybackFailure {
        Unreadable, // the file cannot be opened or read
        Replaced,   // the file at its path is not the one added
        Unplayable,
    };
    void OnPlaybackFailed(PlaybackFailure failure);
    void OnResetActiveChanged(bool state);
    void OnEffectItemChanged();
    void OnEffectActivatedViewMode(const GUIEffectId& id);
    // The player's overlay joins the overlay editors (PlayerMediatorOverlay.cpp).
    void WireEffectOverlay();
    void OnSnapshotSaved(const QString& file, const QString& error);
    // Asks for a copy of item `uid`; once it comes (and nothing newer was asked for, and the
    // item is still listed) it becomes the played copy and `then` runs with it.
    void WithCopy(uint32_t uid, std::function<void(const DataItemPtr&)> then);
    // Drops the requests on their way.
    void ForgetRequests() { ++m_copyRequest; }
    void JoinSnapshot();

    MainForm& m_mainForm;
    uint32_t m_currentItemUid = 0;
    std::shared_ptr<EffectMediator> m_effectMediator;
    PlayerWidget* m_player = nullptr;
    std::shared_ptr<PlayerController> m_controller;
    QString m_title;
    App::ISettingsManager& m_settings;
    bool m_fullScreen = false;
    IItemAccess& m_source;
    std::shared_ptr<App::HotkeyManager> m_hotkeys;
    App::HotkeyListener* m_exitFullScreen = nullptr;
    // What the player shows of an item: the effect controller's working copy while the item is
    // edited, else the played copy.
    std::unique_ptr<IDataItemSource> m_previewSource;
    DataItemPtr m_copy;
    uint64_t m_copyRequest = 0;
    // The snapshot being saved: its worker and the flag that stops it.
    std::shared_ptr<Media::JobControl> m_snapshotControl;
    Core::WorkThread m_snapshotThread;
    bool m_snapshotDone = true;
};

} // namespace Velmora
