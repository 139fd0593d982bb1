#pragma once
// Items for the player's tests: an item source over a map, items with a duration.

#include "TranscodeBase/TranscoderModel.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Test {

class FakeItemSource : public IDataItemSourceChangeable
{
public:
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
};

} // namespace Velmora::Test
