#pragma once

#include "ProgramToolbox/ExternalStimulus.h"
#include "Velmora/Pointers.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Converter {

// The program's gateway for actions proposed from outside its own code. Calls come from the
// GUI thread only; nothing here is locked.
class ExternalStimulusGateway : public ExternalStimulus::IGateway
{
public:
    using Action = ExternalStimulus::Action;

    ExternalStimulusGateway();
    ~ExternalStimulusGateway() override;

    void ProposeAction(const Action& action) override;
    void CancelActions(const std::string& tag) override;
    bool IsBlockedActions(const std::string& tag) const override;

    void Exec(const std::vector<std::string>& tags);
    void ExecAll();
    void Remove(const std::vector<std::string>& tags);
    void RemoveAll();
    void Block(const std::vector<std::string>& tags);
    void UnBlock(const std::vector<std::string>& tags);

    void AddCondition(long key, const std::function<bool(const Action&)>& condition);
    void AddProcessingAction(long key, const std::function<void(const Action&)>& callback);
    void DeleteProcessing(long key);

private:
    class Impl;
    PropagateConstPtr<Impl, UniquePtr> m_impl;
};

// One entry point for the program: blocks, releases, runs and removes proposed actions by tag.
// Actions tagged "THANK_FOR_INSTALL" are held back from construction until the first show of
// the main window.
class ExternalStimulusController
{
public:
    enum Action : int {
        Block = 0,
        UnBlock = 1,
        Exec = 2,
        Remove = 3,
    };
    enum ActionTagId : int {
        ThankForInstall = 0,
        All = 1,
    };

    ExternalStimulusController();
    ~ExternalStimulusController();

    std::shared_ptr<ExternalStimulusGateway> GetExternalStimulusGateway() const;
    // Unblocks a blocked tag first, then carries out the action.
    void Do(Action action, ActionTagId tag);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Velmora::Converter
