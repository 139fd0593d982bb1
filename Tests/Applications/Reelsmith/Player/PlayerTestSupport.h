#pragma once
// Items for the player's tests: an item source over a map, items with a duration. Copies are
// handed over at once, or held until the test lets them go (`holdCopies`).

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "MediaEngine/InputFile.h"

#include "Tests/Applications/Reelsmith/ItemTable.h"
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

class FakeItemSource : public IDataItemSourceChangeable, public ItemTable
{
public:
    // A copy comes at once, or when the test releases it (holdCopies).
    void CopyItem(unsigned int uid, std::function<void(DataItemPtr)> then) override
    {
        const DataItemPtr item = GetItemByUid(uid);
        DataItemPtr copy = item ? item->Clone(true) : nullptr;
        if (holdCopies)
            heldCopies.push_back([then, copy] { then(copy); });
        else
            then(copy);
    }
    // Hands the held copies over, oldest first.
    void ReleaseCopies()
    {
        auto held = std::move(heldCopies);
        heldCopies.clear();
        for (auto& give : held)
            give();
    }

    DataItemPtr GetItemByUid(unsigned int uid) const override { return Find(uid); }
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
        // As the list's analysis takes it: the file the path leads to now (none for a path that
        // leads nowhere).
        item->SetAnalysedInput(Media::TakeInputIdentity(item->GetInputPath()));
        item->SetStatus(DIS_READY);
        items[uid] = item;
        return item;
    }

    bool holdCopies = false;
    std::vector<std::function<void()>> heldCopies;
};

} // namespace Velmora::Test
