/*
 * Queues tagged callbacks and runs them later, either one tag at a time or all together. Both ways
 * take the actions out of the store first and then pass them to Run, so a callback may add or
 * remove stored actions without disturbing the loop.
 */
#include "ExternalStimulus.h"

#include <algorithm>

namespace Velmora::ExternalStimulus {

void ActionStorage::Add(const Action& action)
{
    m_actions.push_back(action);
}

bool ActionStorage::IsBlocked(const std::string& tag) const
{
    return m_blocked.count(tag) != 0;
}

void ActionStorage::Exec(const std::string& tag)
{
    if (IsBlocked(tag) || m_busy)
        return;
    std::vector<Action> toRun;
    // Keeps the order within both groups: with tags a, b, a, Exec("b") runs the b and leaves a, a.
    auto split = std::stable_partition(m_actions.begin(), m_actions.end(),
                                       [&](const Action& a) { return a.tag != tag; });
    toRun.assign(split, m_actions.end());
    m_actions.erase(split, m_actions.end());
    Run(std::move(toRun));
}

void ActionStorage::ExecAll()
{
    // Blocked tags are not consulted here, unlike in Exec.
    if (m_busy)
        return;
    std::vector<Action> toRun;
    toRun.swap(m_actions);
    Run(std::move(toRun));
}

void ActionStorage::Run(std::vector<Action> actions)
{
    m_busy = true;
    // Clears the busy flag even when an action throws.
    struct Idle
    {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{m_busy};
    for (const Action& action : actions) {
        if (action.work)
            action.work();
    }
}

void ActionStorage::Remove(const std::string& tag)
{
    m_actions.erase(
        std::remove_if(m_actions.begin(), m_actions.end(), [&](const Action& a) { return a.tag == tag; }),
        m_actions.end());
}

void ActionStorage::Clear()
{
    m_actions.clear();
}

void ActionStorage::SetBlock(const std::vector<std::string>& tags, bool block)
{
    for (const std::string& tag : tags) {
        if (block)
            m_blocked.insert(tag);
        else
            m_blocked.erase(tag);
    }
}

} // namespace Velmora::ExternalStimulus
