#pragma once
// Turns one item of the transcoder model (its preset, streams, subtitle choice, cut, effects and
// destination) into the plain job description MediaEngine runs, and turns what went wrong into
// the item's processing error. Everything a conversion takes from an item is decided here.
//
// Threads: pure functions of their arguments; BuildItemJob may open the inputs to ask MediaEngine
// whether a stream can be copied, so call it on a worker thread, never on the GUI thread.

#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/TranscoderJobType.h"

#include "MediaEngine/LosslessTrimPlan.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/TranscodeJob.h"
#include "MediaEngine/TranscodeSetup.h"
#include "PipelineFacets/ProcessingError.h"
#include "SetupFacets/Enums.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Proc {
class EffectSettingsChain;
} // namespace Velmora::Proc

namespace Velmora::ItemJob {

struct Options
{
    bool overwrite = false; // replace an existing target
    Converter::SingleItemJobType jobType = Converter::SIJT_NONE;
    int64_t previewDurationUs = Converter::kDefaultPreviewClipDurationUs;
    // The item's effect chains; null = no effects. A cut controller in the video chain is used
    // when the item itself has no trim.
    const Proc::EffectSettingsChain* videoChain = nullptr;
    const Proc::EffectSettingsChain* audioChain = nullptr;
    std::string scratchDir; // folder for helper files; empty = none
};

struct Plan
{
    Media::ConversionSetup job;
    bool videoCopied = false;
    bool audioCopied = false;
    std::string videoCodecId; // the preset's codecs (for error reports), empty when none
    std::string audioCodecId;
    int64_t expectedDurationUs = 0; // output duration, 0 when unknown or a picture
    // Helper files the job writes into the scratch folder (stabilisation transforms); the
    // caller removes them once the job has ended, however it ended.
    std::vector<std::string> scratchFiles;

    // The hardware encoder family the video is encoded with (TF_NVIDIA, TF_INTEL, TF_AMD);
    // TF_NONE for software.
    TranscodingFeatures acceleration = TF_NONE;

    bool StreamCopy() const { return videoCopied || audioCopied; }
    // Nothing is re-encoded: every stream the output gets is copied (the list shows this as
    // Swiftpass).
    bool CopiesEveryStream() const
    {
        return StreamCopy() && (!job.video.enabled || videoCopied) && (!job.audio.enabled || audioCopied);
    }
};

// The job for `item` (a plain item or the model's joined item). Throws Proc::ProcException
// carrying the processing error when the item cannot be converted with its preset (audio into
// an image, no audio for an audio preset, files that cannot be joined, a missing encoder), and
// Media::MediaError when an input cannot be read.
Plan BuildItemJob(const DataItem& item, const Options& options);

// Why the joined item's parts cannot be joined with its preset (fewer than two files, a file
// with more than one audio track chosen, files with and without video or audio); 0 when they
// can. Reads only the model's facts, so it may run on the GUI thread; BuildItemJob refuses with
// the same code.
Proc::TranscodingErrors JoinRefusal(const DataItem& joined);

// What a conversion does with the subtitles chosen for an item.
enum class SubtitleOutput {
    None,  // none chosen, no moving picture to carry them, or pictures the format cannot keep
    Track, // kept as a subtitle stream of the output
    Burnt, // drawn into the picture
};
struct SubtitleDecision
{
    SubtitleOutput output = SubtitleOutput::None;
    // The user may choose between a subtitle stream and drawing: the output format keeps the
    // chosen stream and its text can be drawn.
    bool choosable = false;
};

// What the conversion of `item` does with its chosen subtitles (the job BuildItemJob makes
// follows it); `burn`: the user asked to draw a chosen stream (BurnAsked). An added subtitle
// file is always drawn. Reads only the item's facts and preset, so it may run on the GUI thread.
SubtitleDecision DecideSubtitles(const DataItem& item, bool burn);

// Whether `videoChain` asks for the chosen subtitles to be drawn (a burning subtitle mixer).
bool BurnAsked(const Proc::EffectSettingsChain* videoChain);

// The size of the picture the item's captions are laid on: the preset's output size, else the
// picture as it is shown (0 x 0 without video).
Media::VideoSourceSize OutputPictureSize(const DataItem& item);

// The one mapping from what MediaEngine reports to the processing error the program shows.
// `plan` (may be null) names the codecs an encoder error concerns.
Proc::ProcessingError ProcessingErrorOf(Media::MediaErrorKind kind, const std::string& step,
                                        const std::string& text, const Plan* plan = nullptr);
Proc::ProcessingError ProcessingErrorOf(const Media::TranscodeResult& result, const Plan* plan = nullptr);
Proc::ProcessingError ProcessingErrorOf(const Media::MediaError& error, const Plan* plan = nullptr);

// "Finished with N damaged frames skipped": the end of a conversion that skipped damaged input.
std::string DamagedFramesText(int count);

// The range in bytes the item's output is expected in, from the job it would run: copied
// streams at their own rate, constant bitrates as far as the encoder can use them for the
// picture (less per pixel on larger pictures), constant qualities and animated GIFs by the
// pixels they code, PCM by its sample rate, each within 10%; quality-based sound between what
// a plain tone and music take. {0, 0} when the item cannot be converted or nothing is known of
// it (pictures are measured instead).
std::pair<uint64_t, uint64_t> PredictOutputRange(const DataItem& item);

// What saving `item` without converting keeps of its source (its cut, else its trim): the parts
// as they will be written and what becomes of each removed part. Reads the source's key frames;
// throws MediaError when it cannot.
Media::LosslessTrimPlan PlanLosslessTrim(const DataItem& item);

// Frame rate of a preset ("29.97") as a fraction: 30000/1001; 25 -> 25/1; <= 0 -> 0/1.
void FrameRateFraction(double fps, int& num, int& den);

// The sides of `stream`'s picture as shown: a quarter display rotation swaps the stored ones.
Media::VideoSourceSize ShownSize(const ModelStreamInfo* stream);

// The first stream of `kind` in `media`; null when it has none.
const ModelStreamInfo* FirstOf(const MediaDescription& media, ModelStreamInfo::Kind kind);

} // namespace Velmora::ItemJob
