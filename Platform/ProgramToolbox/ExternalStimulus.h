#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Velmora::ExternalStimulus {

// An action proposed to the program from outside its own code: a tag and the work to run.
struct Action
{
    std::string tag;
    std::function<void()> work;
};

// Receives proposed actions; the program provides the implementation.
class IGateway
{
public:
    virtual ~IGateway() = default;
    virtual void ProposeAction(const Action& action) = 0;
    virtual void CancelActions(const std::string& tag) = 0;
    virtual bool IsBlockedActions(const std::string& tag) const = 0;
};

// Stored actions grouped by tag. Exec runs and removes the actions of a tag unless the tag is
// blocked; ExecAll runs and removes every stored action. The storage is busy while it runs
// actions (an action that proposes another action while it runs finds the storage busy).
class ActionStorage
{
public:
    void Add(const Action& action);
    bool IsBlocked(const std::string& tag) const;
    bool IsBusy() const { return m_busy; }
    void Exec(const std::string& tag);
    void ExecAll();
    void Remove(const std::string& tag);
    void Clear();
    void SetBlock(const std::vector<std::string>& tags, bool block);
    std::vector<Action> GetActions() const { return m_actions; }

private:
    void Run(std::vector<Action> actions);

    std::vector<Action> m_actions;
    std::set<std::string> m_blocked;
    bool m_busy = false;
};

} // namespace Velmora::ExternalStimulus
