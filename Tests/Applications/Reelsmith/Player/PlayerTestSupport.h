#pragma once
// Items for the player's tests: an item source over a map, items with a duration. Copies are
// handed over at once, or held until the test lets them go (`holdCopies`).

#include "Applications/Reelsmith/Common/ItemAccess.h"

#include "Tests/Support/ModelItems.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Test {

class FakeItemSource : public IDataItemSourceChangeable, public IItemAccess
{
public:
    ItemStatePtr GetItemState(unsigned int uid) const override
    {
        const DataItemPtr item = GetItemByUid(uid);
        return item ? item->State() : nullptr;
    }
    void CopyItem(unsigned int uid, std::function<void(DataItemPtr)> then) override
    {
        const DataItemPtr item = GetItemByUid(uid);
        DataItemPtr copy = item ? item->Clone(true) : nullptr;
        if (holdCopies)
            heldCopies.push_back([then, copy] { then(copy); });
        else
            then(copy);
    }
    void UpdateItem(unsigned int uid, std::function<void(DataItem&)> apply,
                    std::function<void()> then) override
    {
        if (const DataItemPtr item = GetItemByUid(uid)) {
            if (apply)
                apply(*item);
            changed.push_back(uid);
        }
        if (then)
            then();
    }
    // Hands the held copies over, oldest first.
    void ReleaseCopies()
    {
        auto held = std::move(heldCopies);
        heldCopies.clear();
        for (auto& give : held)
            give();
    }

    DataItemPtr GetItemByUid(unsigned int uid) const override
    {
        const auto it = items.find(uid);
        return it == items.end() ? nullptr : it->second;
    }
    void NotifyItemChanged(unsigned int uid) override { changed.push_back(uid); }

    DataItemPtr Add(unsigned int uid, const std::string& path = {}, int64_t durationUs = 10000000,
                    bool video = true, bool audio = true)
    {
        auto item = std::make_shared<DataItem>(
            uid, path.empty() ? "/in/" + std::to_string(uid) + ".mp4" : path, TrimmedPreset());
        MediaDescription media;
        media.durationUs = durationUs;
        if (video) {
            ModelStreamInfo s;
            s.kind = ModelStreamInfo::Video;
            s.streamId = 0;
            media.streams.push_back(s);
        }
        if (audio) {
            ModelStreamInfo s;
            s.kind = ModelStreamInfo::Audio;
            s.streamId = 1;
            media.streams.push_back(s);
        }
        item->SetMediaDescription(media);
        item->SetStatus(DIS_READY);
        items[uid] = item;
        return item;
    }

    std::map<unsigned int, DataItemPtr> items;
    std::vector<unsigned int> changed;
    bool holdCopies = false;
    std::vector<std::function<void()>> heldCopies;
};

} // namespace Velmora::Test
