/*
 * Checks what the program relies on as it starts: its command line, launch counter, held-back
 * actions, product customization, settings files, translation, logging and the choice of hardware
 * codecs. Much of this is state of the whole process, such as environment variables, the current
 * folder, the launch counter and the codec factory, so the order of steps within a test matters
 * and a change can reach the tests that run after it. The settings tests each use store names of
 * their own and mostly close one store before opening the next, because only then do the values
 * have to come from the file. Small helpers stand in for a raw argument array and for a codec
 * factory whose answers the test sets.
 */
#include "Applications/Reelsmith/Startup.h"
#include "App/AccelerationHelper/AccelerationHelper.h"
#include "Applications/Reelsmith/Common/ExtendedLogging.h"
#include "Applications/Reelsmith/Common/ExternalStimulusController.h"
#include "Applications/Reelsmith/Statistics/AppLaunchCounter.h"
#include "BaseFacets/Logging.h"
#include "BaseProgram/CustomizationManager.h"
#include "BaseSteward/CoreManager.h"
#include "ProgramShell/Application.h"
#include "ProgramShell/SettingsManager.h"
#include "QA/QASupport/CustomizationManager.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <glog/logging.h>

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <pwd.h>
#include <unistd.h>
#include <vector>

using namespace Velmora;

namespace {

// Owns the strings and offers them as the argc and argv a main function gets. The pointers lead
// into m_arguments, so the object must outlive the call that reads them, and the strings must not
// be changed or the object copied after construction.
struct Argv
{
    explicit Argv(std::vector<std::string> arguments)
        : m_arguments(std::move(arguments))
    {
        // Taken by reference, since a pointer into a loop copy would dangle after each round.
        for (std::string& a : m_arguments)
            m_pointers.push_back(a.data());
    }
    int argc() const { return int(m_pointers.size()); }
    char** argv() { return m_pointers.data(); }

    std::vector<std::string> m_arguments;
    std::vector<char*> m_pointers;
};

// Builds the customization from the shipped resources. The folder variable is set before the
// manager is made, because the manager is given only a bare file name, and it stays set for the
// rest of the process.
std::shared_ptr<App::CustomizationManager> ShippedCustomization()
{
    qputenv("REELSMITH_RESOURCES_DIR", Test::ResourcePath("").toUtf8());
    return std::make_shared<App::CustomizationManager>(ioPath("ClipvaneCustom.ini"));
}

TEST(CommandLine, OnlyPositionalArgumentsAreFiles)
{
    struct Case
    {
        std::vector<std::string> arguments;
        QStringList files;
        bool watchFolder;
    };
    // The value after the customization option is not a file, while in the form with "=" the next
    // argument is one. Option names are case-sensitive: "--WATCH-FOLDER" is neither the flag nor a
    // file. After "--" the text "--watch-folder" is listed as a file and the watch check still
    // answers true. The last row expects the bytes to be read as UTF-8.
    const std::vector<Case> cases{
        {{"Reelsmith"}, {}, false},
        {{"Reelsmith", "a.mp4", "b c.mkv"}, {"a.mp4", "b c.mkv"}, false},
        {{"Reelsmith", "--test-customization-config", "/t/test.ini", "a.mp4"}, {"a.mp4"}, false},
        {{"Reelsmith", "--test-customization-config=/t/test.ini", "a.mp4"}, {"a.mp4"}, false},
        {{"Reelsmith", "--watch-folder", "a.mp4"}, {"a.mp4"}, true},
        {{"Reelsmith", "--WATCH-FOLDER"}, {}, false},
        {{"Reelsmith", "--", "--watch-folder", "-x.mp4"}, {"--watch-folder", "-x.mp4"}, true},
        {{"Reelsmith", "\xc3\xa9t\xc3\xa9.mov"}, {QString::fromUtf8("\xc3\xa9t\xc3\xa9.mov")}, false},
    };
    for (const Case& c : cases) {
        Argv argv(c.arguments);
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(Converter::GetAddFileListFromCommandLine(argv.argc(), argv.argv()), c.files);
        EXPECT_EQ(Converter::HasWatchFolderCommandLine(argv.argc(), argv.argv()), c.watchFolder);
    }
    EXPECT_FALSE(App::Application::CheckRunnedInstaller());
}

// A name that begins with "-" is a file when one of that name exists; "--" ends the options.
TEST(CommandLine, ExistingFilesWhoseNamesBeginWithADashAreAdded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile clip(folder.filePath("-clip.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir("--films"));
    const QString saved = QDir::currentPath();
    // The names in the cases are relative, so they are found only while this folder is the current
    // one.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    struct Case
    {
        std::vector<std::string> arguments;
        QStringList files;
    };
    // "--films" shows that a folder counts as existing too. "-missing.mp4" is dropped when it
    // stands among the options but kept after "--", where existence is not asked for. An existing
    // "-clip.mp4" is still swallowed when it stands where the customization option expects its
    // value.
    const std::vector<Case> cases{
        {{"Reelsmith", "-clip.mp4", "b.mkv"}, {"-clip.mp4", "b.mkv"}},
        {{"Reelsmith", "--films"}, {"--films"}},
        {{"Reelsmith", "-missing.mp4", "b.mkv"}, {"b.mkv"}},
        {{"Reelsmith", "--", "-missing.mp4"}, {"-missing.mp4"}},
        {{"Reelsmith", "--test-customization-config", "-clip.mp4", "b.mkv"}, {"b.mkv"}},
        {{"Reelsmith", "--watch-folder", "-clip.mp4"}, {"-clip.mp4"}},
    };
    // The checks in this loop are EXPECTs, which carry on after a failure, so the current folder
    // is restored below even if a case fails.
    for (const Case& c : cases) {
        Argv argv(c.arguments);
        SCOPED_TRACE(c.arguments[1]);
        EXPECT_EQ(Converter::GetAddFileListFromCommandLine(argv.argc(), argv.argv()), c.files);
    }
    // Restored while the temporary folder still exists; its destructor removes it at the end of
    // the test.
    ASSERT_TRUE(QDir::setCurrent(saved));
}

TEST(CommandLine, TheTestCustomizationOptionIsReadInEveryForm)
{
    struct Case
    {
        QStringList arguments;
        QString path; // null: the option is not set
        QStringList files;
    };
    // One dash before the long name must work like two, with the value as the next argument or
    // after "=". "-tx" begins with the option's first letter but must not be taken for it, and as
    // no file has that name it is not listed either.
    const std::vector<Case> cases{
        {{"Reelsmith", "--test-customization-config", "/t/a.ini", "x.mp4"}, "/t/a.ini", {"x.mp4"}},
        {{"Reelsmith", "--test-customization-config=/t/a.ini"}, "/t/a.ini", {}},
        {{"Reelsmith", "-test-customization-config", "/t/a.ini", "x.mp4"}, "/t/a.ini", {"x.mp4"}},
        {{"Reelsmith", "-test-customization-config=/t/a.ini"}, "/t/a.ini", {}},
        {{"Reelsmith", "-tx", "x.mp4"}, QString(), {"x.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const QCommandLineOption option("test-customization-config", "Use test customization configuration",
                                        "path", QString());
        // A new parser for every case, since a parser keeps its options and results.
        QCommandLineParser parser;
        Converter::ParseCommandLine(parser, option, c.arguments);
        // A null path means the option must be absent, which value() alone could not tell from an
        // option given with an empty value.
        EXPECT_EQ(parser.isSet(option), !c.path.isNull());
        EXPECT_EQ(parser.value(option), c.path.isNull() ? QString() : c.path);
        // The same arguments go through the raw argv route as well: both readers must agree on
        // which argument is the option's value, or a configuration path would turn up as a file to
        // add.
        std::vector<std::string> raw;
        for (const QString& a : c.arguments)
            raw.push_back(a.toStdString());
        Argv argv(raw);
        EXPECT_EQ(Converter::GetAddFileListFromCommandLine(argv.argc(), argv.argv()), c.files);
    }
}

TEST(AppLaunchCounter, CountsOncePerProcessAndReadsTheStoreEveryTime)
{
    using Converter::AppLaunchCounter;
    // The counter is a single object for the process, so both refusals have to be checked before
    // the first valid Initialize. If anything earlier in the process had initialized it,
    // GetInstance would not throw here.
    EXPECT_THROW(AppLaunchCounter::GetInstance(), std::logic_error);
    EXPECT_THROW(AppLaunchCounter::Initialize(nullptr), std::invalid_argument);

    const auto settings = std::make_shared<App::SettingsManager>("LaunchCounterTest", "Velmora");
    AppLaunchCounter& counter = AppLaunchCounter::Initialize(settings);
    // With nothing stored yet, the first Initialize counts this launch as 1. This expects the
    // store to hold no count from before.
    EXPECT_EQ(counter.GetLaunchCount(), 1u);
    // A second Initialize hands back the same object and must not count again: the count below is
    // still 1.
    EXPECT_EQ(&AppLaunchCounter::Initialize(settings), &counter);
    EXPECT_EQ(&AppLaunchCounter::GetInstance(), &counter);
    EXPECT_EQ(counter.GetLaunchCount(), 1u);
    counter.SetLaunchCount(41);
    // Read through a separate settings object, so the 41 must have gone to the store and not just
    // into the counter.
    EXPECT_EQ(App::SettingsManager("LaunchCounterTest", "Velmora").ReadUInt64("Statistics/LaunchCount", 0),
              41u);
    EXPECT_TRUE(counter.IsInitialized());
}

TEST(ExternalStimulus, ThankForInstallWaitsForTheFirstShow)
{
    using Controller = Converter::ExternalStimulusController;
    Controller controller;
    const auto gateway = controller.GetExternalStimulusGateway();
    std::vector<std::string> ran;
    // Makes an action that records its tag when it runs. The tag is copied into the inner
    // function, because the action may be held back and run long after this call; ran is held by
    // reference and has to outlive the controller's use of it.
    auto action = [&ran](const std::string& tag) {
        return ExternalStimulus::Action{tag, [&ran, tag] { ran.push_back(tag); }};
    };

    // This tag is blocked from the start, so the action is stored, while the one proposed after it
    // runs at once and is not held up behind it.
    gateway->ProposeAction(action("THANK_FOR_INSTALL"));
    gateway->ProposeAction(action("OTHER"));
    EXPECT_EQ(ran, std::vector<std::string>{"OTHER"});
    EXPECT_TRUE(gateway->IsBlockedActions("THANK_FOR_INSTALL"));

    // Exec both runs the stored action and lifts the block.
    controller.Do(Controller::Exec, Controller::ThankForInstall);
    EXPECT_EQ(ran, (std::vector<std::string>{"OTHER", "THANK_FOR_INSTALL"}));
    EXPECT_FALSE(gateway->IsBlockedActions("THANK_FOR_INSTALL"));

    // Block on a blocked tag ends blocked; Remove All clears what is held back.
    controller.Do(Controller::Block, Controller::ThankForInstall);
    controller.Do(Controller::Block, Controller::ThankForInstall);
    EXPECT_TRUE(gateway->IsBlockedActions("THANK_FOR_INSTALL"));
    gateway->ProposeAction(action("THANK_FOR_INSTALL"));
    controller.Do(Controller::Remove, Controller::All);
    // Remove has already dropped the proposal, so Exec finds nothing to run and the list stays at
    // two entries.
    controller.Do(Controller::Exec, Controller::ThankForInstall);
    EXPECT_EQ(ran.size(), 2u);
}

TEST(ExternalStimulus, ConditionsHoldActionsBackAndProposalsFromARunningActionWait)
{
    Converter::ExternalStimulusGateway gateway;
    std::vector<std::string> ran;
    bool allow = false;
    // The condition reads allow by reference, so the same condition can refuse A now and let it
    // pass later. The number 7 is the key by which it is deleted below.
    gateway.AddCondition(7, [&allow](const ExternalStimulus::Action&) { return allow; });
    // Refused but not lost: A is stored and runs during the next proposal that is let through.
    gateway.ProposeAction({"A", [&ran] { ran.push_back("A"); }});
    EXPECT_TRUE(ran.empty());
    allow = true;
    // A proposal made while the storage runs an action is stored, then run by the next proposal.
    gateway.ProposeAction({"B", [&] {
                               ran.push_back("B");
                               gateway.ProposeAction({"C", [&ran] { ran.push_back("C"); }});
                           }});
    // B runs ahead of the older A, and C, proposed from inside B, waits until A is done. All three
    // have run by the time the outer ProposeAction returns.
    EXPECT_EQ(ran, (std::vector<std::string>{"B", "A", "C"}));
    // An empty function throws bad_function_call when it is called, so the exception below proves
    // that a processing function really is invoked for each proposal.
    gateway.AddProcessingAction(1, {});
    EXPECT_THROW(gateway.ProposeAction({"D", [] {}}), std::bad_function_call);
    // One call deletes both kinds by key: the processing function under 1 and the condition under
    // 7. With both gone, D runs straight away.
    gateway.DeleteProcessing(1);
    gateway.DeleteProcessing(7);
    gateway.ProposeAction({"D", [&ran] { ran.push_back("D"); }});
    EXPECT_EQ(ran.back(), "D");
}

TEST(TestCustomization, OverridesOnlyTheProductVersion)
{
    const auto real = ShippedCustomization();
    QTemporaryDir dir;
    const QString withVersion = dir.filePath("with.ini");
    const QString withoutVersion = dir.filePath("without.ini");
    {
        // The braces close each file, which flushes it, before a customization manager reads it.
        QFile f(withVersion);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file also names another product, to show that only the version is taken from it.
        f.write("GetProductVersion=1.2.3.4\nProductName=Other\n");
    }
    {
        QFile f(withoutVersion);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Something=else\n");
    }
    // Wraps the real customization: the version comes from the test file, while the name, the
    // identifiers and the reader's values come from the wrapped object.
    QA::CustomizationManager test(ioPath::FromQString(withVersion), real);
    EXPECT_EQ(test.GetProductVersion(), (Core::Version{1, 2, 3, 4}));
    EXPECT_EQ(test.GetProductName(), real->GetProductName());
    EXPECT_EQ(test.GetSingleInstanceId(), real->GetSingleInstanceId());
    EXPECT_EQ(test.GetProductSettingsId(), real->GetProductSettingsId());
    EXPECT_EQ(test.GetReader()->GetString("DEFAULT_PRESET_ID"), "mp4_h264_same");
    // The default preset is one the shipped catalogue holds.
    QFile catalogue(Velmora::Test::ResourcePath("Presets/StandardPresets.json"));
    ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
    const QJsonArray presets =
        QJsonDocument::fromJson(catalogue.readAll()).object().value("presets").toArray();
    EXPECT_TRUE(std::any_of(presets.begin(), presets.end(), [](const QJsonValue& preset) {
        return preset.toObject().value("id").toString() == "mp4_h264_same";
    }));

    // A file without the version key and a file that does not exist must behave alike: both fall
    // back to the real version.
    for (const QString& path : {withoutVersion, dir.filePath("missing.ini")}) {
        QA::CustomizationManager fallback(ioPath::FromQString(path), real);
        EXPECT_EQ(fallback.GetProductVersion(), real->GetProductVersion());
        EXPECT_EQ(fallback.GetProductVersion(), (Core::Version{1, 0, 0}));
    }
    // Setting the locale goes through to the wrapped object, so the two cannot disagree on the
    // language.
    test.SetCurrentLocale("de");
    EXPECT_EQ(real->GetCurrentLocale(), "de");
}

TEST(Configuration, SettingsPersistAcrossStores)
{
    {
        // The inner scope ends the first store before the second opens, so the values must come
        // from the file and not from memory the stores share.
        App::SettingsManager first("PersistTest", "Velmora");
        first.Write("group/flag", true);
        // 2 to the power of 40 does not fit in 32 bits, so a store that narrowed the number would
        // fail here.
        first.Write("count", std::uint64_t(1) << 40);
        first.Write("name", std::string("Grüße"));
    }
    App::SettingsManager second("PersistTest", "Velmora");
    EXPECT_TRUE(second.ReadBool("group/flag", false));
    EXPECT_EQ(second.ReadUInt64("count", 0), std::uint64_t(1) << 40);
    EXPECT_EQ(second.ReadString("name", ""), "Grüße");
    EXPECT_EQ(second.ReadInt("missing", 5), 5);
    EXPECT_TRUE(second.FileName().endsWith("/Velmora/PersistTest.ini")) << second.FileName().toStdString();
}

// A write is read back at once; the store's own thread writes the file, without the writing
// thread's events (a snapshot's folder written on the GUI thread never waits for the disk there);
// what is still unwritten at the end is written as the store goes.
TEST(Configuration, WritesReachTheFileFromTheStoresOwnThread)
{
    const QString file = App::SettingsManager::FileNameFor("WriterTest", "Velmora");
    // Leftovers of an earlier run would satisfy the checks below without any write.
    QFile::remove(file);
    // Opens the file anew on each call to see its present content, and gives an empty array while
    // the file cannot be opened, so the polling loop can start before the first write.
    const auto text = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        App::SettingsManager store("WriterTest", "Velmora");
        store.Write("Snapshot/folder", std::string("/home/me/Pictures"));
        store.Write("Snapshot/format", std::string("jpg"));
        EXPECT_EQ(store.ReadString("Snapshot/folder", ""), "/home/me/Pictures");
        // Polled without running this thread's events.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(Velmora::Test::kGenerousMs);
        while (!text().contains("format=jpg") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The loop above ends on success or at the deadline alike; this check tells the two apart.
        // The new keys must stand together under one section.
        EXPECT_TRUE(text().contains("[Snapshot]\nfolder=/home/me/Pictures\nformat=jpg"))
            << text().toStdString();
        // An overwrite and a removal with no waiting after them: what the writer thread has not
        // saved yet is left to the destructor.
        store.Write("Snapshot/format", std::string("png"));
        store.Remove("Snapshot/folder");
        EXPECT_FALSE(store.Contains("Snapshot/folder"));
    }
    EXPECT_EQ(text().trimmed(), "[Snapshot]\nformat=png") << "saved as the store goes";
    {
        // Two stores of one file share their values: neither loses the other's write.
        App::SettingsManager again("WriterTest", "Velmora");
        App::SettingsManager other("WriterTest", "Velmora");
        EXPECT_EQ(again.ReadString("Snapshot/format", ""), "png");
        EXPECT_FALSE(again.Contains("Snapshot/folder"));
        again.Write("Player/viewMode", 2);
        other.Write("Player/volume", 80);
        EXPECT_EQ(again.ReadInt("Player/volume", 0), 80);
    }
    // Opened after both sharing stores are gone, so each one's write must have reached the file
    // and the older format value must have survived them.
    App::SettingsManager last("WriterTest", "Velmora");
    EXPECT_EQ(last.ReadInt("Player/viewMode", 0), 2);
    EXPECT_EQ(last.ReadInt("Player/volume", 0), 80);
    EXPECT_EQ(last.ReadString("Snapshot/format", ""), "png");
    QFile::remove(file);
}

TEST(Configuration, ADamagedSettingsFileIsKeptAsideAndNothingOfItIsCarriedOver)
{
    struct Case
    {
        const char* name;
        QByteArray damaged;
    };
    // Lines that read as keys around the damage, and bytes that are no text at all.
    const QByteArray binary("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe=\x01\n[\x80\x81\nkept=\x02\x03", 30);
    // The binary array is given its length explicitly because it contains zero bytes, at which a
    // plain character pointer would end.
    for (const Case& c : {Case{"junk lines", "[General]\nkept=1\nthis line has no value\n\x01\x02[broken\n"},
                          Case{"binary", binary}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own: "junk lines" becomes "DamagedTest-junk-lines".
        const QString id = QString("DamagedTest-%1").arg(c.name).replace(' ', '-');
        const QString file = App::SettingsManager::FileNameFor(id, "Velmora");
        // Opening a file for writing does not create its folder, and no store has run for this
        // name yet.
        QDir().mkpath(QFileInfo(file).absolutePath());
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.damaged);
        }
        {
            App::SettingsManager store(id, "Velmora");
            // The junk case contains a well-formed kept=1, so a store that salvaged the readable
            // lines would answer true here.
            EXPECT_FALSE(store.ReadBool("kept", false)) << "starts from the defaults";
            store.Write("new", 2);
        }
        QFile kept(file + ".broken");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy set aside must match byte for byte, so that nothing the user had is lost.
        EXPECT_EQ(kept.readAll(), c.damaged);
        QFile rewritten(file);
        ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
        EXPECT_EQ(rewritten.readAll().trimmed(), "[General]\nnew=2") << "nothing of the damaged file";
        // Starting again with the rewritten file keeps no further copy.
        App::SettingsManager again(id, "Velmora");
        EXPECT_EQ(again.ReadInt("new", 0), 2);
        // A second copy would appear under this name if the rewritten file were again taken for
        // damaged.
        EXPECT_FALSE(QFile::exists(file + ".broken.1"));
    }
}

TEST(Configuration, TranslationDomainsAndTranslator)
{
    const auto domains = Converter::TranslationDomains();
    // The order is fixed as well as the number: the first, the thirteenth (index 12) and the last
    // entry are pinned, so an insertion or a swap around them shows up.
    ASSERT_EQ(domains.size(), 20u);
    EXPECT_EQ(domains.front(), "qt");
    EXPECT_EQ(*std::next(domains.begin(), 12), "Reelsmith");
    EXPECT_EQ(domains.back(), "PresetsKBT");
    // Text without a translation comes back unchanged, never empty.
    EXPECT_EQ(Converter::TranslateText("Untranslated text", "Velmora::Nothing"), "Untranslated text");
}

TEST(ExtendedLogging, SwitchesBetweenExtendedAndEnvironmentLevels)
{
    // Cleared first, since switching the extended logs off falls back to these variables and the
    // zeros below hold only when they are unset.
    qunsetenv("GLOG_v");
    qunsetenv("GLOG_logbuflevel");
    SetExtendedLogsEnabled(true);
    EXPECT_EQ(Logging::GetLogLevel(), 4000);
    EXPECT_EQ(Logging::GetLogBufLevel(), -1);
    SetExtendedLogsEnabled(false);
    EXPECT_EQ(Logging::GetLogLevel(), 0);
    EXPECT_EQ(Logging::GetLogBufLevel(), 0);
    qputenv("GLOG_v", "3");
    // The environment is read at the time of the call, so the same call that gave 0 before now
    // gives 3.
    SetExtendedLogsEnabled(false);
    EXPECT_EQ(Logging::GetLogLevel(), 3);
    qunsetenv("GLOG_v");
}

TEST(LogFiles, WrittenForAFreshAccountOneLinePerMessageAndWarningsAtOnce)
{
    // No USER: the account name from the system names the files. A fresh account's state
    // folder and the folders above it are made.
    qunsetenv("USER");
    const QString state = Velmora::Test::RunFolder() + "/fresh/.local/state";
    // Must be set before logging is initialized, as the log folder is worked out from it.
    qputenv("XDG_STATE_HOME", state.toUtf8());
    ASSERT_TRUE(google::InitVelmoraLogging("LogTest", 0, 14));
    // The message holds a line break followed by text shaped like an error line, then a tab and an
    // escape character. Written raw, it would split into two lines and the second would read as a
    // real error.
    LOG(INFO) << "Open file: /media/clip\nE0101 00:00:00.000000 1 forged.cpp:1] gotcha\t\x1b[2J.mp4";
    // Info lines are buffered, so without a flush the file read below might not hold this one yet.
    google::FlushLogFiles(google::GLOG_INFO);

    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const QString folder = state + "/Velmora/LogTest/";
    // The file name is the program's base name, the account name and the level, joined by dots;
    // the account is looked up by effective user id.
    QFile log(folder + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + "."
              + QString::fromLocal8Bit(account->pw_name) + ".INFO");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n');
    const auto line =
        std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains("Open file: "); });
    ASSERT_NE(line, lines.end());
    // The control characters have to appear as visible escapes, the line break as a backslash and
    // an n, which keeps the whole message on one line.
    EXPECT_TRUE(line->endsWith("/media/clip\\nE0101 00:00:00.000000 1 forged.cpp:1] gotcha\\t\\x1b[2J.mp4"))
        << line->toStdString();
    EXPECT_FALSE(
        std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("E0101"); }));

    // A warning reaches the info file at once, with the info lines before it, although the info
    // file is buffered: a failure line is not lost when the program is killed.
    LOG(INFO) << "Buffered line before the warning";
    LOG(WARNING) << "Conversion failed: a warning line";
    // Reading goes on from where the first readAll stopped, so this holds just the lines added
    // since. No flush is called here: the warning itself must have pushed both lines out.
    const QString written = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(written.contains("Buffered line before the warning")) << written.toStdString();
    EXPECT_TRUE(written.contains("Conversion failed: a warning line")) << written.toStdString();
}

// A codec factory whose answers are the public lists, which the test refills between calls. Codec
// lists are given out for "nvenc" alone, and the integer argument is ignored. The reference count
// comes from the base class, as the core manager and the test share the object.
class FakeFactory : public RefCounted<Core::ICodecFactory>
{
public:
    std::vector<std::string> GetAvailableDecoderImpls(int) const override { return decoderImpls; }
    std::vector<std::string> GetAvailableEncoderImpls(int) const override { return encoderImpls; }
    std::vector<std::string> GetDecoders(const std::string& impl) const override
    {
        return impl == "nvenc" ? decoders : std::vector<std::string>{};
    }
    std::vector<std::string> GetEncoders(const std::string& impl) const override
    {
        return impl == "nvenc" ? encoders : std::vector<std::string>{};
    }
    std::vector<std::string> decoderImpls, encoderImpls, decoders, encoders;
};

TEST(AccelerationHelper, CountsCodecsThePoliciesLetThrough)
{
    using Helper = App::AccelerationHelper;
    const auto nvidia = Conf::IFormatCodecVideo::ACCELERATOR_NVIDIA;
    boost::intrusive_ptr<FakeFactory> factory(new FakeFactory);
    // The helper is given no factory, so the fake is put in the process-wide core manager, where
    // it is looked up.
    Core::CoreManager::Instance()->SetCodecFactory(factory);
    Proc::PolicyPtr encoderPolicy(new Proc::Policy("encoder"));
    Proc::PolicyPtr decoderPolicy(new Proc::Policy("decoder"));

    // With empty lists nothing is supported, and the state is 0 although no policy forbids
    // anything.
    EXPECT_FALSE(Helper::IsAcceleratorSupported(nvidia));
    EXPECT_EQ(Helper::IsAcceleratorEnabled(nvidia, encoderPolicy, decoderPolicy), 0);

    factory->decoders = {"h264", "hevc", "mpeg2video"};
    factory->encoders = {"h264"};
    factory->encoderImpls = {"nvenc"};
    EXPECT_TRUE(Helper::IsAcceleratorSupported(nvidia));
    EXPECT_TRUE(Helper::IsAcceleratorAvailable(nvidia));
    // decoderImpls is still empty, so no accelerated decoder is available, even though the factory
    // lists decoders for nvenc; the encoder implementation alone makes the accelerator available.
    EXPECT_FALSE(Helper::IsAcceleratedDecoderAvailable(nvidia));
    // The result is a state, not a number of codecs. Three decoders and one encoder, all allowed,
    // give 2; with hevc decoding off three of the four remain and it is 1; once the last ones are
    // off it is 0.
    EXPECT_EQ(Helper::IsAcceleratorEnabled(nvidia, encoderPolicy, decoderPolicy), 2);
    decoderPolicy->SetImplEnabled("hevc", "nvenc", false);
    EXPECT_EQ(Helper::IsAcceleratorEnabled(nvidia, encoderPolicy, decoderPolicy), 1);
    for (const char* id : {"h264", "mpeg2video"})
        decoderPolicy->SetImplEnabled(id, "nvenc", false);
    encoderPolicy->SetImplEnabled("h264", "nvenc", false);
    EXPECT_EQ(Helper::IsAcceleratorEnabled(nvidia, encoderPolicy, decoderPolicy), 0);
    // Takes the fake out again, so later code in the process does not get its answers.
    Core::CoreManager::Instance()->SetCodecFactory(nullptr);
}

} // namespace
