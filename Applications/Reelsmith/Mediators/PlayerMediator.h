#pragma once
// The player side as the conversion side sees it, in its least form: it follows the current
// item and stops playback when asked; the effect mediator carries the editors' requests. The
// player window itself comes with the player.

#include "TranscodeBase/TranscoderModel.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora {

class MainForm;
class EffectController;
namespace App {
class HotkeyManager;
}

class EffectMediator : public QObject
{
    Q_OBJECT

public:
    EffectMediator() = default;

    // The effect editors; none until the player brings them.
    std::shared_ptr<EffectController> GetEffectController() const { return m_controller; }
    bool IsLosslessSaveInProgress() const { return m_losslessSave; }

public slots:
    void OnLosslessSaveStatusChanged(bool inProgress) { m_losslessSave = inProgress; }

signals:
    void SubtitlesIndexChanged(uint32_t itemUid);
    void ApplyEffectToAll(uint32_t itemUid, std::vector<std::string> effectsGroup);

private:
    std::shared_ptr<EffectController> m_controller;
    bool m_losslessSave = false;
};

class PlayerMediator : public QObject
{
    Q_OBJECT

public:
    PlayerMediator(MainForm& mainForm, IDataItemSourceChangeable& source,
                   const std::shared_ptr<App::HotkeyManager>& hotkeys);
    ~PlayerMediator() override;

    std::shared_ptr<EffectMediator> GetEffectMediator() const { return m_effectMediator; }
    uint32_t GetCurrentItemUid() const { return m_currentItemUid; }
    bool IsPlaying() const { return m_playing; }

    void UpdatePlayerWindowTitle();
    void Update();

public slots:
    void OnCurrentItemChanged(uint32_t itemUid);
    void OnItemClicked(uint32_t itemUid);
    void OnItemChange(uint32_t itemUid);
    void OnPresetConfigured();
    void PlayerStop();

signals:
    void NeedToTrackShowPlayer(bool editorMode);
    void RemoveItemFromModel(uint32_t itemUid);

private:
    MainForm& m_mainForm;
    IDataItemSourceChangeable& m_source;
    std::shared_ptr<App::HotkeyManager> m_hotkeys;
    std::shared_ptr<EffectMediator> m_effectMediator;
    uint32_t m_currentItemUid = 0;
    bool m_playing = false;
};

} // namespace Velmora
