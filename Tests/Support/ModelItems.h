#pragma once
// How a test reaches the items of a transcoder model as any thread but the model's does, without
// touching them: it reads the published states or a private copy made on the model's thread, and
// hands its changes to that thread.

#include "LoomToolbox/FunctorExecutionForwarder.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace Velmora::Test {

// A private copy of item `uid` as the model has it once the calling thread's own changes are
// made (null: not listed). The copy comes on the model's event thread: the caller's event loop
// does not run meanwhile.
inline DataItemPtr CopyOf(TranscoderModel& model, unsigned int uid)
{
    auto copied = std::make_shared<std::promise<DataItemPtr>>();
    std::future<DataItemPtr> made = copied->get_future();
    model.CopyItem(uid, [copied](DataItemPtr copy) { copied->set_value(std::move(copy)); });
    if (made.wait_for(std::chrono::milliseconds(kGenerousMs)) != std::future_status::ready) {
        ADD_FAILURE() << "no copy of item " << uid;
        return nullptr;
    }
    return made.get();
}

// Makes `change` on item `uid` on the model's thread and waits until it is made.
inline void Edit(TranscoderModel& model, unsigned int uid, std::function<void(DataItem&)> change)
{
    model.UpdateItem(uid, std::move(change), {});
    model.WaitForOwnChanges();
}

// Changes item `uid` on the model's thread and waits until the announcement of the change has
// reached this (the GUI) thread's observers. False when it did not within the generous wait.
inline bool ChangeItem(TranscoderModel& model, unsigned int uid, std::function<void(DataItem&)> edit)
{
    auto made = std::make_shared<std::atomic<bool>>(false);
    model.UpdateItem(uid, std::move(edit), [made] { made->store(true); });
    if (!WaitFor([&] { return made->load(); }))
        return false;
    // The observers' calls to this thread were queued before the change was reported made,
    // and calls of all forwarders of a thread keep their order.
    bool delivered = false;
    Util::FunctorExecutionForwarder forwarder;
    forwarder.Forward([&delivered] { delivered = true; });
    return WaitFor([&] { return delivered; });
}

// Waits until the model's event thread has run what its other threads queued there so far (the
// announcements of the changes made so far among them). False when it did not within the
// generous wait.
inline bool EventThreadPassed(TranscoderModel& model)
{
    auto passed = std::make_shared<std::atomic<bool>>(false);
    // A change of no item: nothing changes, and its `then` comes after what was queued before.
    model.UpdateItem(0, {}, [passed] { passed->store(true); });
    return WaitFor([&] { return passed->load(); });
}

// Holds one of the model's threads with a call handed to it that waits until released (or a
// generous limit passed: then the GUI thread, had it waited for the model or touched the item,
// would go on, and Holding() tells so).
class ThreadHolder
{
public:
    ~ThreadHolder() { Release(); }
    ThreadHolder(const ThreadHolder&) = delete;
    ThreadHolder& operator=(const ThreadHolder&) = delete;

    bool Holding() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->holding;
    }
    // Waits until the call holds the thread without running this thread's event loop, so
    // that the events already on their way here stay queued. False after the generous limit.
    bool WaitUntilHolding() const
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::milliseconds(kGenerousMs),
                                         [&] { return m_state->holding; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->release = true;
        m_state->changed.notify_all();
    }

protected:
    ThreadHolder()
        : m_state(std::make_shared<State>())
    {
    }
    // The call that holds the thread it runs on.
    std::function<void()> Hold() const
    {
        return [state = m_state] {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->holding = true;
            state->changed.notify_all();
            state->changed.wait_for(lock, std::chrono::milliseconds(kGenerousMs),
                                    [&] { return state->release; });
            state->holding = false;
        };
    }

private:
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool release = false;
    };
    std::shared_ptr<State> m_state;
};

// Holds the model's own thread (and its lock) with a change of item `uid`.
class ModelThreadHolder : public ThreadHolder
{
public:
    ModelThreadHolder(TranscoderModel& model, unsigned int uid)
    {
        model.UpdateItem(uid,
                         [hold = Hold()](DataItem& item) {
                             item.EditVideoSettings([&](Proc::EffectSettingsChain&) { hold(); });
                         },
                         {});
    }
};

// Holds the model's event thread: the announcements of the changes its other threads make, and
// the answers to the requests they serve, wait behind it while the changes are made.
class EventThreadHolder : public ThreadHolder
{
public:
    explicit EventThreadHolder(TranscoderModel& model) { model.UpdateItem(0, {}, Hold()); }
};

} // namespace Velmora::Test
