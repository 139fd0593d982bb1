/*
 * Checks how usage events are filled, filtered by consent and written to disk. An event passes
 * through the tracker, which adds the parameters from fillers registered for its name and the
 * tracker-wide ones, and is recorded only while consent is given and the tracker is not finished.
 * The file tracker appends events as JSON lines and rotates the file at a size cap. ScopedConsent
 * sets the consent for a block, so it must be in place before events are sent.
 */
#include "RecordingTracker.h"

#include "UsageMeterForge/ApplicationTracker.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Velmora;
using Velmora::Testing::RecordingTracker;
using Velmora::Testing::ScopedConsent;

namespace {

// Writes its running call count under the given key, so the value in an event tells which call
// filled it.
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
    // Registering null leaves the earlier filler in place: the first event below still carries N.
    tracker->RegisterFiller("A", nullptr);
    tracker->SetParams({{Tracking::GeneralVelmoraTracker::SID, "s1"}});

    tracker->SendEvent("A", {{"X", "1"}});
    tracker->SendEvent("B", {});
    // Drops the fillers of "A" but not the tracker-wide parameters, so the last event holds just
    // SID and the filler's count stays at 1.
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
    // No consent object exists yet, and without one the event is dropped just as if consent were
    // refused.
    tracker->SendEvent("NO_PROVIDER", {});
    {
        ScopedConsent consent(false);
        tracker->SendEvent("REFUSED", {});
        consent.Set(true);
        tracker->SendEvent("AGREED", {});
        consent.Set(false);
        tracker->SendEvent("WITHDRAWN", {});
        consent.Set(true);
        // Consent is on at this point, so the missing last event is due to Finish alone.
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
    // Null empties the static factory again, so this tracker does not stay behind for later tests.
    Tracking::ApplicationTrackerFactory::AddWrapper(nullptr);
    EXPECT_FALSE(Tracking::ApplicationTrackerFactory::GetWrapper());
}

TEST(LocalFileTrackerTest, TheEventFileRotatesAtItsCapAndKeepsEveryLineWhole)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/events.jsonl";
    // Small enough that 60 events overflow it and force rotation.
    constexpr qint64 cap = 400;
    {
        ScopedConsent consent(true);
        boost::intrusive_ptr<Tracking::LocalFileTracker> tracker(new Tracking::LocalFileTracker(path, cap));
        EXPECT_EQ(tracker->RotatedFile(), dir.path() + "/events.old.jsonl");
        for (int i = 0; i < 60; ++i)
            tracker->SendEvent("E", {{"n", std::to_string(i)}});
    }
    const auto lines = [&](const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        // The cap holds for the rotated file as well as the current one.
        EXPECT_LE(f.size(), cap) << file.toStdString();
        std::vector<int> numbers;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Splitting after the final newline yields an empty last piece.
            if (line.isEmpty())
                continue;
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            // A line cut off by rotation would not parse and would give an empty object, so this
            // check fails for it.
            EXPECT_EQ(record["event"].toString(), "E") << line.toStdString();
            numbers.push_back(record["fields"].toObject()["n"].toString().toInt());
        }
        return numbers;
    };
    const std::vector<int> current = lines(path);
    const std::vector<int> old = lines(dir.path() + "/events.old.jsonl");
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(old.empty());
    EXPECT_EQ(current.back(), 59) << "the newest event is kept";
    // No event is lost or doubled at the switch: if the old file ended at 50, the current one
    // would have to start at 51.
    EXPECT_EQ(old.back() + 1, current.front()) << "the rotated file ends where the current one begins";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "one rotated file, no more";
}

TEST(LocalFileTrackerTest, WithoutConsentNoFileIsMade)
{
    QTemporaryDir dir;
    ScopedConsent consent(false);
    boost::intrusive_ptr<Tracking::LocalFileTracker> tracker(
        new Tracking::LocalFileTracker(dir.path() + "/events.jsonl"));
    tracker->SendEvent("E", {});
    // Refused consent must leave no trace on disk, not even an empty file.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}
