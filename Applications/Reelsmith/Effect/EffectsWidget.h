#pragma once
// The effect panel beside the video in the editing window: one page per editor in a stack, and
// under it the "changes applied" mark, the "Apply to all files" box and the Reset, Apply and
// Done buttons. The panel holds no item data: the effect controller tells it what to show.
//
// Pages are built by InstallEditorPages (EditorPages.cpp), called by the constructor: each
// puts its widget on its page (SetPageWidget) and registers the editor the effect controller
// drives (RegisterEditor). A page without an editor shows a "not available yet" note.

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"

#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class QCheckBox;
class QLabel;
class QToolButton;
class Ui_EffectsWidget;

namespace Velmora {

namespace Converter {
class AbstractItemEditor;
} // namespace Converter

class EffectsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit EffectsWidget(QWidget* parent = nullptr);
    ~EffectsWidget() override;

    // Places `page` on the page of `id` (captions share the watermark page); the panel owns it.
    void SetPageWidget(const GUIEffectId& id, QWidget* page);
    // The editor the effect controller drives for `id` (the page widget itself or one on it).
    void RegisterEditor(const GUIEffectId& id, Converter::AbstractItemEditor* editor);
    Converter::AbstractItemEditor* GetEditor(const GUIEffectId& id) const;
    bool HasEditor(const GUIEffectId& id) const { return GetEditor(id) != nullptr; }
    std::set<GUIEffectId> GetEditorIds() const;
    // The widget placed on the id's page; null while the page shows its placeholder.
    QWidget* GetPageWidget(const GUIEffectId& id) const;
    // The stack index of the id's page; -1 for an id without a page.
    int GetPageIndex(const GUIEffectId& id) const;
    int GetCurrentPageIndex() const;

    QToolButton* GetActionResetEffect() const;
    QToolButton* GetActionApplyEffect() const;
    QToolButton* GetActionDone() const;
    QCheckBox* GetApplyToAllCheckBox() const;
    bool IsAppliedLabelShown() const;
    QLabel* GetRememberedAnswerLabel() const;

public slots:
    // Shows the id's page; an unknown id shows the first page.
    void ShowEffectSettings(const GUIEffectId& id);
    void OnApplyActiveChanged(bool active);
    void OnResetActiveChanged(bool active);
    void UpdateLabelState(bool applied);
    void ToggleApplyToAllVisibility(bool visible);
    // Tells that unapplied changes are applied (`apply`) or dropped without asking, with a link
    // that asks again; hidden when `remembered` is false.
    void ShowRememberedAnswer(bool remembered, bool apply);

signals:
    void ApplyToAllWasTriggered(bool checked);
    void SubtitlesIndexChanged(uint32_t itemUid);
    void CaptionsActivated();
    void WatermarkActivated();
    // The user wants the apply question back.
    void AskAgainRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui_EffectsWidget> m_ui;
    std::map<std::string, int> m_pages;
    std::map<std::string, QWidget*> m_pageWidgets;
    std::map<std::string, Converter::AbstractItemEditor*> m_editors;
    bool m_remembered = false;
    bool m_rememberedApply = false;
};

// Builds every page of the panel (EditorPages.cpp).
void InstallEditorPages(EffectsWidget& panel);

} // namespace Velmora
