#pragma once
// Runs the editing of one list item at a time. Keeps a working copy (a private clone the model's
// thread made) of the current item that every editor page edits and serves it as their item
// source, and beside it a clone of what the list's item holds; Apply hands the copy's edits to
// the list's item (on the model's thread), Reset removes the page's effect from it, leaving a
// page or closing the editing window with unapplied changes asks whether to apply them. Also
// computes the item's lossy flags (whether rotate and trim can be saved without converting),
// relays the state of such a save, and applies an effect to all items when "Apply to all files"
// is ticked. It never touches the list's items.
//
// Owns the editing window (the player widget, whose form holds the tool bar and the effect
// panel) and the one-click and rotate controllers. GUI thread only.
//
// Answers to "apply changes?": Apply applies; Don't Apply drops only the changes made since the
// page was opened (what was applied before stays); closing the question without an answer keeps
// the page open.

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Applications/Reelsmith/Common/Progress.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"

#include "TranscodeBase/LossyFlags.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QStackedWidget;

namespace Velmora {

class EffectsWidget;
class PlayerControlPanel;
class PlayerWidget;
namespace App {
class ISettingsManager;
} // namespace App
namespace Converter {
class AbstractItemEditor;
class OGLEffectsController;
class RotateEffectsController;
} // namespace Converter

class EffectController : public QObject, public IDataItemSource
{
    Q_OBJECT
    Q_PROPERTY(bool applyActive READ IsApplyActive WRITE SetApplyActive NOTIFY ApplyActiveChanged)
    Q_PROPERTY(bool resetActive READ IsResetActive WRITE SetResetActive NOTIFY ResetActiveChanged)
    Q_PROPERTY(bool effectApplyed READ IsEffectApplyed WRITE SetEffectApplyed NOTIFY EffectApplyedChanged)

public:
    struct ControlsState
    {
        bool apply = false;
        bool reset = false;
    };

    // `settings` keeps the remembered answer of the apply question (the application's by default).
    explicit EffectController(IItemAccess& items, QObject* parent = nullptr,
                              App::ISettingsManager* settings = nullptr);
    ~EffectController() override;

    // The working copy when `uid` is its uid; else null.
    DataItemPtr GetItemByUid(unsigned int uid) const override;
    const DataItemPtr& GetWorkingCopy() const { return m_workingCopy; }

    PlayerWidget* GetPlayerWidget() const { return m_playerWidget; }
    PlayerControlPanel* GetPlayerPlaybackControlPanel() const;
    QStackedWidget* GetPlayerStackedWidget() const;
    EffectsWidget* GetEffectsWidget() const;
    Converter::AbstractItemEditor* GetEditor(const GUIEffectId& id) const;
    // Drives `editor` for `id` as well (an editor that sits outside the effect panel).
    void AddEditor(const GUIEffectId& id, Converter::AbstractItemEditor* editor);

    // Makes `uid` the edited item: its copy comes from the model's thread, then `ready` runs (not
    // when a later call, or the item's removal, came first: the late copy is dropped). 0: none.
    void SetCurrentItem(unsigned int uid, std::function<void()> ready = {});
    // Makes the item of `copy` (a private copy the caller got from the model) the edited one at
    // once; a copy still on its way for an earlier SetCurrentItem is dropped. Null: none.
    void SetCurrentCopy(const DataItemPtr& copy);
    // The uid last asked for (its copy may still be on its way).
    unsigned int GetCurrentUid() const { return m_wantedUid; }
    // Opens the id's page, settling the open page first. False when the user kept the open page
    // (the question was closed without an answer) or nothing could be opened.
    bool ActivateEditor(const GUIEffectId& id);
    void OnApply();
    void OnReset();
    // The Done button: settles the open page and closes the window. False: the user kept it open.
    bool HandlePlayerClose();
    // The window is asked to close (its close button): settles the open page; false keeps it open.
    bool ConfirmClose();
    void ResetEffectsForItem(unsigned int uid, const std::set<std::string>& ids);
    void SetNormalizeVolumeMode();

    GUIEffectId GetActivatedEditorId() const;
    bool IsAppliedEffect(const GUIEffectId& id) const;
    bool IsLosslessMode() const { return m_losslessMode; }
    bool IsLosslessSaveRunning() const { return m_losslessSaveRunning; }
    Proc::LossyFlags GetLossyFlags() const { return m_lossyFlags; }
    bool IsApplyToAll() const { return m_applyToAll; }

    bool IsApplyActive() const { return m_applyActive; }
    bool IsResetActive() const { return m_resetActive; }
    bool IsEffectApplyed() const { return m_effectApplyed; }
    void SetApplyActive(bool state);
    void SetResetActive(bool state);
    void SetEffectApplyed(bool state);
    void SaveControlsState(ControlsState& state) const;
    void LoadControlsState(const ControlsState& state);

public slots:
    void OnLosslessSaveStatusChanged(bool inProgress);
    // The watermark page's applied state of one of its two editors.
    void OnWatermarkApplied(const std::string& id, bool applied);
    void OnCurrentEditorsEffectsRequested(const GUIEffectId& effectId);

signals:
    void ItemChanged();
    void UpdatePlayer();
    void RequestModeIn();
    void RequestModeOut();
    void LosslessSaveRequested(uint32_t itemUid, const std::string& requesterTab);
    void LosslessSaveStatusUpdated(bool inProgress);
    void LosslessSaveProgressUpdated(const Velmora::Progress& progress);
    void LosslessSaveAborted();
    void LossyFlagsChanged(Velmora::Proc::LossyFlags flags);
    void ApplyActiveChanged(bool state);
    void ResetActiveChanged(bool state);
    void EffectApplyedChanged(bool state);
    void SetApplyToAllVisible(bool state);
    void EditorEffectAppliedChanged(const GUIEffectId& effectId, bool applied);
    void AvailableEffectsChanged(bool hasVideo, bool hasAudio, bool isImage, bool picturePreset) const;
    void ApplyEffectToAll(uint32_t itemUid, std::vector<std::string> effectsGroup);
    void CurrentEditorEffectsReset(const GUIEffectId& id);
    // The page whose overlay the player shows: the opened page, GUI_EFFECT_NONE once closed.
    void CurrentEffectChanged(const GUIEffectId& id);
    // An error of an editor's action was shown to the user (tests).
    void EditorFailed(const QString& text);

private:
    void InitEditors();
    void ConnectEditor(const GUIEffectId& id, Converter::AbstractItemEditor* editor);
    void OnItemChanged();
    void OnApplied(const GUIEffectId& id, bool applied);
    void UpdateLossyFlags();
    void ClearLossyEffects();
    bool IntervalErased(Converter::AbstractItemEditor* editor);
    int ShowApplyDialog() const;
    // Shows on the panel whether the apply question is answered without asking.
    void ShowRememberedAnswer() const;
    // Hands the working copy's edits to the list's item and clones the result again; `then` runs
    // on this thread once the list's item holds them.
    void CommitWorkingCopy(std::function<void()> then = {});
    // A fresh clone of the list's item replaces the working copy (unapplied changes dropped).
    void RenewWorkingCopy();
    // The copy of the current item arrived: it becomes the working copy.
    void TakeCopy(const DataItemPtr& copy);
    // Whether the list still holds the item being edited.
    bool IsListed() const;
    void HandCopyToControllers();
    // Settles the open page before another opens or the window closes. False: keep it open.
    bool SettleActivePage();
    bool HasPendingChanges() const;
    // ResetEffectsForItem once the item's copy is the working copy.
    void ResetEffectsOfCopy(unsigned int uid, const std::set<std::string>& ids);
    void OnLosslessRequested(const GUIEffectId& requester);
    // Shows what a lossless trim of the working copy keeps; true when the user goes on.
    bool ConfirmLosslessTrim();
    // Runs `action` of a slot; a failure is logged and told, the editor's state stays.
    template <class F>
    void Guarded(const char* what, F&& action);

    IItemAccess& m_items;
    App::ISettingsManager* m_settings;
    PlayerWidget* m_playerWidget = nullptr;
    DataItemPtr m_workingCopy;
    // What the list's item holds as far as this controller knows: the copy it was given, with
    // the edits it handed over since.
    DataItemPtr m_listed;
    unsigned int m_wantedUid = 0;
    // Counts SetCurrentItem calls: a copy asked for by an earlier one is dropped.
    uint64_t m_copyRequest = 0;
    bool m_copyPending = false; // the copy of the last SetCurrentItem is on its way
    std::unordered_map<std::string, Converter::AbstractItemEditor*> m_editors;
    std::vector<GUIEffectId> m_editorOrder;
    bool m_applyActive = false;
    bool m_resetActive = false;
    bool m_effectApplyed = false;
    bool m_applyToAll = false;
    bool m_losslessMode = false;
    bool m_losslessSaveRunning = false;
    bool m_closing = false;
    ControlsState m_savedControls;
    std::unique_ptr<Converter::OGLEffectsController> m_oneClick;
    std::unique_ptr<Converter::RotateEffectsController> m_rotate;
    Proc::LossyFlags m_lossyFlags = 0;
    GUIEffectId m_activeId;
};

} // namespace Velmora
