#pragma once
// Base of every effect settings class kept in an item's effect chains.

#include "PipelineFacets/ProcessingError.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace Velmora::Proc {

class SettingsException : public virtual ProcException
{
public:
    SettingsException() = default;
    explicit SettingsException(const std::string& description)
        : Velmora::Exception(description)
    {
    }
};

class Settings
{
public:
    virtual const std::string& GetClassId() const = 0;
    virtual ~Settings() = default;
    // A new copy owned by the caller.
    virtual std::unique_ptr<Settings> Clone() const = 0;
    // Same values; `other` of another class throws std::bad_cast.
    virtual bool IsEqualTo(const Settings& other) const = 0;
    // Filling from text is not supported by default: throws SettingsException.
    virtual void Deserialize(const std::string& text);
};

// The boilerplate of a settings class: class id, copy, comparison through operator==.
template <class Derived>
class SettingsOf : public Settings
{
public:
    const std::string& GetClassId() const override { return Derived::CLASS_ID; }
    std::unique_ptr<Settings> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    bool IsEqualTo(const Settings& other) const override
    {
        const Derived& same = dynamic_cast<const Derived&>(other); // std::bad_cast otherwise
        return same == static_cast<const Derived&>(*this);
    }
};

} // namespace Velmora::Proc
