#include "TranscodeBase/ItemJob.h"
#include "TuningSets/EffectSettings.h"

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/HardwareEncoders.h"
#include "MediaEngine/MediaCore.h"
#include "PipelineFacets/FilterIds.h"
#include "SetupFacets/FormatInfo.h"
#include "TranscodeBase/ConverterCore.h"
#include "TranscodeBase/QualityScale.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/WatermarkMixer.h"
#include "TuningSets/EffectSettingsChain.h"
#include "TuningSets/EffectSetup.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

namespace Velmora::ItemJob {

const ModelStreamInfo* FirstOf(const MediaDescription& media, ModelStreamInfo::Kind kind)
{
    for (const auto& s : media.streams)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

// A quarter display rotation swaps the stored sides (the conversion
// turns pictures upright before anything else).
Media::VideoSourceSize ShownSize(const ModelStreamInfo* s)
{
    if (!s)
        return {0, 0};
    const int r = ((s->rotation % 360) + 360) % 360;
    if (r == 90 || r == 270)
        return {s->height, s->width};
    return {s->width, s->height};
}

namespace {

using Conf::IFormatCodec;
using Proc::ProcessingError;
using Proc::ProcException;

constexpr int kQp2Lambda = 118; // FFmpeg's lambda per quantiser step

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

[[noreturn]] void Refuse(Proc::TranscodingErrors code, const std::string& codecId = {},
                         const std::string& description = {})
{
    throw ProcException(ProcessingError(code, codecId, description));
}

// What the preset asks for, with the general defaults when the item has no catalogue preset.
struct PresetFacts
{
    TrimmedPreset trimmed;
    std::string formatId;
    std::string muxer;
    bool image = false; // one still picture
    bool gif = false;   // animated GIF
    bool hasVideo = false;
    bool hasAudio = false;
    Conf::VideoStreamSettings video;
    Conf::AudioStreamSettings audio;
};

PresetFacts ReadPreset(const DataItem& item)
{
    PresetFacts f;
    f.trimmed = item.GetTrimmedPreset();
    f.formatId = Lower(f.trimmed.GetFormatId());
    const PresetPtr preset = f.trimmed.GetPreset();
    if (preset) {
        f.muxer = preset->GetMuxer();
        if (preset->GetVideoSettings()) {
            f.hasVideo = true;
            f.video = *preset->GetVideoSettings();
        }
        if (preset->GetAudioSettings()) {
            f.hasAudio = true;
            f.audio = *preset->GetAudioSettings();
        }
    } else {
        // The general preset: MP4 with H.264 and AAC.
        f.hasVideo = !f.trimmed.GetVideoCodecId().empty();
        f.hasAudio = !f.trimmed.GetAudioCodecId().empty();
        f.video.codecId = f.trimmed.GetVideoCodecId();
        f.video.encoder = "libx264";
        f.audio.codecId = f.trimmed.GetAudioCodecId();
        f.audio.encoder = "aac";
        f.audio.bitrate = f.trimmed.GetPresetAudioBitrate();
    }
    if (f.video.codecId.empty())
        f.video.codecId = f.trimmed.GetVideoCodecId();
    if (f.audio.codecId.empty())
        f.audio.codecId = f.trimmed.GetAudioCodecId();
    f.gif = f.formatId == Conf::IFormatFile::FORMAT_GIF;
    f.image = f.trimmed.IsImagePreset() && !f.gif;
    if (f.image || f.gif)
        f.hasAudio = false;
    return f;
}

// The files the engine reads for `item`: a DVD title's VOBs, each as analysed; none for a
// plain file.
std::vector<Media::FileToRead> PartsOf(const DataItem& item)
{
    return item.GetSourceFilesToRead();
}

// The display rotation a copied video stores for the user's clockwise turn `userTurn`: the
// turn adds to the source's own stored rotation, as a conversion turns the picture as shown.
int StoredRotation(const ModelStreamInfo* source, int userTurn)
{
    const int own = source ? source->rotation : 0;
    return (((own + userTurn) % 360) + 360) % 360;
}

// Output size for a source shown at srcW x srcH; 0 x 0 keeps the source size.
void TargetSize(const Conf::VideoStreamSettings& v, int srcW, int srcH, int& w, int& h,
                Media::ResizeMode& mode)
{
    w = h = 0;
    mode = Media::ResizeMode::Letterbox;
    if (v.frameSizeMode != Proc::IResize::FRAME_SIZE_CUSTOM || v.width <= 0 || v.height <= 0)
        return;
    int boxW = int(v.width);
    int boxH = int(v.height);
    // "Up to" is a size class, not a frame: a portrait picture is held to the box stood up.
    if (v.resizeMode == Proc::IResize::MODE_UP_TO && srcW > 0 && srcH > 0 && (srcH > srcW) != (boxH > boxW)
        && srcW != srcH && boxW != boxH)
        std::swap(boxW, boxH);
    if (srcW == boxW && srcH == boxH)
        return;
    if (v.resizeMode == Proc::IResize::MODE_UP_TO) {
        if (srcW > 0 && srcH > 0 && srcW <= boxW && srcH <= boxH)
            return; // never enlarged
        mode = Media::ResizeMode::KeepAspect;
    } else if (v.resizeMode == Proc::IResize::MODE_STRETCH) {
        mode = Media::ResizeMode::Stretch;
    } else {
        mode = Media::ResizeMode::Letterbox;
    }
    w = boxW;
    h = boxH;
}

// A VBR quality in the encoder's own terms (TrimmedPreset::SetScaledVBR puts the editors'
// 0 best .. 31 smallest there) as each video encoder's own quality option.
void ApplyVideoQuality(Media::VideoSettings& v, int64_t quality)
{
    const std::string enc = Lower(v.encoder);
    quality = std::max<int64_t>(quality, 0);
    const std::string q = std::to_string(quality);
    if (enc == "libx264" || enc == "libx265") {
        v.options["crf"] = q;
    } else if (enc == "libvpx") {
        // VP8's default lowest quantiser (4) refuses better qualities. (Its bitrate ceiling is
        // the encoder choice's.)
        v.options["crf"] = q;
        if (quality < 4)
            v.options["qmin"] = q;
    } else if (enc == "libvpx-vp9") {
        v.options["crf"] = q;
        v.options["b"] = "0"; // bitrate 0: constant quality
    } else if (enc == "libwebp") {
        v.options["quality"] = q;
    } else if (enc == "libtheora" || enc == "mpeg4" || enc == "mpeg1video" || enc == "mpeg2video"
               || enc == "mjpeg" || enc == "wmv2" || enc == "flv" || enc == "h263" || enc == "msmpeg4"
               || enc == "msmpeg4v2") {
        // Quantiser scale: 0 is no quantiser, 1 the finest.
        v.options["flags"] = "+qscale";
        v.options["global_quality"] = std::to_string(std::max<int64_t>(quality, 1) * kQp2Lambda);
    }
}

// A VBR quality (0 best .. 31 smallest) as each audio encoder's own quality option; encoders
// without one get the bitrate that quality stands for.
void ApplyAudioQuality(Media::AudioSettings& a, int64_t quality)
{
    const std::string enc = Lower(a.encoder);
    const double q = double(std::clamp(quality, Converter::kBestVbrQuality, Converter::kWorstVbrQuality));
    const double worst = double(Converter::kWorstVbrQuality);
    a.bitrateMode = Media::BitrateMode::Vbr;
    a.bitrate = 0;
    const auto scale = [&](double value) {
        a.options["flags"] = "+qscale";
        a.options["global_quality"] = std::to_string(int64_t(std::lround(value * kQp2Lambda)));
    };
    if (enc == "libmp3lame") {
        scale(std::round(q * 9.0 / worst)); // LAME V0 (best) .. V9
    } else if (enc == "libvorbis") {
        scale(std::round(10.0 - q * 10.0 / worst)); // Vorbis q10 (best) .. q0
    } else if (enc == "aac") {
        scale(2.0 - q * 1.9 / worst); // 2.0 (best) .. 0.1
    } else {
        // Opus and encoders without a quality scale: the bitrate of that quality.
        a.bitrate = Converter::AudioVbrBitrate(int64_t(q));
        if (enc == "libopus")
            a.options["vbr"] = "on";
    }
}

bool SameFrameRate(double presetFps, double sourceFps)
{
    return presetFps <= 0 || (sourceFps > 0 && std::fabs(presetFps - sourceFps) < 0.01);
}

std::vector<Media::KeepInterval> TrimOf(const DataItem& item)
{
    const auto [start, end] = item.GetTrim();
    if (end <= start)
        return {};
    return {Media::KeepInterval{std::max<int64_t>(0, start), end}};
}

bool SoftSubtitleContainer(const std::string& muxer, const std::string& formatId)
{
    const std::string m = Lower(muxer.empty() ? formatId : muxer);
    return m == "matroska" || m == "mkv" || m == "mp4" || m == "mov" || m == "ipod" || m == "m4v"
        || m == "webm";
}

// Answered from what probing found: the job opens the input once, later.
bool CopyPossible(const ModelStreamInfo& stream, const std::string& muxer, const std::string& output)
{
    return Media::CanStreamCopyCodec(stream.codecId, muxer, output);
}

void CheckEncoders(const PresetFacts& f, bool video, bool audio)
{
    if (video && !Media::EncoderExists(f.video.encoder))
        Refuse(Proc::ALL_ENCODERS_DISABLED, f.video.codecId, "no encoder " + f.video.encoder);
    if (audio && !Media::EncoderExists(f.audio.encoder))
        Refuse(Proc::ALL_ENCODERS_DISABLED, f.audio.codecId, "no encoder " + f.audio.encoder);
}

void FillVideo(Media::VideoSettings& out, const PresetFacts& f, const ModelStreamInfo* source)
{
    out.enabled = true;
    out.encoder = f.video.encoder;
    const Media::VideoSourceSize shown = ShownSize(source);
    TargetSize(f.video, shown.width, shown.height, out.width, out.height, out.resizeMode);
    FrameRateFraction(f.video.frameRate, out.frameRateNum, out.frameRateDen);
    // DVD-Video frames show 4:3 or 16:9 only, whatever the source's shape (a source of the
    // DVD size included: its pixels are kept when their shape is one of the two).
    const std::string codec = Lower(f.video.codecId);
    if ((codec == "mpeg2video" || codec == "mpeg1video")
        && f.video.frameSizeMode == Proc::IResize::FRAME_SIZE_CUSTOM && f.video.width == 720
        && (f.video.height == 576 || f.video.height == 480)) {
        out.dvdAspect = true;
        out.width = 720;
        out.height = int(f.video.height);
        out.resizeMode = Media::ResizeMode::Letterbox;
    }

    const TrimmedPreset& t = f.trimmed;
    if (f.image) {
        // JPEG and WebP pictures: the picture quality the editor shows and the size prediction
        // measures (the user's, else the default); other pictures: the preset's quality.
        const int64_t percent = std::clamp<int64_t>(t.GetImageQuality(), 1, 100);
        const std::string enc = Lower(out.encoder);
        if (enc == "libwebp") {
            out.options["quality"] = std::to_string(percent);
        } else if (enc == "mjpeg") {
            ApplyVideoQuality(out, 2 + (100 - percent) * 29 / 100); // 100 % -> 2, 1 % -> 30
        } else if (f.video.quality > 0) {
            ApplyVideoQuality(out, f.video.quality);
        }
        return;
    }
    if (f.gif)
        return;
    const bool vbr = t.GetBitrateMode() == IFormatCodec::TAG_BITRATE_MODE_VBR;
    if (vbr && t.GetQuality() && *t.GetQuality() >= 0) {
        out.bitrateMode = Media::BitrateMode::Vbr;
        ApplyVideoQuality(out, *t.GetQuality());
    } else if (t.GetBitrate() && *t.GetBitrate() > 0) {
        out.bitrateMode = vbr ? Media::BitrateMode::Vbr : Media::BitrateMode::Cbr;
        out.bitrate = *t.GetBitrate();
    } else if (f.video.bitrate > 0) {
        out.bitrateMode = Media::BitrateMode::Cbr;
        out.bitrate = f.video.bitrate;
    }
}

// H.264 and H.265 go to a working hardware encoder when the machine has one; the software
// encoder stays as the fallback.
void UseHardwareEncoder(Plan& plan, Media::VideoSettings& v, const PresetFacts& f)
{
    if (f.image || f.gif)
        return;
    const std::string codec = Lower(f.video.codecId);
    const auto hardware = Media::ConversionHardwareEncoder(codec);
    if (!hardware)
        return;
    v.fallbackEncoder = v.encoder;
    v.encoder = hardware->encoder;
    plan.acceleration = ConverterCore::ConversionAcceleration(codec);
}

void FillAudio(Media::AudioSettings& out, const PresetFacts& f)
{
    out.enabled = true;
    out.encoder = f.audio.encoder;
    out.sampleRate = f.audio.sampleRate > 0 ? int(f.audio.sampleRate) : 0;
    const auto& layout = Conf::LayoutRecord::Find(f.audio.layout);
    out.channelLayout = layout.channels > 0 ? layout.name : std::string();
    int64_t bitrate = f.audio.bitrate;
    const TrimmedPreset& t = f.trimmed;
    if (!f.hasVideo && t.GetBitrate() && *t.GetBitrate() > 0)
        bitrate = *t.GetBitrate(); // audio-only presets: the user's bitrate is the audio's
    out.bitrate = std::max<int64_t>(0, bitrate);
    out.bitrateMode = f.audio.bitrateMode == IFormatCodec::TAG_BITRATE_MODE_VBR ? Media::BitrateMode::Vbr
                                                                                : Media::BitrateMode::Cbr;
    if (out.bitrate == 0)
        out.bitrateMode = Media::BitrateMode::Vbr;
    // VBR quality: of an audio preset's main stream (the user's, or the preset's own).
    const bool vbr = t.GetBitrateMode() == IFormatCodec::TAG_BITRATE_MODE_VBR;
    if (!f.hasVideo && vbr && t.GetQuality())
        ApplyAudioQuality(out, *t.GetQuality());
    else if (f.audio.bitrateMode == IFormatCodec::TAG_BITRATE_MODE_VBR && f.audio.quality >= 0)
        ApplyAudioQuality(out, f.audio.quality);
}

bool AudioFitsPreset(const ModelStreamInfo& s, const PresetFacts& f)
{
    if (Lower(s.codecId) != Lower(f.audio.codecId))
        return false;
    if (f.audio.sampleRate > 0 && s.sampleRate != f.audio.sampleRate)
        return false;
    const auto& layout = Conf::LayoutRecord::Find(f.audio.layout);
    return layout.channels <= 0 || layout.channels == s.channels;
}

bool VideoFitsPreset(const ModelStreamInfo& s, const PresetFacts& f)
{
    if (Lower(s.codecId) != Lower(f.video.codecId))
        return false;
    int w = 0, h = 0;
    Media::ResizeMode mode;
    const Media::VideoSourceSize shown = ShownSize(&s);
    TargetSize(f.video, shown.width, shown.height, w, h, mode);
    return w == 0 && h == 0 && SameFrameRate(f.video.frameRate, s.frameRate);
}

// Effects other than the cut (the job cuts by itself) and other than overlays without a
// picture to draw.
bool HasEffects(const Proc::EffectSettingsChain& chain)
{
    for (const auto& e : chain.Entries()) {
        if (!e.settings || e.settings->GetClassId() == Proc::SettingsFilterCutController::CLASS_ID)
            continue;
        if (e.settings->GetClassId() == Proc::SettingsWatermarkMixer::CLASS_ID)
            continue;
        return true;
    }
    return Proc::HasWatermarkOverlays(chain);
}

// A fresh name for a helper file of `item` in `dir` (not created).
std::string ScratchFileName(const std::string& dir, const DataItem& item, const std::string& ext)
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (;;) {
        char name[96];
        std::snprintf(name, sizeof(name), "item-%u-%u-%08x%s", item.GetUid(), counter++, unsigned(random()),
                      ext.c_str());
        const std::filesystem::path path = std::filesystem::path(dir) / name;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return path.string();
    }
}

// The subtitle stream's position among the file's subtitle streams (-1 when not there).
int SubtitlePosition(const DataItem& item, int streamId)
{
    const auto subs = item.GetSubtitleStreamsInfo();
    for (size_t i = 0; i < subs.size(); ++i)
        if (int(subs[i].streamId) == streamId)
            return int(i);
    return -1;
}

std::vector<Media::KeepInterval> LosslessKeepOf(const DataItem& item)
{
    std::vector<Media::KeepInterval> keep = TrimOf(item);
    if (keep.empty())
        if (const auto cut = item.GetVideoSettingsChain().Get<Proc::SettingsFilterCutController>();
            cut && cut->IsEnabled())
            keep = Proc::KeepIntervalsOf(*cut);
    return keep;
}

// The parts a save without converting writes: those of the plan the user is shown before it
// (PlanLosslessTrim), so the file holds what the plan says. Empty: the whole file.
std::vector<Media::KeepInterval> LosslessPartsOf(const DataItem& item)
{
    const std::vector<Media::KeepInterval> keep = LosslessKeepOf(item);
    // Files read back to back have no plan of their own: the copy plans them as it reads.
    if (keep.empty() || !PartsOf(item).empty())
        return keep;
    std::vector<Media::KeepInterval> written = PlanLosslessTrim(item).written;
    if (written.empty())
        Media::Fail(Media::MediaErrorKind::InvalidData, "cut", item.GetInputPath(),
                    "the cut leaves nothing of the file");
    return written;
}

Plan BuildLossless(const DataItem& item, const Options& options, const PresetFacts& f)
{
    Plan plan;
    plan.videoCodecId = f.video.codecId;
    plan.audioCodecId = f.audio.codecId;
    const std::string output = item.GetDestinationPath();
    plan.job =
        Media::LosslessTrimSetup(item.GetInputPath(), item.GetInputToRead(), LosslessPartsOf(item), output);
    plan.job.inputs.front().parts = PartsOf(item);
    const MediaDescription media = item.GetMediaDescription();
    const int rotation = f.trimmed.GetRotation();
    // No turn of the user's: the source's own rotation is kept as it is.
    if (rotation % 360 != 0)
        plan.job.video.rotation = StoredRotation(FirstOf(media, ModelStreamInfo::Video), rotation);
    plan.job.video.enabled = FirstOf(media, ModelStreamInfo::Video) != nullptr;
    const auto audio = item.GetEnabledAudioStreamsInfo();
    plan.job.inputs.front().audioStreams.clear();
    for (const auto& s : audio)
        plan.job.inputs.front().audioStreams.push_back(int(s.streamId));
    plan.job.audio.enabled = !audio.empty();
    plan.job.output.overwrite = options.overwrite;
    plan.job.output.container = f.muxer;
    plan.videoCopied = plan.job.video.enabled;
    plan.audioCopied = plan.job.audio.enabled;
    plan.expectedDurationUs = Media::KeptDuration(plan.job.inputs.front().keep, item.GetDuration());
    return plan;
}

// Why the parts cannot be joined with the preset; 0 when they can.
Proc::TranscodingErrors JoinPartsRefusal(const std::vector<DataItemPtr>& parts, const PresetFacts& f)
{
    if (parts.size() < 2)
        return Proc::NOT_ENOUGH_FILES_FOR_JOIN;
    const bool audioPreset = !f.hasVideo && f.hasAudio;
    size_t withVideo = 0, withAudio = 0;
    for (const auto& p : parts) {
        if (p->HasVideo() && !p->IsStillImage())
            ++withVideo;
        const size_t enabled = p->GetEnabledAudioStreamsInfo().size();
        if (enabled > 1)
            return Proc::AUDIO_STREAM_SELECTION_DEFICIT_FOR_JOIN;
        withAudio += enabled;
    }
    if (f.hasVideo && withVideo == 0)
        return Proc::NO_VIDEO_STREAMS_FOR_VIDEO_JOIN;
    if (f.hasVideo && withVideo != parts.size())
        return Proc::INCONSISTENT_VIDEO_STREAMS_FOR_JOIN;
    if (audioPreset && withAudio == 0)
        return Proc::NO_AUDIO_STREAMS_FOR_AUDIO_JOIN;
    if (withAudio != 0 && withAudio != parts.size())
        return Proc::INCONSISTENT_AUDIO_STREAMS_FOR_JOIN;
    return Proc::NO_ERRORS;
}

Plan BuildJoin(const DataItem& item, const Options& options, const PresetFacts& f)
{
    const std::vector<DataItemPtr> parts = item.GetJoinParts();
    if (const Proc::TranscodingErrors refusal = JoinPartsRefusal(parts, f))
        Refuse(refusal);
    size_t withAudio = 0;
    for (const auto& p : parts)
        withAudio += p->GetEnabledAudioStreamsInfo().size();

    Plan plan;
    plan.videoCodecId = f.video.codecId;
    plan.audioCodecId = f.audio.codecId;
    Media::ConversionSetup& job = plan.job;
    std::vector<Media::FileToRead> files;
    bool partsFitPreset = true;
    int64_t kept = 0; // the parts' lengths less their cuts
    for (const auto& p : parts) {
        Media::InputSetup in;
        in.path = p->GetInputPath();
        in.parts = PartsOf(*p);
        in.expected = p->GetInputToRead();
        files.push_back({in.path, in.expected});
        const MediaDescription media = p->GetMediaDescription();
        const ModelStreamInfo* v = FirstOf(media, ModelStreamInfo::Video);
        in.videoStream = f.hasVideo && v ? int(v->streamId) : Media::kNoStream;
        in.audioStreams.clear();
        for (const auto& a : p->GetEnabledAudioStreamsInfo()) {
            if (f.hasAudio)
                in.audioStreams.push_back(int(a.streamId));
            partsFitPreset = partsFitPreset && AudioFitsPreset(a, f);
        }
        in.keep = TrimOf(*p);
        const Proc::EffectSettingsChain partVideo = p->GetVideoSettingsChain();
        const Proc::EffectSettingsChain partAudio = p->GetAudioSettingsChain();
        if (in.keep.empty())
            if (auto cut = partVideo.Get<Proc::SettingsFilterCutController>())
                in.keep = Proc::KeepIntervalsOf(*cut);
        if (!in.keep.empty())
            partsFitPreset = false;
        if (f.hasVideo && v && HasEffects(partVideo)) {
            Media::VideoEffectSetup fx = Proc::MakeVideoEffectSetup(partVideo);
            Proc::AddWatermarkOverlays(partVideo, fx);
            fx.keep.clear();
            fx.stabilize.transformsPath.clear();
            const Media::CompiledEffects compiled = Media::CompileVideoEffects(fx, ShownSize(v));
            in.videoFilter = compiled.description;
            in.videoStills = compiled.stills;
            partsFitPreset = false;
        }
        if (f.hasAudio && !in.audioStreams.empty() && HasEffects(partAudio)) {
            Media::AudioEffectSetup fx = Proc::MakeAudioEffectSetup(partAudio);
            fx.keep.clear();
            fx.sampleRate = 0;
            fx.channelLayout.clear();
            in.audioFilter = Media::CompileAudioEffects(fx);
            partsFitPreset = false;
        }
        if (f.hasVideo && v)
            partsFitPreset = partsFitPreset && VideoFitsPreset(*v, f);
        kept += !in.keep.empty() && media.durationUs > 0 ? Media::KeptDuration(in.keep, media.durationUs)
                                                         : p->GetDestinationDuration(true);
        job.inputs.push_back(std::move(in));
    }

    const MediaDescription firstMedia = parts.front()->GetMediaDescription();
    const ModelStreamInfo* firstVideo = FirstOf(firstMedia, ModelStreamInfo::Video);
    job.video.enabled = f.hasVideo;
    job.audio.enabled = f.hasAudio && withAudio != 0;
    job.subtitles = Media::SubtitleMode::Drop;
    job.output.path = item.GetDestinationPath();
    job.output.container = f.muxer;
    job.output.overwrite = options.overwrite;
    job.output.kind = f.gif ? Media::OutputKind::AnimatedGif
        : f.image           ? Media::OutputKind::Image
                            : Media::OutputKind::Media;

    bool copy = item.IsLosslessAllowed() && partsFitPreset && !f.image && !f.gif && !f.trimmed.IsCustomized();
    if (copy) {
        try {
            copy = Media::CanJoinByCopy(files);
        } catch (const Media::MediaError& e) {
            LOG(WARNING) << "Join copy check failed: " << e.what();
            copy = false;
        }
    }
    if (copy) {
        job.video.copy = job.video.enabled;
        job.audio.copy = job.audio.enabled;
        plan.videoCopied = job.video.copy;
        plan.audioCopied = job.audio.copy;
    } else {
        CheckEncoders(f, job.video.enabled, job.audio.enabled);
        if (job.video.enabled) {
            FillVideo(job.video, f, firstVideo);
            UseHardwareEncoder(plan, job.video, f);
        }
        if (job.audio.enabled)
            FillAudio(job.audio, f);
    }
    plan.expectedDurationUs = kept;
    return plan;
}

Plan BuildSingle(const DataItem& item, const Options& options, const PresetFacts& f)
{
    Plan plan;
    plan.videoCodecId = f.video.codecId;
    plan.audioCodecId = f.audio.codecId;
    Media::ConversionSetup& job = plan.job;
    const MediaDescription media = item.GetMediaDescription();
    const ModelStreamInfo* video = FirstOf(media, ModelStreamInfo::Video);
    const bool sourceHasPicture = video != nullptr;
    const auto enabledAudio = item.GetEnabledAudioStreamsInfo();
    const bool audioOnlyPreset = !f.hasVideo && f.hasAudio;

    if ((f.image || f.gif) && !sourceHasPicture)
        Refuse(Proc::NO_ELIGIBLE_STREAMS);
    if (audioOnlyPreset && enabledAudio.empty())
        Refuse(Proc::NO_INPUT_AUDIO_STREAM_FOR_AUDIO_PRESET);
    if (!f.hasVideo && !f.hasAudio)
        Refuse(Proc::UNSUPPORTED_MEDIA_TYPE);

    Media::InputSetup in;
    in.path = item.GetInputPath();
    in.parts = PartsOf(item);
    const std::string output = item.GetDestinationPath();
    in.videoStream = f.hasVideo && video ? int(video->streamId) : Media::kNoStream;

    // Audio tracks the user chose, as many as the output format holds.
    in.audioStreams.clear();
    if (f.hasAudio) {
        const Conf::FormatRecord* format = Conf::FindFormat(f.formatId);
        size_t limit = format && format->audioTrackLimit > 0 ? size_t(format->audioTrackLimit) : 0;
        for (const auto& a : enabledAudio) {
            if (limit != 0 && in.audioStreams.size() >= limit)
                break;
            in.audioStreams.push_back(int(a.streamId));
        }
    }

    // Cut: the item's trim, else a cut controller in its video chain.
    in.keep = TrimOf(item);
    if (in.keep.empty() && options.videoChain) {
        if (auto cut = options.videoChain->Get<Proc::SettingsFilterCutController>())
            in.keep = Proc::KeepIntervalsOf(*cut);
    }

    // Effects.
    bool videoEffects = false;
    Media::VideoEffectSetup videoFx;
    if (options.videoChain) {
        videoFx = Proc::MakeVideoEffectSetup(*options.videoChain);
        Proc::AddWatermarkOverlays(*options.videoChain, videoFx);
        videoEffects = HasEffects(*options.videoChain);
        // Captions are drawn in output pixels: the output size is made inside the effects,
        // before them (the job's own resize then finds the picture at its size already).
        if (!videoFx.captions.empty() && video && videoFx.outputWidth == 0) {
            int w = 0, h = 0;
            Media::ResizeMode mode = Media::ResizeMode::Letterbox;
            const Media::VideoSourceSize shown = ShownSize(video);
            TargetSize(f.video, shown.width, shown.height, w, h, mode);
            if (w > 0 && h > 0) {
                videoFx.outputWidth = w;
                videoFx.outputHeight = h;
                videoFx.resizeMode = mode;
            }
        }
    }
    videoFx.keep.clear(); // the job cuts; the graph must not cut again

    // Subtitles, as DecideSubtitles tells the subtitles editor; a mixer left in the chain by an
    // earlier choice draws nothing unless the chosen subtitles are burnt in.
    job.subtitles = Media::SubtitleMode::Drop;
    const SubtitleDecision subtitleOutput = DecideSubtitles(item, BurnAsked(options.videoChain));
    const int subtitleStream = item.GetSubtitleStreamForConversion();
    const Media::FileToRead externalSubtitles = item.GetExternalSubtitles();
    if (subtitleOutput.output == SubtitleOutput::Track) {
        in.subtitleStreams.push_back(subtitleStream);
        job.subtitles = Media::SubtitleMode::Convert;
        videoFx.subtitles = {};
    } else if (subtitleOutput.output == SubtitleOutput::Burnt) {
        if (!externalSubtitles.path.empty()) {
            const SubtitlesManager* subtitles = item.GetSubtitlesManager();
            videoFx.subtitles.path = externalSubtitles.path;
            in.subtitleFiles.push_back(externalSubtitles);
            videoFx.subtitles.streamIndex = -1;
            videoFx.subtitles.characterEncoding = subtitles ? subtitles->encoding : std::string();
        } else {
            videoFx.subtitles.path = in.path;
            videoFx.subtitles.streamIndex = SubtitlePosition(item, subtitleStream);
            videoFx.subtitles.characterEncoding.clear();
        }
        videoEffects = true;
    } else {
        videoFx.subtitles = {};
    }
    if (videoEffects && in.videoStream >= 0) {
        // Stabilisation measures the kept part first (into a transforms file in the scratch
        // folder) and corrects in the real pass; without a scratch folder or the two-pass
        // filters it falls back to its single-pass form.
        videoFx.stabilize.transformsPath.clear();
        if (videoFx.stabilize.enabled && !options.scratchDir.empty() && Media::HasTwoPassStabilizer()) {
            videoFx.stabilize.transformsPath = ScratchFileName(options.scratchDir, item, ".trf");
            in.videoMeasureFilter = Media::CompileStabilizeDetect(videoFx);
            plan.scratchFiles.push_back(videoFx.stabilize.transformsPath);
        }
        const Media::VideoSourceSize size = ShownSize(video);
        const Media::CompiledEffects compiled = Media::CompileVideoEffects(videoFx, size);
        in.videoFilter = compiled.description;
        in.videoStills = compiled.stills;
    }
    bool audioEffects = false;
    if (options.audioChain && !options.audioChain->IsEmpty() && !in.audioStreams.empty()) {
        Media::AudioEffectSetup audioFx = Proc::MakeAudioEffectSetup(*options.audioChain);
        audioFx.keep.clear();
        audioFx.sampleRate = 0;
        audioFx.channelLayout.clear();
        audioEffects = HasEffects(*options.audioChain);
        if (audioEffects)
            in.audioFilter = Media::CompileAudioEffects(audioFx);
    }

    job.output.path = output;
    job.output.container = f.muxer;
    job.output.overwrite = options.overwrite;
    job.output.kind = f.gif ? Media::OutputKind::AnimatedGif
        : f.image           ? Media::OutputKind::Image
                            : Media::OutputKind::Media;
    // The kept parts of the cut, or the trimmed length.
    const int64_t kept = !in.keep.empty() && media.durationUs > 0
        ? Media::KeptDuration(in.keep, media.durationUs)
        : item.GetDestinationDuration(true) > 0
        ? item.GetDestinationDuration(true)
        : Media::KeptDuration(in.keep, std::max<int64_t>(0, media.durationUs));
    if (f.image && !media.stillImage)
        job.output.imageTimeUs = std::min<int64_t>(kept / 2, 5000000);

    job.video.enabled = f.hasVideo && in.videoStream >= 0;
    job.audio.enabled = f.hasAudio && !in.audioStreams.empty();

    // Stream copy (lossless conversion) where the output holds the input's streams as they are.
    const bool mayCopy = item.IsLosslessAllowed() && !f.image && !f.gif && in.keep.empty()
        && options.jobType != Converter::SIJT_PREVIEW_CLIP;
    // A bitrate or quality the user chose for the main stream is encoded, never copied over.
    const bool mainCustomized = f.trimmed.IsCustomized();
    if (mayCopy && !(mainCustomized && f.hasVideo) && job.video.enabled && !videoEffects && !media.stillImage
        && VideoFitsPreset(*video, f) && CopyPossible(*video, f.muxer, output)) {
        job.video.copy = true;
        const int rotation = f.trimmed.GetRotation();
        if (rotation % 360 != 0)
            job.video.rotation = StoredRotation(video, rotation);
    }
    if (mayCopy && !(mainCustomized && audioOnlyPreset) && job.audio.enabled && !audioEffects) {
        bool fits = true;
        for (int id : in.audioStreams) {
            const auto it = std::find_if(enabledAudio.begin(), enabledAudio.end(),
                                         [id](const ModelStreamInfo& s) { return int(s.streamId) == id; });
            fits = fits && it != enabledAudio.end() && AudioFitsPreset(*it, f)
                && CopyPossible(*it, f.muxer, output);
        }
        job.audio.copy = fits;
    }
    CheckEncoders(f, job.video.enabled && !job.video.copy, job.audio.enabled && !job.audio.copy);
    if (job.video.enabled && !job.video.copy) {
        FillVideo(job.video, f, video);
        UseHardwareEncoder(plan, job.video, f);
    }
    if (job.audio.enabled && !job.audio.copy)
        FillAudio(job.audio, f);
    plan.videoCopied = job.video.enabled && job.video.copy;
    plan.audioCopied = job.audio.enabled && job.audio.copy;
    plan.expectedDurationUs = (f.image) ? 0 : kept;

    job.inputs.push_back(std::move(in));
    return plan;
}

} // namespace

void FrameRateFraction(double fps, int& num, int& den)
{
    num = 0;
    den = 1;
    if (!(fps > 0))
        return;
    const double rounded = std::round(fps);
    if (std::fabs(fps - rounded) < 1e-6) {
        num = int(rounded);
        return;
    }
    // NTSC rates: 29.97 = 30000/1001, 23.976 = 24000/1001, 59.94 = 60000/1001.
    const double ntsc = std::round(fps * 1.001);
    if (std::fabs(fps - ntsc / 1.001) < 0.005) {
        num = int(ntsc) * 1000;
        den = 1001;
        return;
    }
    num = int(std::round(fps * 1000));
    den = 1000;
}

bool BurnAsked(const Proc::EffectSettingsChain* videoChain)
{
    const auto mixer = videoChain ? videoChain->Get<Proc::SettingsSubtitleMixer>() : nullptr;
    return mixer && mixer->IsBurnt();
}

SubtitleDecision DecideSubtitles(const DataItem& item, bool burn)
{
    const int stream = item.GetSubtitleStreamForConversion();
    const bool external = !item.GetExternalSubtitlesPath().empty();
    if (item.IsJoinedItem() || (stream < 0 && !external))
        return {};
    const PresetFacts f = ReadPreset(item);
    if (!f.hasVideo || f.image || f.gif || !FirstOf(item.GetMediaDescription(), ModelStreamInfo::Video))
        return {}; // no moving picture to carry them
    if (external)
        return {SubtitleOutput::Burnt, false}; // an added file is drawn; it never becomes a stream
    std::string codec;
    for (const ModelStreamInfo& s : item.GetSubtitleStreamsInfo())
        if (int(s.streamId) == stream)
            codec = s.codecId;
    const Conf::FormatRecord* format = f.muxer.empty() ? Conf::FindFormat(f.formatId) : nullptr;
    const std::string muxer = format ? std::string(format->muxer) : f.muxer;
    const bool keeps = SoftSubtitleContainer(muxer, f.formatId)
        && Media::CanKeepSubtitleCodec(codec, muxer, item.GetDestinationPath());
    const bool drawable = Media::IsTextSubtitleCodec(codec); // drawing takes text, not pictures
    if (keeps && drawable)
        return {burn ? SubtitleOutput::Burnt : SubtitleOutput::Track, true};
    if (keeps)
        return {SubtitleOutput::Track, false};
    if (drawable)
        return {SubtitleOutput::Burnt, false};
    return {}; // neither kept nor drawable: left out
}

Media::VideoSourceSize OutputPictureSize(const DataItem& item)
{
    const PresetFacts f = ReadPreset(item);
    const Media::VideoSourceSize shown =
        ShownSize(FirstOf(item.GetMediaDescription(), ModelStreamInfo::Video));
    int w = 0, h = 0;
    Media::ResizeMode mode = Media::ResizeMode::Letterbox;
    TargetSize(f.video, shown.width, shown.height, w, h, mode);
    return w > 0 && h > 0 ? Media::VideoSourceSize{w, h} : shown;
}

Proc::TranscodingErrors JoinRefusal(const DataItem& joined)
{
    return JoinPartsRefusal(joined.GetJoinParts(), ReadPreset(joined));
}

Plan BuildItemJob(const DataItem& item, const Options& options)
{
    const PresetFacts f = ReadPreset(item);
    if (item.GetDestinationPath().empty())
        Refuse(Proc::CAN_NOT_CREATE_OUTPUT_FILE, {}, "no output path");
    if (!f.muxer.empty() && !Media::MuxerExists(f.muxer))
        Refuse(Proc::DATAHELPER_UNAVAILABLE, {}, "no muxer " + f.muxer);

    Plan plan;
    if (options.jobType == Converter::SIJT_LOSSLESS_TRIM
        || options.jobType == Converter::SIJT_LOSSLESS_ROTATE) {
        plan = BuildLossless(item, options, f);
    } else if (item.IsJoinedItem()) {
        plan = BuildJoin(item, options, f);
    } else {
        plan = BuildSingle(item, options, f);
    }
    if (options.jobType == Converter::SIJT_PREVIEW_CLIP && options.previewDurationUs > 0) {
        plan.job = Media::PreviewClipSetup(plan.job, 0, options.previewDurationUs);
        if (plan.expectedDurationUs > 0)
            plan.expectedDurationUs = std::min(plan.expectedDurationUs, options.previewDurationUs);
    }
    // The file analysed (or taken from a folder others may write) is read, or nothing; a file
    // taken has its output written exactly where it was taken.
    if (!item.IsJoinedItem()) {
        plan.job.inputs.front().expected = item.GetInputToRead();
        plan.job.output.folder = item.GetExpectedOutputFolder();
    }
    return plan;
}

Media::LosslessTrimPlan PlanLosslessTrim(const DataItem& item)
{
    std::vector<Media::KeepInterval> keep = LosslessKeepOf(item);
    if (keep.empty())
        keep.push_back(Media::KeepInterval{});
    return Media::PlanLosslessTrim(item.GetInputPath(), item.GetInputToRead(), keep);
}

} // namespace Velmora::ItemJob
