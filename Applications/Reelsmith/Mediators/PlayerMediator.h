#pragma once
// Ties the player together: answers the main window's requests (show the player for the current
// item, play or pause a row, block the interface), follows the list's current item, checks that
// the item's file still exists, switches the Input and Output views, enters and leaves full
// screen, takes snapshots through a save dialog, and tells the user when playback fails.
// The effect side (EffectMediator) carries the editors' requests; the editor itself comes with
// the effect tools.

#include "Applications/Reelsmith/Player/PlayerController.h"
#include "Applications/Reelsmith/Player/PlayerTypes.h"

#include "TranscodeBase/TranscoderModel.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora {

class MainForm;
class EffectController;
class IPlaybackEngine;
class PlayerWidget;
namespace App {
class HotkeyManager;
class HotkeyListener;
class ISettingsManager;
}

class EffectMediator : public QObject
{
    Q_OBJECT

public:
    EffectMediator() = default;

    // The effect editors; none until the effect tools arrive.
    std::shared_ptr<EffectController> GetEffectController() const { return m_controller; }
    bool IsLosslessSaveInProgress() const { return m_losslessSave; }
    void SetPlayingItemUid(uint32_t uid) { m_playingUid = uid; }
    uint32_t GetPlayingItemUid() const { return m_playingUid; }

public slots:
    void OnLosslessSaveStatusChanged(bool inProgress) { m_losslessSave = inProgress; }

signals:
    void SubtitlesIndexChanged(uint32_t itemUid);
    void ApplyEffectToAll(uint32_t itemUid, std::vector<std::string> effectsGroup);
    void NeedRebuildNet();

private:
    std::shared_ptr<EffectController> m_controller;
    bool m_losslessSave = false;
    uint32_t m_playingUid = 0;
};

class PlayerMediator : public QObject
{
    Q_OBJECT

public:
    // Answers the snapshot save dialog in tests: gets the caption, proposed name and filter and
    // returns the chosen name (empty: cancelled).
    using SaveDialogAnswerer = std::function<QString(const QString&, const QString&, const QString&)>;
    static void SetSaveDialogAnswerer(SaveDialogAnswerer answerer);

    // `engine`, `views` and `withoutWindow` are for tests (see PlayerController).
    PlayerMediator(MainForm& mainForm, IDataItemSourceChangeable& source,
                   const std::shared_ptr<App::HotkeyManager>& hotkeys,
                   std::unique_ptr<IPlaybackEngine> engine = nullptr, PlayerController::ViewBuilder views = {},
                   bool withoutWindow = false);
    ~PlayerMediator() override;
    PlayerMediator(const PlayerMediator&) = delete;
    PlayerMediator& operator=(const PlayerMediator&) = delete;

    std::shared_ptr<EffectMediator> GetEffectMediator() const { return m_effectMediator; }
    uint32_t GetCurrentItemUid() const { return m_currentItemUid; }
    PlayerController* GetController() const { return m_controller.get(); }
    PlayerWidget* GetPlayerWindow() const { return m_player.get(); }
    bool IsFullScreen() const { return m_fullScreen; }
    const QString& GetTitle() const { return m_title; }

    void UpdatePlayerWindowTitle();
    void Update();
    void PlayerSetDataItem(uint32_t uid);
    void PlayerRemoveFile();
    bool CheckFileAvailable(const std::shared_ptr<DataItem>& item);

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
    void OnSaveSnapshot();
    void OnGoWindowed();
    void OnGoFullscreen();
    void OnBlockInterface(bool block);
    void PlayerPlay();
    void PlayerPause();
    void PlayerStop();

signals:
    void NeedToTrackShowPlayer(bool editorMode);
    void RemoveItemFromModel(uint32_t itemUid);

private:
    void OnChangedPlayerViewMode(PlayerViewMode mode);
    void OnPlaybackFailed(bool inputError);

    MainForm& m_mainForm;
    uint32_t m_currentItemUid = 0;
    std::shared_ptr<EffectMediator> m_effectMediator;
    std::unique_ptr<PlayerWidget> m_player;
    std::shared_ptr<PlayerController> m_controller;
    QString m_title;
    App::ISettingsManager& m_settings;
    bool m_fullScreen = false;
    IDataItemSourceChangeable& m_source;
    std::shared_ptr<App::HotkeyManager> m_hotkeys;
    App::HotkeyListener* m_exitFullScreen = nullptr;
};

} // namespace Velmora
