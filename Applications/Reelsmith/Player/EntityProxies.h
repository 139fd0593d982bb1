#pragma once
// How the cut module reaches the item, the item editor and the player without knowing the
// player's control panel: three small proxies that the panel creates and passes itself to.

#include "Applications/Reelsmith/Cut/Entities/IEntities.h"

#include <memory>

namespace Velmora {
class PlayerControlPanel;
} // namespace Velmora

namespace Velmora::Converter::Entities {

class DataItemProxy : public IItem
{
public:
    DataItemProxy() = default;

    // Replaces the item; an empty pointer clears it.
    void SetActiveItem(const std::shared_ptr<DataItem>& item) { m_item = item; }
    const std::shared_ptr<DataItem>& GetActiveItem() const { return m_item; }

    std::shared_ptr<DataItem> GetModelItemWithStreams() const override { return m_item; }
    avTime GetSourceDuration() const override;
    avTime GetDestinationDuration(bool withEffects) const override;

private:
    std::shared_ptr<DataItem> m_item;
};

class ItemEditorProxy : public IItemEditor, public Core::EventHandlerList<IItemEditorPublisher>
{
public:
    explicit ItemEditorProxy(PlayerControlPanel* panel)
        : m_panel(panel)
    {
    }

    void Changed() override;
    void ChangeState(Type type, bool state) override;
    void ApplyEffect() override;
    void Reset() override;

private:
    PlayerControlPanel* m_panel;
};

class PlayerProxy : public IPlayer
{
public:
    explicit PlayerProxy(PlayerControlPanel* panel)
        : m_panel(panel)
    {
    }

    // Pauses playback when it runs, whatever the state asked for.
    void SetState(State state) override;

private:
    PlayerControlPanel* m_panel;
};

} // namespace Velmora::Converter::Entities
