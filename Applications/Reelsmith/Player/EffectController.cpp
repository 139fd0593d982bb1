/*
 * Runs the effect editing window: it creates the player widget, registers the effect editors found
 * in it and carries their edits to the item list. Two clones of the current item are held,
 * m_listed as the list has it and m_workingCopy which the editors change, and comparing them tells
 * whether there is something to apply. An item enters through SetCurrentItem or SetCurrentCopy,
 * edits come back through ItemChanged, and OnApply or OnReset send the result to the list with
 * CommitWorkingCopy. That call replaces the working copy object, so HandCopyToControllers has to
 * follow it. Saving without converting is only requested and reported by signals here.
 */
#include "Applications/Reelsmith/Player/EffectController.h"

#include "Applications/Reelsmith/Cut/Adapters/StatisticsHandler.h"
#include "Applications/Reelsmith/Effect/ApplyEffectsDialog.h"
#include "Applications/Reelsmith/Effect/EffectsWidget.h"
#include "Applications/Reelsmith/Effect/OGLEffectsController.h"
#include "Applications/Reelsmith/Effect/RotateEffectsController.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AdjustAudioSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EffectsSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkWidget.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"

#include "LoomToolbox/AlertBox.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/Settings.h"

#include <QCoreApplication>
#include <QStackedWidget>

#include <boost/exception/diagnostic_information.hpp>
#include <glog/logging.h>

namespace Velmora {

using Converter::AbstractItemEditor;

namespace {

// Gives the free functions and message boxes one translation context. Qt looks a text up by
// context and source text together, so changing the context string would lose the existing
// translations.
QString Tr(const char* text)
{
    return QCoreApplication::translate("Velmora::EffectController", text);
}

// The editor pages, in the order they are registered.
const std::vector<GUIEffectId>& EditorIds()
{
    static const std::vector<GUIEffectId> ids{
        GUI_EFFECT_ROTATE,    GUI_EFFECT_ADJUST_AUDIO, GUI_EFFECT_ADJUST_COLORS, GUI_EFFECT_CROP,
        GUI_EFFECT_WATERMARK, GUI_EFFECT_CAPTIONS,     GUI_EFFECT_STABILIZER,    GUI_EFFECT_TRIM,
        GUI_EFFECT_SUBTITLES, GUI_EFFECT_EFFECTS};
    return ids;
}

// Takes addresses, so a list of ids is built without copying the ids themselves.
bool IsOneOf(const GUIEffectId& id, std::initializer_list<const GUIEffectId*> ids)
{
    for (const GUIEffectId* candidate : ids)
        if (id == *candidate)
            return true;
    return false;
}

} // namespace

// Runs the action at once on the calling thread, so the lambdas may capture locals by reference.
// Only exceptions derived from std::exception stop here; after one, the caller goes on with
// whatever state the action had reached, so results such as `opened` start with the value meant
// for failure.
template <class F>
void EffectController::Guarded(const char* what, F&& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        // The log gets the full Boost diagnostics, while the user sees only what().
        LOG(ERROR) << "The effect editor failed to " << what << ": " << boost::diagnostic_information(e);
        const QString text = Tr("The change could not be made: %1").arg(QString::fromUtf8(e.what()));
        emit EditorFailed(text);
        // The signal goes out before this box, because Exec does not return until the user has
        // answered. A hidden player widget is not used as the parent.
        Util::AlertBox::Exec(Util::AlertBox::Error, Tr("Effects"), text, QMessageBox::Ok,
                             m_playerWidget && m_playerWidget->isVisible() ? m_playerWidget : nullptr);
    }
}

EffectController::EffectController(IItemAccess& items, QObject* parent, App::ISettingsManager* settings)
    : QObject(parent)
    , m_items(items)
    , m_settings(settings ? settings : &Mediators::ApplicationSettings())
    , m_playerWidget(new PlayerWidget())
{
    // The types the effect signals carry across queued connections and in tests.
    RegisterEffectMetaTypes();
    qRegisterMetaType<Velmora::Progress>("Velmora::Progress");
    EffectsWidget* panel = GetEffectsWidget();
    // Both casts may give null when the panel has no such page. The controller is then not
    // created, which is why HandCopyToControllers tests each pointer.
    if (auto* gallery = dynamic_cast<Converter::EffectsSettingsWidget*>(panel->GetEditor(GUI_EFFECT_EFFECTS)))
        m_oneClick = std::make_unique<Converter::OGLEffectsController>(gallery);
    if (auto* rotate = dynamic_cast<RotateSettingsWidget*>(panel->GetEditor(GUI_EFFECT_ROTATE)))
        m_rotate = std::make_unique<Converter::RotateEffectsController>(rotate);
    InitEditors();
    // Lets the window ask for unsaved edits to be settled before it closes; false from
    // ConfirmClose keeps it open.
    m_playerWidget->SetCloseGuard([this] { return ConfirmClose(); });
    connect(m_playerWidget, &PlayerWidget::PlayerCloseRequest, this, [this] {
        Guarded("close the editing window", [this] {
            // A running save is called off first, while the pages that show its progress are still
            // active.
            if (m_losslessSaveRunning)
                emit LosslessSaveAborted();
            emit CurrentEffectChanged(GUI_EFFECT_NONE);
            for (const auto& entry : m_editors)
                entry.second->SetEditorInactive();
            // With no active id GetEditor finds nothing, so HasPendingChanges answers false and
            // OnApply has no page to work on until ActivateEditor opens one.
            m_activeId.clear();
        });
    });
    connect(panel, &EffectsWidget::ApplyToAllWasTriggered, this,
            [this](bool checked) { m_applyToAll = checked; });
    connect(panel, &EffectsWidget::AskAgainRequested, this,
            [this] { ApplyEffectsDialog::ForgetRememberedAnswer(*m_settings); });
    ShowRememberedAnswer();
}

EffectController::~EffectController()
{
    // The controllers were built on pages that came from the player widget, and m_editors holds
    // plain pointers to such pages. They are dropped first so that nothing here still refers to a
    // page when the widget is deleted.
    m_rotate.reset();
    m_oneClick.reset();
    m_editors.clear();
    m_workingCopy.reset();
    m_listed.reset();
    delete m_playerWidget;
}

DataItemPtr EffectController::GetItemByUid(unsigned int uid) const
{
    // Editors reach the item through this object, their item source. Only the working copy is
    // handed out; for another uid, or while no copy is there, the answer is null, so an editor
    // cannot change the list's item directly.
    return m_workingCopy && m_workingCopy->GetUid() == uid ? m_workingCopy : nullptr;
}

PlayerControlPanel* EffectController::GetPlayerPlaybackControlPanel() const
{
    return m_playerWidget->GetPlayerPlaybackControlPanelFromPlayer();
}

QStackedWidget* EffectController::GetPlayerStackedWidget() const
{
    return m_playerWidget->GetPlayerStackedWidgetFromPlayer();
}

EffectsWidget* EffectController::GetEffectsWidget() const
{
    return m_playerWidget->GetEffectsPanel();
}

AbstractItemEditor* EffectController::GetEditor(const GUIEffectId& id) const
{
    const auto it = m_editors.find(id);
    return it == m_editors.end() ? nullptr : it->second;
}

// ---- editors --------------------------------------------------------------------------------

void EffectController::AddEditor(const GUIEffectId& id, AbstractItemEditor* editor)
{
    // The first editor registered for an id stays. A second one would put the id into
    // m_editorOrder twice and have the loops visit it twice.
    if (!editor || GetEditor(id))
        return;
    m_editors[id] = editor;
    m_editorOrder.push_back(id);
    ConnectEditor(id, editor);
}

void EffectController::InitEditors()
{
    EffectsWidget* panel = GetEffectsWidget();
    for (const GUIEffectId& id : EditorIds()) {
        // Trimming is edited on the player's control panel and not on a page of the effects panel.
        // The cast gives both branches of the conditional one pointer type.
        AbstractItemEditor* editor = id == GUI_EFFECT_TRIM
            ? static_cast<AbstractItemEditor*>(GetPlayerPlaybackControlPanel())
            : panel->GetEditor(id);
        if (!editor)
            continue;
        m_editors[id] = editor;
        m_editorOrder.push_back(id);
    }
    // Connecting waits until the whole registry is filled, so an editor that reacts to getting its
    // item source finds the others registered.
    for (const GUIEffectId& id : m_editorOrder)
        ConnectEditor(id, m_editors[id]);

    // The watermark page reports the applied state of both its editors.
    if (auto* watermarkPage = qobject_cast<WatermarkWidget*>(panel->GetPageWidget(GUI_EFFECT_WATERMARK)))
        connect(watermarkPage, &WatermarkWidget::AppliedChanged, this, &EffectController::OnWatermarkApplied);

    PlayerControlPanel* trimEditor = GetPlayerPlaybackControlPanel();
    connect(trimEditor, &PlayerControlPanel::RequestApply, this, &EffectController::OnApply);

    if (auto* trim = qobject_cast<TrimSettingsWidget*>(panel->GetPageWidget(GUI_EFFECT_TRIM))) {
        connect(trimEditor, &PlayerControlPanel::EnableCutButton, trim,
                &TrimSettingsWidget::SetCutButtonEnabled);
        connect(trimEditor, &PlayerControlPanel::EnableUndoButton, trim,
                &TrimSettingsWidget::SetUndoButtonEnabled);
        connect(trimEditor, &PlayerControlPanel::EnableRedoButton, trim,
                &TrimSettingsWidget::SetRedoButtonEnabled);
        connect(trim, &TrimSettingsWidget::LosslessCutAborted, this, &EffectController::LosslessSaveAborted);
        // Goes through OnLosslessRequested because a trim needs the user's consent before the
        // request is passed on.
        connect(trim, &TrimSettingsWidget::LosslessCutRequested, this,
                [this] { OnLosslessRequested(GUI_EFFECT_TRIM); });
        connect(this, &EffectController::LosslessSaveStatusUpdated, trim,
                &TrimSettingsWidget::UpdateLosslessCutProgressStatus);
        connect(this, &EffectController::LosslessSaveProgressUpdated, trim,
                &TrimSettingsWidget::UpdateLosslessCutProgress);
        connect(trim, &TrimSettingsWidget::CurrentEditorsEffectsRequested, this,
                &EffectController::OnCurrentEditorsEffectsRequested);
        // Clearing goes through ResetEffectsForItem, which waits for a fresh copy of the item, so
        // the effects may still be there when this handler returns.
        connect(trim, &TrimSettingsWidget::ClearEffectsRequested, this, [this] {
            m_losslessMode = true;
            Guarded("clear the effects", [this] { ClearLossyEffects(); });
        });
    }
    if (auto* rotate = dynamic_cast<RotateSettingsWidget*>(GetEditor(GUI_EFFECT_ROTATE))) {
        connect(rotate, &RotateSettingsWidget::LosslessRotateAborted, this,
                &EffectController::LosslessSaveAborted);
        connect(rotate, &RotateSettingsWidget::LosslessRotateRequested, this,
                [this] { OnLosslessRequested(GUI_EFFECT_ROTATE); });
        connect(this, &EffectController::LosslessSaveStatusUpdated, rotate,
                &RotateSettingsWidget::UpdateLosslessRotateProgressStatus);
        connect(this, &EffectController::LosslessSaveProgressUpdated, rotate,
                &RotateSettingsWidget::UpdateLosslessRotateProgress);
        connect(rotate, &RotateSettingsWidget::CurrentEditorsEffectsRequested, this,
                &EffectController::OnCurrentEditorsEffectsRequested);
        connect(rotate, &RotateSettingsWidget::ClearEffectsRequested, this, [this] {
            m_losslessMode = true;
            Guarded("clear the effects", [this] { ClearLossyEffects(); });
        });
    }
}

void EffectController::ConnectEditor(const GUIEffectId& id, AbstractItemEditor* editor)
{
    editor->SetItemSource(this);
    connect(editor, &AbstractItemEditor::ItemChanged, this, [this] {
        // Apply state and lossy flags are brought up to date before ItemChanged is passed on, so
        // directly connected listeners see the new state. The signal is sent even if the update
        // failed.
        Guarded("follow a change", [this] { OnItemChanged(); });
        emit ItemChanged();
    });
    connect(editor, &AbstractItemEditor::ChangeResetState, this, &EffectController::SetResetActive);
    connect(editor, &AbstractItemEditor::ChangeApplyState, this, &EffectController::SetApplyActive);
    if (id == GUI_EFFECT_CAPTIONS)
        return;
    // The watermark page connected in InitEditors already reports for this editor, and a second
    // connection would announce each change twice. Without such a page the editor's own signal is
    // used below.
    if (id == GUI_EFFECT_WATERMARK
        && qobject_cast<WatermarkWidget*>(GetEffectsWidget()->GetPageWidget(GUI_EFFECT_WATERMARK)))
        return;
    connect(editor, &AbstractItemEditor::ChangeAppliedState, this,
            [this, id](bool applied) { OnApplied(id, applied); });
}

void EffectController::OnApplied(const GUIEffectId& id, bool applied)
{
    // One flag serves all editors and holds the latest report, whichever editor it came from. The
    // signal after it names the editor and is sent even when the flag did not change.
    SetEffectApplyed(applied);
    emit EditorEffectAppliedChanged(id, applied);
}

void EffectController::OnWatermarkApplied(const std::string& id, bool applied)
{
    OnApplied(id, applied);
}

void EffectController::SetNormalizeVolumeMode()
{
    if (auto* audio = qobject_cast<AdjustAudioSettingsWidget*>(GetEditor(GUI_EFFECT_ADJUST_AUDIO)))
        audio->SetNormalizeVolumeMode();
}

GUIEffectId EffectController::GetActivatedEditorId() const
{
    // An id that is no longer registered counts as no active page.
    return GetEditor(m_activeId) ? m_activeId : GUIEffectId();
}

bool EffectController::IsAppliedEffect(const GUIEffectId& id) const
{
    const AbstractItemEditor* editor = GetEditor(id);
    return editor && editor->IsAppliedEffect();
}

// ---- properties -----------------------------------------------------------------------------

void EffectController::SetApplyActive(bool state)
{
    // OnItemChanged calls this on every edit, so only a real change is announced. The setters for
    // reset and applied state follow the same rule.
    if (state == m_applyActive)
        return;
    m_applyActive = state;
    emit ApplyActiveChanged(state);
}

void EffectController::SetResetActive(bool state)
{
    if (state == m_resetActive)
        return;
    m_resetActive = state;
    emit ResetActiveChanged(state);
}

void EffectController::SetEffectApplyed(bool state)
{
    if (state == m_effectApplyed)
        return;
    m_effectApplyed = state;
    emit EffectApplyedChanged(state);
}

void EffectController::SaveControlsState(ControlsState& state) const
{
    state.apply = m_applyActive;
    state.reset = m_resetActive;
}

void EffectController::LoadControlsState(const ControlsState& state)
{
    SetApplyActive(state.apply);
    SetResetActive(state.reset);
}

// ---- the working copy -----------------------------------------------------------------------

void EffectController::HandCopyToControllers()
{
    if (m_oneClick)
        m_oneClick->SetCurrentItem(m_workingCopy);
    if (m_rotate)
        m_rotate->SetCurrentItem(m_workingCopy);
}

void EffectController::CommitWorkingCopy(std::function<void()> then)
{
    // Needs both m_workingCopy and m_listed. The uid is read now because the working copy is
    // replaced at the end.
    const unsigned int uid = m_workingCopy->GetUid();
    // The model's thread gets a clone of its own: the working copy stays this thread's.
    std::shared_ptr<const DataItem> edits = m_workingCopy->Clone(true);
    // The edit is applied inside the model, and `then` is wrapped so that it runs on this object's
    // thread. An empty `then` is passed on as an empty function and not wrapped.
    m_items.UpdateItem(
        uid, [edits](DataItem& item) { ItemEffects::ApplySettingsFromItem(item, *edits); },
        then ? OnThreadOf(this, std::move(then)) : std::function<void()>());
    // The local picture of the list's item gets the same edit without waiting for the model. The
    // two copies therefore compare equal right after a commit, and Apply can go grey at once.
    ItemEffects::ApplySettingsFromItem(*m_listed, *m_workingCopy);
    m_workingCopy = m_listed->Clone(true);
}

void EffectController::RenewWorkingCopy()
{
    // Throws away the edits that were not committed. m_listed must be set; callers make sure of it
    // by testing IsListed first.
    m_workingCopy = m_listed->Clone(true);
    HandCopyToControllers();
}

bool EffectController::IsListed() const
{
    // The model is asked on each call, because the item can be removed from the list while its
    // page is open.
    return m_workingCopy && m_items.GetItemState(m_workingCopy->GetUid()) != nullptr;
}

void EffectController::SetCurrentItem(unsigned int uid, std::function<void()> ready)
{
    // Numbers the requests so that a late copy can be told apart. Asking for item 5 and then item
    // 7 makes requests 1 and 2; when the copy of 5 arrives, 1 no longer equals 2 and it is
    // dropped.
    const uint64_t request = ++m_copyRequest;
    if (uid != m_wantedUid || uid == 0) {
        // Until the new item's copy comes nothing is edited; the same item's copy stays.
        m_workingCopy.reset();
        m_listed.reset();
        HandCopyToControllers();
    }
    m_wantedUid = uid;
    m_copyPending = uid != 0;
    if (uid == 0)
        return;
    DeliverCopy(m_items, uid, this, [this, uid, request, ready = std::move(ready)](DataItemPtr copy) {
        // A later request, or the item's removal, makes this copy stale.
        if (request != m_copyRequest)
            return;
        m_copyPending = false;
        // A missing copy or an item that has left the list ends the request, and `ready` is not
        // called.
        if (!copy || !m_items.GetItemState(uid))
            return;
        Guarded("take the item", [&] { TakeCopy(copy); });
        if (ready)
            ready();
    });
}

void EffectController::SetCurrentCopy(const DataItemPtr& copy)
{
    if (!copy) {
        SetCurrentItem(0);
        return;
    }
    // A copy of the same item still on its way is newer than this one: it is left to come.
    if (!(m_copyPending && copy->GetUid() == m_wantedUid))
        ++m_copyRequest;
    m_wantedUid = copy->GetUid();
    // A clone: the caller's copy is not changed by this window's commits.
    Guarded("take the item", [&] { TakeCopy(copy->Clone(true)); });
}

void EffectController::TakeCopy(const DataItemPtr& copy)
{
    const unsigned int uid = copy->GetUid();
    // The copy given becomes the reference and a second clone takes the edits. If both were one
    // object, SameEffects would never see a difference.
    m_listed = copy;
    m_workingCopy = copy->Clone(true);
    HandCopyToControllers();
    for (const GUIEffectId& id : m_editorOrder)
        m_editors[id]->OnActiveItemChanged(uid);
    const DataItem::EffectsAvailability a = m_workingCopy->GetEffectsAvailabilitySettings();
    emit AvailableEffectsChanged(a.hasVideo != 0, a.hasAudio != 0, a.image != 0, a.picturePreset != 0);
    // Asked in a second loop, after every editor has been told about the item, so that no answer
    // describes the previous one.
    for (const GUIEffectId& id : m_editorOrder)
        emit EditorEffectAppliedChanged(id, m_editors[id]->IsAppliedEffect());
    UpdateLossyFlags();
}

bool EffectController::HasPendingChanges() const
{
    const AbstractItemEditor* active = GetEditor(m_activeId);
    if (!active)
        return false;
    if (!ItemEffects::SameEffects(*m_listed, *m_workingCopy))
        return true;
    // Covers a page that has switched Apply on without changing the working copy yet, as the
    // stabilizer can, since its Apply state does not come from the comparison. Settings still at
    // their defaults are not worth asking about.
    return m_applyActive && !const_cast<AbstractItemEditor*>(active)->HasDefaultSettings();
}

void EffectController::OnItemChanged()
{
    if (!m_workingCopy || !GetEditor(m_activeId))
        return;
    if (!IsListed()) {
        // The list no longer holds the item: there is nothing to edit.
        m_workingCopy.reset();
        m_listed.reset();
        HandCopyToControllers();
        SetApplyActive(false);
        return;
    }
    // Comparing with the list's item, instead of noting that an edit happened, switches Apply off
    // again when the user returns a value to what it was.
    const bool equal = ItemEffects::SameEffects(*m_listed, *m_workingCopy);
    // The stabilizer's Apply state is left to its editor's ChangeApplyState signal.
    if (m_activeId != GUI_EFFECT_STABILIZER)
        SetApplyActive(!equal);
    if (!IsOneOf(m_activeId, {&GUI_EFFECT_CROP, &GUI_EFFECT_CAPTIONS, &GUI_EFFECT_WATERMARK}))
        emit UpdatePlayer();
    // Of the pages, only the cut and the rotation can change whether a save without converting
    // keeps them, so the flags are not worked out for other edits.
    if (m_activeId == GUI_EFFECT_TRIM || m_activeId == GUI_EFFECT_ROTATE)
        UpdateLossyFlags();
}

void EffectController::OnApply()
{
    Guarded("apply the changes", [this] {
        if (!m_workingCopy)
            return;
        const bool stabilizerWithEffects =
            (m_activeId == GUI_EFFECT_STABILIZER && IsAppliedEffect(GUI_EFFECT_EFFECTS))
            || (m_activeId == GUI_EFFECT_EFFECTS && IsAppliedEffect(GUI_EFFECT_STABILIZER));
        // The two tools exclude each other. The page being applied gives way: its effect is reset,
        // and the one applied earlier stays.
        if (stabilizerWithEffects) {
            Util::AlertBox::Exec(
                Util::AlertBox::Error, Tr("Incompatible Tools"),
                Tr("Using Stabilization and Effects tools at the same time is not supported."),
                QMessageBox::Ok, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
            OnReset();
            return;
        }
        AbstractItemEditor* active = GetEditor(m_activeId);
        if (!IsListed() || !active)
            return;
        active->ApplyEffect();
        std::function<void()> toAll;
        if (m_applyToAll
            && !IsOneOf(m_activeId, {&GUI_EFFECT_CROP, &GUI_EFFECT_TRIM, &GUI_EFFECT_SUBTITLES})) {
            // The other items copy the list's item: once it holds the edit.
            toAll = [this, uid = m_workingCopy->GetUid(), classes = active->GetOwnedClassIds()] {
                emit ApplyEffectToAll(uid, classes);
            };
        }
        CommitWorkingCopy(std::move(toAll));
        // The commit put a new object in place of the working copy, so the page, and then the
        // controllers, must take it up before the next edit.
        active->OnActiveItemChanged(m_workingCopy->GetUid());
        active->SetEditorActive();
        HandCopyToControllers();
        OnItemChanged();
    });
}

void EffectController::OnReset()
{
    Guarded("reset the effect", [this] {
        if (!m_workingCopy)
            return;
        m_losslessMode = false;
        AbstractItemEditor* active = GetEditor(m_activeId);
        if (!IsListed() || !active)
            return;
        const std::string tag =
            IsOneOf(m_activeId, {&GUI_EFFECT_CAPTIONS, &GUI_EFFECT_WATERMARK}) ? m_activeId : std::string();
        active->ResetEffects(tag);
        CommitWorkingCopy();
        // Leaving and entering the page around the item change makes it load the restored settings
        // afresh.
        active->SetEditorInactive();
        active->OnActiveItemChanged(m_workingCopy->GetUid());
        active->SetEditorActive();
        HandCopyToControllers();
        OnItemChanged();
    });
}

int EffectController::ShowApplyDialog() const
{
    const int answer = ApplyEffectsDialog::Ask(*m_settings);
    // The dialog may just have stored an answer to be used without asking, so the panel's display
    // is brought up to date.
    ShowRememberedAnswer();
    return answer;
}

void EffectController::ShowRememberedAnswer() const
{
    const bool remembered = ApplyEffectsDialog::HasRememberedAnswer(*m_settings);
    const bool apply =
        m_settings->ReadInt(::Settings::rememberedEffectAction, 0) == ::Settings::rememberedEffectActionApply;
    GetEffectsWidget()->ShowRememberedAnswer(remembered, apply);
}

// Settles unsaved edits before the active page is left: true lets the caller go on, false means
// the user chose to stay. With no active page, or an item gone from the list, there is nothing to
// settle.
bool EffectController::SettleActivePage()
{
    AbstractItemEditor* active = GetEditor(m_activeId);
    if (!active || !IsListed())
        return true;
    // The cut has its own question, which depends on the interval marked on the control panel and
    // not on a comparison of the copies.
    if (m_activeId == GUI_EFFECT_TRIM)
        return IntervalErased(active);
    if (!HasPendingChanges())
        return true;
    switch (ShowApplyDialog()) {
    case ApplyEffectsDialog::Apply:
        OnApply();
        return true;
    case ApplyEffectsDialog::DontApply:
        // Only what was changed since the page opened goes: the list's item is left as it is.
        RenewWorkingCopy();
        active->SetEditorInactive();
        // Every editor is told, not only the active one, because the working copy they share was
        // replaced.
        for (const GUIEffectId& id : m_editorOrder)
            m_editors[id]->OnActiveItemChanged(m_workingCopy->GetUid());
        SetApplyActive(false);
        emit UpdatePlayer();
        return true;
    default:
        return false;
    }
}

bool EffectController::ActivateEditor(const GUIEffectId& id)
{
    bool opened = false;
    Guarded("open the page", [&] {
        AbstractItemEditor* editor = GetEditor(id);
        if (!IsListed() || !editor)
            return;
        // Comes before any page is switched off, so a refusal leaves the current page as it was.
        if (!SettleActivePage())
            return;
        // The loop includes the page being opened, so opening the active page again restarts it.
        for (const GUIEffectId& other : m_editorOrder)
            m_editors[other]->SetEditorInactive();
        editor->SetEditorActive();
        emit RequestModeOut();
        // The page the item opens with next time.
        if (m_listed->GetInitialEffectId() != id)
            m_items.UpdateItem(m_workingCopy->GetUid(), [id](DataItem& item) { item.SetInitialEffectId(id); },
                               {});
        // Both local copies follow the list's item. The test above reads m_listed, so opening the
        // same page again sends the model no second update.
        m_listed->SetInitialEffectId(id);
        m_workingCopy->SetInitialEffectId(id);
        emit CurrentEffectChanged(id);
        m_activeId = id;
        if (id == GUI_EFFECT_TRIM || id == GUI_EFFECT_ROTATE)
            UpdateLossyFlags();
        emit SetApplyToAllVisible(!IsOneOf(id, {&GUI_EFFECT_CROP, &GUI_EFFECT_TRIM, &GUI_EFFECT_SUBTITLES}));
        opened = true;
    });
    return opened;
}

bool EffectController::IntervalErased(AbstractItemEditor* editor)
{
    auto* panel = dynamic_cast<PlayerControlPanel*>(editor);
    // Nothing is asked unless a valid interval is marked and the settings differ from the
    // defaults.
    if (!panel || !panel->IsValidInterval() || panel->HasDefaultSettings())
        return true;
    const int answer = ShowApplyDialog();
    Converter::Adapters::StatisticsHandler::OnAppliedDialog(answer == ApplyEffectsDialog::Apply);
    // No choice means the user stays on the page. Declining also returns true, but leaves the
    // marked interval unapplied.
    if (answer == ApplyEffectsDialog::NoChoice)
        return false;
    if (answer == ApplyEffectsDialog::Apply)
        panel->IntervalErased();
    return true;
}

bool EffectController::ConfirmClose()
{
    // The first test keeps HandlePlayerClose from asking twice: it sets m_closing after the user
    // has agreed, and the guard then lets close() through. Outside the editor state there are no
    // edits to settle.
    if (m_closing || m_playerWidget->GetState() != PS_EDITOR)
        return true;
    // Stays false if settling throws, so an error cannot keep the window from closing.
    bool keep = false;
    Guarded("close the editing window", [&] {
        if (!GetEditor(m_activeId) || !IsListed())
            return;
        if (!SettleActivePage()) {
            keep = true;
            return;
        }
        RenewWorkingCopy();
    });
    return !keep;
}

bool EffectController::HandlePlayerClose()
{
    if (!ConfirmClose())
        return false;
    m_closing = true;
    m_playerWidget->close();
    m_closing = false;
    return true;
}

void EffectController::ResetEffectsForItem(unsigned int uid, const std::set<std::string>& ids)
{
    // The reset waits for a fresh copy of the item. If the item has gone or another request
    // overtakes this one, nothing is reset.
    SetCurrentItem(
        uid, [this, uid, ids] { Guarded("remove the effects", [&] { ResetEffectsOfCopy(uid, ids); }); });
}

void EffectController::ResetEffectsOfCopy(unsigned int uid, const std::set<std::string>& ids)
{
    for (const std::string& id : ids) {
        AbstractItemEditor* editor = GetEditor(id);
        if (!editor)
            continue;
        if (!IsListed())
            return;
        const bool wasActive = editor->IsEditorActive();
        // An editor resets the item it has open, so an inactive one is given the item and opened
        // for the moment, then closed again below.
        if (!wasActive) {
            editor->OnActiveItemChanged(uid);
            editor->SetEditorActive();
        }
        editor->ResetEffects("");
        if (id == GUI_EFFECT_CAPTIONS || id == GUI_EFFECT_WATERMARK)
            editor->ResetEffects(id);
        if (!wasActive)
            editor->SetEditorInactive();
        // Committed on each round, so the next editor starts from a copy that already lacks the
        // effects removed before it.
        CommitWorkingCopy();
        HandCopyToControllers();
    }
    OnItemChanged();
    if (AbstractItemEditor* active = GetEditor(m_activeId)) {
        active->OnActiveItemChanged(uid);
        emit CurrentEditorEffectsReset(m_activeId);
    }
}

// ---- saving without converting --------------------------------------------------------------

void EffectController::OnLosslessRequested(const GUIEffectId& requester)
{
    if (!m_workingCopy)
        return;
    // Only the trim asks first; a rotation request is passed on directly.
    if (requester == GUI_EFFECT_TRIM && !ConfirmLosslessTrim())
        return;
    emit LosslessSaveRequested(m_workingCopy->GetUid(), requester);
}

bool EffectController::ConfirmLosslessTrim()
{
    // The save copies the list's item.
    Media::LosslessTrimPlan plan;
    try {
        // Planned from the reference copy, so cuts not yet applied are left out of what the user
        // is told.
        plan = ItemJob::PlanLosslessTrim(m_listed ? *m_listed : *m_workingCopy);
    } catch (const std::exception& e) {
        // The save itself reports a file it cannot read.
        LOG(WARNING) << "Could not plan the lossless trim: " << e.what();
        return true;
    }
    Util::AlertBox box(Util::AlertBox::Question, Tr("Save without converting"),
                       TrimSettingsWidget::DescribeLosslessPlan(plan),
                       QMessageBox::Save | QMessageBox::Cancel, GetEffectsWidget());
    box.SetDefaultButton(QMessageBox::Save);
    return box.Exec() != QMessageBox::Cancel;
}

void EffectController::ClearLossyEffects()
{
    if (!m_workingCopy)
        return;
    // Sound changes are left out on purpose. These seven go in any case, while trim and rotation
    // are added only when their flag says the save cannot keep them: with only LOSSY_CUT_NOT_KEPT
    // set, eight ids are reset and the rotation stays.
    std::set<std::string> ids{GUI_EFFECT_ADJUST_COLORS, GUI_EFFECT_CROP,       GUI_EFFECT_WATERMARK,
                              GUI_EFFECT_CAPTIONS,      GUI_EFFECT_STABILIZER, GUI_EFFECT_SUBTITLES,
                              GUI_EFFECT_EFFECTS};
    if (m_lossyFlags & LOSSY_CUT_NOT_KEPT)
        ids.insert(GUI_EFFECT_TRIM);
    if (m_lossyFlags & LOSSY_ROTATION_NOT_KEPT)
        ids.insert(GUI_EFFECT_ROTATE);
    ResetEffectsForItem(m_workingCopy->GetUid(), ids);
}

void EffectController::OnCurrentEditorsEffectsRequested(const GUIEffectId& requester)
{
    if (!m_workingCopy)
        return;
    // Lists what ClearLossyEffects would remove, narrowed to effects that are applied. The
    // conditions for trim, rotation and sound must match that method, or the user would confirm a
    // different list from the one cleared.
    std::set<std::string> ids;
    for (const GUIEffectId& id : m_editorOrder) {
        if (!m_editors[id]->IsAppliedEffect())
            continue;
        if (id == GUI_EFFECT_TRIM && !(m_lossyFlags & LOSSY_CUT_NOT_KEPT))
            continue;
        if (id == GUI_EFFECT_ROTATE && !(m_lossyFlags & LOSSY_ROTATION_NOT_KEPT))
            continue;
        if (id == GUI_EFFECT_ADJUST_AUDIO)
            continue; // sound changes are never cleared for a save without converting
        ids.insert(id);
    }
    QStringList lines;
    for (const std::string& id : ids) {
        const QString name = GetTranslatedEffectName(id);
        if (!name.isEmpty())
            lines << "- " + name;
    }
    const QString text = lines.join('\n');
    EffectsWidget* panel = GetEffectsWidget();
    if (requester == GUI_EFFECT_TRIM) {
        if (auto* trim = qobject_cast<TrimSettingsWidget*>(panel->GetPageWidget(GUI_EFFECT_TRIM)))
            trim->ShowResetEffectsForItemAlertBox(text);
    } else if (requester == GUI_EFFECT_ROTATE) {
        if (auto* rotate = dynamic_cast<RotateSettingsWidget*>(GetEditor(GUI_EFFECT_ROTATE)))
            rotate->ShowResetEffectsForItemAlertBox(text);
    }
}

void EffectController::UpdateLossyFlags()
{
    if (!m_workingCopy)
        return;
    if (!m_workingCopy->GetPreset()) {
        emit LossyFlagsChanged(LOSSY_NO_PRESET);
        return;
    }
    Proc::LossyFlags flags = Velmora::GetLossyFlags(*m_workingCopy, m_workingCopy->GetTrimmedPreset());
    const auto cut = ItemEffects::GetCut(*m_workingCopy);
    bool cutEffective = m_workingCopy->IsTrimmed();
    if (cut && cut->IsEnabled()) {
        const auto& intervals = cut->GetIntervals();
        // An enabled cut overrides IsTrimmed. One interval with its flag unset means no effective
        // cut; two intervals, or one with the flag set, mean there is one. An empty list also
        // counts as a cut, and the size test keeps front() from being called on it.
        cutEffective = intervals.size() != 1 || intervals.front().flag;
    }
    if (!m_workingCopy->IsLosslessAllowed())
        flags |= LOSSY_NOT_POSSIBLE;
    EffectsWidget* panel = GetEffectsWidget();
    if (auto* trim = qobject_cast<TrimSettingsWidget*>(panel->GetPageWidget(GUI_EFFECT_TRIM)))
        trim->OnLossyFlagsChanged(flags, cutEffective);
    if (auto* rotate = dynamic_cast<RotateSettingsWidget*>(GetEditor(GUI_EFFECT_ROTATE)))
        rotate->OnLossyFlagsChanged(flags);
    // Kept for ClearLossyEffects and OnCurrentEditorsEffectsRequested, which decide from it
    // whether trim and rotation have to go.
    m_lossyFlags = flags;
    emit LossyFlagsChanged(flags);
}

void EffectController::OnLosslessSaveStatusChanged(bool inProgress)
{
    // A repeated report must stop here. A second "in progress" would save the buttons already
    // switched off, and the end of the save would then restore them as off.
    if (inProgress == m_losslessSaveRunning)
        return;
    m_losslessSaveRunning = inProgress;
    m_losslessMode = inProgress;
    GetPlayerPlaybackControlPanel()->setEnabled(!inProgress);
    if (inProgress) {
        // Saved before both are switched off. With Apply on and Reset off, both are off during the
        // save, and LoadControlsState brings back Apply on and Reset off.
        SaveControlsState(m_savedControls);
        SetApplyActive(false);
        SetResetActive(false);
        emit LosslessSaveStatusUpdated(true);
    } else {
        LoadControlsState(m_savedControls);
        emit LosslessSaveStatusUpdated(false);
        emit UpdatePlayer();
    }
}

} // namespace Velmora
