/*
 * Keeps proposed actions by tag and runs them once nothing stands in the way: the tag is not
 * blocked, all registered conditions accept the action and the storage is not busy. The gateway
 * does this work, and each proposal also gives the waiting actions another chance. The controller
 * translates its commands into tag names for a gateway that it shares with its users, and starts
 * with the install thanks blocked.
 */
#include "ExternalStimulusController.h"

#include <algorithm>

namespace Velmora::Converter {

class ExternalStimulusGateway::Impl
{
public:
    void ProposeAction(const Action& action);
    void HandleActions();
    bool Accepts(const Action& action) const;

    PropagateConstPtr<ExternalStimulus::ActionStorage, UniquePtr> storage{
        new ExternalStimulus::ActionStorage};
    // Keys need not be unique; one key may own several entries in both lists.
    std::vector<std::pair<long, std::function<bool(const Action&)>>> conditions;
    std::vector<std::pair<long, std::function<void(const Action&)>>> processing;
};

// With no conditions registered, every action is accepted.
bool ExternalStimulusGateway::Impl::Accepts(const Action& action) const
{
    return std::all_of(conditions.begin(), conditions.end(),
                       [&](const auto& condition) { return condition.second(action); });
}

// The action is stored first, so one that is blocked or refused now can still run later.
// Processing callbacks see an action only here, not when HandleActions runs it afterwards.
void ExternalStimulusGateway::Impl::ProposeAction(const Action& action)
{
    // Its destructor runs on every way out, early returns included, so waiting actions are tried
    // after each proposal. Destructors are noexcept by default; without noexcept(false) an
    // exception from HandleActions would end the program.
    struct HandleAfter
    {
        Impl& impl;
        ~HandleAfter() noexcept(false)
        {
            // An exception already on its way to the caller must not be replaced.
            if (std::uncaught_exceptions() > 0) {
                try {
                    impl.HandleActions();
                } catch (...) {
                }
            } else {
                impl.HandleActions();
            }
        }
    } handleAfter{*this};

    storage->Add(action);
    if (storage->IsBlocked(action.tag))
        return;
    if (!Accepts(action))
        return;
    for (const auto& callback : processing)
        callback.second(action);
    if (!storage->IsBusy())
        storage->Exec(action.tag);
}

// Tries the stored actions against the present conditions and blocks. The busy state is asked
// once, before the loop.
void ExternalStimulusGateway::Impl::HandleActions()
{
    if (storage->IsBusy())
        return;
    for (const Action& action : storage->GetActions()) {
        if (Accepts(action) && !storage->IsBlocked(action.tag))
            storage->Exec(action.tag);
    }
}

ExternalStimulusGateway::ExternalStimulusGateway()
    : m_impl(new Impl)
{
}

ExternalStimulusGateway::~ExternalStimulusGateway() = default;

void ExternalStimulusGateway::ProposeAction(const Action& action)
{
    m_impl->ProposeAction(action);
}

void ExternalStimulusGateway::CancelActions(const std::string&) {}

bool ExternalStimulusGateway::IsBlockedActions(const std::string& tag) const
{
    return m_impl->storage->IsBlocked(tag);
}

// Goes straight to the storage: conditions, processing callbacks and the busy check are not
// consulted here.
void ExternalStimulusGateway::Exec(const std::vector<std::string>& tags)
{
    for (const std::string& tag : tags)
        m_impl->storage->Exec(tag);
}

void ExternalStimulusGateway::ExecAll()
{
    m_impl->storage->ExecAll();
}

void ExternalStimulusGateway::Remove(const std::vector<std::string>& tags)
{
    for (const std::string& tag : tags)
        m_impl->storage->Remove(tag);
}

void ExternalStimulusGateway::RemoveAll()
{
    m_impl->storage->Clear();
}

void ExternalStimulusGateway::Block(const std::vector<std::string>& tags)
{
    m_impl->storage->SetBlock(tags, true);
}

// Does not call HandleActions; a stored action of these tags gets its next try there with the next
// proposal.
void ExternalStimulusGateway::UnBlock(const std::vector<std::string>& tags)
{
    m_impl->storage->SetBlock(tags, false);
}

// The function is kept until DeleteProcessing is called with the same key, so whatever it refers
// to must live that long.
void ExternalStimulusGateway::AddCondition(long key, const std::function<bool(const Action&)>& condition)
{
    m_impl->conditions.emplace_back(key, condition);
}

void ExternalStimulusGateway::AddProcessingAction(long key,
                                                  const std::function<void(const Action&)>& callback)
{
    m_impl->processing.emplace_back(key, callback);
}

// Removes the conditions as well as the callbacks of the key. An unknown key changes nothing.
void ExternalStimulusGateway::DeleteProcessing(long key)
{
    auto& conditions = m_impl->conditions;
    conditions.erase(std::remove_if(conditions.begin(), conditions.end(),
                                    [key](const auto& entry) { return entry.first == key; }),
                     conditions.end());
    auto& processing = m_impl->processing;
    processing.erase(std::remove_if(processing.begin(), processing.end(),
                                    [key](const auto& entry) { return entry.first == key; }),
                     processing.end());
}

class ExternalStimulusController::Impl
{
public:
    // The gateway already exists here, since its member initializer runs before the constructor
    // body.
    Impl() { Do(Block, ThankForInstall); }

    // A tag without names counts as not blocked, because any_of over an empty list is false.
    bool IsBlock(ActionTagId tag) const
    {
        const auto names = FromActionID(tag);
        return std::any_of(names.begin(), names.end(),
                           [this](const std::string& name) { return gateway->IsBlockedActions(name); });
    }

    void Do(Action action, ActionTagId tag)
    {
        switch (action) {
        case Block:
            gateway->Block(FromActionID(tag));
            break;
        case UnBlock:
            gateway->UnBlock(FromActionID(tag));
            break;
        case Exec:
            // FromActionID gives no names for All, so without this branch the command would do
            // nothing. Block and UnBlock have no such branch and leave the gateway unchanged for
            // All.
            if (tag == All)
                gateway->ExecAll();
            else
                gateway->Exec(FromActionID(tag));
            break;
        case Remove:
            if (tag == All)
                gateway->RemoveAll();
            else
                gateway->Remove(FromActionID(tag));
            break;
        default:
            break;
        }
    }

    std::vector<std::string> FromActionID(ActionTagId tag) const
    {
        if (tag == ThankForInstall)
            return {"THANK_FOR_INSTALL"};
        return {};
    }

    // Shared, so a holder of the gateway can keep it beyond the controller's life.
    std::shared_ptr<ExternalStimulusGateway> gateway = std::make_shared<ExternalStimulusGateway>();
};

ExternalStimulusController::ExternalStimulusController()
    : m_impl(std::make_unique<Impl>())
{
}

ExternalStimulusController::~ExternalStimulusController() = default;

std::shared_ptr<ExternalStimulusGateway> ExternalStimulusController::GetExternalStimulusGateway() const
{
    return m_impl->gateway;
}

// Lifts a block before carrying out the command. Do(Exec, ThankForInstall) on a new controller
// first undoes the block set at construction, then runs the tag, which stays unblocked. With Block
// the tag is unblocked and at once blocked again.
void ExternalStimulusController::Do(Action action, ActionTagId tag)
{
    if (m_impl->IsBlock(tag))
        m_impl->Do(UnBlock, tag);
    m_impl->Do(action, tag);
}

} // namespace Velmora::Converter
