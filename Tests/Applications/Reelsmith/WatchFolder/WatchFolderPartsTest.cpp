// The watch folder's path rules, its log viewer and its settings dialog, each on its own.
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderLogViewer.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"
#include "LoomToolbox/AlertBox.h"
#include "MediaEngine/InputFile.h"
#include "Support/DialogAnswerer.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Velmora;
using namespace Velmora::WatchFolder;

namespace {

// Makes the missing parent folders first, so a test can name a deep path in one call. The file is
// closed when the function returns, so its content is on disk before the caller's next step. One
// byte is written by default; a test that needs an empty file passes an empty array. A failed open
// marks the test as failed but returns from this helper only.
void Touch(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

// CheckWatchFolder answers with an empty string when the folder may be watched and with a reason
// otherwise, so each row compares isEmpty() with the expected verdict.
TEST(WatchFolderPaths, FoldersThatWouldEatTheHomeOrTheOutputsAreRefused)
{
    QTemporaryDir temp;
    const QString w = temp.path() + "/W";
    QDir().mkpath(w + "/out");
    // The home and data folders may not exist yet where the tests run. They are made here so that
    // the link and the paths through ".." lead to real folders.
    QDir().mkpath(QDir::homePath());
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(data);
    ASSERT_TRUE(QFile::link(QDir::homePath(), temp.path() + "/home-link"));
    struct Case
    {
        QString path;
        // The output folders to check against. An output at or below the watched folder is
        // refused, while one above it is allowed, since files written there do not land in the
        // watched folder.
        QStringList outputs;
        bool allowed;
    };
    // The rows come in pairs that mark where a rule ends: the home folder is refused but "Videos"
    // in it is not, whereas the data folder is refused with everything below it. "Trashcan"
    // passes, so a name that merely contains "Trash" is not enough to be refused.
    const Case cases[] = {
        {w, {}, true},
        {w + "/", {}, true},
        {w + "/sub", {temp.path() + "/elsewhere"}, true}, // need not exist yet
        {QString(), {}, false},
        {"relative/W", {}, false},
        {"/", {}, false},
        {"//", {}, false},
        {QDir::homePath(), {}, false},
        {QDir::homePath() + "/", {}, false},
        {QDir::homePath() + "/../", {}, false},  // above the home folder
        {temp.path() + "/home-link", {}, false}, // the home folder through a link
        {QDir::homePath() + "/Videos", {}, true},
        {data, {}, false},
        {data + "/inside", {}, false},
        {w, {w + "/out"}, false},       // the converter would take its own outputs
        {w, {w + "/./out/"}, false},    // however the output folder is written
        {w + "/sub/..", {w}, false},    // and however the watched one is
        {w + "/out/deeper", {w}, true}, // below the output folder: its outputs are not
        // The trash: the user's own, and that of another disk.
        {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash", {}, false},
        {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files", {}, false},
        {temp.path() + "/.Trash-1000/files", {}, false},
        {temp.path() + "/Trashcan", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The reason is streamed into the failure output, so a row that is refused unexpectedly
        // says why.
        EXPECT_EQ(CheckWatchFolder(c.path, c.outputs).isEmpty(), c.allowed)
            << CheckWatchFolder(c.path, c.outputs).toStdString();
    }
}

TEST(WatchFolderPaths, FilesStillBeingWrittenAndHiddenFilesAreSkipped)
{
    // Upper case must not hide a suffix, as in "A.MP4.CRDOWNLOAD". In ".a.mp4.part-Ab12Cd" the
    // text after the last dot is "part-Ab12Cd", so the leading dot is what gives it away. An empty
    // name is skipped as well.
    for (const char* name :
         {"a.part", "a.mp4.part", "A.MP4.CRDOWNLOAD", "video.tmp", ".a.mp4.part-Ab12Cd", ".hidden.mp4", ""})
        EXPECT_TRUE(IsSkippedFileName(name)) << name;
    // "partial.mp4" and "tmp.mkv" hold the same words at the front, where they mean nothing: only
    // the end of the name counts. "x.dat" shows that this check does not judge whether a file is
    // media.
    for (const char* name : {"a.mp4", "A.MP4", "partial.mp4", "tmp.mkv", "x.dat"})
        EXPECT_FALSE(IsSkippedFileName(name)) << name;
}

TEST(WatchFolderPaths, ClashesGetNumberedNamesAndNothingIsOverwritten)
{
    QTemporaryDir temp;
    const QString d = temp.path();
    EXPECT_EQ(FreeTarget(d + "/a.mp4"), d + "/a.mp4");
    Touch(d + "/a.mp4");
    EXPECT_EQ(FreeTarget(d + "/a.mp4"), d + "/a(1).mp4");
    Touch(d + "/a(1).mp4");
    // Numbers are tried upwards from 1: with a.mp4 and a(1).mp4 both taken, the next free name is
    // a(2).mp4.
    EXPECT_EQ(FreeTarget(d + "/a.mp4"), d + "/a(2).mp4");
    // The whole name before the last dot is kept, and a name without suffix gets no dot.
    Touch(d + "/a.b.mp4");
    EXPECT_EQ(FreeTarget(d + "/a.b.mp4"), d + "/a.b(1).mp4");
    Touch(d + "/notes");
    EXPECT_EQ(FreeTarget(d + "/notes"), d + "/notes(1)");
    // A dangling link is taken too.
    ASSERT_TRUE(QFile::link(d + "/gone", d + "/link.mp4"));
    // QFileInfo::exists() follows links and reports false for this one, as its target is missing.
    // The link itself still occupies the name, so it has to be looked for separately.
    EXPECT_EQ(FreeTarget(d + "/link.mp4"), d + "/link(1).mp4");
}

TEST(WatchFolderPaths, ThePlaceBelowTheWatchedFolderIgnoresSpellingAndRefusesTheOutside)
{
    QTemporaryDir temp;
    const QString w = temp.path() + "/W";
    Touch(w + "/sub/a.mp4");
    ASSERT_TRUE(QFile::link(w, temp.path() + "/W-link"));
    EXPECT_EQ(RelativeBelow(w + "/sub/a.mp4", w), "sub/a.mp4");
    EXPECT_EQ(RelativeBelow(w + "/sub/a.mp4", w + "/"), "sub/a.mp4");
    // Both arguments are spelled differently from the real path, the file through ".." and the
    // folder through a link, so comparing the texts would find no common start.
    EXPECT_EQ(RelativeBelow(w + "/sub/../sub/a.mp4", temp.path() + "/W-link"), "sub/a.mp4");
    EXPECT_EQ(RelativeBelow(temp.path() + "/other/a.mp4", w), QString());
    // The text begins with the watched folder, yet the path leads out of it. A plain prefix test
    // would accept it and return "../a.mp4".
    EXPECT_EQ(RelativeBelow(w + "/../a.mp4", w), QString());
}

TEST(WatchFolderPaths, EmptiedFoldersGoUpToButNeverIncludingTheWatchedFolder)
{
    QTemporaryDir temp;
    const QString w = temp.path() + "/W";
    QDir().mkpath(w + "/a/b/c");
    Touch(w + "/a/keep.mp4");
    QStringList forgotten;
    const auto forget = [&](const QString& path) { forgotten << path; };
    // Goes upwards from c: c is empty and removed, which empties b, which is removed too. Then a
    // still holds keep.mp4, and the climb ends there.
    RemoveEmptiedFolders(w + "/a/b/c", w, forget);
    EXPECT_FALSE(QFileInfo::exists(w + "/a/b"));
    EXPECT_TRUE(QFileInfo::exists(w + "/a/keep.mp4"));
    // One call for each folder removed, here c and b.
    EXPECT_EQ(forgotten.size(), 2);

    // The watched folder itself, and what is above it, stay even when empty.
    QFile::remove(w + "/a/keep.mp4");
    RemoveEmptiedFolders(w + "/a", w + "/", forget);
    EXPECT_FALSE(QFileInfo::exists(w + "/a"));
    EXPECT_TRUE(QFileInfo::exists(w));
    RemoveEmptiedFolders(temp.path(), w, forget);
    // W is empty at this point, so only the rule about the watched folder keeps it from being
    // removed.
    RemoveEmptiedFolders(w, w, forget);
    EXPECT_TRUE(QFileInfo::exists(w));

    // A folder holding only hidden entries is not empty: left at once, not tried again.
    Touch(w + "/h/.directory");
    RemoveEmptiedFolders(w + "/h", w, forget);
    EXPECT_TRUE(QFileInfo::exists(w + "/h/.directory"));
}

TEST(WatchFolderPaths, LogTextCannotBreakALineAndAgesGroupByDay)
{
    // A tab separates the fields of a log line and CR LF ends it, so either one inside a file name
    // would forge fields or lines. Each control character becomes one U+FFFD. The literal is split
    // because "\x1bd" would be read as a single hex escape.
    EXPECT_EQ(LogSafeText("a\tb\r\nc\x1b"
                          "d"),
              QString("a\uFFFDb\uFFFD\uFFFDc\uFFFDd"));
    // U+2028 is a line separator but not a control character, so a test for control characters
    // alone would let it through.
    EXPECT_EQ(LogSafeText(QString("x") + QChar(0x2028) + "y"), QString("x\uFFFDy"));
    EXPECT_EQ(LogSafeText("clip é.mp4"), QString("clip é.mp4"));
    const QDate today(2026, 3, 10);
    // The groups are 0 for today, 1 for yesterday, 2 for two to seven days ago and 3 for anything
    // older. A date in the future or an invalid one counts as today.
    EXPECT_EQ(LogAgeGroup(today.addDays(2), today), 0);
    EXPECT_EQ(LogAgeGroup(today, today), 0);
    EXPECT_EQ(LogAgeGroup(QDate(), today), 0);
    EXPECT_EQ(LogAgeGroup(today.addDays(-1), today), 1);
    EXPECT_EQ(LogAgeGroup(today.addDays(-2), today), 2);
    EXPECT_EQ(LogAgeGroup(today.addDays(-7), today), 2);
    EXPECT_EQ(LogAgeGroup(today.addDays(-8), today), 3);
}

TEST(WatchFolderPaths, OnlyAConvertedFileThatOpensAsMediaLetsTheOriginalGo)
{
    QTemporaryDir temp;
    Touch(temp.path() + "/empty.mp4", QByteArray());
    // Each as it is now (a folder, a missing file: no identity at all).
    const auto readable = [](const QString& path) {
        // The identity is taken right before the check, so a file that is refused here is refused
        // for its content and not because it changed in between.
        return IsReadableMedia(path, Media::TakeInputIdentity(path.toStdString()));
    };
    EXPECT_TRUE(readable(Velmora::Test::FixturePath("video_2s.mp4")));
    EXPECT_TRUE(readable(Velmora::Test::FixturePath("audio_stereo.wav")));
    EXPECT_FALSE(readable(Velmora::Test::FixturePath("text.mp4")));
    EXPECT_FALSE(readable(Velmora::Test::FixturePath("truncated.mp4")));
    EXPECT_FALSE(readable(temp.path() + "/empty.mp4"));
    EXPECT_FALSE(readable(temp.path() + "/missing.mp4"));
    EXPECT_FALSE(readable(temp.path()));
    EXPECT_FALSE(readable(QString()));
}

// ---- log viewer -------------------------------------------------------------------------------

namespace {

// Writes a small log for each test and reads the viewer back as plain strings. The day is fixed
// and handed to the viewer, so the age groups do not depend on the clock.
class LogViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_log = m_dir.path() + "/Log.txt";
        // A log line is level, date with time, and text, parted by tabs and ended by CR LF. A line
        // with any other number of fields is malformed.
        const auto line = [&](const char* level, const QDate& day, const char* time, const QString& text) {
            return QString("%1\t%2 %3\t%4\r\n").arg(level, day.toString("dd-MM-yyyy"), time, text);
        };
        QString text;
        // Written oldest first, as a log grows, so the viewer has to reverse the order.
        text += line("Info", m_today.addDays(-10), "08:00:00", "ten days ago");
        text += line("Success", m_today.addDays(-3), "09:00:00", "three days ago");
        text += "Error\tno time\r\n";                   // two fields
        text += "Error\t01-01-2026 10:00:00\ta\tb\r\n"; // four fields
        text += line("Error", m_today.addDays(-1), "10:00:00", "yesterday <b>bold</b>");
        text += line("Info", m_today, "11:00:00", "today first");
        text += line("Success", m_today, "12:00:00", "today last");
        QFile file(m_log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // The rows top to bottom: "#title" for a header, "level|date|message" for an entry.
    static QStringList Rows(const WatchFolderLogViewer& viewer)
    {
        QStringList rows;
        auto* list = viewer.findChild<QListWidget*>("logWidget");
        for (int i = 0; i < list->count(); ++i) {
            QWidget* widget = list->itemWidget(list->item(i));
            // Entries and headers are told apart by widget type: the cast gives null for a header,
            // which carries an "age" label instead. The object names used here must match those
            // the viewer sets.
            if (auto* entry = qobject_cast<WatchFolderLogString*>(widget))
                rows << entry->GetLogLevel() + "|" + entry->findChild<QLabel*>("date")->text() + "|"
                        + entry->findChild<QLabel*>("details")->text();
            else
                rows << "#" + widget->findChild<QLabel*>("age")->text();
        }
        return rows;
    }

    QTemporaryDir m_dir;
    QString m_log;
    const QDate m_today{2026, 3, 10};
};

} // namespace

TEST_F(LogViewerTest, EntriesNewestFirstUnderOneHeaderPerAgeAndMalformedLinesSkipped)
{
    WatchFolderLogViewer viewer(m_log, m_dir.path(), nullptr, m_today);
    const QStringList expected = {
        "#Today",
        "Success|10-03-2026|today last",
        "Info|10-03-2026|today first",
        "#Yesterday",
        "Error|09-03-2026|yesterday <b>bold</b>",
        "#Last 7 days",
        "Success|07-03-2026|three days ago",
        "#More than a week ago",
        "Info|28-02-2026|ten days ago",
    };
    EXPECT_EQ(Rows(viewer), expected);
    // Shown as the text it is, not as markup.
    auto* list = viewer.findChild<QListWidget*>("logWidget");
    // Row 4 is the entry under "#Yesterday", whose message contains tags. With a label's default
    // format, Qt would detect them and show bold text.
    EXPECT_EQ(list->itemWidget(list->item(4))->findChild<QLabel*>("details")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(viewer.findChild<QPushButton*>("save")->isEnabled());
}

TEST_F(LogViewerTest, AMissingLogShowsNothingAndCannotBeSaved)
{
    WatchFolderLogViewer viewer(m_dir.path() + "/none.txt", m_dir.path(), nullptr, m_today);
    EXPECT_TRUE(Rows(viewer).isEmpty());
    EXPECT_FALSE(viewer.findChild<QPushButton*>("save")->isEnabled());
    EXPECT_TRUE(viewer.findChild<QPushButton*>("clear")->isEnabled());
}

TEST_F(LogViewerTest, ClearEmptiesTheListAndDisablesSave)
{
    WatchFolderLogViewer viewer(m_log, m_dir.path(), nullptr, m_today);
    // Nothing but this spy listens to the signal, so the list has to be emptied by the viewer
    // itself.
    QSignalSpy cleared(&viewer, &WatchFolderLogViewer::ClearLog);
    viewer.findChild<QPushButton*>("clear")->click();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(Rows(viewer).isEmpty());
    EXPECT_FALSE(viewer.findChild<QPushButton*>("save")->isEnabled());
}

TEST_F(LogViewerTest, SaveAddsTheSuffixAsksBeforeReplacingAndRefusesTheLogItself)
{
    WatchFolderLogViewer viewer(m_log, m_dir.path(), nullptr, m_today);
    QSignalSpy saved(&viewer, &WatchFolderLogViewer::SaveLog);
    Velmora::Test::DialogAnswerer alerts;
    QPushButton* save = viewer.findChild<QPushButton*>("save");

    // Answers are set up before the click, because click() runs the whole save, dialog included,
    // before it returns.
    alerts.SaveFile(m_dir.path() + "/copy");
    save->click();
    ASSERT_EQ(alerts.Asked().size(), 1u);
    // The dialog opens with the log's own full path suggested, which is why saving onto the log
    // has to be caught later.
    EXPECT_EQ(alerts.Asked()[0].folder, m_dir.path() + "/Log.txt");
    EXPECT_EQ(alerts.Asked()[0].defaultSuffix, "txt");
    ASSERT_EQ(saved.count(), 1);
    // takeFirst() also empties the spy, so the counts below start from 0 again.
    EXPECT_EQ(saved.takeFirst().at(0).toString(), m_dir.path() + "/copy.txt");
    EXPECT_TRUE(alerts.Messages().empty());

    // An existing file: asked, and "No" keeps it.
    Touch(m_dir.path() + "/old.txt");
    alerts.SaveFile(m_dir.path() + "/old.txt").Button(QMessageBox::No);
    save->click();
    EXPECT_EQ(alerts.Messages().size(), 1u);
    EXPECT_EQ(saved.count(), 0);
    alerts.SaveFile(m_dir.path() + "/old.txt").Button(QMessageBox::Yes);
    save->click();
    EXPECT_EQ(saved.count(), 1);

    // The log itself, however it is written, is never the target.
    alerts.SaveFile(m_dir.path() + "/./Log.txt").Button(QMessageBox::Ok);
    save->click();
    // Still the one signal from the "Yes" above: the refused save adds none.
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(alerts.Messages().back().text,
              "The log cannot be saved onto itself. Please, choose another file.");

    alerts.SaveFile(QString()); // cancelled
    save->click();
    EXPECT_EQ(saved.count(), 1);
}
