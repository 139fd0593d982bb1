#pragma once

#include "BaseFacets/RefCount.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Velmora::Proc {

// Which codec implementations the media core may use, per codec id and implementation name.
// Everything is allowed unless turned off.
class IPolicyEx : public virtual IRefCountable
{
public:
    using Overrides = std::map<std::pair<std::string, std::string>, bool>;

    // True when the policy turns the implementation off for the codec.
    virtual bool IsImplDisabled(const std::string& codecId, const std::string& implName) const = 0;
    virtual void SetImplEnabled(const std::string& codecId, const std::string& implName, bool enabled) = 0;
    // Every (codec id, implementation) that was set, with its value.
    virtual Overrides GetOverrides() const = 0;
    virtual std::string GetKind() const = 0;
};

using PolicyPtr = boost::intrusive_ptr<IPolicyEx>;

class Policy : public RefCounted<IPolicyEx>
{
public:
    explicit Policy(std::string kind)
        : m_kind(std::move(kind))
    {
    }

    bool IsImplDisabled(const std::string& codecId, const std::string& implName) const override;
    void SetImplEnabled(const std::string& codecId, const std::string& implName, bool enabled) override;
    Overrides GetOverrides() const override;
    std::string GetKind() const override { return m_kind; }

private:
    std::string m_kind;
    mutable std::mutex m_mutex;
    Overrides m_overrides;
};

// Reports of the media core to the usage statistics.
class ICoreTracker : public virtual IRefCountable
{
public:
    virtual void ReportError(const std::string& event, const std::string& message,
                             const std::string& details) = 0;
};

} // namespace Velmora::Proc
