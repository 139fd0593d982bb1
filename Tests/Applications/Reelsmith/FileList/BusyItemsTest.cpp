// The list keeps its own copy of what its rows show: while workers hold the items' and the
// model's locks, the GUI thread still draws the list, pages through it, adds files and removes
// rows at once.

#include "FileListTestSupport.h"
#include "TestSupport.h"

#include "Applications/Reelsmith/DataItemDelegate.h"
#include "Applications/Reelsmith/DragDropListView.h"
#include "Applications/Reelsmith/MediaFileListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

using namespace Velmora;
using Velmora::Test::FixturePath;
using Velmora::Test::Storage;
using Velmora::Test::WaitFor;

namespace {

// The longest a worker keeps the items (the test lets them go once it is done), and the wall
// time beyond which a turn of the GUI thread's event loop is taken to have waited for the worker
// (the machine may be shared and the code instrumented: a turn's wall time includes the times
// other programs had its core; 201 ms was seen in the sanitizer build at a load of 20). A turn's processor time stays within a few frames even on a busy machine (a frame of
// 16 ms is the bench's measure; here up to 25 ms was seen at a load of 20).
constexpr auto kLongestHold = std::chrono::seconds(10);
constexpr qint64 kWaitedMs = 2000;
// The thread sanitizer's instrumentation makes a turn several times longer: 132 ms was seen there
// at a load of 21.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kTurnCpuMs = 250;
#else
constexpr double kTurnCpuMs = 50;
#endif

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// A worker that takes the lock of every item given, one inside the other, and keeps them until
// it is told to let them go (at most kLongestHold).
class ItemHolder
{
public:
    explicit ItemHolder(std::vector<DataItemPtr> items)
        : m_items(std::move(items))
        , m_thread([this] { Hold(0); })
    {
    }
    ~ItemHolder()
    {
        Release();
        m_thread.join();
    }

    bool Holding() const { return m_holding; }
    void Release() { m_release = true; }

private:
    void Hold(size_t i)
    {
        if (i == m_items.size()) {
            m_holding = true;
            // The worker's long step.
            const auto end = std::chrono::steady_clock::now() + kLongestHold;
            while (!m_release && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_holding = false;
            return;
        }
        m_items[i]->EditVideoSettings([&](Proc::EffectSettingsChain&) { Hold(i + 1); });
    }

    std::vector<DataItemPtr> m_items;
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

TEST(BusyItems, TheListDrawsAndPagesWhileAWorkerHoldsEveryItem)
{
    TranscoderModel model;
    MediaFileListModel list(model, Storage());
    DragDropListView view;
    view.setItemDelegate(new DataItemDelegate(&view));
    view.setModel(&list);
    view.resize(900, 300);
    view.show();

    std::vector<ioPath> paths;
    for (const char* name : {"video_tone.mp4", "video_2s.mp4", "rotated.mp4", "odd_63x47.mkv", "vfr.mkv",
                             "anamorphic.mkv", "two_audio_subs.mkv", "audio_stereo.wav"})
        paths.push_back(ioPath::FromQString(FixturePath(name)));
    list.AddListItems(paths, nullptr, QString());
    ASSERT_TRUE(WaitFor([&] { return list.GetItemCount() == paths.size(); }, 30000));
    ASSERT_TRUE(model.WaitUntilIdle(30000));
    // Copies arrive analysed: enough rows for several pages.
    for (int round = 0; round < 3; ++round) {
        std::vector<unsigned int> uids;
        for (size_t row = 0; row < list.GetItemCount(); ++row)
            uids.push_back(list.GetUidByIndex(row));
        list.DuplicateItems(uids);
        ASSERT_TRUE(WaitFor([&] { return list.GetItemCount() == uids.size() * 2; }, 30000));
    }
    const int rows = list.rowCount();
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int row = 0; row < rows; ++row)
                if (list.data(list.index(row, 0), MFMR_STATUS).value<DataItemStatus>() == DIS_ANALYSING)
                    return false;
            return true;
        },
        30000));
    Settle();
    ASSERT_GT(view.verticalScrollBar()->maximum(), 2 * view.verticalScrollBar()->pageStep());

    std::vector<DataItemPtr> items;
    for (int row = 0; row < rows; ++row)
        items.push_back(model.GetItemByUid(list.GetUidByIndex(size_t(row))));
    const QString title = list.data(list.index(rows - 1, 0), MFMR_TITLE).toString();
    const unsigned int lastUid = list.GetUidByIndex(size_t(rows - 1));
    const unsigned int firstUid = list.GetUidByIndex(0);
    ItemHolder holder(items);
    ASSERT_TRUE(WaitFor([&] { return holder.Holding(); }, 10000));

    // A worker announces a change of every row (the model's lock held while it waits for the
    // item) while the user pages down through the list, a page per 20 ms, adding files (one, then
    // two at a time) and removing the first row on the way. Each turn of the event loop is
    // timed: the gap between two turns is the time the thread was held.
    QScrollBar* bar = view.verticalScrollBar();
    QElapsedTimer sinceTurn;
    double cpuAtTurn = 0;
    qint64 longestWall = 0;
    double longestCpu = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestWall = std::max(longestWall, sinceTurn.restart());
        const double cpu = ThreadCpuMs();
        longestCpu = std::max(longestCpu, cpu - cpuAtTurn);
        cpuAtTurn = cpu;
    });
    QTimer pages;
    pages.setInterval(20);
    QEventLoop loop;
    size_t added = 0;
    int page = 0;
    QObject::connect(&pages, &QTimer::timeout, [&] {
        if (bar->value() >= bar->maximum()) {
            loop.quit();
            return;
        }
        if (++page == 2)
            list.RemoveItem(size_t(0));
        if (page % 2 == 0) {
            list.AddItem(paths[0], nullptr);
            added += 1;
        } else {
            list.AddListItems({paths[1], paths[2]}, nullptr, QString());
            added += 2;
        }
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
    });
    std::thread announcer([&] {
        for (const DataItemPtr& item : items)
            model.NotifyItemChanged(item->GetUid());
    });
    sinceTurn.start();
    cpuAtTurn = ThreadCpuMs();
    turns.start();
    pages.start();
    loop.exec();
    turns.stop();
    // All of it while the worker still held the items.
    EXPECT_TRUE(holder.Holding());
    holder.Release();
    announcer.join();
    EXPECT_LT(longestWall, kWaitedMs) << "a turn of the GUI thread waited for the worker";
    EXPECT_LE(longestCpu, kTurnCpuMs) << "the longest turn of the GUI thread, in ms of processor time";
    EXPECT_EQ(bar->value(), bar->maximum());
    // The changes announced, the files added and the row removed meanwhile reach the list and
    // the model once the worker let the items go.
    ASSERT_GE(page, 2);
    EXPECT_TRUE(WaitFor([&] { return list.GetItemCount() == size_t(rows) - 1 + added; }, 30000));
    ASSERT_TRUE(model.WaitUntilIdle(30000));
    Settle();
    EXPECT_EQ(model.GetItemCount(), size_t(rows) - 1 + added);
    EXPECT_FALSE(model.GetItemByUid(firstUid));
    EXPECT_EQ(list.GetUidByIndex(size_t(rows - 2)), lastUid);
    EXPECT_EQ(list.data(list.index(rows - 2, 0), MFMR_TITLE).toString(), title);
}

} // namespace
