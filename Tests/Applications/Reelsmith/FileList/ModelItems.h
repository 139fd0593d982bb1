#pragma once
// How a test reaches the items of a transcoder model as the GUI does: a change is handed to the
// model's thread, and what the published state does not hold (the editor's page, effect chains)
// is read off a private copy made on that thread.

#include "LoomToolbox/FunctorExecutionForwarder.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace Velmora::Test {

// A copy of listed item `uid`, made after the changes this thread handed over; null when the
// item is not listed or no copy came within the generous wait.
inline DataItemPtr CopyOfItem(TranscoderModel& model, unsigned int uid)
{
    auto copied = std::make_shared<std::promise<DataItemPtr>>();
    std::future<DataItemPtr> copy = copied->get_future();
    model.CopyItem(uid, [copied](DataItemPtr item) { copied->set_value(std::move(item)); });
    if (copy.wait_for(std::chrono::milliseconds(kGenerousMs)) != std::future_status::ready)
        return nullptr;
    return copy.get();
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

} // namespace Velmora::Test
