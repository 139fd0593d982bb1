#pragma once
// An ordered list of effect settings, each under its class id and a tag (empty by default).
// Setting a class and tag that is already there replaces that entry in place.
// The settings objects are shared: Find returns the very object that was set. Clone copies them.

#include "TuningSets/Settings.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Proc {

class EffectSettingsChain
{
public:
    struct Entry
    {
        std::string tag;
        std::shared_ptr<Settings> settings;
    };

    std::shared_ptr<Settings> Find(const std::string& classId, const std::string& tag = {}) const;

    template <class T>
    std::shared_ptr<T> Get(const std::string& tag = {}) const
    {
        return std::dynamic_pointer_cast<T>(Find(T::CLASS_ID, tag));
    }

    void Set(std::shared_ptr<Settings> settings, const std::string& tag = {});
    bool Remove(const std::string& classId, const std::string& tag = {});
    void Clear() { m_entries.clear(); }

    const std::vector<Entry>& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }

    // A deep copy: every settings object cloned.
    EffectSettingsChain Clone() const;

    // Same entries in the same order with equal values.
    bool operator==(const EffectSettingsChain& other) const;
    bool operator!=(const EffectSettingsChain& other) const { return !(*this == other); }

private:
    std::vector<Entry> m_entries;
};

} // namespace Velmora::Proc
