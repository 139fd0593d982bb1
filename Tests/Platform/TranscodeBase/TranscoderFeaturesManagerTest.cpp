/*
 * Checks that a handler unregistered while a report is going round gets nothing from that report
 * or later ones. The manager's worker calls the registered handlers in turn; the first one's hook
 * removes the second from inside its own call, and the test thread waits on the first one's
 * counter before it looks at the second. The counters and the last report are shared between both
 * threads under each handler's mutex.
 */
#include "TranscodeBase/TranscoderFeaturesManager.h"
#include "TranscodeBase/TranscoderModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace Velmora;

namespace {

// Counts the preset reports it gets (on the manager's worker) and runs `onPresets` inside them.
class CountingHandler : public ITranscoderFeaturesHandler
{
public:
    void SetPresetsCapabilities(std::map<std::string, TranscodingFeatures> capabilities) override
    {
        // The hook runs before the mutex is taken, so it can call back into the manager without
        // holding this handler's lock.
        if (onPresets)
            onPresets();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_calls;
            m_last = std::move(capabilities);
        }
        m_cv.notify_all();
    }
    void SetItemCapabilities(unsigned int, TranscodingFeatures, bool) override {}

    bool WaitForCalls(int calls)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count is tested under the lock before sleeping, so reports that came earlier are not
        // missed.
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_calls >= calls; });
    }
    int Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::map<std::string, TranscodingFeatures> Last() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }

    std::function<void()> onPresets;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_calls = 0;
    std::map<std::string, TranscodingFeatures> m_last;
};

TEST(TranscoderFeaturesManager, HandlerUnregisteredDuringAReportIsNotCalledAfterwards)
{
    TranscoderModel model;
    const auto manager = TranscoderFeaturesManager::Create(model, {"mp4_h264_480p", "mp3_128"});
    CountingHandler first;
    CountingHandler second;
    first.onPresets = [&] { manager->UnregisterHandler(&second); };
    manager->RegisterHandler(&first);
    manager->RegisterHandler(&second);

    manager->UpdateCapabilities();
    manager->UpdateCapabilities();
    ASSERT_TRUE(first.WaitForCalls(2)); // the worker is past the first report
    EXPECT_EQ(second.Calls(), 0) << "called after it was unregistered";
    const std::map<std::string, TranscodingFeatures> none{{"mp3_128", TF_NONE}, {"mp4_h264_480p", TF_NONE}};
    EXPECT_EQ(first.Last(), none);
    // The handlers are destroyed before the manager, being declared after it, so this one has to
    // leave its list first.
    manager->UnregisterHandler(&first);
}

} // namespace
