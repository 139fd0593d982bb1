#pragma once

#include "BaseFacets/RefCount.h"

#include <QString>

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace Velmora::Tracking {

// Usage events and error reports of the program. Nothing leaves the machine: events are
// appended to a local file, and only while the user has agreed to statistics.
class IApplicationTracker : public virtual IRefCountable
{
public:
    virtual void SendEvent(const std::string& event, const std::map<std::string, std::string>& fields) = 0;
    virtual void SendError(const std::string& event, const std::string& message,
                           const std::string& details) = 0;
    // Whether events are recorded at this moment.
    virtual bool IsEnabled() const = 0;
};

using ApplicationTrackerPtr = boost::intrusive_ptr<IApplicationTracker>;

class IApplicationTrackerWrapper;

// Appends one JSON object per line: {"time": ISO text, "event": name, "fields": {...}}. A line
// that would take the file past `maxBytes` first moves the file to RotatedFile() (replacing the
// one there), so the events take at most twice `maxBytes` on disk.
class LocalFileTracker : public RefCounted<IApplicationTracker>
{
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;

    explicit LocalFileTracker(QString file, qint64 maxBytes = kDefaultMaxBytes);
    // "<file without .jsonl>.old.jsonl".
    QString RotatedFile() const;

    void SendEvent(const std::string& event, const std::map<std::string, std::string>& fields) override;
    void SendError(const std::string& event, const std::string& message, const std::string& details) override;
    bool IsEnabled() const override;

    const QString& File() const { return m_file; }

private:
    QString m_file;
    qint64 m_maxBytes;
    std::mutex m_mutex;
};

class ApplicationTrackerFactory
{
public:
    // The process tracker (a LocalFileTracker over DefaultEventFile()), made on first use.
    static ApplicationTrackerPtr GetApplicationTracker();
    // Replaces the process tracker (tests); null makes GetApplicationTracker return null.
    static void SetApplicationTracker(ApplicationTrackerPtr tracker);
    // Answers whether the user agreed; without a provider nothing is recorded.
    static void SetConsentProvider(std::function<bool()> provider);
    static bool HasConsent();
    // Keeps the program's own tracker (GeneralVelmoraTracker.h); null forgets it.
    static void AddWrapper(boost::intrusive_ptr<IApplicationTrackerWrapper> wrapper);
    static boost::intrusive_ptr<IApplicationTrackerWrapper> GetWrapper();
    // "<local data folder>/usage-events.jsonl".
    static QString DefaultEventFile();
};

} // namespace Velmora::Tracking
