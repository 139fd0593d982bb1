/*
 * Turns the rotate page's signals into edits of the current item's video settings.
 * SetEffectState() picks the action by effect name, and UpdateEffectSettings() fetches or creates
 * the matching settings and changes them. Turns and flips live in separate settings objects, and
 * without an item nothing is written.
 */
#include "Applications/Reelsmith/Effect/RotateEffectsController.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"

#include "TuningSets/EffectSettings.h"

namespace Velmora::Converter {

RotateEffectsController::RotateEffectsController(RotateSettingsWidget* editor)
    : m_editor(editor)
{
    // Direct connections run the handlers inside the emit, so the page has its answer from
    // OnFindEffectRequest() when the emit returns. The lambdas capture this but are bound to the
    // editor's lifetime, so the controller must exist as long as the editor can emit.
    QObject::connect(
        editor, &RotateSettingsWidget::SetEffectState, editor,
        [this](bool state, const std::string& name) { SetEffectState(state, name); }, Qt::DirectConnection);
    QObject::connect(
        editor, &RotateSettingsWidget::FindEffectRequest, editor, [this] { OnFindEffectRequest(); },
        Qt::DirectConnection);
}

template <class T>
void RotateEffectsController::UpdateEffectSettings(const std::function<void(std::shared_ptr<T>&)>& change)
{
    if (!m_item)
        return;
    m_item->EditVideoSettings([&](Proc::EffectSettingsChain& chain) {
        std::shared_ptr<T> settings = chain.Get<T>();
        if (!settings) {
            settings = std::make_shared<T>();
            chain.Set(settings);
        }
        change(settings);
    });
}

void RotateEffectsController::SetEffectState(bool state, const std::string& name)
{
    using Proc::SettingsEffectFlip;
    using Proc::SettingsEffectTranspose;
    // Only switching on counts as an action. Flips toggle, so a second request for the same flip
    // turns it off again.
    if (!state)
        return;
    if (name == NAME_EFFECT_ROTATE_CLOCKWISE)
        UpdateEffectSettings<SettingsEffectTranspose>([](auto& s) { s->AddAngle90(); });
    else if (name == NAME_EFFECT_ROTATE_COUNTER_CLOCKWISE)
        UpdateEffectSettings<SettingsEffectTranspose>([](auto& s) { s->SubAngle90(); });
    else if (name == NAME_EFFECT_FLIP_HORIZONTALLY)
        UpdateEffectSettings<SettingsEffectFlip>([](auto& s) { s->horizontal = !s->horizontal; });
    else if (name == NAME_EFFECT_FLIP_VERTICALLY)
        UpdateEffectSettings<SettingsEffectFlip>([](auto& s) { s->vertical = !s->vertical; });
}

void RotateEffectsController::OnFindEffectRequest()
{
    bool found = false;
    if (m_item) {
        const Proc::EffectSettingsChain chain = m_item->GetVideoSettingsChain();
        // Goes by the presence of settings, not their values.
        found = chain.Find(Proc::SettingsEffectTranspose::CLASS_ID)
            || chain.Find(Proc::SettingsEffectFlip::CLASS_ID);
    }
    m_editor->SetEffectFound(found);
}

} // namespace Velmora::Converter
