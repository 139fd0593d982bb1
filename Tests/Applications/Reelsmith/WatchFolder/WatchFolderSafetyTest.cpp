// The watch folder left running alone: only the watched files are converted, the original moved
// or trashed is always the file that was converted and never one outside the folder, and every
// failure is a log line and a tray message rather than a box that waits for a click.
#include "WatchFolderTestFixture.h"

#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"
#include "MediaEngine/Probe.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <unistd.h>

using namespace Velmora;
using namespace WatchFolderTesting;

namespace {

QByteArray Sum(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QByteArray Fixture(const char* name)
{
    QFile file(Velmora::Test::FixturePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `action` once, when the conversion of `name` has succeeded and before anything is done
// with its original: the moment a user (or another program) may change the folder.
class OnConverted : public QObject
{
public:
    OnConverted(const QString& name, std::function<void()> action)
    {
        QObject::connect(
            &TheService(), &Service::ShowTrayMessage, this,
            [this, name, action = std::move(action)](const QString&, const QString& text) {
                if (!m_done && text.startsWith(name + " conversion is successfully")) {
                    m_done = true;
                    action();
                }
            },
            Qt::DirectConnection);
    }
    bool Done() const { return m_done; }

private:
    bool m_done = false;
};

// Runs `action` once, the first time the service emits `signal` with arguments `accept` takes,
// ahead of the window's own `slot` for it (connected again after it, as it was): the moment
// between the service's decision and what the program does about it.
template <typename... Args>
class Ahead : public QObject
{
public:
    Ahead(MainForm& form, void (Service::*signal)(Args...), void (MainForm::*slot)(Args...),
          std::function<bool(Args...)> accept, std::function<void()> action)
    {
        QObject::disconnect(&TheService(), signal, &form, slot);
        QObject::connect(&TheService(), signal, this,
                         [this, accept = std::move(accept), action = std::move(action)](Args... args) {
                             if (!m_done && accept(args...)) {
                                 m_done = true;
                                 action();
                             }
                         });
        QObject::connect(&TheService(), signal, &form, slot);
    }
    bool Done() const { return m_done; }

private:
    bool m_done = false;
};

// Runs `action` once, at the first tray message that names `name`.
class OnTrayMessage : public QObject
{
public:
    OnTrayMessage(const QString& name, std::function<void()> action)
    {
        QObject::connect(&TheService(), &Service::ShowTrayMessage, this,
                         [this, name, action = std::move(action)](const QString&, const QString& text) {
                             if (!m_done && text.contains(name)) {
                                 m_done = true;
                                 action();
                             }
                         });
    }

private:
    bool m_done = false;
};

int64_t DurationUs(const QString& path)
{
    try {
        return Media::Probe(path.toStdString(), Media::ExpectedInput::Unchecked()).durationUs;
    } catch (const std::exception&) {
        return -1;
    }
}

class WatchFolderSafetyTest : public WatchFolderTest
{
protected:
    void SetMoving(bool move)
    {
        Mediators::ApplicationSettings().Write(Settings::watchFolderMoveOriginals, move);
        TheService().InitSettings();
    }
    QString Trash() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    }
    void TearDown() override
    {
        WatchFolderTest::TearDown();
        QDir(QFileInfo(Trash()).absolutePath()).removeRecursively();
    }
};

} // namespace

TEST_F(WatchFolderSafetyTest, RowsOfTheUserStayAndWatchingGoesOnAfterEachBatch)
{
    // The user's own row, outside the folder, ready to convert.
    const QString mine = m_temp.path() + "/mine.mp4";
    Copy("video_2s.mp4", mine);
    m_form->AddFile(mine);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto uids = m_model.GetItemUids();
            const ItemStatePtr item = uids.size() == 1 ? m_model.GetItemState(uids[0]) : nullptr;
            return item && item->status == DIS_READY;
        },
        kTimeout));
    const unsigned row = m_model.GetFirstItemUid();

    TheService().Enable(true);
    // Several in one batch: the model may report the batch's end before the last outcomes.
    for (const char* name : {"/first.mp4", "/first2.mp4", "/first3.mp4"})
        Copy("video_2s.mp4", m_w + name);
    for (const char* name : {"/first.mp4", "/first2.mp4", "/first3.mp4"})
        ASSERT_TRUE(WaitForFile(m_w + "/Original files" + name));
    // A second file after the first batch ended: watching went on.
    Copy("video_2s.mp4", m_w + "/second.mp4");
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/second.mp4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_model.GetItemCount() == 1; }, kTimeout));

    // Each converted once.
    EXPECT_EQ(FilesBelow(m_w + "/Converted"),
              QStringList({"first.mp4", "first2.mp4", "first3.mp4", "second.mp4"}));
    m_model.WaitForOwnChanges();
    const ItemStatePtr item = m_model.GetItemState(row);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->status, DIS_READY);
    EXPECT_FALSE(item->autoConvert);
    EXPECT_TRUE(QFileInfo::exists(mine));
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

TEST_F(WatchFolderSafetyTest, AFileReplacedOrRepointedAfterItWasTakenIsNeverMovedOrTrashed)
{
    // Outside the watched folder: must come through unchanged in every case.
    const QString outside = m_temp.path() + "/outside";
    Write(outside + "/a.mp4", "someone else's file");
    const QByteArray outsideSum = Sum(outside + "/a.mp4");

    for (const bool move : {true, false}) {
        SCOPED_TRACE(move ? "moving" : "deleting");
        SetMoving(move);
        TheService().Enable(true);

        // a.mp4 is renamed away once converted and another file put at its path.
        OnConverted replaced("a.mp4", [&] {
            ASSERT_TRUE(QFile::rename(m_w + "/a.mp4", m_w + "/a-old.mp4"));
            Copy("video_tone.mp4", m_w + "/a.mp4");
        });
        Copy("video_2s.mp4", m_w + "/a.mp4");
        // sub is swapped for a link to another folder once b.mp4 is converted.
        OnConverted swapped("b.mp4", [&] {
            ASSERT_TRUE(QFile::rename(m_w + "/sub", m_w + "/.away"));
            ASSERT_TRUE(QFile::link(outside, m_w + "/sub"));
        });
        Copy("video_2s.mp4", m_w + "/sub/b.mp4");
        Write(outside + "/b.mp4", "not to be touched");

        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return LogHas("Error",
                              "a.mp4 was replaced after it was taken: the new file is left in place and "
                              "converted as a new file")
                    && LogHas(
                           "Error",
                           "sub/b.mp4 is left where it is: the folder sub was replaced by a link or a file");
            },
            kTimeout));
        // The new a.mp4 is converted as a file of its own, and set aside as usual.
        const QString newA = move ? m_w + "/Original files/a.mp4" : Trash() + "/a.mp4";
        ASSERT_TRUE(WaitForFile(newA));
        ASSERT_TRUE(WaitUntilSettled());
        EXPECT_EQ(Sum(newA), QCryptographicHash::hash(Fixture("video_tone.mp4"), QCryptographicHash::Sha256));
        // The old one, converted once, stays where it was put, and is not converted again.
        EXPECT_TRUE(QFileInfo::exists(m_w + "/a-old.mp4"));
        EXPECT_TRUE(QFileInfo::exists(m_w + "/.away/b.mp4"));
        EXPECT_EQ(Sum(outside + "/a.mp4"), outsideSum);
        EXPECT_TRUE(QFileInfo::exists(outside + "/b.mp4"));
        EXPECT_FALSE(QFileInfo::exists(m_w + "/Original files/sub"));
        EXPECT_FALSE(QFileInfo::exists(Trash() + "/b.mp4"));
        // Not taken again at the examinations that follow.
        Velmora::Test::RunTimersDueWithin(3 * TheService().CheckInterval());
        EXPECT_EQ(m_model.GetItemCount(), 0);
        EXPECT_EQ(FilesBelow(m_w + "/Converted").size(), 3)
            << FilesBelow(m_w + "/Converted").join(", ").toStdString();

        TheService().Enable(false);
        QFile::remove(m_w + "/sub");
        QDir(m_w + "/.away").removeRecursively();
        QDir(m_w + "/Converted").removeRecursively();
        QDir(m_w + "/Original files").removeRecursively();
        QFile::remove(m_w + "/a-old.mp4");
        QFile::remove(outside + "/b.mp4");
    }
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

TEST_F(WatchFolderSafetyTest, AFileThatGrowsAfterItWasTakenIsConvertedAgainAndTheEarlierOutputKept)
{
    TheService().Enable(true);
    OnConverted grown("g.mp4", [&] { Write(m_w + "/g.mp4", Fixture("video_tone.mp4")); });
    Copy("video_2s.mp4", m_w + "/g.mp4");
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/g.mp4"));
    ASSERT_TRUE(WaitUntilSettled());
    EXPECT_TRUE(LogHas("Error",
                       "g.mp4 changed after it was taken: it is left in place and converted again once "
                       "it stops changing"));
    EXPECT_TRUE(LogHas("Info", "The earlier output of g.mp4 is kept as g.mp4; the new one is g (1).mp4"));
    EXPECT_EQ(FilesBelow(m_w + "/Converted"), QStringList({"g (1).mp4", "g.mp4"}));
    EXPECT_EQ(Sum(m_w + "/Original files/g.mp4"),
              QCryptographicHash::hash(Fixture("video_tone.mp4"), QCryptographicHash::Sha256));
}

TEST_F(WatchFolderSafetyTest, AnOutputThatDoesNotReadBackKeepsItsOriginalAcrossRuns)
{
    SetMoving(false);
    TheService().Enable(true);
    OnConverted spoiled("k.mp4", [&] { Write(m_w + "/Converted/k.mp4", "not media"); });
    Copy("video_2s.mp4", m_w + "/k.mp4");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return LogHas("Error",
                          "The converted file of k.mp4 could not be read back: the original file is kept");
        },
        kTimeout));
    ASSERT_TRUE(WaitUntilSettled());
    EXPECT_TRUE(QFileInfo::exists(m_w + "/k.mp4"));
    EXPECT_FALSE(QFileInfo::exists(Trash() + "/k.mp4"));

    // Handled: not converted again, in this run nor the next; a new file at its path is.
    TheService().Enable(false);
    TheService().Enable(true);
    Velmora::Test::RunTimersDueWithin(4 * TheService().CheckInterval());
    EXPECT_EQ(m_model.GetItemCount(), 0);
    EXPECT_EQ(FilesBelow(m_w + "/Converted"), QStringList({"k.mp4"}));
    ASSERT_TRUE(QFile::remove(m_w + "/k.mp4"));
    Copy("video_2s.mp4", m_w + "/k.mp4");
    ASSERT_TRUE(WaitForFile(Trash() + "/k.mp4"));
}

TEST_F(WatchFolderSafetyTest, FilesThatArriveWhileTheProgramIsNotWatchingAreConvertedAtItsNextStart)
{
    Copy("video_2s.mp4", m_w + "/before.mp4");
    TheService().Enable(true);
    EXPECT_TRUE(LogHas("Info", "1 files that were already in the folder are left as they are"));
    TheService().Enable(false);
    // Arrived while the program was away (logged out, or ended by a crash while converting).
    Copy("video_2s.mp4", m_w + "/while-away.mp4");
    TheService().Enable(true);
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/while-away.mp4"));
    ASSERT_TRUE(WaitUntilSettled());
    // Only what predates the first start is "already there", and it stays so.
    EXPECT_TRUE(QFileInfo::exists(m_w + "/before.mp4"));
    EXPECT_EQ(LogLines().filter("already in the folder are left").size(), 2);
}

TEST_F(WatchFolderSafetyTest, AFolderHeldByAnotherProgramIsTakenOnceItLetsGo)
{
    // Watched before: what arrives later is new.
    TheService().Enable(true);
    TheService().Enable(false);
    // Another watcher (of another session or user) holds it.
    WatchFolder::FolderLock other;
    ASSERT_TRUE(other.TryLock(WatchFolder::IdentityAtPath(m_w)));
    QSignalSpy tray(&TheService(), &Service::ShowTrayMessage);
    TheService().Enable(true);
    // Started alone, it waits in the tray: no box, a word in the log and the tray.
    EXPECT_TRUE(TheService().IsEnabled());
    EXPECT_FALSE(m_form->isVisible());
    const QString held = m_w + " is held by another program: watching begins once it lets go of it";
    EXPECT_TRUE(LogHas("Error", held));
    ASSERT_GE(tray.count(), 1);
    EXPECT_EQ(tray.last().at(1).toString(), held);
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
    Copy("video_2s.mp4", m_w + "/late.mp4");
    LetWatchingRun(3);
    EXPECT_EQ(m_model.GetItemCount(), 0u);
    EXPECT_EQ(FilesBelow(m_w), QStringList({"late.mp4"}));

    other.Unlock();
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/late.mp4"));
    EXPECT_TRUE(LogHas("Info", "Watch Folder started. Path is " + m_w));
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

// Started at login with the folder on a disk not mounted yet: no box, the reason in the log and
// the tray, and watching begins once the folder can be opened, without a restart.
TEST_F(WatchFolderSafetyTest, AFolderNotThereYetAtStartIsWaitedFor)
{
    // Any box now fails the test.
    m_alerts.StopAnswering(Velmora::Util::DialogKind::Message);
    // The mount point leads nowhere yet: the folder cannot be made, whoever runs the test.
    const QString disk = m_temp.path() + "/disk";
    ASSERT_TRUE(QFile::link(disk, m_temp.path() + "/media"));
    const QString w = m_temp.path() + "/media/W";
    TheService().SetWatchFolder(w);
    QSignalSpy tray(&TheService(), &Service::ShowTrayMessage);
    const auto state = [&] {
        auto* action = m_form->findChild<QAction*>("trayWatchStateAction");
        return action ? action->text() : QString();
    };
    emit m_form->EnableWatchFolder(); // as the start-up does in watch-folder mode

    EXPECT_TRUE(TheService().IsEnabled());
    EXPECT_FALSE(m_form->isVisible());
    const QString waiting = "Waiting for the folder to watch: the folder " + w
        + " cannot be opened: No such file or directory. Watching begins once it can be opened";
    EXPECT_TRUE(LogHas("Error", waiting)) << LogLines().join('\n').toStdString();
    ASSERT_EQ(tray.count(), 1);
    EXPECT_EQ(tray.last().at(1).toString(), waiting);
    EXPECT_EQ(state(), "Waiting for " + w);
    // Tried again and again, told once.
    LetWatchingRun(3);
    EXPECT_TRUE(TheService().IsEnabled());
    EXPECT_EQ(tray.count(), 1);
    EXPECT_EQ(LogLines().filter("Waiting for the folder").size(), 1);
    EXPECT_FALSE(LogHas("Info", "Watch Folder started. Path is " + w));

    // The disk comes: the folder is made on it and watched.
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_TRUE(WaitForFile(disk + "/W"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return LogHas("Info", "Watch Folder started. Path is " + w); }, kTimeout));
    EXPECT_TRUE(LogHas("Info", "The folder " + disk + "/W can be opened now"));
    EXPECT_EQ(state(), "Watching " + w);
    Copy("video_2s.mp4", disk + "/W/late.mp4");
    ASSERT_TRUE(WaitForFile(disk + "/W/Original files/late.mp4"));
    EXPECT_TRUE(QFileInfo::exists(disk + "/W/Converted/late.mp4"));
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

TEST_F(WatchFolderSafetyTest, NoBoxWaitsForAClickWhileWatching)
{
    // "Converted" cannot be made: the files wait, the log and the tray say why.
    Write(m_w + "/Converted", "in the way");
    QSignalSpy tray(&TheService(), &Service::ShowTrayMessage);
    TheService().Enable(true);
    Copy("video_2s.mp4", m_w + "/c.mp4");
    const QString problem = "Nothing can be converted: the folder Converted was replaced by a link or a file";
    ASSERT_TRUE(QTest::qWaitFor([&] { return LogHas("Error", problem); }, kTimeout));
    EXPECT_EQ(tray.last().at(1).toString(), problem);
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
    EXPECT_TRUE(QFileInfo::exists(m_w + "/c.mp4"));
    // Mended, the waiting file goes through.
    ASSERT_TRUE(QFile::remove(m_w + "/Converted"));
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/c.mp4"));
    EXPECT_EQ(m_alerts.Messages().size(), 0u);

    // What the window would have shown in a box is told in the log and the tray instead.
    m_form->ShowErrorBox(QString(), "Could not start conversion: <a href='x'>contact</a>, please.");
    EXPECT_TRUE(LogHas("Error", "Could not start conversion: contact, please."));
    EXPECT_EQ(tray.last().at(1).toString(), "Could not start conversion: contact, please.");
    // A failed move is told when the user brings the window back, never as the program ends.
    m_form->OnFailToMoveFile();
    m_mediator.reset();
    m_form.reset();
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

TEST_F(WatchFolderSafetyTest, ANameThatIsNotUtf8IsLoggedAndLeft)
{
    const QByteArray bad = QFile::encodeName(m_w) + "/caf\xe9.mp4";
    const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray data = Fixture("video_2s.mp4");
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
    TheService().Enable(true);
    Copy("video_2s.mp4", m_w + "/fine.mp4");
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/fine.mp4"));
    EXPECT_EQ(LogLines().filter("Skipped caf\\xe9.mp4: its name is not valid UTF-8").size(), 1);
    EXPECT_EQ(::access(bad.constData(), F_OK), 0);
    ::unlink(bad.constData());
}

TEST_F(WatchFolderSafetyTest, AWriterThatPausesWithTheFileOpenIsWaitedFor)
{
    TheService().SetTimings(100, 200);
    QSignalSpy taken(&TheService(), &Service::ConvertFile);
    TheService().Enable(true);
    const QByteArray data = Fixture("video_tone.mp4");
    QFile file(m_w + "/paused.mp4");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data.left(data.size() / 2)), data.size() / 2);
    ASSERT_TRUE(file.flush());
    // Followed, then paused for many times the minimum age (the examinations due meanwhile all
    // run), the file still open: not taken.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        for (auto* followed : TheService().TrackedFiles())
            if (followed->Name() == "paused.mp4")
                return true;
        return false;
    }));
    Velmora::Test::RunTimersDueWithin(10 * 200);
    EXPECT_EQ(taken.count(), 0);
    file.write(data.mid(data.size() / 2));
    file.close();
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/paused.mp4"));
    EXPECT_EQ(taken.count(), 1);
    EXPECT_EQ(Sum(m_w + "/Original files/paused.mp4"),
              QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    EXPECT_TRUE(LogHas("Success", "Conversion is completed: paused.mp4"));
}

TEST_F(WatchFolderSafetyTest, ASubfolderSwappedForALinkAfterAFileWasTakenIsNeverReadNorItsFileSetAside)
{
    // Someone who may write the watched folder puts a link to a folder of the user's in place of
    // the subfolder of a file just taken (and the subfolder back once the program spoke of the
    // file): nothing of the linked folder may be read into "Converted", and the file of the
    // watched folder is set aside only once its own content was converted.
    enum class Moment {
        Taken,
        BatchStarts
    };
    const struct
    {
        const char* name;
        Moment moment;
        const char* outside; // what the linked folder holds under the file's name
        bool move;
    } cases[] = {
        {"taken, a file that is no media", Moment::Taken, "text.mp4", true},
        {"taken, a shorter clip", Moment::Taken, "video_tone.mp4", false},
        {"about to be converted, a shorter clip", Moment::BatchStarts, "video_tone.mp4", true},
    };
    const QString outside = m_temp.path() + "/outside";
    const QString trash = Trash();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Copy(c.outside, outside + "/b.mp4");
        const QByteArray outsideSum = Sum(outside + "/b.mp4");
        SetMoving(c.move);
        TheService().Enable(true);
        const auto swap = [&] {
            ASSERT_TRUE(QFile::rename(m_w + "/sub", m_w + "/.away"));
            ASSERT_TRUE(QFile::link(outside, m_w + "/sub"));
        };
        const QString path = m_w + "/sub/b.mp4";
        std::unique_ptr<QObject> seam;
        if (c.moment == Moment::Taken)
            seam = std::make_unique<Ahead<const QString&>>(
                *m_form, &Service::ConvertFile, &MainForm::AddFile,
                [path](const QString& taken) { return taken == path; }, swap);
        else
            seam = std::make_unique<Ahead<>>(
                *m_form, &Service::StartConvertation, &MainForm::OnConvertStartClicked, [] { return true; },
                swap);
        OnTrayMessage back("b.mp4", [&] {
            ASSERT_TRUE(QFile::remove(m_w + "/sub"));
            ASSERT_TRUE(QFile::rename(m_w + "/.away", m_w + "/sub"));
        });
        Copy("video_2s.mp4", path);
        const QByteArray mine = Sum(path);

        const QString aside = c.move ? m_w + "/Original files/sub/b.mp4" : trash + "/b.mp4";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFileInfo::exists(aside) || QFileInfo::exists(m_w + "/Failed/sub/b.mp4"); },
            kTimeout));
        ASSERT_TRUE(WaitUntilSettled());
        // Converted once, from the file's own two seconds; the linked folder's file untouched.
        EXPECT_EQ(FilesBelow(m_w + "/Converted"), QStringList({"b.mp4"}));
        EXPECT_GT(DurationUs(m_w + "/Converted/b.mp4"), 1500000);
        EXPECT_EQ(Sum(aside), mine);
        EXPECT_FALSE(QFileInfo::exists(m_w + "/Failed"));
        EXPECT_EQ(FilesBelow(outside), QStringList({"b.mp4"}));
        EXPECT_EQ(Sum(outside + "/b.mp4"), outsideSum);
        EXPECT_FALSE(LogLines().filter("sub/b.mp4 was not").isEmpty());

        TheService().Enable(false);
        for (const char* folder : {"/Converted", "/Original files", "/Failed", "/sub"})
            QDir(m_w + folder).removeRecursively();
        QDir(outside).removeRecursively();
    }
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

TEST_F(WatchFolderSafetyTest, ConvertedReplacedByALinkIsNeverWrittenThrough)
{
    // "Converted" replaced by a link to a folder of the user's: before a file comes, or just
    // when its batch starts. Nothing is written there; the file waits, the log and the tray
    // say why, and it goes through once the folder is mended.
    const QString outside = m_temp.path() + "/outside";
    QDir().mkpath(outside);
    for (const bool atBatchStart : {false, true}) {
        SCOPED_TRACE(atBatchStart ? "when the batch starts" : "before the file comes");
        QSignalSpy tray(&TheService(), &Service::ShowTrayMessage);
        TheService().Enable(true);
        ASSERT_TRUE(QFileInfo(m_w + "/Converted").isDir());
        const auto swap = [&] {
            ASSERT_TRUE(QFile::rename(m_w + "/Converted", m_w + "/.converted"));
            ASSERT_TRUE(QFile::link(outside, m_w + "/Converted"));
        };
        std::unique_ptr<QObject> seam;
        if (atBatchStart)
            seam = std::make_unique<Ahead<>>(
                *m_form, &Service::StartConvertation, &MainForm::OnConvertStartClicked, [] { return true; },
                swap);
        else
            swap();
        Copy("video_2s.mp4", m_w + "/c.mp4");
        const QString problem =
            "Nothing can be converted: the folder Converted was replaced by a link or a file";
        const auto told = [&] {
            for (const QList<QVariant>& message : tray)
                if (message.at(1).toString() == problem)
                    return true;
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return told() || QFileInfo::exists(m_w + "/Original files/c.mp4"); }, kTimeout));
        LetWatchingRun(3);
        EXPECT_EQ(FilesBelow(outside), QStringList());
        EXPECT_TRUE(QFileInfo::exists(m_w + "/c.mp4"));
        // Swapped after the batch was asked for: the conversion itself refused the folder.
        if (atBatchStart)
            EXPECT_TRUE(LogHas("Error",
                               "The output of c.mp4 could not be written: the folder Converted was "
                               "removed or replaced. The file is left in place and taken again"));
        EXPECT_FALSE(QFileInfo::exists(m_w + "/Failed"));
        ASSERT_GE(tray.count(), 1);
        EXPECT_EQ(tray.last().at(1).toString(), problem);
        EXPECT_TRUE(TheService().IsEnabled());

        ASSERT_TRUE(QFile::remove(m_w + "/Converted"));
        ASSERT_TRUE(QFile::rename(m_w + "/.converted", m_w + "/Converted"));
        ASSERT_TRUE(WaitForFile(m_w + "/Original files/c.mp4"));
        EXPECT_TRUE(QFileInfo::exists(m_w + "/Converted/c.mp4"));
        EXPECT_EQ(FilesBelow(outside), QStringList());

        TheService().Enable(false);
        QDir(m_w + "/Converted").removeRecursively();
        QDir(m_w + "/Original files").removeRecursively();
    }
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

TEST_F(WatchFolderSafetyTest, AnOutputFinishedBeforeTheProgramEndedIsNotMadeAgain)
{
    TheService().Enable(true);
    // The program ends (as a kill would end it) once the output is finished, before anything
    // is done with the original: its examinations stop there.
    OnConverted finished("k2.mp4", [] { TheService().SetTimings(3600 * 1000, 3600 * 1000); });
    Copy("video_2s.mp4", m_w + "/k2.mp4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.Done(); }, kTimeout));
    // The model outlives this "restart": its batch ends first, as a new process would find none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_model.IsTranscoding(); }, kTimeout));
    m_mediator.reset();
    m_form.reset();
    EXPECT_TRUE(QFileInfo::exists(m_w + "/k2.mp4"));

    // The next start.
    m_form = std::make_unique<MainForm>(m_model);
    m_mediator = std::make_unique<Mediator>(*m_form, m_model, nullptr);
    TheService().SetTimings(300, 200);
    TheService().Enable(true);
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/k2.mp4")) << LogLines().join("\n").toStdString();
    ASSERT_TRUE(WaitUntilSettled());
    EXPECT_EQ(FilesBelow(m_w + "/Converted"), QStringList({"k2.mp4"}));
    EXPECT_TRUE(LogHas("Info",
                       "k2.mp4 was converted into k2.mp4 before the program stopped: it is not converted "
                       "again"));
    EXPECT_EQ(LogLines().filter("Conversion is completed: k2.mp4").size(), 1);
}

TEST_F(WatchFolderSafetyTest, AWindowWatchingFromTheTrayOffersNoHint)
{
    TheService().Enable(true);
    ASSERT_FALSE(m_form->isVisible());
    // What a batch of the watch folder may bring about: a long conversion, files that could be
    // joined without loss.
    m_form->ShowBackgroundModeToolTip();
    m_form->OnUpdateJoinState(true, true);
    for (const ToolTipWidget* hint : m_form->findChildren<ToolTipWidget*>())
        EXPECT_FALSE(hint->isVisible());
}
