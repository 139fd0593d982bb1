/*
 * Holds the state effect editors share: the selected uid, the item being edited and the applied
 * flag. OnActiveItemChanged() records the uid that SetEditorActive() later uses to fetch the item,
 * so selection must come first. A non-null current item is what makes an editor active.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include "TranscodeBase/ItemEffects.h"

namespace Velmora::Converter {

AbstractItemEditor::AbstractItemEditor(QWidget* parent)
    : QWidget(parent)
{
}

AbstractItemEditor::~AbstractItemEditor() = default;

bool AbstractItemEditor::ItemContainsEffects(const std::shared_ptr<DataItem>& item,
                                             const std::vector<std::string>& classIds) const
{
    // The null check comes first, so a missing item counts as having no effects.
    return item && ItemEffects::Contains(*item, classIds, GetEffectTag());
}

void AbstractItemEditor::OnActiveItemChanged(unsigned int uid)
{
    m_activeUid = uid;
    const std::shared_ptr<DataItem> item = m_source ? m_source->GetItemByUid(uid) : nullptr;
    m_applied = ItemContainsEffects(item, m_classIds);
}

void AbstractItemEditor::SetEditorActive()
{
    m_currentItem = m_source ? m_source->GetItemByUid(m_activeUid) : nullptr;
    // Runs after the item is set, so an override must not write the defaults into it.
    ResetToDefaults();
    emit ChangeApplyState(false);
}

void AbstractItemEditor::SetEditorInactive()
{
    m_currentItem.reset();
}

bool AbstractItemEditor::IsEditorActive() const
{
    return m_currentItem != nullptr;
}

bool AbstractItemEditor::IsAppliedEffect() const
{
    return m_applied;
}

// The flag and both signals are reset even when no item is open.
void AbstractItemEditor::ResetEffects(const std::string& tag)
{
    if (m_currentItem)
        ItemEffects::Remove(*m_currentItem, m_classIds, tag);
    m_applied = false;
    emit ChangeResetState(false);
    emit ChangeAppliedState(false);
}

void AbstractItemEditor::ApplyEffect()
{
    m_applied = true;
    emit ChangeAppliedState(true);
}

bool AbstractItemEditor::HasDefaultSettings()
{
    return false;
}

std::string AbstractItemEditor::GetEffectTag() const
{
    return std::string();
}

} // namespace Velmora::Converter
