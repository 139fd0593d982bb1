/*
 * Stores a policy's overrides as one boolean per pair plus a list of the pairs. Loading walks that
 * list to learn which booleans to read, so both directions must build the keys alike.
 */
#include "CodecPolicyController.h"

#include <QStringList>

namespace Velmora::App {

const std::string CodecPolicyController::PREFIX_DECODER = "CodecPolicy/Decoder";
const std::string CodecPolicyController::PREFIX_ENCODER = "CodecPolicy/Encoder";

namespace {
const char* const ListKey = "entries";
} // namespace

void CodecPolicyController::LoadFromSettings(const Proc::PolicyPtr& policy, const std::string& prefix,
                                             const ISettingsManager& settings)
{
    if (!policy)
        return;
    const QStringList entries = settings.ReadValue(prefix + "/" + ListKey, QStringList()).toStringList();
    for (const QString& entry : entries) {
        const int split = entry.indexOf('|');
        // Splits at the first bar: "h264|abc" gives "h264" and "abc". No bar (-1) or an empty
        // codec (0) skips the entry.
        if (split <= 0)
            continue;
        const std::string codec = entry.left(split).toStdString();
        const std::string impl = entry.mid(split + 1).toStdString();
        // An empty implementation name becomes "_", so the entry "h264|" reads "<prefix>/h264/_".
        const std::string key = prefix + "/" + codec + "/" + (impl.empty() ? "_" : impl);
        if (settings.Contains(key))
            policy->SetImplEnabled(codec, impl, settings.ReadBool(key, true));
    }
}

void CodecPolicyController::SaveToSettings(const Proc::PolicyPtr& policy, const std::string& prefix,
                                           ISettingsManager& settings)
{
    if (!policy)
        return;
    QStringList entries;
    for (const auto& [codecAndImpl, enabled] : policy->GetOverrides()) {
        const auto& [codec, impl] = codecAndImpl;
        entries << QString::fromStdString(codec + "|" + impl);
        settings.Write(prefix + "/" + codec + "/" + (impl.empty() ? "_" : impl), enabled);
    }
    // Loading follows this list, so a boolean left from an earlier save has no effect once its
    // pair is gone.
    settings.WriteValue(prefix + "/" + ListKey, entries);
}

} // namespace Velmora::App
