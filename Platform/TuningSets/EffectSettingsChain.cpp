/*
 * Keeps effect settings in a vector searched linearly by class id and tag together. Set refuses
 * null, which is why the other methods dereference entries unchecked.
 */
#include "TuningSets/EffectSettingsChain.h"

#include <algorithm>
#include <stdexcept>

namespace Velmora::Proc {

// Returns null when nothing matches; a class id present under a different tag does not count.
std::shared_ptr<Settings> EffectSettingsChain::Find(const std::string& classId, const std::string& tag) const
{
    for (const Entry& e : m_entries)
        if (e.tag == tag && e.settings->GetClassId() == classId)
            return e.settings;
    return nullptr;
}

void EffectSettingsChain::Set(std::shared_ptr<Settings> settings, const std::string& tag)
{
    if (!settings)
        throw std::invalid_argument("EffectSettingsChain::Set: no settings");
    for (Entry& e : m_entries) {
        if (e.tag == tag && e.settings->GetClassId() == settings->GetClassId()) {
            // Only the pointer changes, so the entry keeps its place; whoever still holds the old
            // object keeps it alive, detached from the chain.
            e.settings = std::move(settings);
            return;
        }
    }
    m_entries.push_back({tag, std::move(settings)});
}

bool EffectSettingsChain::Remove(const std::string& classId, const std::string& tag)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.tag == tag && e.settings->GetClassId() == classId;
    });
    // Set keeps each pair of id and tag unique, so erasing one match is enough.
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}

EffectSettingsChain EffectSettingsChain::Clone() const
{
    EffectSettingsChain copy;
    for (const Entry& e : m_entries)
        copy.m_entries.push_back({e.tag, std::shared_ptr<Settings>(e.settings->Clone())});
    return copy;
}

bool EffectSettingsChain::operator==(const EffectSettingsChain& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& a = m_entries[i];
        const Entry& b = other.m_entries[i];
        // Entries are compared by position: the same two effects in swapped order make the chains
        // unequal. Checking the ids first keeps IsEqualTo to objects of one class id.
        if (a.tag != b.tag || a.settings->GetClassId() != b.settings->GetClassId()
            || !a.settings->IsEqualTo(*b.settings))
            return false;
    }
    return true;
}

} // namespace Velmora::Proc
