// The file information dialog: it opens without blocking, shows every stream, escapes what the
// file says, copies plain text and explains files it cannot read.

#include "LoomAvControls/FileInfoDialog.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace Velmora;
using ClientAPI::MediaSourceInfo;
using Gui::FileInfoDialog;
using Velmora::Test::FixturePath;
using Velmora::Test::RunFolder;

namespace {

TEST(FileInfoDialog, ShowsWithoutBlockingAndListsEveryStream)
{
    QWidget parent;
    const auto info = MediaSourceInfo::Create(ioPath::FromQString(FixturePath("two_audio_subs.mkv")),
                                              Media::ExpectedInput::Unchecked());
    // QPointer turns null when the dialog is deleted, which is how the end of this test can watch
    // for it.
    QPointer<FileInfoDialog> dialog = FileInfoDialog::Show("Clip", info, &parent);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), &parent);
    EXPECT_TRUE(dialog->windowTitle().contains("Clip"));

    // The view and the copy button are looked up by object name, so renaming either in the dialog
    // breaks these tests.
    auto* view = dialog->findChild<QTextBrowser*>("FileInfoView");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isReadOnly());
    const QString shown = view->toPlainText();
    // The view's plain text is searched, so these are words the user sees, not markup.
    // "English/../cues" has to appear as it stands, not resolved like a path.
    for (const char* expected :
         {"Stream 0: Video", "Stream 1: Audio", "Stream 2: Audio", "Stream 3: Subtitles", "h264", "64x48",
          "aac", "44100 Hz", "eng", "fre", "subrip", "English/../cues", "matroska"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;

    // Copy puts the same information on the clipboard as plain text.
    auto* copy = dialog->findChild<QPushButton*>("FileInfoCopyButton");
    ASSERT_TRUE(copy);
    // Clearing first keeps text left from earlier from passing for a fresh copy.
    QApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), dialog->GetPlainText());
    EXPECT_TRUE(dialog->GetPlainText().contains("Stream 3: Subtitles"));

    // Closing deletes it.
    dialog->close();
    // The deletion may come only after close() has returned, so the test waits for it.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(dialog.isNull());
}

TEST(FileInfoDialog, RotationIsToldClockwise)
{
    // rotated.mp4 is shown turned a quarter counter-clockwise: three quarters clockwise.
    QWidget parent;
    const auto info = MediaSourceInfo::Create(ioPath::FromQString(FixturePath("rotated.mp4")),
                                              Media::ExpectedInput::Unchecked());
    QPointer<FileInfoDialog> dialog = FileInfoDialog::Show("Clip", info, &parent);
    ASSERT_TRUE(dialog);
    // A quarter turn counter-clockwise is 360 - 90 = 270 degrees clockwise.
    EXPECT_TRUE(dialog->GetPlainText().contains(QString::fromUtf8("270° clockwise")))
        << dialog->GetPlainText().toStdString();
    // If the dialog is still there when the test ends, the parent's destructor deletes it.
    dialog->close();
}

TEST(FileInfoDialog, FileNamesAreShownNotInterpreted)
{
    // The name holds an ampersand and two opening tags. Closing tags are left out because a file
    // name cannot contain a slash.
    const QString path = RunFolder() + "/<b>clip & <i>co.mkv";
    // QFile::copy does not overwrite, so a file left by an earlier run would make it fail.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(FixturePath("two_audio_subs.mkv"), path));
    const auto info = MediaSourceInfo::Create(ioPath::FromQString(path), Media::ExpectedInput::Unchecked());
    ASSERT_TRUE(info->IsValid()) << info->GetError();

    // The title carries markup too, so the search for a raw "<b>clip" below catches it from either
    // the title or the path.
    FileInfoDialog dialog("<b>clip</b>", info);
    EXPECT_TRUE(dialog.GetHtml().contains("&lt;b&gt;clip &amp; &lt;i&gt;co.mkv"));
    EXPECT_FALSE(dialog.GetHtml().contains("<b>clip"));
    EXPECT_FALSE(dialog.GetHtml().contains("<i>co"));
    auto* view = dialog.findChild<QTextBrowser*>("FileInfoView");
    ASSERT_TRUE(view);
    // The rendered text must equal the real path, which shows that it was escaped exactly once;
    // escaping twice would leave "&lt;" on screen.
    EXPECT_TRUE(view->toPlainText().contains(path));
    EXPECT_TRUE(dialog.GetPlainText().contains(path));
}

TEST(FileInfoDialog, UnreadableOrMissingInformationIsExplained)
{
    const auto missing = MediaSourceInfo::Create(ioPath::FromQString(RunFolder() + "/missing.mkv"),
                                                 Media::ExpectedInput::Unchecked());
    // Two different failures: an information object for a file that does not exist, and no object
    // at all. Both must give an error text and no stream list.
    for (const auto& info : {missing, boost::intrusive_ptr<const MediaSourceInfo>()}) {
        FileInfoDialog dialog("Gone", info);
        const QString text = dialog.GetPlainText();
        EXPECT_TRUE(text.contains("Error")) << text.toStdString();
        EXPECT_FALSE(text.contains("Stream 0")) << text.toStdString();
    }
    // With an empty title, the file name can only come from the information object, even though
    // reading the file failed.
    EXPECT_TRUE(FileInfoDialog(QString(), missing).GetPlainText().contains("missing.mkv"));
}

} // namespace
