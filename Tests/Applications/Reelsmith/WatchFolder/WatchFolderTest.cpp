// The watch-folder service in the real program (window, mediators, model and transcoders):
// files dropped into a temporary folder are converted once, and their originals set aside.
#include "WatchFolderTestFixture.h"

#include "Applications/Reelsmith/WatchFolder/WatchFolderDirectoryMediator.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderSettingsDialog.h"

using namespace Velmora;
using namespace WatchFolderTesting;

TEST_F(WatchFolderTest, FilesAreConvertedOnceAndTheirOriginalsSetAside)
{
    // Already there when watching begins, and the window is not shown: left alone.
    Copy("video_2s.mp4", m_w + "/old.mp4");
    // Taken by an earlier run: the original of the new a.mp4 must not replace it.
    Write(m_w + "/Original files/sub/a.mp4", "earlier");
    QSignalSpy tray(&TheService(), &Service::ShowTrayMessage);

    TheService().Enable(true);
    ASSERT_TRUE(TheService().IsEnabled());
    EXPECT_TRUE(m_form->IsWatchFolderMode());
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_TRUE(LogHas("Info", "Watch Folder started. Path is " + m_w));
    EXPECT_TRUE(LogHas("Info", "1 files that were already in the folder are left as they are"));

    Copy("video_2s.mp4", m_w + "/sub/a.mp4");
    Copy("video_2s.mp4", m_w + "/sub2/a.mp4");
    Copy("video_2s.mp4", m_w + "/sub2/we\tird.mp4");
    Copy("text.mp4", m_w + "/sub/broken.mp4");
    // Never taken: unfinished downloads, hidden files, the outputs and DVD folders.
    Copy("video_2s.mp4", m_w + "/sub/d.mp4.part");
    Copy("video_2s.mp4", m_w + "/sub/.hidden.mp4");
    Copy("video_2s.mp4", m_w + "/Converted/mine.mp4");
    Copy("video_2s.mp4", m_w + "/VIDEO_TS/x.mp4");

    ASSERT_TRUE(WaitForFile(m_w + "/Original files/sub/a(1).mp4"));
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/sub2/a.mp4"));
    ASSERT_TRUE(WaitForFile(m_w + "/Failed/sub/broken.mp4"));
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/sub2/we\tird.mp4"));
    ASSERT_TRUE(WaitUntilSettled());

    const QStringList converted = FilesBelow(m_w + "/Converted");
    EXPECT_EQ(converted.size(), 4) << converted.join(", ").toStdString(); // mine.mp4 and three outputs
    EXPECT_TRUE(converted.contains("a.mp4")) << converted.join(", ").toStdString();
    EXPECT_TRUE(converted.contains("mine.mp4"));
    QFile earlier(m_w + "/Original files/sub/a.mp4");
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    for (const char* left : {"/old.mp4", "/sub/d.mp4.part", "/sub/.hidden.mp4", "/VIDEO_TS/x.mp4"})
        EXPECT_TRUE(QFileInfo::exists(m_w + left)) << left;
    // The emptied subfolder is removed; the watched folder stays.
    EXPECT_FALSE(QFileInfo::exists(m_w + "/sub2"));
    EXPECT_TRUE(QFileInfo::exists(m_w + "/sub"));
    EXPECT_FALSE(TheService().WatchedDirectories().contains(m_w + "/sub2"));

    EXPECT_TRUE(LogHas("Success", "Conversion is completed: a.mp4"));
    // A failure says why, and where its file went.
    EXPECT_EQ(LogLines().filter("\tConversion is failed: broken.mp4. ").size(), 1)
        << LogLines().join("\n").toStdString();
    EXPECT_TRUE(LogHas("Info", "Original file is moved to Failed: broken.mp4"));
    EXPECT_FALSE(LogHas("Info", "Original file is moved after conversion. broken.mp4"));
    EXPECT_TRUE(LogHas("Info", "Original file is moved after conversion. a.mp4"));
    EXPECT_TRUE(LogHas("Success", QString("Conversion is completed: we\uFFFDird.mp4")));
    for (const QString& line : LogLines())
        EXPECT_EQ(line.split('\t').size(), 3) << line.toStdString();
    EXPECT_EQ(tray.count(), 4);

    // Nothing is converted twice: the watching goes on over the same tree.
    Velmora::Test::RunTimersDueWithin(3 * TheService().CheckInterval());
    EXPECT_EQ(FilesBelow(m_w + "/Converted").size(), 4);
    EXPECT_EQ(m_model.GetItemCount(), 0u);

    // Another start of the program is kept out; leaving keeps the log going.
    Util::AppMutexLocker other({QString::fromStdString(WatchFolder::WatchFolderMutex)});
    EXPECT_FALSE(other.TryLock());
    emit m_form->RestoredFromTray();
    EXPECT_FALSE(TheService().IsEnabled());
    EXPECT_TRUE(LogHas("Info", "Watch Folder stopped"));
    EXPECT_TRUE(other.TryLock());
}

TEST_F(WatchFolderTest, AFileIsTakenOnlyOnceItHasStoppedGrowing)
{
    // Far longer than the writer takes, however busy the machine is.
    TheService().SetTimings(300, 3600 * 1000);
    QSignalSpy taken(&TheService(), &Service::ConvertFile);
    TheService().Enable(true);
    QFile source(Velmora::Test::FixturePath("video_2s.mp4"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray data = source.readAll();
    const QString path = m_w + "/grow.mp4";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written in pieces over several examination intervals, with examinations in between that
    // find the file unchanged since the one just before.
    const int pieces = 12;
    const int piece = (data.size() + pieces) / (pieces + 1);
    for (int i = 0; i < pieces; ++i) {
        file.write(data.mid(i * piece, piece));
        file.flush();
        QMetaObject::invokeMethod(&TheService(), "RecheckFiles");
        QMetaObject::invokeMethod(&TheService(), "RecheckFiles");
        QCoreApplication::processEvents();
        ASSERT_EQ(taken.count(), 0) << "taken after piece " << i;
    }
    file.write(data.mid(pieces * piece));
    file.close();
    TheService().SetTimings(300, 1500);
    ASSERT_TRUE(taken.wait(kTimeout));
    EXPECT_EQ(taken.takeFirst().at(0).toString(), path);
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/grow.mp4"));
    EXPECT_TRUE(QFileInfo::exists(m_w + "/Converted/grow.mp4"));
}

TEST_F(WatchFolderTest, DeletingSendsTheOriginalToTheTrashOnlyAfterAGoodOutput)
{
    Mediators::ApplicationSettings().Write(Settings::watchFolderMoveOriginals, false);
    TheService().InitSettings();
    TheService().Enable(true);
    Copy("video_2s.mp4", m_w + "/sub/c.mp4");
    Copy("text.mp4", m_w + "/sub/bad.mp4");
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    ASSERT_TRUE(WaitForFile(trash + "/c.mp4"));
    ASSERT_TRUE(WaitForFile(m_w + "/Failed/sub/bad.mp4"));
    ASSERT_TRUE(WaitUntilSettled());
    EXPECT_FALSE(QFileInfo::exists(m_w + "/sub/c.mp4"));
    EXPECT_FALSE(QFileInfo::exists(m_w + "/Original files"));
    EXPECT_TRUE(QFileInfo::exists(m_w + "/Converted/c.mp4"));
    EXPECT_TRUE(LogHas("Info", "Original file is deleted after conversion: c.mp4"));
    // A failed file is never deleted.
    EXPECT_FALSE(QFileInfo::exists(trash + "/bad.mp4"));
    QDir(QFileInfo(trash).absolutePath()).removeRecursively();
}

TEST_F(WatchFolderTest, FoldersThatCannotBeWatchedAndAHeldLockKeepTheModeOff)
{
    Util::AppMutexLocker other({QString::fromStdString(WatchFolder::WatchFolderMutex)});
    ASSERT_TRUE(other.TryLock());
    EXPECT_FALSE(TheService().IsWatchFolderAvailable());
    TheService().Enable(true);
    EXPECT_FALSE(TheService().IsEnabled());
    ASSERT_EQ(m_alerts.Messages().size(), 1u);
    EXPECT_EQ(m_alerts.Messages()[0].text, "Watch Folder is already running");
    EXPECT_TRUE(LogHas("Info", "Watch Folder stopped"));
    // Started for watching alone, the program shows its window rather than run unseen.
    EXPECT_TRUE(m_form->isVisible());
    other.Unlock();

    for (const QString& folder : {QDir::homePath(), QString("/"), m_w + "/Converted/.."}) {
        SCOPED_TRACE(folder.toStdString());
        Mediators::ApplicationSettings().Write(Settings::watchFolderDirectory, folder.toStdString());
        TheService().InitSettings();
        // The main output folder inside the watched one: its outputs would come back.
        if (folder.startsWith(m_w))
            m_model.SetDestinationDirectoryPath(m_w.toStdString() + "/Out", true);
        TheService().Enable(true);
        EXPECT_FALSE(TheService().IsEnabled());
    }
    EXPECT_TRUE(TheService().IsWatchFolderAvailable());
}

TEST_F(WatchFolderTest, ModelEventsFromOtherThreadsAreHandledOnTheServiceThread)
{
    // The model reports from its own threads; what the service does about it happens on its
    // thread, the GUI thread.
    QList<QThread*> threads;
    const auto record = [&] { threads << QThread::currentThread(); };
    const QMetaObject::Connection connections[] = {
        QObject::connect(&TheService(), &Service::ShowTrayMessage, &TheService(), record,
                         Qt::DirectConnection),
        QObject::connect(&TheService(), &Service::RemoveItemFromModel, &TheService(), record,
                         Qt::DirectConnection),
        QObject::connect(&TheService(), &Service::LogUpdated, &TheService(), record, Qt::DirectConnection),
    };
    TheService().Enable(true);
    Copy("video_2s.mp4", m_w + "/t.mp4");
    Copy("text.mp4", m_w + "/u.mp4");
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/t.mp4"));
    ASSERT_TRUE(WaitForFile(m_w + "/Failed/u.mp4"));
    ASSERT_TRUE(WaitUntilSettled());
    for (const auto& connection : connections)
        QObject::disconnect(connection);
    ASSERT_GE(threads.size(), 6);
    for (QThread* thread : qAsConst(threads))
        EXPECT_EQ(thread, qApp->thread());

    // Reports for items the watch folder does not follow, from any thread, change nothing.
    QSignalSpy removals(&TheService(), &Service::RemoveItemFromModel);
    std::thread noisy([] {
        for (unsigned uid = 0; uid < 50; ++uid) {
            TheService().OnItemChanged(uid);
            TheService().OnItemRemoved(uid);
            TheService().OnModelStatusChanged(0);
        }
    });
    noisy.join();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(removals.count(), 0);
    EXPECT_TRUE(TheService().IsEnabled());
}

TEST_F(WatchFolderTest, FilesAlreadyThereAreConvertedOnlyWhenTheUserSaysSo)
{
    Copy("video_2s.mp4", m_w + "/one.mp4");
    Copy("video_2s.mp4", m_w + "/sub/two.mp4");
    m_form->show();
    m_alerts.AnswerEveryMessage(QMessageBox::Yes);
    TheService().Enable(true);
    ASSERT_EQ(m_alerts.Messages().size(), 1u);
    EXPECT_EQ(m_alerts.Messages()[0].text,
              "2 media files are already in the watched folder. Convert them too?");
    EXPECT_EQ(m_alerts.Messages()[0].defaultButton, QMessageBox::No);
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/one.mp4"));
    ASSERT_TRUE(WaitForFile(m_w + "/Original files/sub/two.mp4"));
    TheService().Enable(false);

    // In a folder watched for the first time, "No" leaves them, then and at every later start,
    // wherever they are moved within the folder and whatever changes of them but their content.
    const QString other = m_temp.path() + "/W2";
    Copy("video_2s.mp4", other + "/three.mp4");
    Copy("video_2s.mp4", other + "/four.mp4");
    Mediators::ApplicationSettings().Write(Settings::watchFolderDirectory, other.toStdString());
    TheService().InitSettings();
    m_alerts.AnswerEveryMessage(QMessageBox::No);
    m_form->show();
    TheService().Enable(true);
    ASSERT_EQ(m_alerts.Messages().size(), 2u);
    EXPECT_EQ(m_alerts.Messages()[1].text,
              "2 media files are already in the watched folder. Convert them too?");
    // Moved into a subfolder while watched.
    ASSERT_TRUE(QDir().mkpath(other + "/sub"));
    ASSERT_TRUE(QFile::rename(other + "/four.mp4", other + "/sub/four.mp4"));
    LetWatchingRun(4);
    EXPECT_EQ(m_model.GetItemCount(), 0u);
    EXPECT_EQ(FilesBelow(other), QStringList({"sub/four.mp4", "three.mp4"}));
    TheService().Enable(false);
    // While the program is away: their permissions changed, one moved on again.
    ASSERT_TRUE(QFile::setPermissions(other + "/three.mp4", QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QDir().mkpath(other + "/sub/deeper"));
    ASSERT_TRUE(QFile::rename(other + "/sub/four.mp4", other + "/sub/deeper/four.mp4"));
    m_form->show();
    TheService().Enable(true);
    // Not asked again: the answer holds.
    EXPECT_EQ(m_alerts.Messages().size(), 2u);
    LetWatchingRun(4);
    EXPECT_EQ(m_model.GetItemCount(), 0u);
    EXPECT_EQ(FilesBelow(other), QStringList({"sub/deeper/four.mp4", "three.mp4"}));
    TheService().Enable(false);
}

TEST_F(WatchFolderTest, SettingsDialogStoresStartsAtLoginAndCountsUnseenEvents)
{
    auto* dialog = TheService().GetSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    Mediators::ApplicationSettings().Remove(Settings::watchFolderDirectory);
    TheService().InitSettings();
    dialog->show();
    auto* viewLog = dialog->findChild<QPushButton*>("viewLog");
    EXPECT_EQ(viewLog->text(), "View Log");
    for (int i = 0; i < 3; ++i)
        emit TheService().LogUpdated();
    EXPECT_EQ(viewLog->text(), "View Log (3)");
    EXPECT_FALSE(dialog->findChild<QAction*>("openWatchedFolderAction")->isEnabled());

    // Notifications: each click is stored at once, Cancel puts the old state back.
    auto* notifications = dialog->findChild<QCheckBox*>("showNotificationsCheck");
    notifications->click();
    EXPECT_FALSE(Mediators::ApplicationSettings().ReadBool(Settings::watchFolderShowTrayMessages, true));
    dialog->Cancel();
    EXPECT_TRUE(Mediators::ApplicationSettings().ReadBool(Settings::watchFolderShowTrayMessages, false));

    // First setup: the tray notice is shown; OK stores, registers the login start with the
    // switch as its only argument.
    dialog->show();
    dialog->GetMediator()->SetDestinationDirectory(m_w);
    dialog->findChild<QRadioButton*>("deleteOriginals")->setChecked(true);
    dialog->findChild<QCheckBox*>("autoStartCheck")->setChecked(true);
    m_alerts.AnswerEveryMessage(QMessageBox::Ok);
    const size_t before = m_alerts.Messages().size();
    dialog->Apply();
    ASSERT_EQ(m_alerts.Messages().size(), before + 1);
    EXPECT_EQ(m_alerts.Messages().back().text, "The program in Watch Folder mode will be minimized to tray");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    auto& settings = Mediators::ApplicationSettings();
    EXPECT_EQ(QString::fromStdString(settings.ReadString(Settings::watchFolderDirectory, "")), m_w);
    EXPECT_FALSE(settings.ReadBool(Settings::watchFolderMoveOriginals, true));
    const Util::RecordingSystemActions::Call login{
        "SetStartAtLogin", {WatchFolderSettingsDialog::LauncherName, "true", "--watch-folder"}};
    EXPECT_TRUE(m_actions.Fake().calls.contains(login));

    // The second time: no notice; an unchanged login start is not touched.
    dialog->show();
    const int calls = m_actions.Fake().calls.size();
    dialog->Apply();
    EXPECT_EQ(m_alerts.Messages().size(), before + 1);
    EXPECT_EQ(m_actions.Fake().calls.size(), calls);

    // A folder that may not be watched is refused with its reason, and nothing is stored.
    dialog->show();
    dialog->GetMediator()->SetDestinationDirectory(QDir::homePath());
    dialog->Apply();
    EXPECT_EQ(m_alerts.Messages().size(), before + 2);
    EXPECT_EQ(QString::fromStdString(settings.ReadString(Settings::watchFolderDirectory, "")), m_w);
    dialog->hide();
}

TEST_F(WatchFolderTest, AcceptedSettingsStartWatchingWithoutLettingGoOfTheLock)
{
    auto* dialog = TheService().GetSettingsDialog();
    Util::AppMutexLocker other({QString::fromStdString(WatchFolder::WatchFolderMutex)});
    bool heldWhileOpen = false;
    m_alerts.ModalOf<WatchFolderSettingsDialog>([&](WatchFolderSettingsDialog& shown) {
        EXPECT_EQ(&shown, dialog);
        heldWhileOpen = !other.TryLock();
        shown.Apply();
    });
    TheService().ShowSettingsDialog();
    EXPECT_TRUE(heldWhileOpen);
    EXPECT_TRUE(TheService().IsEnabled());
    EXPECT_FALSE(other.TryLock());
    TheService().Enable(false);
    EXPECT_TRUE(other.TryLock());
}
