#pragma once
// Items, presets and an item source for the quality editor tests: items carry what probing
// would have found, so no file is opened.

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Tests/Applications/Reelsmith/ItemTable.h"

#include "TranscodeBase/ItemSizePredictor.h"
#include "TranscodeBase/TranscoderModel.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Velmora::Test {

struct PresetStreams
{
    PresetStreams(std::string videoCodec_ = {}, std::string videoEncoder_ = {}, std::string audioCodec_ = {},
                  std::string audioEncoder_ = {}, std::string mode_ = "CBR", int64_t bitrate_ = 2000000,
                  int64_t quality_ = -1, std::vector<int64_t> allowed_ = {})
        : videoCodec(std::move(videoCodec_))
        , videoEncoder(std::move(videoEncoder_))
        , audioCodec(std::move(audioCodec_))
        , audioEncoder(std::move(audioEncoder_))
        , mode(std::move(mode_))
        , bitrate(bitrate_)
        , quality(quality_)
        , allowed(std::move(allowed_))
    {
    }

    std::string videoCodec; // empty: no video stream in the preset
    std::string videoEncoder;
    std::string audioCodec; // empty: no audio stream in the preset
    std::string audioEncoder;
    std::string mode; // CBR or VBR, of the main stream
    int64_t bitrate;  // of the main stream
    int64_t quality;
    std::vector<int64_t> allowed; // of the main stream
};

Conf::PresetPtr MakePreset(const std::string& format, const PresetStreams& setup);

struct ItemMedia
{
    ItemMedia(bool video_ = true, bool audio_ = true, int64_t durationUs_ = 10000000)
        : video(video_)
        , audio(audio_)
        , durationUs(durationUs_)
    {
    }

    bool video;
    bool audio;
    int64_t durationUs;
    int64_t videoBitrate = 3000000;
};

DataItemPtr MakeItem(unsigned int uid, const Conf::PresetPtr& preset, const ItemMedia& setup = {});

// The transcoder model as the editors see it: items by uid, and the uids reported changed.
class FakeItemSource : public IDataItemSourceChangeable, public Test::ItemTable
{
public:
    DataItemPtr Add(DataItemPtr item) { return Put(std::move(item)); }
    DataItemPtr GetItemByUid(unsigned int uid) const override { return Find(uid); }
    void NotifyItemChanged(unsigned int uid) override { changed.push_back(uid); }
};

// A size predictor whose results the test delivers.
class FakeSizePredictor : public Converter::IItemSizePredictor
{
public:
    void RegisterObserver(Converter::IItemSizePredictorObserver* o) override { observer = o; }
    void UnregisterObserver(Converter::IItemSizePredictorObserver* o) override
    {
        if (observer == o)
            observer = nullptr;
    }
    void SetItem(const DataItemPtr& i) override { item = i; }
    void Start() override
    {
        ++starts;
        status = STATUS_RUNNING;
    }
    Status GetStatus() const override { return status; }
    uint64_t GetSize() const override { return size; }

    void Finish(bool success, uint64_t bytes)
    {
        status = success ? STATUS_AVAILABLE : STATUS_FAILED;
        size = success ? bytes : 0;
        if (observer)
            observer->OnSizePredicted(success, (unsigned long)size);
    }

    Converter::IItemSizePredictorObserver* observer = nullptr;
    DataItemPtr item;
    int starts = 0;
    Status status = STATUS_NONE;
    uint64_t size = 0;
};

} // namespace Velmora::Test
