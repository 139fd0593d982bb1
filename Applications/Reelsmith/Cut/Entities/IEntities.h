#pragma once
// The outside world as the cut module sees it (the item, its editor, the player) and the
// undo/redo machinery (an action, the list of actions, the cut use case).
//
// Times are signed microseconds (avTime); AV_TIME_NONE means "no time".

#include "TuningSets/AvTime.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <memory>

namespace Velmora {
class DataItem;
} // namespace Velmora

namespace Velmora::Converter::Entities {

class IItem
{
public:
    virtual ~IItem() = default;
    // The media item whose effect chains hold the cut settings; null without an item.
    virtual std::shared_ptr<DataItem> GetModelItemWithStreams() const = 0;
    // Duration of the input; 0 without an item.
    virtual avTime GetSourceDuration() const = 0;
    // Duration of the output after the item's current cuts; 0 without an item.
    virtual avTime GetDestinationDuration(bool withEffects) const = 0;
};

class IItemEditorPublisher
{
public:
    virtual ~IItemEditorPublisher() = default;
    // The editor's effect was reset to its defaults.
    virtual void OnReset() = 0;
};

class IItemEditor : public virtual Core::EventPublisher<IItemEditorPublisher>
{
public:
    enum Type {
        ResetState = 0,
        ApplyState = 1
    };

    // The editor's item was changed.
    virtual void Changed() = 0;
    // Sets whether the editor offers a reset or an apply; other types do nothing.
    virtual void ChangeState(Type type, bool state) = 0;
    // Marks the effect applied and asks for it to be applied to the item.
    virtual void ApplyEffect() = 0;
    // Notifies the observers with OnReset().
    virtual void Reset() = 0;
};

class IPlayer
{
public:
    enum State {
        Pause = 1
    };

    virtual ~IPlayer() = default;
    virtual void SetState(State state) = 0;
};

class IEffectAction
{
public:
    virtual ~IEffectAction() = default;
    virtual void Exec() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
};

class IEffectActionController
{
public:
    virtual ~IEffectActionController() = default;
    virtual void AddAction(const std::shared_ptr<IEffectAction>& action) = 0;
    virtual void Exec() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void Clear() = 0;
};

class ICutInteractor
{
public:
    enum IntervalType {
        Default = 0,
        StartOfFile = 1
    };

    virtual ~ICutInteractor() = default;
    // Sets the selection's bounds and selects: Default the middle third or so, StartOfFile the
    // shortest interval at the start, any other value the empty selection [0, 0].
    virtual void SetInterval(int type) = 0;
    // Forgets undo and redo; the item keeps its cuts.
    virtual void ClearHistory() = 0;
    virtual bool IsDefaultInterval() const = 0;
    // Whether the selection may be cut: longer than the shortest cut, leaving at least as much.
    virtual bool IsValidInterval() const = 0;
};

} // namespace Velmora::Converter::Entities
