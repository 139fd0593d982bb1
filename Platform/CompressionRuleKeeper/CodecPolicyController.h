#pragma once

#include "BaseSteward/Policy.h"
#include "ProgramShell/ISettingsManager.h"

#include <string>

namespace Velmora::App {

// Keeps codec policies in a settings store: one boolean per (codec id, implementation) under
// "<prefix>/<codec id>/<implementation>".
class CodecPolicyController
{
public:
    static const std::string PREFIX_DECODER;
    static const std::string PREFIX_ENCODER;

    // Applies the stored values to the policy; a null policy is ignored.
    static void LoadFromSettings(const Proc::PolicyPtr& policy, const std::string& prefix,
                                 const ISettingsManager& settings);
    // Stores every value the policy sets.
    static void SaveToSettings(const Proc::PolicyPtr& policy, const std::string& prefix,
                               ISettingsManager& settings);
};

} // namespace Velmora::App
