#include "RecordingTracker.h"

#include <gtest/gtest.h>

using namespace Velmora;
using Velmora::Testing::RecordingTracker;
using Velmora::Testing::ScopedConsent;

namespace {

class CountingFiller : public Tracking::IDataFiller
{
public:
    explicit CountingFiller(std::string key)
        : m_key(std::move(key))
    {
    }
    void appendParams(Tracking::EventParams& params) override { params[m_key] = std::to_string(++calls); }
    int calls = 0;

private:
    std::string m_key;
};

} // namespace

TEST(GeneralVelmoraTrackerTest, FillersAddToTheirEventsOnlyAndCanBeCleared)
{
    ScopedConsent consent(true);
    boost::intrusive_ptr<RecordingTracker> tracker(new RecordingTracker);
    auto session = std::make_shared<CountingFiller>("N");
    tracker->RegisterFiller("A", session);
    tracker->RegisterFiller("A", nullptr);
    tracker->SetParams({{Tracking::GeneralVelmoraTracker::SID, "s1"}});

    tracker->SendEvent("A", {{"X", "1"}});
    tracker->SendEvent("B", {});
    tracker->ClearEvent("A");
    tracker->SendEvent("A", {});

    ASSERT_EQ(tracker->events.size(), 3u);
    EXPECT_EQ(tracker->events[0].params, (Tracking::EventParams{{"X", "1"}, {"N", "1"}, {"SID", "s1"}}));
    EXPECT_EQ(tracker->events[1].params, (Tracking::EventParams{{"SID", "s1"}}));
    EXPECT_EQ(tracker->events[2].params, (Tracking::EventParams{{"SID", "s1"}}));
    EXPECT_EQ(session->calls, 1);
}

TEST(GeneralVelmoraTrackerTest, RecordsOnlyWhileConsentedAndNotAfterFinish)
{
    boost::intrusive_ptr<RecordingTracker> tracker(new RecordingTracker);
    tracker->SendEvent("NO_PROVIDER", {});
    {
        ScopedConsent consent(false);
        tracker->SendEvent("REFUSED", {});
        consent.Set(true);
        tracker->SendEvent("AGREED", {});
        consent.Set(false);
        tracker->SendEvent("WITHDRAWN", {});
        consent.Set(true);
        tracker->Finish();
        tracker->SendEvent("AFTER_FINISH", {});
    }
    EXPECT_EQ(tracker->Names(), std::vector<std::string>{"AGREED"});
}

TEST(GeneralVelmoraTrackerTest, TheFactoryKeepsTheProgramsTracker)
{
    boost::intrusive_ptr<RecordingTracker> tracker(new RecordingTracker);
    Tracking::ApplicationTrackerFactory::AddWrapper(new Tracking::TrackerWrapper(tracker));
    ASSERT_TRUE(Tracking::ApplicationTrackerFactory::GetWrapper());
    EXPECT_EQ(Tracking::ApplicationTrackerFactory::GetWrapper()->GetTracker(), tracker);
    Tracking::ApplicationTrackerFactory::AddWrapper(nullptr);
    EXPECT_FALSE(Tracking::ApplicationTrackerFactory::GetWrapper());
}
