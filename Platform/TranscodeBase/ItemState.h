#pragma once
// An immutable snapshot of one item of the transcoder model, as its own thread last published it
// (TranscoderModel::GetItemState): what any other thread (the GUI, the features worker) reads of
// an item without touching it. A newer change of the item publishes a new snapshot; one held
// stays as it was. Snapshots share the probe's findings and the preview picture with the item,
// so a row's memory does not double.
//
// Threads: any (nothing in it changes).

#include "TranscodeBase/DataItem.h"

namespace Velmora {

struct ItemState
{
    unsigned int uid = 0;
    std::string inputPath; // UTF-8
    std::string title;
    DataItemStatus status = DIS_ANALYSING;
    int progress = 0;
    int damagedFrames = 0;
    Proc::ProcessingError error;
    TranscodingFeatures features = TF_NONE;
    TranscodingFeatures capability = TF_NONE;
    bool autoConvert = false;
    Media::ExpectedInput expectedInput;         // DataItem::GetExpectedInput
    Media::ExpectedFolder expectedOutputFolder; // DataItem::GetExpectedOutputFolder
    Media::ExpectedInput inputToRead;           // DataItem::GetInputToRead
    Media::ExpectedInput analysedInput;         // DataItem::GetAnalysedInput
    bool lowVolume = false;
    bool lossless = false;
    bool joined = false;
    std::shared_ptr<const MediaDescription> media; // never null
    PreviewPicture preview;
    std::set<unsigned int> enabledStreams;
    std::shared_ptr<const TrimmedPreset> preset; // never null
    std::string destination;                     // UTF-8, empty: none
    bool outputPathSet = false;
    int64_t trimStart = 0;
    int64_t trimEnd = 0; // end <= start: no trim
    bool hasVideoEffects = false;
    bool hasAudioEffects = false;
    int64_t outputDuration = 0; // µs: with the trim and the cut (GetDestinationDuration, less the cut)
    size_t joinParts = 0;       // the joined item's parts
    size_t subtitleChoice = 0;  // the subtitle selector checked (0: none)

    ModelStreamInfoList Streams(ModelStreamInfo::Kind kind) const
    {
        ModelStreamInfoList out;
        for (const auto& s : media->streams)
            if (s.kind == kind)
                out.push_back(s);
        return out;
    }
    // Streams of `kind` the conversion takes.
    ModelStreamInfoList EnabledStreams(ModelStreamInfo::Kind kind) const
    {
        ModelStreamInfoList out;
        for (const auto& s : media->streams)
            if (s.kind == kind && enabledStreams.count(s.streamId) > 0)
                out.push_back(s);
        return out;
    }
    bool HasEffects() const { return hasVideoEffects || hasAudioEffects; }
};

} // namespace Velmora
