/*
 * Checks what the statistics handler records during a run, and that it records nothing without
 * consent. A fixture gives the handler an item source, two settings stores and a factory for a
 * recording tracker; the tests then drive the handler's methods or write to the stores and read
 * the events back by name. The consent provider, the application tracker and SessionRecord are
 * shared by the whole process, so each handler test sets its session first and the fixture takes
 * its hooks back at the end. The handler reports its closing events on destruction, so tests of a
 * whole run put it in an inner scope. The last tests cover the parameter fillers and the session
 * record directly.
 */
#include "Applications/Reelsmith/Statistics/StatisticsHandler.h"
#include "Applications/Reelsmith/Statistics/SessionRecord.h"
#include "Applications/Reelsmith/Statistics/StatisticsFillers.h"
#include "BaseClock/Clock.h"
#include "PipelineFacets/ProcessingError.h"
#include "ProgramShell/ILookAndFeelManager.h"
#include "ProgramShell/SettingsManager.h"
#include "Tests/Applications/Reelsmith/ItemTable.h"
#include "Tests/Support/RecordingTracker.h"
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/Settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

using namespace Velmora;
using Testing::RecordingTracker;
using Testing::ScopedConsent;

namespace {

// Items of the test's own (no model owns them): states and copies are made on the spot.
class ItemSource : public Velmora::Test::ItemTable
{
public:
    // The table and the caller hold the same item, so a status set through the returned pointer is
    // what the handler sees when it asks by uid. Adding a uid again replaces the earlier item.
    DataItemPtr Add(unsigned int uid, const std::string& path)
    {
        auto item = std::make_shared<DataItem>(uid, path, TrimmedPreset());
        MediaDescription media;
        media.formatName = "mov,mp4";
        // One microsecond short of six seconds: cutting to whole seconds reports 5, while rounding
        // would report 6.
        media.durationUs = 5999999;
        // In units of 1,000,000 bytes with two decimals this is 12.35; in units of 1024 * 1024 it
        // would be 11.77, so the value tells the two apart.
        media.size = 12345678;
        ModelStreamInfo video;
        video.kind = ModelStreamInfo::Video;
        video.streamId = 0;
        video.codecId = "h264";
        ModelStreamInfo audio;
        audio.kind = ModelStreamInfo::Audio;
        audio.streamId = 1;
        audio.codecId = "aac";
        media.streams = {video, audio};
        item->SetMediaDescription(media);
        items[uid] = item;
        return item;
    }
};

// The fixture's source, lent to a handler that it outlives.
class SourceView : public IItemAccess
{
public:
    explicit SourceView(ItemSource& source)
        : m_source(source)
    {
    }
    ItemStatePtr GetItemState(unsigned int uid) const override { return m_source.GetItemState(uid); }
    void CopyItem(unsigned int uid, std::function<void(DataItemPtr)> then) override
    {
        m_source.CopyItem(uid, std::move(then));
    }
    void UpdateItem(unsigned int uid, std::function<void(DataItem&)> apply,
                    std::function<void()> then) override
    {
        m_source.UpdateItem(uid, std::move(apply), std::move(then));
    }

private:
    // A plain reference: the handler owns the view but not the source, so a test declares its
    // fixture before its handler.
    ItemSource& m_source;
};

// Two separate stores: settings receives the converter's own preferences, product holds the
// consent and the interface language.
struct Stores
{
    Stores()
    {
        // Numbers the application names, so no two fixtures of one process share a store.
        static int run = 0;
        ++run;
        settings = std::make_shared<App::SettingsManager>(QString("StatisticsTest%1").arg(run), "Velmora");
        product =
            std::make_shared<App::SettingsManager>(QString("StatisticsTestProduct%1").arg(run), "Velmora");
    }
    std::shared_ptr<App::SettingsManager> settings;
    std::shared_ptr<App::SettingsManager> product;
};

// A handler's surroundings: its stores, the recording tracker it makes, the user's consent as the
// program asks for it (the product store's key).
struct Fixture
{
    explicit Fixture(bool consent)
    {
        // Written before a handler is constructed, since the handler already asks for consent when
        // it starts.
        stores.product->Write(App::ISettingsManager::KEY_STATISTICS, consent);
        // The provider is kept by the static factory; its own copy of the pointer keeps the store
        // alive without reference to the fixture.
        auto product = stores.product;
        // Reads the store each time it is asked, which is how a test can withdraw consent in the
        // middle of a run.
        Tracking::ApplicationTrackerFactory::SetConsentProvider([product] {
            return product->ReadBool(App::ISettingsManager::KEY_STATISTICS,
                                     App::ISettingsManager::DEFAULT_STATISTICS);
        });
        // The program's application tracker, over a file of the test: the recording tracker keeps
        // its events instead of handing them on.
        Tracking::ApplicationTrackerFactory::SetApplicationTracker(
            new Tracking::LocalFileTracker(folder.path() + "/events.jsonl"));
    }
    // Takes the process-wide hooks back while the folder and the stores still exist; without this
    // the next test would begin with this one's consent and event file.
    ~Fixture()
    {
        Tracking::ApplicationTrackerFactory::SetConsentProvider({});
        Tracking::ApplicationTrackerFactory::SetApplicationTracker(nullptr);
        Tracking::ApplicationTrackerFactory::AddWrapper(nullptr);
    }

    std::unique_ptr<IItemAccess> Items() { return std::make_unique<SourceView>(source); }

    // The lambda for the tracker captures this fixture, so a handler built from the result must
    // not outlive it. The fixed version 7 and language de turn up again in the expected events.
    StatisticsHandler::Environment Environment()
    {
        StatisticsHandler::Environment environment;
        environment.statisticsDisabled = false;
        environment.buildVersion = "7";
        environment.settings = stores.settings;
        environment.product = stores.product;
        environment.language = [] { return std::string("de"); };
        // The fixture keeps a counted reference of its own, so the events can still be read after
        // the handler is gone. The pointer stays null if the handler never asks for a tracker.
        environment.makeTracker = [this] {
            tracker = new RecordingTracker();
            return tracker;
        };
        return environment;
    }

    std::vector<std::string> Names() const { return tracker ? tracker->Names() : std::vector<std::string>(); }
    // Returns copies in recorded order, so a caller may clear the tracker's events afterwards.
    // With no tracker the result is empty.
    std::vector<RecordingTracker::Event> Named(const std::string& name) const
    {
        std::vector<RecordingTracker::Event> found;
        if (tracker)
            for (const auto& event : tracker->events)
                if (event.name == name)
                    found.push_back(event);
        return found;
    }

    // As the first member it is destroyed last, after the tracker and the stores.
    QTemporaryDir folder;
    Stores stores;
    boost::intrusive_ptr<RecordingTracker> tracker;
    ItemSource source;
};

} // namespace

// Calls one method of each sort and changes a watched preference, then looks for traces in three
// places: the tracker, the event file and the settings store.
TEST(StatisticsHandler, WithoutConsentARunRecordsNothing)
{
    // Leaves a crashed session waiting to be reported, so the test also shows that a crash is not
    // reported without consent.
    Converter::SessionRecord::Instance().Set(true, {"crashed"}, "session");
    Fixture fixture(false);
    QTemporaryDir dir;
    auto file = new Tracking::LocalFileTracker(dir.path() + "/events.jsonl");
    // Replaces the fixture's application tracker with one over a separate file, whose absence
    // afterwards shows that no event reached it.
    Tracking::ApplicationTrackerFactory::SetApplicationTracker(file);
    {
        // The inner scope makes the destructor run before the checks, so the events of a run's end
        // are covered as well.
        StatisticsHandler handler(fixture.Items(), fixture.Environment());
        EXPECT_FALSE(handler.GetTracker());
        fixture.source.Add(1, "/home/user/a.mp4")->SetStatus(DIS_READY);
        handler.TrackItemChanged(1, false, false);
        handler.UpdateShowEvent({1, 0}, {2, 0});
        handler.TrackDeviceDetectClicked();
        fixture.stores.settings->Write(Settings::playSoundAfterConversion, false);
    }
    EXPECT_FALSE(fixture.tracker) << "no tracker is made";
    EXPECT_FALSE(QFile::exists(dir.path() + "/events.jsonl"));
    // Not even the version of the offered update is remembered while consent is missing.
    EXPECT_FALSE(fixture.stores.settings->Contains("Usage/UPDATE_FIRST_SHOW"));
}

// Runs twice, as a first and as a later start; only the name of the start event differs, and the
// rest of the sequence is the same.
TEST(StatisticsHandler, ARunReportsCrashesThenTheStartAndEndsWithWindowSessionAndExit)
{
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        // The arguments are the first-launch flag, the ids of the sessions that crashed, and the
        // id of the current session.
        Converter::SessionRecord::Instance().Set(first, {"s1", "s2"}, "current");
        Fixture fixture(true);
        {
            StatisticsHandler handler(fixture.Items(), fixture.Environment());
            ASSERT_TRUE(handler.GetTracker());
            handler.TrackDeviceDetectClicked();
        }
        // One APP_FAILED per crashed session comes before the start event. The last three events
        // are sent by the handler's destructor.
        const std::vector<std::string> expected{Tracking::GeneralVelmoraTracker::APP_FAILED,
                                                Tracking::GeneralVelmoraTracker::APP_FAILED,
                                                first ? Tracking::GeneralVelmoraTracker::APP_FIRST_START
                                                      : Tracking::GeneralVelmoraTracker::APP_EVERY_START,
                                                "DEVICE_DETECT_CLICKED",
                                                "WINDOW_SIZE",
                                                "SESSION_ENDED",
                                                Tracking::GeneralVelmoraTracker::APP_EXIT};
        EXPECT_EQ(fixture.Names(), expected);
        const auto& events = fixture.tracker->events;
        // A crash event carries the id of the session that crashed, and the start event that of
        // the current one; mixing them up would blame the wrong run.
        EXPECT_EQ(events[0].params.at("SID"), "s1");
        EXPECT_EQ(events[1].params.at("SID"), "s2");
        EXPECT_EQ(events[2].params.at("SID"), "current");
        EXPECT_EQ(events[2].params.at("APP_LANGUAGE"), "de");
        EXPECT_EQ(events[4].params.at("CUSTOM_SIZE"), "NO");
        EXPECT_EQ(events[5].params.at("BUILD_VERSION"), "7");
        // The duration is in whole seconds, and this run is over in well under one.
        EXPECT_EQ(events[5].params.at("DURATION"), "0");
        EXPECT_TRUE(fixture.tracker->IsFinished());
    }
}

// The handler lives on after consent is withdrawn, so its methods and its preference watching both
// have to notice the change without a restart.
TEST(StatisticsHandler, UntickingConsentStopsRecordingAtOnce)
{
    Converter::SessionRecord::Instance().Set(false, {}, "s");
    Fixture fixture(true);
    StatisticsHandler handler(fixture.Items(), fixture.Environment());
    handler.TrackDeviceDetectClicked();
    // Includes the events of the start; what matters is that the number does not grow after the
    // store is written.
    const size_t before = fixture.tracker->events.size();
    fixture.stores.product->Write(App::ISettingsManager::KEY_STATISTICS, false);
    handler.TrackDeviceDetectClicked();
    handler.UpdateShowEvent({1}, {2});
    fixture.stores.settings->Write(Settings::playSoundAfterConversion, false);
    EXPECT_EQ(fixture.tracker->events.size(), before);
}

TEST(StatisticsHandler, TheHelpReportsThroughTheSameTracker)
{
    Converter::SessionRecord::Instance().Set(false, {}, "s");
    Fixture fixture(true);
    StatisticsHandler handler(fixture.Items(), fixture.Environment());
    // The name of the widget is translated for the event: helpButton is reported as HINT_BUTTON.
    handler.TrackHelpWindowOpened("helpButton");
    handler.TrackHelpWindowAreaOpened("Item");
    handler.TrackHelpWindowAreaClosed("Item");
    handler.TrackHelpWindowClosed();
    const auto opened = fixture.Named("HELP_WINDOW_OPENED");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().params.at("BUTTON"), "HINT_BUTTON");
    EXPECT_EQ(fixture.Named("HELP_WINDOW_CLOSED").size(), 1u);
}

// Takes one item twice through its conversion and expects a single report for each status, then
// covers an item first seen when finished and a change to its audio.
TEST(StatisticsHandler, EachItemStatusIsReportedOnceWithWholeSecondsAndMegabytes)
{
    Converter::SessionRecord::Instance().Set(false, {}, "s");
    Fixture fixture(true);
    StatisticsHandler handler(fixture.Items(), fixture.Environment());
    const DataItemPtr item = fixture.source.Add(4, "/home/user/Videos/holiday.MP4");
    // READY, CONVERTING and FINISHED come a second time, as when a file is converted again; the
    // counts below stay at one.
    for (const DataItemStatus status :
         {DIS_ANALYSING, DIS_READY, DIS_CONVERTING, DIS_FINISHED, DIS_READY, DIS_CONVERTING, DIS_FINISHED}) {
        item->SetStatus(status);
        handler.TrackItemChanged(4, false, false);
        handler.TrackItemChanged(4, true, true); // the join header row: never reported
    }
    // An unknown uid must pass without an event, which the single FILE_ADDED below confirms.
    handler.TrackItemChanged(99, false, false); // no such item
    const auto added = fixture.Named("FILE_ADDED");
    ASSERT_EQ(added.size(), 1u);
    // 5,999,999 microseconds are cut to 5 seconds, and 12,345,678 bytes are rounded to 12.35
    // megabytes. The extension keeps the case it has in the path.
    EXPECT_EQ(added[0].params.at("DURATION"), "5");
    EXPECT_EQ(added[0].params.at("SIZE"), "12.35");
    EXPECT_EQ(added[0].params.at("FILE_EXTENSION"), ".MP4");
    EXPECT_EQ(added[0].params.at("INPUT_AUDIO_CODEC_1"), "aac");
    EXPECT_EQ(added[0].params.at("INPUT_VIDEO_TRACK_COUNT"), "1");
    const auto converted = fixture.Named("CONVERTING_SUCCESS");
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].params.at("ACCELERATION_FLAG"), "NONE");
    EXPECT_EQ(converted[0].params.at("EFFECT_CUT"), "NO");
    // The audio stream has been enabled all along, so there is no change to report yet; this is
    // the baseline for the last check.
    EXPECT_TRUE(fixture.Named("MAIN_WINDOW_FILE_AUDIO_CHANGE").empty());

    // A row that appeared only after its item was probed: first seen converted.
    const DataItemPtr late = fixture.source.Add(5, "/home/user/Videos/late.mkv");
    // The item goes straight to finished. It still has to be reported as added, or the success
    // would belong to a file that was never counted.
    late->SetStatus(DIS_FINISHED);
    handler.TrackItemChanged(5, false, false);
    EXPECT_EQ(fixture.Named("FILE_ADDED").size(), 2u);
    EXPECT_EQ(fixture.Named("CONVERTING_SUCCESS").size(), 2u);

    // Taking the audio track out is seen at the next new status.
    item->EnableStream(1, false);
    // The conversion error is a status this item has not had before. Repeating FINISHED would not
    // do, since a status already reported is passed over.
    item->SetStatus(DIS_CONVERSION_ERROR);
    handler.TrackItemChanged(4, false, false);
    EXPECT_EQ(fixture.Named("MAIN_WINDOW_FILE_AUDIO_CHANGE").size(), 1u);
}

// The error descriptions hold a path with a user's name in it. The events may carry the name of
// the error code, but no part of such a path.
TEST(StatisticsHandler, FailuresCarryTheErrorCodeButNeverItsDescription)
{
    Converter::SessionRecord::Instance().Set(false, {}, "s");
    Fixture fixture(true);
    StatisticsHandler handler(fixture.Items(), fixture.Environment());
    const std::string secret = "/home/alice/private/tax return.mkv: No such file or directory";
    const DataItemPtr missing = fixture.source.Add(1, "/home/alice/private/tax return.mkv");
    // The description is the last argument; the code in the first is what the event reports by
    // name.
    missing->SetProcessingError(Proc::ProcessingError(Proc::CANT_OPEN_FILE, "", secret));
    missing->SetStatus(DIS_CANNOT_OPEN);
    handler.TrackItemChanged(1, false, false);
    const DataItemPtr failed = fixture.source.Add(2, "/home/alice/b.mp4");
    failed->SetProcessingError(Proc::ProcessingError(Proc::SOURCE_FILE_IO_ERROR, "", secret));
    failed->SetStatus(DIS_CONVERSION_ERROR);
    handler.TrackItemChanged(2, false, false);
    const DataItemPtr odd = fixture.source.Add(3, "/home/alice/c.mp4");
    // A number with no name of its own: for an item that cannot be opened it is reported as
    // BAD_FILE.
    odd->SetProcessingError(Proc::ProcessingError(Proc::TranscodingErrors(77), "", secret));
    odd->SetStatus(DIS_CANNOT_OPEN);
    handler.TrackItemChanged(3, false, false);

    const auto notOpen = fixture.Named("FILE_NOT_OPEN");
    // Items 1 and 3 could not be opened and come in that order; item 2 failed while converting and
    // is reported under the other event.
    ASSERT_EQ(notOpen.size(), 2u);
    EXPECT_EQ(notOpen[0].params.at("ERROR_CODE"), "CANT_OPEN_FILE");
    EXPECT_EQ(notOpen[1].params.at("ERROR_CODE"), "BAD_FILE");
    const auto convertFailed = fixture.Named("CONVERTING_FAILED");
    ASSERT_EQ(convertFailed.size(), 1u);
    EXPECT_EQ(convertFailed[0].params.at("ERROR_CODE"), "SOURCE_FILE_IO_ERROR");
    // Looks through every recorded event, those of the start included, so a path that slipped into
    // another parameter would be found too.
    for (const auto& event : fixture.tracker->events)
        for (const auto& [key, value] : event.params) {
            EXPECT_NE(key, "ERROR_DESCRIPTION") << event.name;
            EXPECT_EQ(value.find("alice"), std::string::npos) << event.name << " " << key;
        }
}

// UPDATE_ALL_SHOW is sent for every offer, UPDATE_FIRST_SHOW only when the offered version differs
// from the one offered before.
TEST(StatisticsHandler, AnUpdateOfferCountsAsFirstOnlyForANewVersion)
{
    Converter::SessionRecord::Instance().Set(false, {}, "s");
    Fixture fixture(true);
    StatisticsHandler handler(fixture.Items(), fixture.Environment());
    // Returns the update events since the last call and then empties the tracker, so each
    // expectation covers only the step before it.
    const auto updates = [&] {
        std::vector<std::string> names;
        // rfind with position 0 can match only at the start of the name, so it serves as a prefix
        // test.
        for (const auto& name : fixture.Names())
            if (name.rfind("UPDATE_", 0) == 0)
                names.push_back(name);
        fixture.tracker->events.clear();
        return names;
    };
    // Called for its clearing alone: it throws away what the start recorded.
    updates();
    handler.UpdateShowEvent({1, 0}, {2, 0});
    EXPECT_EQ(updates(), (std::vector<std::string>{"UPDATE_ALL_SHOW", "UPDATE_FIRST_SHOW"}));
    handler.UpdateShowEvent({1, 0}, {2, 0});
    EXPECT_EQ(updates(), (std::vector<std::string>{"UPDATE_ALL_SHOW"}));
    // Only the last number differs, 2.1 after 2.0, and that is enough to make it a new version.
    handler.UpdateShowEvent({1, 0}, {2, 1});
    EXPECT_EQ(updates(), (std::vector<std::string>{"UPDATE_ALL_SHOW", "UPDATE_FIRST_SHOW"}));
    handler.UpdateClickEvent({1, 0}, {2, 1});
    // Uses Named() because updates() would clear the events before their parameters could be read.
    // The version numbers are joined with dots, so {2, 1} becomes 2.1.
    ASSERT_EQ(fixture.Named("UPDATE_CLICK").size(), 1u);
    EXPECT_EQ(fixture.Named("UPDATE_CLICK")[0].params.at("OLD_VERSION"), "1.0");
    EXPECT_EQ(fixture.Named("UPDATE_CLICK")[0].params.at("NEW_VERSION"), "2.1");
}

// Writes straight to the stores and never tells the handler, so the events show that it watches
// both of them.
TEST(StatisticsHandler, WatchedPreferencesAreReportedWhenTheyChange)
{
    Converter::SessionRecord::Instance().Set(false, {}, "s");
    Fixture fixture(true);
    StatisticsHandler handler(fixture.Items(), fixture.Environment());
    // Returns the parameters of the changes since the last call and then empties the tracker, so
    // that every step starts from nothing.
    const auto changes = [&] {
        std::vector<std::map<std::string, std::string>> found;
        for (const auto& event : fixture.Named("PREF_CHANGE"))
            found.push_back(event.params);
        fixture.tracker->events.clear();
        return found;
    };
    using Params = std::map<std::string, std::string>;
    // Removes the session id from copies of the parameters, leaving just the preference and its
    // new value to compare.
    const auto only = [](const std::vector<Params>& events) {
        std::vector<Params> stripped;
        for (Params params : events) {
            params.erase("SID");
            stripped.push_back(params);
        }
        return stripped;
    };
    changes();
    // First write of a value that is the default: nothing to tell.
    fixture.stores.settings->Write(Settings::playSoundAfterConversion,
                                   Settings::playSoundAfterConversionDefault);
    EXPECT_TRUE(changes().empty());
    // The default is on, so its opposite is reported as NO.
    fixture.stores.settings->Write(Settings::playSoundAfterConversion,
                                   !Settings::playSoundAfterConversionDefault);
    EXPECT_EQ(only(changes()), (std::vector<Params>{{{"PLAY_SOUND_AFTER_CONVERSION", "NO"}}}));
    // Writing the stored value again is not a change and must not be reported twice.
    fixture.stores.settings->Write(Settings::playSoundAfterConversion,
                                   !Settings::playSoundAfterConversionDefault);
    EXPECT_TRUE(changes().empty()) << "unchanged";
    // This preference lives in the product store, and its text is passed on as it is instead of as
    // YES or NO.
    fixture.stores.product->Write(App::ILookAndFeelManager::locale, std::string("fr"));
    EXPECT_EQ(only(changes()), (std::vector<Params>{{{"APP_LANGUAGE", "fr"}}}));
    // A key the handler does not watch is ignored, whatever its value.
    fixture.stores.settings->Write("someOtherBool", true);
    EXPECT_TRUE(changes().empty());
    // This change is reported by a direct call and not through a store, yet it comes out as the
    // same kind of event.
    handler.TrackOpenGLChange(true);
    EXPECT_EQ(only(changes()), (std::vector<Params>{{{"USE_SOFTWARE_OPENGL", "YES"}}}));
}

TEST(StatisticsFillers, WriteTheirKeysFromWhatTheyHold)
{
    using namespace Tracking::Fillers;
    Tracking::EventParams params;
    // A number without a name still writes its key; had it been left out, at() would throw. The
    // next filler then overwrites the value in the same map.
    AfterConversionModeFiller(7).appendParams(params);
    EXPECT_EQ(params.at("AFTER_CONVERSION_MODE"), "");
    AfterConversionModeFiller(1).appendParams(params);
    EXPECT_EQ(params.at("AFTER_CONVERSION_MODE"), "SHUTDOWN");
    // An acceleration number without a name falls back to NONE, while 4 has a name.
    UsedAccelerationFiller(5).appendParams(params);
    EXPECT_EQ(params.at("ACCELERATION_FLAG"), "NONE");
    UsedAccelerationFiller(4).appendParams(params);
    EXPECT_EQ(params.at("ACCELERATION_FLAG"), "NVENC");

    Time::ManualClock clock(1000);
    // Must be in place before the session filler is made, because the duration counts from that
    // moment. It is declared after the clock, so it is undone before the clock goes.
    Time::ScopedClockOverride override(&clock);
    SessionInfoFiller session("");
    // One microsecond short of 76 seconds, which is cut to 75.
    clock.Advance(75999999);
    Tracking::EventParams sessionParams;
    session.appendParams(sessionParams);
    // Compares the whole map, so any further key written by the filler would fail the test.
    EXPECT_EQ(sessionParams, (Tracking::EventParams{{"DURATION", "75"}}));

    ItemSource source;
    const DataItemPtr item = source.Add(1, "/x/a.mkv");
    // The description is changed in a copy and has to be set back on the item to take effect.
    MediaDescription media = item->GetMediaDescription();
    ModelStreamInfo second;
    second.kind = ModelStreamInfo::Audio;
    second.streamId = 2;
    second.codecId = "opus";
    media.streams.push_back(second);
    item->SetMediaDescription(media);
    Tracking::EventParams input;
    // The state is taken after the new description is set, so the filler sees both audio streams
    // and gives each codec a key of its own.
    InputInfoFiller(item->State()).appendParams(input);
    EXPECT_EQ(input.at("INPUT_AUDIO_CODEC_1"), "aac");
    EXPECT_EQ(input.at("INPUT_AUDIO_CODEC_2"), "opus");
    EXPECT_EQ(input.at("INPUT_FORMAT"), "mov,mp4");
    EXPECT_EQ(input.at("DVD_INPUT"), "NO");
}

// Begins three runs in one folder, where an unfinished run is remembered, and leaves out End after
// the first to stand for a crash.
TEST(SessionRecord, ARunThatNeverEndedIsReportedByTheNextStartOnce)
{
    QTemporaryDir dir;
    auto& record = Converter::SessionRecord::Instance();
    record.Begin(true, dir.path());
    EXPECT_EQ(record.GetLaunchType(), 1);
    EXPECT_TRUE(record.GetCrashedSessions().empty());
    // Copied now, because the next Begin gives the record a new session id.
    const std::string crashed = record.SessionId();
    EXPECT_EQ(crashed.size(), 32u);

    record.Begin(false, dir.path()); // the first run never reached End
    EXPECT_EQ(record.GetLaunchType(), 0);
    // The unfinished session is found by the second start and reported under the id it had while
    // running.
    EXPECT_EQ(record.GetCrashedSessions(), std::vector<std::string>{crashed});
    EXPECT_NE(record.SessionId(), crashed);
    record.End();

    record.Begin(false, dir.path());
    // The second run ended properly and the crash was already handed over, so the third start has
    // nothing to report.
    EXPECT_TRUE(record.GetCrashedSessions().empty());
    record.End();
    // Once the last run has ended, no files are left in the folder to be taken for a crash.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}
