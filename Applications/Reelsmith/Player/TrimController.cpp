/*
 * Each erase first saves a copy of the whole cut settings, then adds the range either to the cut
 * the item already has or to a new one it installs. Undo takes back the newest copy and puts it on
 * the item, or removes the cut when the copy is a disabled one.
 */
#include "Applications/Reelsmith/Player/TrimController.h"

#include "TranscodeBase/ItemEffects.h"

namespace Velmora {

TrimController::TrimController() = default;
TrimController::~TrimController() = default;

void TrimController::SetActiveItem(const std::shared_ptr<DataItem>& item)
{
    m_item = item;
}

void TrimController::EraseInterval(long long start, long long end)
{
    if (!m_item)
        return;
    const std::shared_ptr<Proc::SettingsFilterCutController> cut = ItemEffects::GetCut(*m_item);
    if (cut && cut->IsEnabled()) {
        // The copy has to be taken before AddInterval changes the cut through the shared pointer;
        // taken afterwards, it would already contain the range that undo is meant to bring back.
        m_undo.push_back(*cut);
        cut->AddInterval(start, end, AV_TIME_NONE, true);
        return;
    }
    Proc::SettingsFilterCutController fresh(0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false);
    // Stands for "no cut": undoing to it removes the cut settings again.
    m_undo.push_back(Proc::SettingsFilterCutController());
    fresh.AddInterval(start, end, AV_TIME_NONE, true);
    ItemEffects::SetCut(*m_item, fresh);
}

void TrimController::Undo()
{
    if (!m_item || m_undo.empty())
        return;
    const Proc::SettingsFilterCutController previous = m_undo.back();
    m_undo.pop_back();
    if (previous.IsEnabled())
        ItemEffects::SetCut(*m_item, previous);
    else
        ItemEffects::RemoveCut(*m_item);
}

bool TrimController::IsDefault() const
{
    if (!m_item)
        return true;
    const auto cut = ItemEffects::GetCut(*m_item);
    return !cut || !cut->IsEnabled();
}

Proc::SettingsFilterCutController TrimController::GetSettings() const
{
    return m_item ? ItemEffects::GetCutOrDefault(*m_item) : Proc::SettingsFilterCutController();
}

void TrimController::Reset()
{
    if (m_item)
        ItemEffects::RemoveCut(*m_item);
    m_undo.clear();
}

} // namespace Velmora
