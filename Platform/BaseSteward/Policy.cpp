/*
 * Keeps on/off choices per codec and implementation in a map guarded by a mutex; a pair that was
 * never set counts as enabled.
 */
#include "Policy.h"

namespace Velmora::Proc {

bool Policy::IsImplDisabled(const std::string& codecId, const std::string& implName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_overrides.find({codecId, implName});
    return it != m_overrides.end() && !it->second;
}

void Policy::SetImplEnabled(const std::string& codecId, const std::string& implName, bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces an earlier choice; an enabled pair is stored too, so GetOverrides reports it.
    m_overrides[{codecId, implName}] = enabled;
}

IPolicyEx::Overrides Policy::GetOverrides() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overrides;
}

} // namespace Velmora::Proc
