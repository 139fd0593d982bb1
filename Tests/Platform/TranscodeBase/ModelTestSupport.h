#pragma once
// Records a transcoder model's events and waits for them; a gate for probes and a fixture with a
// model and its recorder.

#include "Support/ModelItems.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/TranscoderModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Test {

struct RecordedEvent
{
    std::string name;       // "status", "added", "list", "changed", "removed", "completed", "aborted"
    unsigned int value = 0; // uid or status
    std::vector<unsigned int> uids;
};

class EventRecorder : public ITranscoderModelEvent
{
public:
    void OnModelStatusChanged(unsigned int status) override { Add({"status", status, {}}); }
    void OnItemAdded(unsigned int uid) override { Add({"added", uid, {}}); }
    void OnItemListAdded(const std::vector<unsigned int>& uids) override
    {
        Add({"list", unsigned(uids.size()), uids});
    }
    void OnItemChanged(unsigned int uid) override { Add({"changed", uid, {}}); }
    void OnItemRemoved(unsigned int uid) override { Add({"removed", uid, {}}); }
    void OnAllTranscodingCompleted(bool ok, const std::vector<ioPath>& paths) override
    {
        Add({"completed", ok ? 1u : 0u, std::vector<unsigned int>(paths.size())});
    }
    void OnAllTranscodingAborted(const std::vector<ioPath>& paths) override
    {
        Add({"aborted", unsigned(paths.size()), {}});
    }

    std::vector<RecordedEvent> Events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

    bool WaitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                 int timeoutMs = kGenerousMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(m_events); });
    }

    // The model reported a status without the analysing flag after at least one item came.
    bool WaitUntilAnalysed(int timeoutMs = kGenerousMs)
    {
        return WaitFor(
            [](const std::vector<RecordedEvent>& events) {
                return !events.empty() && events.back().name == "status"
                    && !(events.back().value & TMS_ANALYSING) && (events.back().value & TMS_HAS_ITEMS);
            },
            timeoutMs);
    }

    size_t Count(const std::string& name, unsigned int value) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        for (const auto& e : m_events)
            n += e.name == name && e.value == value;
        return n;
    }

private:
    void Add(RecordedEvent e)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(std::move(e));
        }
        m_cv.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<RecordedEvent> m_events;
};

// A position of the first event named `name` with `value`; -1 when none.
inline int IndexOf(const std::vector<RecordedEvent>& events, const std::string& name, unsigned int value)
{
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].name == name && events[i].value == value)
            return int(i);
    return -1;
}

inline std::string Fixture(const char* name)
{
    return FixturePath(name).toStdString();
}

// A gate the fake analyzer waits on, so a test controls when probing ends.
struct Gate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    int waiting = 0;
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    bool WaitForWaiters(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(kGenerousMs), [&] { return waiting >= n; });
    }
    // Called by a probe: waits until the gate opens or the probe is stopped.
    void Pass(const Media::JobControl& control)
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        cv.notify_all();
        // Wakes on open; a stopped probe is also let go by the model's Stop (polled).
        while (!open && !control.IsStopped())
            cv.wait_for(lock, std::chrono::milliseconds(20));
    }
};

inline TranscoderModel::Analyzer GatedAnalyzer(Gate& gate)
{
    return [&gate](const std::string& path, bool dvd, Media::JobControl& control) {
        gate.Pass(control);
        return AnalyzeMedia(path, dvd, control);
    };
}

class ModelTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_model && m_recorder)
            m_model->UnregisterEventHandler(m_recorder.get());
    }
    TranscoderModel& Make(TranscoderModel::Analyzer analyzer = {}, unsigned threads = 0)
    {
        m_model = std::make_unique<TranscoderModel>(std::move(analyzer), threads);
        m_recorder = std::make_unique<EventRecorder>();
        m_model->RegisterEventHandler(m_recorder.get());
        return *m_model;
    }
    std::unique_ptr<EventRecorder> m_recorder;
    std::unique_ptr<TranscoderModel> m_model;
};

} // namespace Velmora::Test
