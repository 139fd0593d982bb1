// Output-folder mediators, export manager, single-item job preparation and subtitle file names.
#include "Applications/Reelsmith/Export/ExportManager.h"
#include "Applications/Reelsmith/Export/ITunesExportModule.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/SingleItemJob.h"
#include "Applications/Reelsmith/Mediators/SubtitleFileName.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderDirectoryMediator.h"
#include "Support/DialogAnswerer.h"
#include "Support/TestSupport.h"
#include "Tests/Applications/Reelsmith/ItemTable.h"
#include "TranscodeBase/Settings.h"
#include "TuningSets/EffectSettings.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <map>
#include <thread>

using namespace Velmora;

namespace {

// A window with an output-folder combo box that records the error boxes it is asked to show.
class FakeProvider : public QWidget, public IWidgetProvider
{
public:
    // The combo box is a child of this widget, so Qt deletes it together with the provider and no
    // destructor is needed.
    FakeProvider()
        : m_combo(new QComboBox(this))
    {
    }
    QComboBox* GetDestinationComboBox() const override { return m_combo; }
    void ShowErrorBox(const QString& caption, const QString& message) const override
    {
        errors.append({caption, message});
    }
    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < m_combo->count(); ++i)
            items << m_combo->itemText(i);
        return items;
    }

    // Mutable because ShowErrorBox is const in the interface, yet has to record each caption and
    // message pair it receives.
    mutable QList<QPair<QString, QString>> errors;

private:
    QComboBox* m_combo;
};

// The application settings are shared by all tests in the process, so a stored history would leak
// from one test into the next. Call this before building a mediator whose history should start
// empty, and skip it where a restart is being imitated.
void ResetWatchFolderHistory(int length)
{
    auto& settings = Mediators::ApplicationSettings();
    settings.Remove(Settings::watchFolderTargetHistory);
    settings.Write(Settings::watchFolderTargetHistoryLength, length);
}

// The mediator's texts are compared whole with these three, so a changed wording there must be
// changed here too.
const QString kEmpty = "Invalid destination path. The path can't be empty";
const QString kAccess = "Invalid destination path. Can't access the specified output folder";
const QString kCharacters =
    "Invalid destination path. The path can't contain the following characters: *?\"<>|";

} // namespace

TEST(DirectoryMediator, ValidationRefusesBadFoldersWithTheirText)
{
    ResetWatchFolderHistory(10);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("plain.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString readOnly = dir.filePath("readonly");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // The folder exists but loses its write permission, which is a different case from a folder
    // that can't be created.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    // Root may write regardless of permission bits, so the read-only check would fail for it and
    // is skipped. Either a writable result or the user name is enough to skip.
    const bool runningAsRoot = QFileInfo(readOnly).isWritable() || qgetenv("USER") == "root";

    struct Case
    {
        QString path;
        QString error; // empty: accepted and created
    };
    // The character message is also expected for a colon and for a folder name that begins or ends
    // with a space, none of which it lists. A path below plain.txt can't be created because its
    // parent is a file. In the last case both levels are new, so the parent has to be created
    // along with the folder.
    const std::vector<Case> cases{
        {"", kEmpty},
        {"out", kAccess},
        {"/", kAccess},
        {dir.filePath("out:put"), kCharacters},
        {dir.filePath(" lead/x"), kCharacters},
        {dir.filePath("trail /x"), kCharacters},
        {dir.filePath("a?b"), kCharacters},
        {dir.filePath("plain.txt/sub"), kAccess},
        {dir.filePath("new/nested"), QString()},
    };
    FakeProvider provider;
    WatchFolderDirectoryMediator mediator(provider, provider, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // One provider serves all cases, so old errors must go before the count of exactly one
        // below can mean this case.
        provider.errors.clear();
        EXPECT_EQ(mediator.CreateDestinationDirectory(c.path), c.error.isEmpty());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(provider.errors.isEmpty());
            EXPECT_TRUE(QFileInfo(c.path).isDir());
        } else {
            // An assertion that stops the test, because front() on an empty list is undefined.
            ASSERT_EQ(provider.errors.size(), 1);
            EXPECT_EQ(provider.errors.front().first, "Cannot open folder");
            EXPECT_EQ(provider.errors.front().second, c.error);
        }
    }
    if (!runningAsRoot) {
        provider.errors.clear();
        EXPECT_FALSE(mediator.CreateDestinationDirectory(readOnly));
        ASSERT_EQ(provider.errors.size(), 1);
        EXPECT_EQ(provider.errors.front().second, kAccess);
    }
    // Gives back the write permission before the temporary folder is removed at the end of the
    // test.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A refused path must not leave a folder behind on disk.
    EXPECT_FALSE(QFileInfo(dir.filePath("out:put")).exists());
}

TEST(DirectoryMediator, HistoryKeepsTheLatestFoldersOnceEachAndSurvivesARestart)
{
    // Room for three with four folders to save, so the oldest one has to drop out.
    ResetWatchFolderHistory(3);
    QTemporaryDir dir;
    const QStringList folders{dir.filePath("a"), dir.filePath("b"), dir.filePath("c"), dir.filePath("d")};
    {
        FakeProvider provider;
        WatchFolderDirectoryMediator mediator(provider, provider, nullptr);
        EXPECT_TRUE(provider.Items().isEmpty());
        for (const QString& folder : folders) {
            mediator.SetDestinationDirectory(folder);
            // Success is expected without a path because a folder was set just before. The
            // validation test sets none and expects the empty path to be refused.
            ASSERT_TRUE(mediator.CreateDestinationDirectory(QString()));
            mediator.SaveCurrentDestinationDirectory();
        }
        // The order is oldest first: after a, b, c and d with a limit of three, "a" is gone and b,
        // c, d remain.
        EXPECT_EQ(mediator.GetHistory(), folders.mid(1));
        // Using "b" again moves it to the end instead of listing it twice.
        mediator.SetDestinationDirectory(folders[1]);
        mediator.SaveCurrentDestinationDirectory();
        EXPECT_EQ(mediator.GetHistory(), (QStringList{folders[2], folders[3], folders[1]}));
        // The combo box has to list the same folders in the same order as the history.
        EXPECT_EQ(provider.Items(), mediator.GetHistory());
        EXPECT_EQ(provider.GetDestinationComboBox()->currentText(), folders[1]);
    }
    // The first mediator and its provider ended with the block above, so whatever this pair knows
    // has come from the stored settings.
    FakeProvider provider;
    WatchFolderDirectoryMediator restarted(provider, provider, nullptr);
    EXPECT_EQ(restarted.GetHistory(), (QStringList{folders[2], folders[3], folders[1]}));
    // The folder saved last, at the end of the list, becomes the destination after a restart.
    EXPECT_EQ(restarted.GetDestinationDirectory(), folders[1]);

    // Browsing to a listed folder selects it instead of adding it again.
    Velmora::Test::DialogAnswerer dialogs;
    // The answer has to be prepared before the browse slot runs, since the slot asks for the
    // folder while it is being invoked.
    dialogs.Folder(folders[2]);
    // The slot is called by its name as text, so renaming it still compiles. The check that one
    // folder dialog was asked for is what reveals a call that never arrived.
    QMetaObject::invokeMethod(&restarted, "OnDestinationBrowseClicked");
    EXPECT_EQ(dialogs.Asked(Velmora::Util::DialogKind::Folder).size(), 1u);
    EXPECT_EQ(provider.Items().size(), 3);
    EXPECT_EQ(restarted.GetDestinationDirectory(), folders[2]);
}

TEST(DirectoryMediator, ZeroOrNegativeHistoryLengthKeepsNothing)
{
    QTemporaryDir dir;
    for (int length : {0, -5}) {
        SCOPED_TRACE(length);
        ResetWatchFolderHistory(length);
        FakeProvider provider;
        WatchFolderDirectoryMediator mediator(provider, provider, nullptr);
        mediator.SetDestinationDirectory(dir.filePath("x"));
        mediator.SaveCurrentDestinationDirectory();
        EXPECT_TRUE(mediator.GetHistory().isEmpty());
    }
}

TEST(DirectoryMediator, BrokenStoredHistoryIsIgnored)
{
    ResetWatchFolderHistory(10);
    // Written after the reset, which would otherwise remove it again. The text can't be parsed,
    // and the mediator must then start with an empty history and without an error box.
    Mediators::ApplicationSettings().Write(Settings::watchFolderTargetHistory, "{not a tree");
    FakeProvider provider;
    WatchFolderDirectoryMediator mediator(provider, provider, nullptr);
    EXPECT_TRUE(mediator.GetHistory().isEmpty());
    EXPECT_TRUE(provider.errors.isEmpty());
}

// ---------------------------------------------------------------------------------------------

namespace {

class FakeSource : public Velmora::Test::ItemTable
{
public:
    DataItemPtr Add(unsigned int uid, DataItemStatus status, const std::string& output)
    {
        auto item = std::make_shared<DataItem>(uid, "/in/" + std::to_string(uid) + ".mp4", TrimmedPreset());
        item->SetStatus(status);
        // The output path matters to the export tests because modules report states by path, not
        // by item number.
        item->SetDestinationPath(output, false);
        // The table and the caller share one item, so tests see status changes through the table
        // as well.
        items[uid] = item;
        return item;
    }
};

// Reports states from a thread of its own, as a real module would.
class FakeModule : public MediaExporter::IExportModule
{
public:
    explicit FakeModule(int id)
        : m_id(id)
    {
    }
    // Destroying a std::thread that is still joinable terminates the program, and the thread also
    // uses this object's members.
    ~FakeModule() override { Join(); }

    // The listener is not owned. Report uses it without a null check, so the module must have been
    // added to a manager, or given a listener, before it reports.
    void SetEventListener(MediaExporter::IExportModuleEventListener* listener) override
    {
        m_listener = listener;
    }
    bool IsAvailable() const override { return available; }
    void OnPresetChanged(boost::intrusive_ptr<const Conf::IPreset>) override { ++presetChanges; }
    void Export(const ioPath& path) override { exported.push_back(path); }
    void Flush() override { ++flushes; }
    bool IsEnabled() const override { return enabled; }
    QWidget* GetWidget() override { return nullptr; }
    int GetModuleId() const override { return m_id; }
    std::string GetName() const override { return "fake" + std::to_string(m_id); }
    std::map<std::string, std::string> GetParameters() const override { return {{"k", "v"}}; }
    // Returns the scripted answer: false stands for a refusal, which makes RecheckModules return
    // false.
    bool HandleUnavailable() override
    {
        ++unavailableAsked;
        return answer;
    }
    void Recheck() override { ++rechecks; }

    // Waits for the previous report first, because assigning to a running std::thread terminates
    // the program. This also keeps reports in the order they were made. Path and state are
    // captured by value, as the thread can outlast this call.
    void Report(const ioPath& path, MediaExporter::ExporterTask::State state)
    {
        Join();
        m_thread = std::thread([this, path, state] { m_listener->FileStateChanged(path, m_id, state); });
    }
    void Join()
    {
        // Not joinable before the first report or after an earlier join, so calling this
        // repeatedly does no harm.
        if (m_thread.joinable())
            m_thread.join();
    }

    bool enabled = true;
    bool available = true;
    bool answer = true;
    int rechecks = 0;
    int unavailableAsked = 0;
    int flushes = 0;
    int presetChanges = 0;
    std::vector<ioPath> exported;

private:
    int m_id;
    MediaExporter::IExportModuleEventListener* m_listener = nullptr;
    std::thread m_thread;
};

} // namespace

TEST(ExportManager, RecheckAsksOnlyEnabledUnavailableModulesUntilOneRefuses)
{
    FakeSource source;
    ExportManager manager(source);
    auto first = std::make_shared<FakeModule>(1);
    auto second = std::make_shared<FakeModule>(2);
    // Module 2 is added first, yet the checks below expect module 1 to be asked first, so the
    // order of asking can't be the order of adding.
    manager.AddModule(second);
    manager.AddModule(first);

    EXPECT_TRUE(manager.RecheckModules());
    EXPECT_EQ(first->rechecks, 1);
    EXPECT_EQ(first->unavailableAsked, 0);

    first->available = false;
    first->answer = false;
    second->available = false;
    EXPECT_FALSE(manager.RecheckModules());
    EXPECT_EQ(first->unavailableAsked, 1);
    EXPECT_EQ(second->unavailableAsked, 0); // already refused: not asked
    // The refusal stops the asking but not the rechecking: both calls of RecheckModules so far
    // have reached this module.
    EXPECT_EQ(second->rechecks, 2);

    // Both modules are still unavailable, but now both agree, so the result is true.
    first->answer = true;
    EXPECT_TRUE(manager.RecheckModules());
    first->enabled = false;
    second->enabled = false;
    EXPECT_TRUE(manager.RecheckModules());
}

TEST(ExportManager, FinishedItemsAreExportedAndReportsBecomeStatuses)
{
    FakeSource source;
    ExportManager manager(source);
    auto module = std::make_shared<FakeModule>(1);
    manager.AddModule(module);
    source.Add(1, DIS_CONVERTING, "/out/1.mp4");
    source.Add(2, DIS_FINISHED, "/out/2.mp4");
    // The spy must exist before the first report to count each signal. The argument at index 1
    // tells whether the export succeeded.
    QSignalSpy exported(&manager, &ExportManager::Exported);

    manager.ExportFile(1);  // still converting
    manager.ExportFile(99); // unknown
    EXPECT_TRUE(module->exported.empty());
    manager.ExportFile(2);
    ASSERT_EQ(module->exported.size(), 1u);

    module->Report("/out/2.mp4", MediaExporter::ExporterTask::StateInProgress);
    // The report comes from another thread, so the new status can't be expected as soon as Report
    // returns.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return source.items[2]->GetStatus() == DIS_EXPORTING; }));
    // Being in progress is not an outcome, so no signal is due yet.
    EXPECT_EQ(exported.count(), 0);

    module->Report("/out/2.mp4", MediaExporter::ExporterTask::StateFailed);
    ASSERT_TRUE(
        Velmora::Test::WaitFor([&] { return source.items[2]->GetStatus() == DIS_EXPORT_APP_NOT_FOUND; }));
    ASSERT_EQ(exported.count(), 1);
    EXPECT_EQ(exported.front().at(1).toBool(), false);

    // A second export of the same path replaces the task; a done report finishes it.
    source.items[2]->SetStatus(DIS_FINISHED);
    manager.ExportFile(2);
    module->Report("/out/2.mp4", MediaExporter::ExporterTask::StateDone);
    // Waits for the signal rather than the status: the item is already DIS_FINISHED before the
    // report, so waiting for that would succeed at once and prove nothing.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return exported.count() == 2; }));
    EXPECT_EQ(exported.back().at(1).toBool(), true);
    EXPECT_EQ(source.items[2]->GetStatus(), DIS_FINISHED);
    // One entry for each report on item 2: in progress, failed and done. The status the test set
    // by hand adds none.
    EXPECT_EQ(source.changed, (std::vector<unsigned int>{2, 2, 2}));

    // Reports for paths nobody exported are ignored; disabled modules get no file.
    module->Report("/out/unknown.mp4", MediaExporter::ExporterTask::StateDone);
    // Nothing visible is supposed to happen, so there is no condition to wait for. Joining makes
    // sure the report was delivered, and processing events then runs what it may have queued.
    module->Join();
    QCoreApplication::processEvents();
    EXPECT_EQ(exported.count(), 2);
    module->enabled = false;
    manager.ExportFile(2);
    // Still the two exports made while the module was enabled.
    EXPECT_EQ(module->exported.size(), 2u);

    // The module is still disabled here, yet flushes and preset changes are expected to reach it.
    manager.Flush();
    manager.OnPresetChanged(nullptr);
    EXPECT_EQ(module->flushes, 1);
    EXPECT_EQ(module->presetChanges, 1);
}

TEST(ExportManager, TheBuiltInModuleIsUnavailableAndFailsEveryFile)
{
    FakeSource source;
    ExportManager manager(source);
    manager.Initialize();
    // The media library does not exist here: the share menu does not offer it, and a finished
    // file stays finished.
    EXPECT_TRUE(manager.GetExporterWidgets().isEmpty());
    EXPECT_TRUE(manager.RecheckModules()); // disabled: nothing to refuse
    source.Add(5, DIS_FINISHED, "/out/5.mp4");
    manager.ExportFile(5);
    manager.Flush();
    EXPECT_EQ(source.items[5]->GetStatus(), DIS_FINISHED);

    // Asked all the same, the module fails every file.
    struct Listener : MediaExporter::IExportModuleEventListener
    {
        // Atomic because a module may report from a thread of its own.
        std::atomic<int> failed{0};
        void FileStateChanged(const ioPath&, int, MediaExporter::ExporterTask::State state) override
        {
            // The comparison adds 1 for a failure and 0 for another state.
            failed += state == MediaExporter::ExporterTask::StateFailed;
        }
    } listener;
    // Declared after the listener and therefore destroyed before it, so the module never outlives
    // the listener it was given.
    MediaExporter::ITunesExportModule module;
    module.SetEventListener(&listener);
    module.SetEnabled(true);
    module.Export(ioPath("/out/5.mp4"));
    module.Flush();
    // Read without waiting, so the failure must have been reported by the time Flush returns.
    EXPECT_EQ(listener.failed.load(), 1);
}

// ---------------------------------------------------------------------------------------------

TEST(SingleItemJob, TypesNamesAndSignals)
{
    Converter::LosslessSaveJob save;
    const std::vector<std::pair<std::string, Converter::SingleItemJobType>> tabs{
        {Converter::GUI_EFFECT_TRIM, Converter::SIJT_LOSSLESS_TRIM},
        {Converter::GUI_EFFECT_ROTATE, Converter::SIJT_LOSSLESS_ROTATE},
        {"crop", Converter::SIJT_NONE},
        {Converter::GUI_EFFECT_NONE, Converter::SIJT_NONE}};
    for (const auto& [tab, type] : tabs) {
        // One job goes through all tabs, so its type has to follow the latest tab and not the
        // first.
        save.SetRequesterTab(tab);
        EXPECT_EQ(save.Type(), type) << tab;
    }

    auto item = std::make_shared<DataItem>(7, "/media/clip.mov", TrimmedPreset());
    item->SetDestinationPath("/out/clip.mp4", false);
    Converter::PreviewClipJob preview;
    EXPECT_EQ(preview.Type(), Converter::SIJT_PREVIEW_CLIP);
    const DataItemPtr clip = preview.PrepareItem(item);
    // The job must work on an item of its own, or the new file name would overwrite the
    // destination of the user's item.
    ASSERT_NE(clip, item);
    EXPECT_EQ(clip->GetDestinationPath(), "/out/Preview clip.mp4");
    EXPECT_EQ(item->GetDestinationPath(), "/out/clip.mp4");

    save.SetRequesterTab(Converter::GUI_EFFECT_ROTATE);
    DataItemPtr single = save.PrepareItem(item);
    // The folder comes from the destination but the extension from the source: /media/clip.mov
    // with /out/clip.mp4 gives /out/Single clip.mov. The preview above keeps the destination's
    // .mp4.
    EXPECT_EQ(single->GetDestinationPath(), "/out/Single clip.mov");
    EXPECT_EQ(single->GetTrimmedPreset().GetRotation(), 0);
    // The rotation the user gave the item in its effects is saved, in clockwise degrees.
    for (const auto& [quarters, degrees] : {std::pair{1, 90}, std::pair{2, 180}, std::pair{3, 270}}) {
        // The init-capture is needed because C++17 lambdas can't capture a structured binding by
        // name. Each pass replaces the previous rotation: the second expects 180, not 90 + 180 =
        // 270.
        item->EditVideoSettings([q = quarters](Proc::EffectSettingsChain& chain) {
            chain.Set(std::make_shared<Proc::SettingsEffectTranspose>(q));
        });
        // Prepared anew in each pass, because the item from the previous call was made before this
        // edit.
        single = save.PrepareItem(item);
        EXPECT_EQ(single->GetTrimmedPreset().GetRotation(), degrees) << quarters;
    }

    QSignalSpy status(&preview, &Converter::SingleItemJob::StatusChanged);
    QSignalSpy progress(&preview, &Converter::SingleItemJob::ProgressChanged);
    preview.SetStatus(true);
    preview.SetStatus(true);
    preview.SetProgress(Progress(5, 0, 3));
    preview.SetProgress(Progress(5, 0, 3));
    preview.SetProgress(Progress(5, 0, 2));
    // Setting the same value again must not emit: two equal statuses give one signal, and three
    // progress values, of which the first two are equal, give two.
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(progress.count(), 2);
}

TEST(SubtitleFileName, NamesStayInsideTheFolderAndNeverReplaceAFile)
{
    QTemporaryDir dir;
    const ioPath folder(dir.path().toStdString());
    struct Case
    {
        QString title;
        QString subtitle;
        QString file;
    };
    // Only the last extension is cut from the title, so a.b.mkv keeps "a.b". Slashes and control
    // characters become underscores. Dots at the start of the subtitle name do too, while later
    // ones stay: "../../etc/passwd" turns into "____.._etc_passwd", where the first underscore is
    // the separator after the title.
    const std::vector<Case> cases{
        {"Holiday.mov", "English", "Holiday_English.srt"},
        {"a.b.mkv", "English", "a.b_English.srt"},
        {"x.mkv", "English/../cues", "x_English_.._cues.srt"},
        {"x.mkv", "../../etc/passwd", "x____.._etc_passwd.srt"},
        {"x.mkv", QString("tab\there"), "x_tab_here.srt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtitle.toStdString());
        const ioPath path = Converter::SubtitleFilePath(folder, c.title, c.subtitle, "srt");
        EXPECT_EQ(QString::fromStdString(path.utf8()), dir.filePath(c.file));
        // Checked apart from the name, since a separator left in it would put the file in another
        // folder.
        EXPECT_EQ(QFileInfo(QString::fromStdString(path.utf8())).absolutePath(), dir.path());
    }
    // An empty file is enough, because the name counts as taken once the file exists. The next
    // call must then add " (1)" before the extension.
    QFile taken(dir.filePath("Holiday_English.srt"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    const ioPath free = Converter::SubtitleFilePath(folder, "Holiday.mov", "English", "srt");
    EXPECT_EQ(QString::fromStdString(free.utf8()), dir.filePath("Holiday_English (1).srt"));
}
