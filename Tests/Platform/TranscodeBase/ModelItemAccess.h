#pragma once
// How a test on its own thread reaches the items of a transcoder model without touching them:
// it reads a private copy made on the model's thread, and hands its changes to that thread.

#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace Velmora::Test {

// A private copy of item `uid` as the model has it once the calling thread's own changes are
// made (null: not listed).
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

} // namespace Velmora::Test
