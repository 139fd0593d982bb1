// bench_gui_turns [--work DIR] [--keys N] [--rows N] [--items N] [--press-after S] [--only CASE]: how long the GUI thread's
// event loop takes to come round again while a user works, in wall time: each turn's own work,
// any time spent waiting inside it (on a lock, on a worker) and the time the thread waited for a
// processor all count, as a user feels them. A turn runs from the return of one of the event
// loop's polls to the start of the next (the meter is the loop's poll function), as perf trace
// shows the gaps between the program's polls (bench/GuiTurns/real-program-turns). Five cases
// (--only runs one), each printed with its number of turns, the longest turn and the 99.9th
// percentile (the goal for both is a displayed frame, 16 ms), and how much of the longest turn
// the thread was ready to run but waited for a processor (a machine busy with other work); then
// the same figures with that wait taken off each turn (the program's own holds, waits on its
// workers and locks included), and the longest time in a turn the thread was neither on a
// processor nor waiting for one (asleep or blocked: on a lock, a worker, the disk). The longest
// turns of 16 ms or more are listed with what the thread did in them: on a processor, waiting
// for one, neither (asleep or blocked), and the longest event it handled (receiver and event
// type) with that handler's processor time. The heap is set up as the program's main does, and
// the window is the program's real one: the xcb platform on the X server DISPLAY names (else on
// an Xvfb started here), with the program's Qt settings, style sheet, icons and palette (dark
// theme) and the window's size a new user gets.
//  - caption: 2,000 keys typed into the captions editor, one every 2 ms, with the caption's
//    overlay on the player; measured until the overlay and the item show the whole text;
//  - snapshot: a snapshot saved from a 4K HEVC 10-bit clip of 20 s with a key frame every 10 s
//    (made with the ffmpeg command line in the work folder once, then reused), at 8 s: between
//    two key frames, so that 200 frames are decoded first; measured from the click to the result;
//  - paging: a list of 256 analysed rows paged through to its end, a page every 20 ms, adding
//    files and removing a row on the way, while a change of the first item keeps the model's
//    thread busy (its lock held) and another thread announces a change of each item;
//  - start: the main window with its mediators and a list of 10,000 files (--items N; links to
//    four small clips, each name its own), Convert pressed (--press-after S seconds after the
//    rows are listed, to start a load meanwhile): measured from the press until the batch has
//    taken every row (each shows the batch's news of its item), then stopped;
//  - end: the same list converted to its end by stream copy with "open the output folder after
//    conversion" on, the desktop's own way to the file manager (with a stand-in xdg-open on PATH,
//    and the session bus as the environment gives it): measured from the moment the last 32
//    items are under way until 1.5 s after the folder went to xdg-open or a notice said it
//    could not.
// Run it on all cores and pinned to two (taskset -c 0,1).

#include "bench/Common/BenchDialogs.h"
#include "bench/Common/BenchSupport.h"
#include "bench/GuiTurns/RealWindow.h"
#include "bench/GuiTurns/TurnMeter.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/Overlay/EffectPresenters.h"
#include "Applications/Reelsmith/Effect/Overlay/PlayerEffectCoordinator.h"
#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameItem.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CaptionsSettingsWidget.h"
#include "Applications/Reelsmith/FileList/DataItemDelegate.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/PlayerMediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Player/PlaybackEngine.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "BaseFacets/RefCount.h"
#include "BaseFacets/ThreadName.h"
#include "ConsumerFacade/PresetStorage.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/FunctorExecutionForwarder.h"
#include "LoomToolbox/SystemActions.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/TranscoderModel.h"
#include "TranscodeBase/ViewStreams.h"
#include "Velmora/Heap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace Velmora;
using namespace GuiTurnsBench;
namespace fs = std::filesystem;

namespace {

struct Options
{
    fs::path work = fs::temp_directory_path() / "bench_gui_turns";
    int keys = 2000;
    int rows = 256;
    int items = 10000;
    int pressAfterS = 0; // the start case waits so long with its rows listed before the press
    std::string only;    // one case by its name; all when empty
    bool plainSlices = false;
};

// ---- media ----------------------------------------------------------------------------------

bool Ffmpeg(const QStringList& arguments)
{
    return QProcess::execute("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + arguments) == 0;
}

// Made once in the work folder, then reused: `make` writes the file given.
fs::path Made(const fs::path& file, const std::function<bool(const QString&)>& make)
{
    if (fs::exists(file))
        return file;
    const fs::path part = file.parent_path() / ("part-" + file.filename().string());
    if (!make(QString::fromStdString(part.string())))
        return {};
    fs::rename(part, file);
    return file;
}

fs::path UhdClip(const Options& o)
{
    return Made(o.work / "uhd_hevc10.mp4", [](const QString& path) {
        std::printf("making a 4K HEVC 10-bit clip of 20 s (once)...\n");
        std::fflush(stdout);
        return Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=25:duration=20", "-c:v", "libx265",
                       "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-x265-params",
                       "keyint=250:min-keyint=250:scenecut=0:log-level=error", "-tag:v", "hvc1", "-f", "mp4",
                       path});
    });
}

fs::path SmallClip(const Options& o, int index)
{
    return Made(o.work / ("small_" + std::to_string(index) + ".mp4"), [index](const QString& path) {
        const QString duration = QString::number(1.0 + 0.2 * index, 'f', 1);
        return Ffmpeg(
            {"-f",        "lavfi",
             "-i",        "testsrc2=size=320x240:rate=25:duration=" + duration,
             "-f",        "lavfi",
             "-i",        "sine=frequency=" + QString::number(300 + 50 * index) + ":duration=" + duration,
             "-vf",       "hue=h=" + QString::number(40 * index),
             "-c:v",      "libx264",
             "-preset",   "veryfast",
             "-c:a",      "aac",
             "-shortest", "-f",
             "mp4",       path});
    });
}

// ---- caption --------------------------------------------------------------------------------

class ItemSource : public IDataItemSourceChangeable, public IItemAccess
{
public:
    DataItemPtr GetItemByUid(unsigned int uid) const override
    {
        const auto it = items.find(uid);
        return it == items.end() ? nullptr : it->second;
    }
    void NotifyItemChanged(unsigned int) override {}
    ItemStatePtr GetItemState(unsigned int uid) const override
    {
        const DataItemPtr item = GetItemByUid(uid);
        return item ? item->State() : nullptr;
    }
    void CopyItem(unsigned int uid, std::function<void(DataItemPtr)> then) override
    {
        const DataItemPtr item = GetItemByUid(uid);
        then(item ? item->Clone(true) : nullptr);
    }
    void UpdateItem(unsigned int uid, std::function<void(DataItem&)> apply,
                    std::function<void()> then) override
    {
        if (const DataItemPtr item = GetItemByUid(uid))
            apply(*item);
        if (then)
            then();
    }

    // An analysed item with a video stream of `width` x `height` and a sound.
    DataItemPtr Add(unsigned int uid, const std::string& path, int width, int height)
    {
        auto item = std::make_shared<DataItem>(uid, path, TrimmedPreset());
        MediaDescription media;
        media.durationUs = 20000000;
        ModelStreamInfo video;
        video.kind = ModelStreamInfo::Video;
        video.streamId = 0;
        video.width = width;
        video.height = height;
        media.streams.push_back(video);
        ModelStreamInfo audio;
        audio.kind = ModelStreamInfo::Audio;
        audio.streamId = 1;
        media.streams.push_back(audio);
        item->SetMediaDescription(media);
        item->SetStatus(DIS_READY);
        items[uid] = item;
        return item;
    }

    std::map<unsigned int, DataItemPtr> items;
};

class NoRenderer : public RefCounted<Player::IVideoRenderer>
{
public:
    void DisplayImage(Proc::DataVideoPtr) override {}
    void DisplayOverlayImage(Proc::DataVideoPtr, AlignmentFlag) override {}
    void PrepareForRender(unsigned int, unsigned int) override {}
};

void SendKey(QWidget* to, char c)
{
    const QString text(QChar::fromLatin1(c));
    const int key = Qt::Key_A + (c - 'a');
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

void Caption(const Options& o, TurnMeter& meter)
{
    QWindow window;
    window.resize(1280, 720);
    boost::intrusive_ptr<NoRenderer> renderer(new NoRenderer);
    PlayerEffectCoordinator coordinator;
    coordinator.SetLinkToPlayer(&window, nullptr, renderer);
    coordinator.SetPlayerModeSource([] { return true; });

    const fs::path pictures = o.work / ("captions-" + std::to_string(getpid()));
    fs::create_directories(pictures);
    ItemSource source;
    source.Add(1, "/in/clip.mp4", 1920, 1080);
    {
        CaptionsSettingsWidget editor;
        editor.SetTemporaryFolder(QString::fromStdString(pictures.string()));
        editor.SetItemSource(&source);
        editor.SetEffectParameterChangeHandler(&coordinator);
        coordinator.RegisterListener(GUI_EFFECT_CAPTIONS, &editor);
        coordinator.HandleImageSizeChange(QRect(0, 0, 1280, 720));
        editor.SetEditorInactive();
        editor.OnActiveItemChanged(1);
        editor.SetEditorActive();
        coordinator.SetCurrentEffect(GUI_EFFECT_CAPTIONS);
        auto* text = editor.findChild<QPlainTextEdit*>("captionsTextEdit");
        if (!text || !coordinator.GetPresenter()) {
            std::printf("caption: no captions editor or overlay\n");
            return;
        }
        const auto upToDate = [&] {
            return editor.IsUpToDate() && coordinator.GetPresenter()->Item().CaptionReady();
        };
        // The first caption loads the fonts once; what is measured is typing on.
        SendKey(text, 'w');
        RunUntil(upToDate);
        text->clear();
        RunUntil(upToDate);

        int typed = 0;
        QTimer typist;
        typist.setTimerType(Qt::PreciseTimer);
        typist.setInterval(2);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            if (typed < o.keys)
                SendKey(text, char('a' + typed++ % 26));
        });
        meter.Start();
        typist.start();
        RunUntil([&] { return typed >= o.keys && upToDate(); });
        meter.Stop();
        typist.stop();
        if (coordinator.GetPresenter()->Item().GetText().size() != typed)
            std::printf("caption: the overlay shows %d of %d keys\n",
                        int(coordinator.GetPresenter()->Item().GetText().size()), typed);
        coordinator.RegisterListener(GUI_EFFECT_CAPTIONS, nullptr);
    }
    std::error_code ec;
    fs::remove_all(pictures, ec);
    meter.Print("caption");
}

// ---- snapshot -------------------------------------------------------------------------------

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

Proc::ViewStreams OneStream(const DataItem&, Proc::PlayMode, const std::string&)
{
    Proc::ViewStreams view;
    view.video = std::make_shared<Media::PlaybackStream>();
    view.control = std::make_shared<Proc::ViewControl>();
    view.durationUs = 20000000;
    return view;
}

void Snapshot(const Options& o, TurnMeter& meter)
{
    const fs::path clip = UhdClip(o);
    if (clip.empty()) {
        std::printf("snapshot: could not make the 4K clip (is the ffmpeg command line installed?)\n");
        return;
    }
    const fs::path picture = o.work / ("snapshot-" + std::to_string(getpid()) + ".png");
    Bench::BenchDialogs dialogs;
    TranscoderModel model;
    MainForm window(model);
    ItemSource source;
    source.Add(1, clip.string(), 3840, 2160);
    bool saved = false;
    {
        PlayerMediator mediator(window, source, nullptr, std::make_unique<SilentEngine>(), &OneStream, true);
        dialogs.SetSavePath(QString::fromStdString(picture.string()));
        mediator.OnCurrentItemChanged(1);
        mediator.OnShowPlayer();
        mediator.GetPlayerWindow()->GetPlayerPlaybackControlPanelFromPlayer()->m_currentProgressTime =
            8000000;
        QApplication::processEvents(); // what the player's preparation left queued
        bool finished = false;
        QObject::connect(&mediator, &PlayerMediator::SnapshotFinished, [&](bool ok) {
            finished = true;
            saved = ok;
        });
        QElapsedTimer wall;
        const long long cpuUs = Bench::ProcessCpuUs();
        meter.Start();
        wall.start();
        QTimer::singleShot(0, &mediator, [&] { mediator.OnSaveSnapshot(); });
        RunUntil([&] { return finished; });
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        meter.Stop();
        std::printf("snapshot: saved in %.2f s, %.2f s of processor time (all threads)\n", seconds,
                    double(Bench::ProcessCpuUs() - cpuUs) / 1e6);
        mediator.GetPlayerWindow()->close();
    }
    if (!saved)
        std::printf("snapshot: not saved\n");
    std::error_code ec;
    fs::remove(picture, ec);
    meter.Print("snapshot");
}

// ---- paging ---------------------------------------------------------------------------------

// Keeps the model's thread busy (with the model's lock held) in a change of item `uid` handed to
// it, until let go.
class ModelHolder
{
public:
    ModelHolder(TranscoderModel& model, unsigned int uid)
        : m_model(model)
        , m_state(std::make_shared<State>())
    {
        model.UpdateItem(uid,
                         [state = m_state](DataItem&) {
                             std::unique_lock<std::mutex> lock(state->mutex);
                             state->holding = true;
                             state->changed.notify_all();
                             state->changed.wait(lock, [&] { return state->release; });
                             state->holding = false;
                         },
                         {});
    }
    ~ModelHolder()
    {
        Release();
        m_model.WaitForOwnChanges();
    }
    bool Holding()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->holding;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->release = true;
        m_state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool release = false;
    };
    TranscoderModel& m_model;
    std::shared_ptr<State> m_state;
};

void Paging(const Options& o, TurnMeter& meter)
{
    std::vector<ioPath> paths;
    for (int i = 0; i < 4; ++i) {
        const fs::path clip = SmallClip(o, i);
        if (clip.empty()) {
            std::printf("paging: could not make the clips (is the ffmpeg command line installed?)\n");
            return;
        }
        paths.push_back(ioPath(clip.string()));
    }
    auto storage = ClientAPI::PresetStorage::Create();
    storage->LoadPresets(ioPath(std::string(REELSMITH_RESOURCES_DIR) + "/Presets/StandardPresets.json"),
                         ioPath());
    TranscoderModel model;
    MediaFileListModel list(model, storage);
    DragDropListView view;
    view.setItemDelegate(new DataItemDelegate(&view));
    view.setModel(&list);
    view.resize(900, 600);
    view.show();

    list.AddListItems(paths, nullptr, QString());
    RunUntil([&] { return list.GetItemCount() == paths.size(); });
    model.WaitUntilIdle(600000);
    // Copies arrive analysed.
    while (int(list.GetItemCount()) < o.rows) {
        std::vector<unsigned int> uids;
        for (size_t row = 0; row < list.GetItemCount(); ++row)
            uids.push_back(list.GetUidByIndex(row));
        const size_t before = uids.size();
        list.DuplicateItems(uids);
        RunUntil([&] { return list.GetItemCount() == before * 2; });
    }
    const int rows = list.rowCount();
    RunUntil([&] {
        for (int row = 0; row < rows; ++row)
            if (list.data(list.index(row, 0), MFMR_STATUS).value<DataItemStatus>() == DIS_ANALYSING)
                return false;
        return true;
    });
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    std::vector<unsigned int> items;
    for (int row = 0; row < rows; ++row)
        items.push_back(list.GetUidByIndex(size_t(row)));
    ModelHolder holder(model, items.front());
    RunUntil([&] { return holder.Holding(); });

    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    QTimer pages;
    pages.setInterval(20);
    bool done = false;
    int page = 0;
    QObject::connect(&pages, &QTimer::timeout, [&] {
        if (bar->value() >= bar->maximum()) {
            done = true;
            return;
        }
        if (++page == 2)
            list.RemoveItem(size_t(0));
        if (page % 2 == 0)
            list.AddItem(paths[0], nullptr);
        else
            list.AddListItems({paths[1], paths[2]}, nullptr, QString());
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
    });
    std::thread announcer([&] {
        for (unsigned int uid : items)
            model.NotifyItemChanged(uid);
    });
    meter.Start();
    pages.start();
    RunUntil([&] { return done; });
    meter.Stop();
    pages.stop();
    const bool heldThroughout = holder.Holding();
    holder.Release();
    announcer.join();
    if (!heldThroughout)
        std::printf("paging: the model's thread was let go before the end\n");
    std::printf("paging: %d rows, %d pages\n", rows, page);
    meter.Print("paging");
    model.WaitUntilIdle(600000);
}

// ---- start ----------------------------------------------------------------------------------

// A folder of `count` files, each a name of its own for one of four small clips (hard links, or
// copies where links cannot be made), made once and reused.
fs::path StartFolder(const Options& o)
{
    const fs::path folder = o.work / ("start_" + std::to_string(o.items));
    std::vector<fs::path> clips;
    for (int i = 0; i < 4; ++i) {
        clips.push_back(SmallClip(o, i));
        if (clips.back().empty())
            return {};
    }
    fs::create_directories(folder);
    for (int i = 0; i < o.items; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "clip_%05d.mp4", i);
        const fs::path file = folder / name;
        std::error_code ec;
        if (fs::exists(file, ec))
            continue;
        fs::create_hard_link(clips[size_t(i % 4)], file, ec);
        if (ec)
            fs::copy_file(clips[size_t(i % 4)], file, ec);
        if (ec)
            return {};
    }
    return folder;
}

// The main window with its mediators, converting into a folder of its own, and the files of
// StartFolder listed and probed (`name` labels what is printed).
struct ListedProgram
{
    explicit ListedProgram(const Options& o, const char* caseName)
        : name(caseName)
        , out(o.work / (std::string(caseName) + "-out-" + std::to_string(getpid())))
        , form(std::make_unique<MainForm>(model))
        , mediator(std::make_unique<Mediator>(*form, model, nullptr))
        , conversion(*mediator->GetTranscoderMediator())
    {
        fs::create_directories(out);
        conversion.GetDestinationDirectoryMediator()->SetDestinationDirectory(
            QString::fromStdString(out.string()));
        // The size the program gives a new user's window on this screen (the mediator set it).
        form->show();
    }
    ~ListedProgram()
    {
        mediator.reset();
        form.reset();
        std::error_code ec;
        fs::remove_all(out, ec);
    }
    ListedProgram(const ListedProgram&) = delete;
    ListedProgram& operator=(const ListedProgram&) = delete;

    // Lists the files; false (said why) when they could not be made or listed.
    bool List(const Options& o)
    {
        const fs::path folder = StartFolder(o);
        if (folder.empty()) {
            std::printf("%s: could not make the files (is the ffmpeg command line installed?)\n", name);
            return false;
        }
        const size_t count = size_t(o.items);
        form->AddFiles({QString::fromStdString(folder.string())});
        QElapsedTimer adding;
        adding.start();
        RunUntil([&] {
            return (model.GetReadyItemCount() >= count && conversion.GetListModel()->GetItemCount() >= count)
                || adding.elapsed() > 1200000;
        });
        model.WaitUntilIdle(600000);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (conversion.GetListModel()->GetItemCount() < count) {
            std::printf("%s: only %zu of %zu rows after %.0f s\n", name,
                        conversion.GetListModel()->GetItemCount(), count, adding.elapsed() / 1000.0);
            return false;
        }
        std::printf("%s: %zu rows listed and probed in %.1f s\n", name, count, adding.elapsed() / 1000.0);
        std::fflush(stdout);
        return true;
    }

    const char* name;
    const fs::path out;
    Bench::BenchDialogs dialogs;
    TranscoderModel model;
    std::unique_ptr<MainForm> form;
    std::unique_ptr<Mediator> mediator;
    TranscoderMediator& conversion;
};

void ConvertStart(const Options& o, TurnMeter& meter)
{
    ListedProgram program(o, "start");
    if (!program.List(o))
        return;
    TranscoderModel& model = program.model;
    const std::unique_ptr<MainForm>& form = program.form;
    TranscoderMediator& conversion = program.conversion;
    const size_t count = size_t(o.items);
    if (o.pressAfterS > 0) {
        QElapsedTimer waiting;
        waiting.start();
        RunUntil([&] { return waiting.elapsed() >= o.pressAfterS * 1000LL; });
    }

    // The batch has taken every row once each item's state tells the batch's news (waiting or
    // beyond), seen by a thread of its own, and the rows were told (a forwarded call behind
    // theirs came back).
    const std::vector<unsigned int> uids = model.GetItemUids();
    std::atomic<bool> taken{false};
    std::atomic<bool> quit{false};
    std::thread watcher([&] {
        size_t next = 0;
        while (!quit.load() && next < uids.size()) {
            const ItemStatePtr state = model.GetItemState(uids[next]);
            if (state && state->status != DIS_READY)
                ++next;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        taken = next == uids.size();
    });
    Util::FunctorExecutionForwarder forwarder;
    bool told = false;
    bool asked = false;
    QElapsedTimer wall;
    qint64 stopPageMs = -1;
    qint64 startedMs = -1;
    QPushButton* start = form->GetUi().start;
    meter.Start();
    wall.start();
    QTimer::singleShot(0, start, [&] {
        start->click();
        stopPageMs = wall.elapsed();
    });
    RunUntil([&] {
        if (startedMs < 0 && stopPageMs >= 0 && !conversion.IsBatchStarting())
            startedMs = wall.elapsed();
        if (taken && !asked) {
            asked = true;
            forwarder.Forward([&] { told = true; });
        }
        return told || wall.elapsed() > 600000;
    });
    const qint64 takenMs = wall.elapsed();
    meter.Stop();
    quit = true;
    watcher.join();
    std::printf("start: Convert pressed; the window showed the batch after %lld ms, the batch started after "
                "%lld ms and had taken all %zu rows after %lld ms%s\n",
                (long long)stopPageMs, (long long)startedMs, count, (long long)takenMs,
                told ? "" : " (gave up waiting)");
    meter.Print("start");
    emit form->ConvertStopClicked();
    RunUntil([&] { return !model.IsTranscoding(); });
}

// ---- end ------------------------------------------------------------------------------------

// The batch converts every row by stream copy to its end, with the output folder opened after
// it: the desktop's own way there (the file manager on the session bus, if one is known and
// runs, else xdg-open), with a stand-in xdg-open on PATH that records the folder it was given.
// Measured from the moment the last items are under way until 1.5 s after the folder went to the
// opener or a notice said it could not be opened.
void ConvertToEnd(const Options& o, TurnMeter& meter)
{
    auto& settings = Mediators::ApplicationSettings();
    settings.Write(Settings::openFoldersAfterConversion, true);
    settings.Write(Settings::losslessConversion, true);
    ListedProgram program(o, "end");
    if (!program.List(o))
        return;
    TranscoderModel& model = program.model;

    const fs::path bin = o.work / ("end-bin-" + std::to_string(getpid()));
    fs::create_directories(bin);
    const fs::path opened = bin / "opened";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* const pathWas = std::getenv("PATH");
    const std::string path = pathWas ? pathWas : "/usr/bin:/bin";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const std::shared_ptr<Util::ISystemActions> previous = Util::SystemActions();
    Util::SetSystemActions(nullptr);
    const char* const bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::printf("end: session bus address %s\n", bus ? bus : "(not set)");

    // The rows in list order whose conversion ended, counted by a thread of its own.
    const std::vector<unsigned int> uids = model.GetItemUids();
    std::atomic<size_t> ended{0};
    std::atomic<bool> quit{false};
    std::atomic<long long> lastEndedMs{-1};
    QElapsedTimer wall;
    std::thread watcher([&] {
        size_t next = 0;
        while (!quit.load() && next < uids.size()) {
            const ItemStatePtr state = model.GetItemState(uids[next]);
            if (state && state->status != DIS_READY && state->status != DIS_WAITING
                && state->status != DIS_CONVERTING)
                ended = ++next;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (next == uids.size())
            lastEndedMs = wall.elapsed();
    });
    // The meter starts when this many rows are left: the last ones under way side by side.
    const size_t kLast = 32;
    const qint64 kAfterShownMs = 1500;
    QPushButton* start = program.form->GetUi().start;
    wall.start();
    QTimer::singleShot(0, start, [start] { start->click(); });
    RunUntil([&] { return ended + kLast >= uids.size() || wall.elapsed() > 3600000; });
    const qint64 lastItemsMs = wall.elapsed();
    const bool endSeenLate = !model.IsTranscoding() || fs::exists(opened);
    meter.Start();
    RunUntil([&] { return fs::exists(opened) || program.dialogs.Notices() > 0 || wall.elapsed() > 3600000; });
    const qint64 shownMs = wall.elapsed();
    // The turns the folder's opening leaves behind count too, as real-program-turns counts them.
    RunUntil([&] { return wall.elapsed() >= shownMs + kAfterShownMs; });
    meter.Stop();
    quit = true;
    watcher.join();

    std::printf(
        "end: %zu rows converted; the last %zu under way after %.1f s, the last one ended after %.1f s, "
        "the folder %s after %.1f s%s\n",
        uids.size(), kLast, double(lastItemsMs) / 1000.0, double(lastEndedMs) / 1000.0,
        fs::exists(opened)                  ? "went to xdg-open"
            : program.dialogs.Notices() > 0 ? "could not be opened (a notice said so)"
                                            : "was never opened (gave up waiting)",
        double(shownMs) / 1000.0, endSeenLate ? " (the batch had ended before the meter started)" : "");
    meter.Print("end");
    RunUntil([&] { return !model.IsTranscoding(); });
    Util::SetSystemActions(previous);
    setenv("PATH", path.c_str(), 1);
    std::error_code ec;
    fs::remove_all(bin, ec);
}

} // namespace

int main(int argc, char** argv)
{
    // The heap as the program sets it up: the GUI thread's allocations do not grow its heap (nor
    // wait for the address-space lock that the workers' mappings hold).
    KeepFreedHeap();
    ReserveMainHeap();
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--work" && i + 1 < argc)
            o.work = argv[++i];
        else if (a == "--keys" && i + 1 < argc)
            o.keys = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rows" && i + 1 < argc)
            o.rows = std::max(8, std::atoi(argv[++i]));
        else if (a == "--items" && i + 1 < argc)
            o.items = std::max(1, std::atoi(argv[++i]));
        else if (a == "--press-after" && i + 1 < argc)
            o.pressAfterS = std::max(0, std::atoi(argv[++i]));
        else if (a == "--plain-slices")
            o.plainSlices = true;
        else if (a == "--only" && i + 1 < argc)
            o.only = argv[++i];
    }
    fs::create_directories(o.work);
    // The program's settings in a private folder, removed at the end.
    const fs::path home = o.work / ("home-" + std::to_string(getpid()));
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    setenv("REELSMITH_RESOURCES_DIR", REELSMITH_RESOURCES_DIR, 0);
    // The real window, as the program starts it: an X server, the program's Qt settings and look.
    XServer server;
    if (!server.Usable())
        return 1;
    PrepareAsTheProgram();
    {
        TimedApplication app(argc, argv);
        ProgramLook look;
        if (!o.plainSlices)
            std::printf("GUI thread with short slices: %s\n",
                        Core::MakeCurrentThreadInteractive() ? "yes" : "no");
        Util::ScopedSystemActions actions;
        cpu_set_t usable;
        CPU_ZERO(&usable);
        sched_getaffinity(0, sizeof usable, &usable);
        std::printf("%d processors usable\n", CPU_COUNT(&usable));
        TurnMeter meter;
        if (o.only.empty() || o.only == "caption")
            Caption(o, meter);
        if (o.only.empty() || o.only == "snapshot")
            Snapshot(o, meter);
        if (o.only.empty() || o.only == "paging")
            Paging(o, meter);
        if (o.only.empty() || o.only == "start")
            ConvertStart(o, meter);
        if (o.only.empty() || o.only == "end")
            ConvertToEnd(o, meter);
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
