// The player mediator over a fake engine, snapshots, and real plays of small files.

#include "PlayerTestSupport.h"
#include "Support/DialogAnswerer.h"

#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/PlayerMediator.h"
#include "Applications/Reelsmith/Mediators/Snapshot.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Player/PlaybackEngine.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerController.h"
#include "Applications/Reelsmith/Player/PlayerViewModeWidget.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"

#include "LoomToolbox/AlertBox.h"
#include "MediaEngine/MediaInput.h"
#include "TestSupport.h"
#include "TranscodeBase/PlayerSettingsKeys.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>

using namespace Velmora;

namespace {
constexpr avTime S = 1000000;

// Confirms both streams from inside SetStreams(), so preparing an item never has to wait, and
// ignores every other command. It reports no positions, so the tests set the panel's
// m_currentProgressTime themselves. The observer must be registered before the first SetStreams(),
// which uses the pointer directly.
class SilentEngine : public IPlaybackEngine
{
public:
    void RegisterObserver(Player::IPlayerEventObserver* o) override { m_observer = o; }
    void UnregisterObserver(Player::IPlayerEventObserver*) override { m_observer = nullptr; }
    void SetVideoRenderer(Player::VideoRendererPtr) override {}
    void SetStreams(Player::StreamPtr, Player::StreamPtr) override
    {
        m_observer->HandleStatusChange(Player::IPlayerControl::psStreamVideoHasBeenSet);
        m_observer->HandleStatusChange(Player::IPlayerControl::psStreamAudioHasBeenSet);
    }
    void SetSource(Player::StreamPtr) override {}
    void Start() override {}
    void Pause() override {}
    void Seek(long long) override {}
    void NextFrame() override {}
    void PreviousFrame() override {}
    void Refresh() override {}
    void SetVolume(int) override {}

private:
    Player::IPlayerEventObserver* m_observer = nullptr;
};

// Gives each item a video stream without media and a length of 2 s, whatever the item says.
// Snapshots therefore cannot get their picture from the player's stream; the tests compare them
// with the file on disk.
Proc::ViewStreams OneStream(const DataItem&, Proc::PlayMode, const std::string&)
{
    Proc::ViewStreams view;
    view.video = std::make_shared<Media::PlaybackStream>();
    view.control = std::make_shared<Proc::ViewControl>();
    view.durationUs = 2 * S;
    return view;
}

// The order of the members matters: the mediator is built from the window and the source, and the
// window from the model, so those three have to be declared before it. They are destroyed after it
// for the same reason.
struct Fixture
{
    Fixture()
        : window(model)
        , mediator(window, source, nullptr, std::make_unique<SilentEngine>(), &OneStream, true)
    {
        // Answers each save dialog without showing one. The request's folder field holds the full
        // proposed path, name included, which is why the tests compare the proposals with whole
        // file names.
        alerts.AnswerEvery(Velmora::Util::DialogKind::SaveFile,
                           [this](const Velmora::Util::DialogRequest& asked) {
                               proposals.push_back(asked.folder);
                               filters.push_back(asked.filter);
                               Velmora::Util::DialogAnswer chosen;
                               // The test is isNull(), not isEmpty(): only a string that was never
                               // assigned means that the proposed name is accepted.
                               chosen.files << (answer.isNull() ? asked.folder : answer);
                               return chosen;
                           });
    }
    // The body runs before any member is destroyed, so the window is closed while the mediator,
    // the source and the model are all still there.
    ~Fixture() { mediator.GetPlayerWindow()->close(); }

    // Saves go where `answer` says (the proposed name while it is null); message boxes are queued
    // by each test.
    Velmora::Test::DialogAnswerer alerts;
    TranscoderModel model;
    MainForm window;
    Velmora::Test::FakeItemSource source;
    PlayerMediator mediator;
    QStringList proposals;
    QStringList filters;
    QString answer;
};

// Peak signal-to-noise ratio of two pictures of the same size, in dB.
double Psnr(const QImage& a, const QImage& b)
{
    // Both pictures are brought to three bytes per pixel, so differing pixel formats do not count
    // as differences and width * 3 covers exactly the colour bytes of a row. Rows are fetched one
    // by one because scan lines may end in padding.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    // Pictures of different sizes score 0 and so fail any threshold, also when only one of them
    // could be loaded. When both are null, the division below is 0 / 0, and the resulting NaN
    // fails a >= comparison too.
    if (x.size() != y.size())
        return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(x.constScanLine(row)[i]) - double(y.constScanLine(row)[i]);
            sum += d * d;
        }
    const double mse = sum / (x.width() * x.height() * 3.0);
    // Equal pictures would divide by zero, so they get a fixed 100. Otherwise a mean squared error
    // of 65 gives about 30 dB, and the 35 dB asked for by the tests allows at most about 20.6, or
    // some 4.5 levels of 255 per colour value.
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Saves a snapshot through the mediator and waits for its end; whether it was saved.
bool SaveSnapshotAndWait(PlayerMediator& mediator)
{
    // The spy is in place before the save starts, so the signal cannot be missed. A false result
    // can mean cancelled, failed or timed out; the tests tell these apart by the messages shown.
    QSignalSpy finished(&mediator, &PlayerMediator::SnapshotFinished);
    mediator.OnSaveSnapshot();
    if (!mediator.IsSavingSnapshot())
        return false; // cancelled or refused before any work
    if (!finished.wait(Velmora::Test::kGenerousMs))
        return false;
    return finished.first().at(0).toBool();
}
} // namespace

TEST(Snapshot, FiltersAndFreeNames)
{
    // The filter of the given extension comes first and the others follow in their usual order,
    // with all files at the end.
    EXPECT_EQ(Snapshot::GetExtFilter("png"),
              "Portable Network Graphics (*.png);;Standart Windows Bitmap (*.bmp);;"
              "Joint Photographic Expert Group (*.jpg);;Tagget-image File (*.tiff);;All files (*.*)");
    // The match is exact, so PNG in capitals counts as unknown like an empty or a foreign
    // extension, and the list then opens with the bitmap filter.
    for (const QString& unknown : {QString(), QString("PNG"), QString("gif")})
        EXPECT_TRUE(Snapshot::GetExtFilter(unknown).startsWith("Standart Windows Bitmap (*.bmp);;Joint"));

    QTemporaryDir folder;
    const struct
    {
        const char* existing;
        const char* proposal;
    } cases[] = {{nullptr, "clip.png"}, {"clip.png", "clip (1).png"}, {"clip (1).png", "clip (2).png"}};
    // The cases build on each other, since the files stay in the folder: in the third, clip.png
    // and clip (1).png both exist, so the first free number is 2.
    for (const auto& c : cases) {
        if (c.existing) {
            QFile file(folder.filePath(c.existing));
            // An empty file will do, as only its existence matters; it is closed when it leaves
            // this block.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(Snapshot::ProposeFileName(folder.path(), "clip", "png"), folder.filePath(c.proposal));
    }
}

TEST(PlayerMediator, AMissingFileIsReportedAndItsRowRemoved)
{
    Fixture f;
    EXPECT_TRUE(f.window.IsWindowAvailable(MainForm::DeferredWindow::Player));
    f.source.Add(4, "/nowhere/gone.mp4");
    f.mediator.OnCurrentItemChanged(4);
    Velmora::Test::DialogAnswerer& alerts = f.alerts;
    // The answer is queued first because the box is shown and answered inside OnShowPlayer(): its
    // text is checked right after that call returns.
    alerts.Button(QMessageBox::Ok);
    QSignalSpy removed(&f.mediator, &PlayerMediator::RemoveItemFromModel);
    f.mediator.OnShowPlayer();
    ASSERT_EQ(alerts.Messages().size(), 1u);
    EXPECT_EQ(alerts.Messages()[0].title, "File access error");
    EXPECT_EQ(alerts.Messages()[0].text, "The file has been moved or deleted");
    // The mediator takes nothing out of the source itself; it asks for the removal by a signal
    // that carries the item's uid.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toUInt(), 4u);
    EXPECT_FALSE(f.mediator.GetPlayerWindow()->isVisible());

    // A DVD item is not checked; an item still being analysed does not become current.
    auto analysing = f.source.Add(5);
    // The status is set before the item is offered. Item 4 then stays current, which shows that
    // the request was ignored and did not clear the current item.
    analysing->SetStatus(DIS_ANALYSING);
    f.mediator.OnCurrentItemChanged(5);
    EXPECT_EQ(f.mediator.GetCurrentItemUid(), 4u);
}

TEST(PlayerMediator, OnlyAChangeOfTheListsCurrentRowMakesItsItemCurrent)
{
    Fixture f;
    f.source.Add(1, "/nowhere/first.mp4");
    f.source.Add(2, "/nowhere/second.mp4");
    // Set directly, in place of selecting a row: it is what the mediator compares with the uid of
    // the changed item.
    f.window.m_currentItemUid = 1;
    f.mediator.OnItemChange(2);
    EXPECT_EQ(f.mediator.GetCurrentItemUid(), 0u) << "another row changed (its probe finished, say)";
    f.mediator.OnItemChange(1);
    EXPECT_EQ(f.mediator.GetCurrentItemUid(), 1u);
    // Now that an item is current, a change of another row must not replace it either; the first
    // check only covered the state with no item.
    f.mediator.OnItemChange(2);
    EXPECT_EQ(f.mediator.GetCurrentItemUid(), 1u);
}

// Showing the player or the editor waits for the item's copy, without blocking: a second request
// before it comes wins, and a copy that comes after the item left the list shows nothing.
TEST(PlayerMediator, TheWindowWaitsForTheItemsCopyAndDropsALateOne)
{
    Fixture f;
    // A real file, so that the check for missing files passes and only the wait for the copy keeps
    // the window hidden.
    const std::string clip = Velmora::Test::FixturePath("video_2s.mp4").toStdString();
    f.source.Add(1, clip);
    f.source.Add(2, clip);
    PlayerWidget* window = f.mediator.GetPlayerWindow();
    // From here on the source keeps back the copies it is asked for until ReleaseCopies(), which
    // makes the moment of their arrival part of the test.
    f.source.holdCopies = true;

    f.mediator.OnCurrentItemChanged(1);
    f.mediator.OnShowEditor();
    f.mediator.OnShowEditor(); // a second click
    EXPECT_FALSE(window->isVisible());
    f.source.ReleaseCopies();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->GetState(), PS_EDITOR);
    ASSERT_TRUE(f.mediator.GetPlayedCopy());
    EXPECT_EQ(f.mediator.GetPlayedCopy()->GetUid(), 1u);
    // Compares the pointers: the player must hold an object of its own, so that work on it and
    // changes in the list do not touch each other.
    EXPECT_NE(f.mediator.GetPlayedCopy(), f.source.items[1]); // a copy, not the list's item
    window->close();

    // The item leaves the list before its copy comes.
    f.mediator.OnCurrentItemChanged(2);
    f.mediator.OnShowPlayer();
    // The order is the point here: the player is asked for, the removal is announced, the item
    // goes, and only then does its copy arrive. The late copy must neither open the window nor
    // leave item 2 with the effect controller.
    f.mediator.OnItemAboutToRemove(2);
    f.source.items.erase(2);
    f.source.ReleaseCopies();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.mediator.GetEffectMediator()->GetEffectController()->GetItemByUid(2), nullptr);
}

TEST(PlayerMediator, ShowsThePlayerAndLeavesFullScreenOnEscapeOnlyOnce)
{
    Fixture f;
    f.source.Add(1, Velmora::Test::FixturePath("video_2s.mp4").toStdString());
    f.mediator.OnCurrentItemChanged(1);
    QSignalSpy shown(&f.mediator, &PlayerMediator::NeedToTrackShowPlayer);
    f.mediator.OnShowPlayer();
    EXPECT_TRUE(f.mediator.GetPlayerWindow()->isVisible());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(f.mediator.GetTitle(), "video_2s.mp4");
    EXPECT_EQ(f.mediator.GetPlayerWindow()->windowTitle(), "video_2s.mp4");
    EXPECT_EQ(f.mediator.GetController()->GetPlayerViewMode(), PVM_INPUT);
    EXPECT_TRUE(f.mediator.GetPlayerWindow()
                    ->GetPlayerPlaybackControlPanelFromPlayer()
                    ->GetSnapshotButton()
                    ->isEnabled());

    // Full screen is entered by the button and checked on both the mediator and the window, as
    // each reports a state of its own.
    f.mediator.GetPlayerWindow()->GetPlayerPlaybackControlPanelFromPlayer()->GetFullscreenButton()->click();
    EXPECT_TRUE(f.mediator.IsFullScreen());
    EXPECT_TRUE(f.mediator.GetPlayerWindow()->IsFullScreen());
    PlayerControlPanel* panel = f.mediator.GetPlayerWindow()->GetPlayerPlaybackControlPanelFromPlayer();
    EXPECT_EQ(panel->width(), QGuiApplication::primaryScreen()->geometry().width()); // the whole strip
    QPushButton* input = f.mediator.GetPlayerWindow()->GetViewModeWidget()->GetInputButton();
    // The signal is emitted by hand, so the test does not have to sit through the inactivity time.
    // It hides the view mode buttons, and leaving full screen has to bring them back.
    emit f.mediator.GetController()->FullscreenInactivityTimerElapsed();
    EXPECT_FALSE(input->isVisible());
    f.mediator.OnGoWindowed();
    EXPECT_FALSE(f.mediator.IsFullScreen());
    EXPECT_TRUE(input->isVisible());
    // A repeated request in a windowed player has to do nothing; a plain toggle would send it back
    // to full screen here.
    f.mediator.OnGoWindowed();
    EXPECT_FALSE(f.mediator.GetPlayerWindow()->IsFullScreen());
}

TEST(PlayerMediator, SnapshotsNeverOverwriteAndMatchTheReferenceFrame)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    Fixture f;
    QTemporaryDir folder;
    const QString clip = folder.filePath("clip.mp4");
    // The test works on a copy named clip.mp4, because the proposed names are made from the name
    // of the source, here clip.
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_2s.mp4"), clip));
    auto& settings = Mediators::ApplicationSettings();
    // The folder and the format are fixed in the settings before the first save, since the
    // proposal and the leading filter are expected to follow them.
    settings.Write(Settings::snapshotDestinationPath, folder.path());
    settings.Write(Settings::snapshotFormat, "png");
    f.source.Add(1, clip.toStdString());
    f.mediator.OnCurrentItemChanged(1);
    f.mediator.OnShowPlayer();
    // One second, the same position as the reference taken with -ss 1 below.
    f.mediator.GetPlayerWindow()->GetPlayerPlaybackControlPanelFromPlayer()->m_currentProgressTime = S;

    Velmora::Test::DialogAnswerer& alerts = f.alerts;
    // With no answer set, the fixture accepts the proposed name. The first save creates clip.png,
    // which is what pushes the second proposal on to clip (1).png.
    EXPECT_TRUE(SaveSnapshotAndWait(f.mediator));
    EXPECT_TRUE(SaveSnapshotAndWait(f.mediator));
    ASSERT_EQ(f.proposals.size(), 2);
    EXPECT_EQ(f.proposals[0], folder.filePath("clip.png"));
    EXPECT_EQ(f.proposals[1], folder.filePath("clip (1).png"));
    EXPECT_TRUE(f.filters[0].startsWith("Portable Network Graphics"));
    EXPECT_TRUE(alerts.Messages().empty());

    QProcess reference;
    // A picture of the same position made by a separate program, so an error in the application's
    // own seeking or colour conversion cannot show up on both sides.
    reference.start(
        ffmpeg, {"-v", "error", "-y", "-ss", "1", "-i", clip, "-frames:v", "1", folder.filePath("ref.png")});
    ASSERT_TRUE(reference.waitForFinished(Velmora::Test::kGenerousMs));
    const QImage ours(folder.filePath("clip.png"));
    const QImage theirs(folder.filePath("ref.png"));
    ASSERT_FALSE(ours.isNull());
    // A threshold instead of equality, because two conversions from the video's colours to RGB may
    // round differently; a wrong frame of a moving picture scores far lower.
    EXPECT_GE(Psnr(ours, theirs), 35.0);

    // A name that cannot be written is told to the user, with the reason.
    f.answer = folder.filePath("missing/folder/shot.png");
    // Queued before the save: the failure is reported in a message box, which needs its answer
    // while the helper is still waiting.
    alerts.Button(QMessageBox::Ok);
    EXPECT_FALSE(SaveSnapshotAndWait(f.mediator));
    ASSERT_EQ(alerts.Messages().size(), 1u);
    EXPECT_EQ(alerts.Messages()[0].title, "Save Snapshot");
    EXPECT_TRUE(alerts.Messages()[0].text.contains("The folder does not exist."))
        << alerts.Messages()[0].text.toStdString();
}

TEST(PlayerMediator, ASnapshotAtTheEndIsTheLastFrameAndAFailureSaysWhy)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    Fixture f;
    QTemporaryDir folder;
    const QString clip = folder.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_2s.mp4"), clip));
    f.source.Add(1, clip.toStdString());
    f.mediator.OnCurrentItemChanged(1);
    f.mediator.OnShowPlayer();
    PlayerControlPanel* panel = f.mediator.GetPlayerWindow()->GetPlayerPlaybackControlPanelFromPlayer();
    Velmora::Test::DialogAnswerer& alerts = f.alerts;

    // This equals the length given by OneStream(). A position at the very end has no frame
    // starting there, so the last one has to be taken.
    panel->m_currentProgressTime = 2 * S; // the slider at its end
    f.answer = folder.filePath("end.png");
    ASSERT_TRUE(SaveSnapshotAndWait(f.mediator));
    QProcess reference;
    // Starts 0.2 s before the end and, with -update 1, writes each frame over the one before it,
    // so the file left behind is the last frame.
    reference.start(
        ffmpeg,
        {"-v", "error", "-y", "-sseof", "-0.2", "-i", clip, "-update", "1", folder.filePath("last.png")});
    ASSERT_TRUE(reference.waitForFinished(Velmora::Test::kGenerousMs));
    EXPECT_GE(Psnr(QImage(folder.filePath("end.png")), QImage(folder.filePath("last.png"))), 35.0);

    // The reason is a word the message has to contain. The message must also not speak of a
    // writable place, since the folder is fine in both cases and the user would look for the
    // trouble there.
    struct Case
    {
        const char* name;
        QString input;
        QString answer;
        QString reason;
    } cases[] = {
        {"unknown picture format", clip, folder.filePath("shot.xyz"), "format"},
        {"damaged file", Velmora::Test::FixturePath("zeroed_header.mp4"), folder.filePath("z.png"), "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages of earlier cases stay in the list, so each case is checked against the
        // count before it.
        const size_t before = alerts.Messages().size();
        f.source.Add(2, c.input.toStdString());
        f.mediator.OnCurrentItemChanged(2);
        // Set after the change of item, so that nothing this change does to the panel can move the
        // position.
        panel->m_currentProgressTime = S;
        f.answer = c.answer;
        alerts.Button(QMessageBox::Ok);
        EXPECT_FALSE(SaveSnapshotAndWait(f.mediator));
        ASSERT_EQ(alerts.Messages().size(), before + 1);
        const QString text = alerts.Messages().back().text;
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_FALSE(text.contains("writable")) << text.toStdString();
        // A failed save must not leave an empty or half-written picture under the chosen name.
        EXPECT_FALSE(QFile::exists(c.answer));
    }
}

// A snapshot reads the file the list analysed, or nothing: a link put in its place since (to
// another file of the user's) is not followed, and the user is told why.
TEST(PlayerMediator, ASnapshotOfAFileReplacedSinceItWasAddedIsNotMade)
{
    Fixture f;
    QTemporaryDir folder;
    const QString clip = folder.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_2s.mp4"), clip));
    const QString secret = folder.filePath("secret.mp4");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_tone.mp4"), secret));
    // The identity is taken while the path still leads to the original clip, as an analysis at the
    // time of adding would do. Taken after the swap it would describe the new file, and there
    // would be no difference to find.
    f.source.Add(1, clip.toStdString())->SetAnalysedInput(Media::TakeInputIdentity(clip.toStdString()));
    f.mediator.OnCurrentItemChanged(1);
    f.mediator.OnShowPlayer();
    f.mediator.GetPlayerWindow()->GetPlayerPlaybackControlPanelFromPlayer()->m_currentProgressTime = S / 2;

    const QString swap = folder.filePath("swap.mp4");
    // The link is made under another name and then renamed over the clip, because a link cannot be
    // created where a file already exists. The rename moves the link itself, so the path stays the
    // same while what it leads to changes.
    ASSERT_TRUE(QFile::link(secret, swap));
    ASSERT_EQ(::rename(QFile::encodeName(swap).constData(), QFile::encodeName(clip).constData()), 0);
    f.answer = folder.filePath("shot.png");
    Velmora::Test::DialogAnswerer& alerts = f.alerts;
    alerts.Button(QMessageBox::Ok);
    EXPECT_FALSE(SaveSnapshotAndWait(f.mediator));
    ASSERT_EQ(alerts.Messages().size(), 1u);
    EXPECT_TRUE(alerts.Messages().back().text.contains("The file was replaced since it was added"))
        << alerts.Messages().back().text.toStdString();
    // The refusal has to come before anything is written, so no picture may exist under the chosen
    // name.
    EXPECT_FALSE(QFile::exists(f.answer));
}

// A snapshot is no more readable than the file it shows, also when another account's link in a
// shared folder leads to it and the picture goes beside the link.
TEST(PlayerMediator, ASnapshotIsNoMoreReadableThanItsSource)
{
    Fixture f;
    QTemporaryDir folder;
    const QString own = folder.filePath("own");
    const QString shared = folder.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(own) && QDir().mkpath(shared));
    // The mask belongs to the whole process, so the destructor puts the old one back even when an
    // ASSERT leaves the test early. With 022 a file created in the usual way gets 0644. Both
    // expected modes are narrower than that, so they can only come from the source's own mode.
    struct Umask022
    {
        mode_t old = ::umask(022);
        ~Umask022() { ::umask(old); }
    } umask;
    const struct
    {
        unsigned source;
        unsigned expected;
    } cases[] = {{0600, 0600}, {0640, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.source, 8).toStdString());
        // The mode is written in octal, which gives names such as secret-600.mp4 and keeps the two
        // cases apart in the folders. It also serves as the item's uid: 0600 is 384 and 0640 is
        // 416.
        const QString secret = own + QString("/secret-%1.mp4").arg(c.source, 0, 8);
        ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_2s.mp4"), secret));
        // Set after the copy, as QFile::copy() passes on the permissions of the fixture.
        ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), c.source), 0);
        const QString bait = shared + QString("/clip-%1.mp4").arg(c.source, 0, 8);
        ASSERT_TRUE(QFile::link(secret, bait));
        // The identity is taken through the link, and the link is not changed afterwards, so the
        // check for replaced files passes and the snapshot is really made.
        f.source.Add(c.source, bait.toStdString())
            ->SetAnalysedInput(Media::TakeInputIdentity(bait.toStdString()));
        f.mediator.OnCurrentItemChanged(c.source);
        f.mediator.OnShowPlayer();
        f.mediator.GetPlayerWindow()->GetPlayerPlaybackControlPanelFromPlayer()->m_currentProgressTime =
            S / 2;
        f.answer = shared + QString("/shot-%1.png").arg(c.source, 0, 8);
        ASSERT_TRUE(SaveSnapshotAndWait(f.mediator));
        struct stat st
        {};
        // The mode is read from the finished picture; the mask 0777 strips the bits for the file
        // type and leaves the permissions.
        ASSERT_EQ(::stat(QFile::encodeName(f.answer).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.expected) << std::oct << (st.st_mode & 0777);
    }
}

// A snapshot is made on a worker: the click returns with the snapshot under way and its button
// disabled, and the result comes back through the GUI thread's event loop. How long that loop's
// turns take meanwhile (a 4K clip with key frames far apart) is measured by bench_gui_turns.
TEST(PlayerMediator, SavingASnapshotOfA4kClipRunsOnAWorker)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    // 4K with one key frame: the picture asked for needs the frames before it decoded.
    QTemporaryDir folder;
    const QString clip = folder.filePath("uhd.mp4");
    QProcess make;
    // 0.2 s at 25 frames a second makes five frames, and a key frame distance of 1000 leaves only
    // the first as a key frame. The position asked for below, 120000 microseconds, is where frame
    // 3 starts, so frames 0 to 2 have to be decoded on the way.
    make.start(ffmpeg,
               {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=25:duration=0.2",
                "-c:v", "libx264", "-preset", "ultrafast", "-g", "1000", "-pix_fmt", "yuv420p", clip});
    ASSERT_TRUE(make.waitForFinished(Velmora::Test::kGenerousMs));
    // waitForFinished() is also true when the program ended with an error, for instance without
    // this encoder, so the clip itself is looked for.
    ASSERT_TRUE(QFile::exists(clip));
    Fixture f;
    f.source.Add(1, clip.toStdString());
    f.mediator.OnCurrentItemChanged(1);
    f.mediator.OnShowPlayer();
    PlayerControlPanel* panel = f.mediator.GetPlayerWindow()->GetPlayerPlaybackControlPanelFromPlayer();
    panel->m_currentProgressTime = 120000;
    f.answer = folder.filePath("uhd.png");
    Velmora::Test::DialogAnswerer& alerts = f.alerts;
    QCoreApplication::processEvents(); // what the player's preparation left queued

    QSignalSpy finished(&f.mediator, &PlayerMediator::SnapshotFinished);
    f.mediator.OnSaveSnapshot();
    // No event loop has run since the call, so the end of the snapshot cannot have been delivered
    // yet, however fast the worker was. That makes the three checks here independent of the
    // machine's speed.
    EXPECT_TRUE(f.mediator.IsSavingSnapshot()) << "the click waited for the snapshot";
    EXPECT_FALSE(panel->GetSnapshotButton()->isEnabled());
    EXPECT_TRUE(finished.isEmpty());
    ASSERT_TRUE(finished.wait(Velmora::Test::kGenerousMs));
    EXPECT_TRUE(finished.first().at(0).toBool());
    EXPECT_TRUE(alerts.Messages().empty());
    // The picture has the full size of the video, not the size at which the player window shows
    // it.
    EXPECT_EQ(QImage(f.answer).size(), QSize(3840, 2160));
}

TEST(PlayerRealPlay, PlaysToTheEndAndRewinds)
{
    // Set before the controller is built, so that it is in place whenever the playback behind it
    // reads the environment.
    qputenv("REELSMITH_AUDIO", "null");
    Velmora::Test::FakeItemSource source;
    auto item = source.Add(1, Velmora::Test::FixturePath("video_tone.mp4").toStdString(), S);
    // Built from the source alone, without the fake engine and view that the other tests pass in,
    // so the file is really opened and decoded.
    PlayerController controller(source);
    PlayerControlPanel panel;
    QStackedWidget stack;
    // The same steps in the same order as for the controller over the fake engine: both pages, the
    // panel, Initialize(), the view mode, and only then the item.
    stack.addWidget(new QWidget);
    stack.addWidget(new QWidget);
    controller.SetPlayerStackedWidget(&stack);
    controller.SetPlaybackControlPanel(&panel);
    controller.Initialize(true);
    controller.SetPlayerViewMode(PVM_INPUT);
    controller.EnablePlayback();
    controller.SetFileForPlayback(1);
    ASSERT_EQ(controller.GetCurrentUid(), 1u);

    // Both spies exist before the start, as the clip is short and its signals come from playback
    // running beside the test.
    QSignalSpy played(&controller, &PlayerController::PlayPlbck);
    QSignalSpy stopped(&controller, &PlayerController::StopPlbck);
    controller.StartPlayback();
    ASSERT_TRUE(stopped.wait(Velmora::Test::kGenerousMs));
    // Polled instead of read once, so the test does not rely on the status changing before the
    // signal is delivered.
    ASSERT_TRUE(
        Velmora::Test::WaitFor([&] { return controller.GetStatus() == int(PlayerController::Stopped); }));
    EXPECT_GE(played.count(), 1);
    // Back at the start after the end.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return controller.GetPosition() == avTime(0); }));
}
