// bench_snapshot [--input FILE] [--stress N] [--setsid] [--work DIR]: a snapshot taken as the
// player takes one (on a thread of its own at the GUI thread's priority, the GUI thread's event
// loop running meanwhile, with the program's short slices), of a 4K clip (FILE, or 10 frames of
// 3840x2160 H.264 made with the ffmpeg command line), at its middle. Run quiet, then with the
// machine loaded by `stress-ng --cpu N` (16 by default; 0: no loaded run), started in this
// benchmark's session or, with --setsid, in one of its own as from another terminal (where the
// kernel's automatic session groups share the processors between sessions first). Printed for each run: the snapshot's wall time, and the GUI thread's
// longest turn in wall time, nothing taken out: the longest gap between two turns of its event
// loop, seen by a timer due every 5 ms (an idle thread is woken by it; a thread kept off its core
// turns late).

#include "bench/Common/BenchSupport.h"

#include "Applications/Reelsmith/Mediators/Snapshot.h"
#include "BaseFacets/ThreadName.h"
#include "BaseFacets/WorkPool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Velmora;
namespace fs = std::filesystem;

namespace {

struct Run
{
    double snapshotMs = 0;
    double longestTurnMs = 0;
    bool saved = false;
};

Run TakeSnapshot(const QString& input, const QString& image)
{
    Run run;
    std::atomic<bool> done{false};
    QString error;
    QElapsedTimer wall;
    qint64 last = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = wall.nsecsElapsed();
        run.longestTurnMs = std::max(run.longestTurnMs, (now - last) / 1e6);
        last = now;
    });
    QEventLoop loop;
    wall.start();
    tick.start();
    Core::WorkThread thread("snapshot", [&] {
        error = Snapshot::SaveSnapshot(input, 200000, image, nullptr, Media::ExpectedInput::Unchecked());
        run.snapshotMs = wall.nsecsElapsed() / 1e6;
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    thread.Join();
    tick.stop();
    run.saved = error.isEmpty() && fs::exists(image.toStdString());
    if (!run.saved)
        std::printf("  the snapshot failed: %s\n", qPrintable(error));
    fs::remove(image.toStdString());
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // As the program's GUI thread.
    Core::MakeCurrentThreadInteractive();
    QString input;
    int stress = 16;
    bool ownSession = false;
    fs::path work = fs::temp_directory_path() / "bench_snapshot";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--setsid")
            ownSession = true;
        else if (i + 1 == argc)
            break;
        else if (a == "--input")
            input = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--stress")
            stress = std::max(0, std::atoi(argv[++i]));
        else if (a == "--work")
            work = argv[++i];
    }
    fs::create_directories(work);
    if (input.isEmpty()) {
        const fs::path clip = work / "clip_4k.mp4";
        input = QString::fromStdString(clip.string());
        if (!fs::exists(clip)
            && QProcess::execute("ffmpeg",
                                 {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=3840x2160:rate=25:duration=0.4,noise=alls=20:allf=t", "-c:v",
                                  "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", input})
                != 0) {
            std::printf("could not make the 4K clip (is the ffmpeg command line installed?)\n");
            return 1;
        }
    }
    const QString image = QString::fromStdString((work / "snapshot.png").string());

    TakeSnapshot(input, image); // the file in the page cache, the libraries loaded
    const Run quiet = TakeSnapshot(input, image);
    std::printf("quiet:  snapshot %.0f ms; longest GUI turn %.1f ms\n", quiet.snapshotMs,
                quiet.longestTurnMs);
    if (stress == 0)
        return 0;
    QProcess load;
    const QStringList stressArguments{"--cpu", QString::number(stress), "--timeout", "600s", "--quiet"};
    if (ownSession)
        load.start("setsid", QStringList{"--wait", "stress-ng"} + stressArguments);
    else
        load.start("stress-ng", stressArguments);
    if (!load.waitForStarted()) {
        std::printf("stress-ng could not be started: no loaded run\n");
        return 1;
    }
    QThread::sleep(2); // the load at full strength
    const Run loaded = TakeSnapshot(input, image);
    load.terminate();
    load.waitForFinished(10000);
    std::printf(
        "loaded (stress-ng --cpu %d%s): snapshot %.0f ms (x%.2f of quiet); longest GUI turn %.1f ms\n",
        stress, ownSession ? ", in a session of its own" : "", loaded.snapshotMs,
        loaded.snapshotMs / std::max(1.0, quiet.snapshotMs), loaded.longestTurnMs);
    return quiet.saved && loaded.saved ? 0 : 1;
}
