/*
 * Connects the cut module to the player's control panel: durations are answered from the active
 * item, while edits, state changes and pause requests become signals or calls on the panel. Reset
 * runs the other way, from the panel to the handlers registered with the editor proxy.
 */
#include "Applications/Reelsmith/Player/EntityProxies.h"

#include "Applications/Reelsmith/Player/PlayerControlPanel.h"

#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/ItemEffects.h"

#include <algorithm>

namespace Velmora::Converter::Entities {

avTime DataItemProxy::GetSourceDuration() const
{
    return m_item ? std::max<avTime>(0, m_item->GetDuration()) : 0;
}

avTime DataItemProxy::GetDestinationDuration(bool withEffects) const
{
    if (!m_item)
        return 0;
    const avTime duration = m_item->GetDestinationDuration(withEffects);
    const auto cut = ItemEffects::GetCut(*m_item);
    // Without an enabled cut the item's own duration stands. A zero or negative one is returned
    // unchanged and never reaches CutToDuration.
    if (!cut || !cut->IsEnabled() || duration <= 0)
        return duration;
    return std::max<avTime>(0, cut->CutToDuration(duration));
}

void ItemEditorProxy::Changed()
{
    emit m_panel->ItemChanged();
}

void ItemEditorProxy::ChangeState(Type type, bool state)
{
    // State types other than these two are ignored.
    if (type == ResetState)
        emit m_panel->ChangeResetState(state);
    else if (type == ApplyState)
        emit m_panel->ChangeApplyState(state);
}

void ItemEditorProxy::ApplyEffect()
{
    m_panel->ApplyEffect();
    emit m_panel->RequestApply();
}

void ItemEditorProxy::Reset()
{
    PerformForEachEventHandler([](IItemEditorPublisher* o) { o->OnReset(); });
}

void PlayerProxy::SetState(State)
{
    m_panel->PausePlayback();
}

} // namespace Velmora::Converter::Entities
