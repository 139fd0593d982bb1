#pragma once
// Shared value types of the transcoder model: item status, acceleration features, model status
// flags, the stream description and the model's observer interface.

#include "BaseFacets/Property.h"
#include "BaseFacets/ioPath.h"
#include "SetupFacets/Enums.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora {

// Status of one item. Numbers are stable: the GUI and the statistics compare them.
enum DataItemStatus : int {
    DIS_ANALYSING = 0, // added, probe not finished
    DIS_READY = 1,     // probed, can be converted
    DIS_CONVERTING = 2,
    DIS_FINISHED = 3,
    DIS_CONVERSION_ERROR = 4,
    DIS_CANNOT_OPEN = 5, // missing, unreadable, not a media file
    DIS_UNSUPPORTED = 6, // opened, but nothing we can decode
    DIS_PROTECTED = 7,   // encrypted / copy protected
    DIS_EXPORTING = 8,
    DIS_EXPORT_FAILED = 9,
    DIS_EXPORT_APP_NOT_FOUND = 10,
    DIS_UPLOAD_APP_NOT_FOUND = 11,
    DIS_BURN_APP_NOT_FOUND = 12,
    DIS_WAITING = 13, // in the running batch, not yet started
    DIS_STOPPED = 14, // its conversion was stopped; nothing was written
};

// The statuses a failed probe leaves: the file cannot be opened, holds nothing we can decode, or
// is protected. Such items are never converted, joined or edited.
inline bool IsProbeFailed(DataItemStatus status)
{
    return status == DIS_CANNOT_OPEN || status == DIS_UNSUPPORTED || status == DIS_PROTECTED;
}

// Probed, and well: the item can be converted.
inline bool IsProbedWell(DataItemStatus status)
{
    return status != DIS_ANALYSING && !IsProbeFailed(status);
}

// Acceleration a conversion uses (or could use): TranscodingFeatures from SetupFacets/Enums.h.

// Flags of TranscoderModel::GetStatus() and ITranscoderModelEvent::OnModelStatusChanged.
enum TranscoderModelStatus : unsigned int {
    TMS_HAS_ITEMS = 1,
    TMS_ANALYSING = 2,
    TMS_HAS_READY_ITEMS = 4,
    TMS_CONVERTING = 8,
    TMS_CAN_PAUSE = 16, // converting and not paused
};

// One elementary stream of an item as the model shows it.
struct ModelStreamInfo
{
    enum Kind {
        Video = 0,
        Audio = 1,
        Subtitle = 2,
        Other = 3
    };

    Kind kind = Other;
    unsigned int streamId = 0; // index of the stream inside its file; stable per item
    std::string codecId;       // decoder name, e.g. "h264", "aac", "subrip"
    std::string codecNameKey;  // display key, e.g. "H.264", "AAC"
    std::string language;      // ISO 639-2 code or empty
    std::string title;         // stream title tag or empty
    int64_t bitrate = 0;       // bits per second, 0 if unknown
    // video
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    int rotation = 0; // degrees clockwise, 0/90/180/270
    // audio
    int sampleRate = 0;
    int channels = 0;
    std::string channelLayout; // e.g. "mono", "stereo", "5.1"
    int64_t durationUs = 0;    // 0 if unknown

    Kind GetKind() const { return kind; }
    unsigned int GetStreamId() const { return streamId; }
    const std::string& GetCodecId() const { return codecId; }
    const std::string& GetCodecNameKey() const { return codecNameKey; }
    const std::string& GetLanguage() const { return language; }
    int64_t GetBitrate() const { return bitrate; }
    const std::string& GetChannelLayout() const { return channelLayout; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

    // The codec values as a property tree (an array named "codec"), keyed like preset stream
    // descriptions: "codec_id", "bitrate"; video "width", "height", "fps", "rotation"; audio
    // "sample_rate", "channels", "layout". Values that are unknown (0 or empty) are left out.
    Core::Property GetCodecProperties() const;
};
using ModelStreamInfoList = std::vector<ModelStreamInfo>;

} // namespace Velmora

// Observer of the transcoder model. Every call comes on one of the model's worker threads, in
// the order the model produced the events; a handler forwards and returns (it must not wait for
// the GUI thread). The slot order below is fixed.
class ITranscoderModelEvent
{
public:
    virtual void OnModelStatusChanged(unsigned int status) = 0;
    virtual void OnItemAdded(unsigned int uid) = 0;
    virtual void OnItemListAdded(const std::vector<unsigned int>& uids) = 0;
    virtual void OnItemChanged(unsigned int uid) = 0;
    virtual void OnItemRemoved(unsigned int uid) = 0;
    virtual void OnAllTranscodingCompleted(bool success, const std::vector<Velmora::ioPath>& paths) = 0;
    virtual void OnAllTranscodingAborted(const std::vector<Velmora::ioPath>& paths) = 0;
    virtual ~ITranscoderModelEvent() = default;
};

namespace Velmora {
using ::ITranscoderModelEvent;
} // namespace Velmora
