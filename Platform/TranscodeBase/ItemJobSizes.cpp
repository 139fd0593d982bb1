// What an item's output will weigh, from the job it would run (see PredictOutputRange).

#include "TranscodeBase/ItemJob.h"

#include "SetupFacets/FormatInfo.h"
#include "TranscodeBase/QualityScale.h"
#include "TuningSets/EffectSettingsChain.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace Velmora::ItemJob {

namespace {

constexpr int kLambdaPerQp = 118; // FFmpeg's lambda per quantiser step

std::string LowerCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Bits per coded pixel: what an encoder spends at its default quality, and the most it can
// use however high a constant bitrate is set (measured on detailed test pictures). Where
// `ceilingAt` is set, the ceiling was measured at pictures of that many pixels: smaller pictures
// take more bits per pixel, larger ones fewer (by the root in kCeilingExponent: 0.80 bits at
// 320x240 and 0.56 at 640x360 for x264, 0.80 and 0.46 for VP9).
struct CodecSpend
{
    const char* encoder;
    double qualityBits; // at `atQuality` of its own scale
    int atQuality;
    double ceilingBits;
    double ceilingAt = 0; // pixels per picture; 0: the same at every size
};

constexpr double kCeilingExponent = 0.4;

const CodecSpend& SpendOf(const std::string& encoder)
{
    static const CodecSpend kTable[] = {
        {"libx264", 0.155, 20, 0.85, 320 * 240},
        {"libx265", 0.11, 24, 0.5},
        {"libvpx", 0.36, 10, 0.6},
        {"libvpx-vp9", 0.2, 31, 0.5, 640 * 360},
        {"libaom-av1", 0.15, 30, 0.45},
        {"mpeg4", 0.5, 4, 0.95},
        {"mpeg2video", 0.6, 4, 0.4},
        {"mpeg1video", 0.7, 4, 0.6},
        {"wmv2", 0.55, 4, 1.0},
        {"flv", 0.6, 4, 1.0},
        {"h263", 0.6, 4, 1.0},
        {"libtheora", 0.5, 6, 0.9},
    };
    static const CodecSpend kOther{"", 0.3, 0, 1.0};
    for (const CodecSpend& c : kTable)
        if (encoder == c.encoder || (encoder.find("h264_") == 0 && std::string(c.encoder) == "libx264")
            || (encoder.find("hevc_") == 0 && std::string(c.encoder) == "libx265"))
            return c;
    return kOther;
}

int64_t OptionInt(const std::map<std::string, std::string>& options, const char* key, int64_t fallback)
{
    const auto it = options.find(key);
    if (it == options.end())
        return fallback;
    try {
        return std::stoll(it->second);
    } catch (const std::exception&) {
        return fallback;
    }
}

// How far an encoder strays from the rate it is given, or its quality stands for; how low
// quality-based sound may go below the rate its scale names (a plain tone: 0.3 of it).
constexpr double kSpread = 0.1;
constexpr double kVbrLow = 0.28;

// The stereo rate the quality scale of a quality-based sound encoder names (for music), 0
// when the setup is no such encoding.
double VbrNominalRate(const Media::AudioSettings& audio)
{
    const auto it = audio.options.find("global_quality");
    if (audio.bitrateMode != Media::BitrateMode::Vbr || it == audio.options.end())
        return 0;
    double q = 0;
    try {
        q = std::stod(it->second) / kLambdaPerQp;
    } catch (const std::exception&) {
        return 0;
    }
    const std::string enc = LowerCase(audio.encoder);
    if (enc == "libmp3lame") {
        // LAME's V0 .. V9.
        static const double kRates[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};
        return kRates[std::clamp(int(std::lround(q)), 0, 9)] * 1000;
    }
    if (enc == "libvorbis") {
        // Vorbis q0 .. q10.
        static const double kRates[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};
        return kRates[std::clamp(int(std::lround(q)), 0, 10)] * 1000;
    }
    // FFmpeg's AAC, 0.1 .. 2 (what the editors' scale maps to it).
    const double scale = std::clamp((2.0 - q) * double(Converter::kWorstVbrQuality) / 1.9, 0.0, 31.0);
    return double(Converter::AudioVbrBitrate(int64_t(std::lround(scale))));
}

} // namespace

std::pair<uint64_t, uint64_t> PredictOutputRange(const DataItem& item)
{
    Plan plan;
    try {
        // With the item's effects, as its conversion runs: a cut changes the length and whether
        // the streams can be copied.
        const Proc::EffectSettingsChain video = item.GetVideoSettingsChain();
        const Proc::EffectSettingsChain audio = item.GetAudioSettingsChain();
        Options options;
        options.videoChain = &video;
        options.audioChain = &audio;
        plan = BuildItemJob(item, options);
    } catch (const std::exception&) {
        return {0, 0};
    }
    const Media::ConversionSetup& job = plan.job;
    if (job.output.kind == Media::OutputKind::Image)
        return {0, 0};
    const MediaDescription media = item.GetMediaDescription();
    const double seconds =
        double(plan.expectedDurationUs > 0 ? plan.expectedDurationUs : media.durationUs) / 1e6;
    // A still picture makes a GIF of one frame, whatever its duration reads.
    const bool stillGif = media.stillImage && job.output.kind == Media::OutputKind::AnimatedGif;
    if (seconds <= 0 && !stillGif)
        return {0, 0};
    double bits = 0;    // what an encoder meets within about 10%
    double vbrBits = 0; // quality-based sound at the rate its scale names for music

    const ModelStreamInfo* video = FirstOf(media, ModelStreamInfo::Video);
    if (job.video.enabled && video) {
        const Media::VideoSourceSize shown = ShownSize(video);
        double width = shown.width, height = shown.height;
        if (job.video.width > 0 && job.video.height > 0) {
            width = job.video.width;
            height = job.video.height;
            if (job.video.resizeMode == Media::ResizeMode::KeepAspect && shown.width > 0
                && shown.height > 0) {
                const double scale = std::min(width / shown.width, height / shown.height);
                width = shown.width * scale;
                height = shown.height * scale;
            }
        }
        double fps = video->frameRate > 0 ? video->frameRate : 25.0;
        if (job.video.frameRateNum > 0 && job.video.frameRateDen > 0)
            fps = double(job.video.frameRateNum) / job.video.frameRateDen;
        // A DVD frame shows a picture of another shape between black bars, which cost next to
        // nothing: count the pictured part (the bars' edges and the finer detail of a picture
        // scaled down make it cost more than its share of the area, hence the root).
        double pictured = 1.0;
        if (job.video.dvdAspect && shown.width > 0 && shown.height > 0) {
            const double aspect = double(shown.width) / shown.height;
            const bool wide =
                std::abs(std::log(aspect / (16.0 / 9.0))) < std::abs(std::log(aspect / (4.0 / 3.0)));
            const double shape = wide ? 16.0 / 9.0 : 4.0 / 3.0;
            pictured = std::pow(std::min(aspect, shape) / std::max(aspect, shape), 0.45);
        }
        const double pixelsPerSecond = width * height * fps * pictured;
        if (plan.videoCopied) {
            double rate = double(video->bitrate);
            if (rate <= 0 && media.bitrate > 0) {
                rate = double(media.bitrate);
                for (const auto& s : media.streams)
                    if (s.kind == ModelStreamInfo::Audio)
                        rate -= double(s.bitrate);
            }
            bits += std::max(0.0, rate) * seconds;
        } else if (job.output.kind == Media::OutputKind::AnimatedGif) {
            // LZW-coded palette pictures, dithered.
            bits += (stillGif ? width * height : pixelsPerSecond * seconds) * 8 * 0.16;
        } else {
            const CodecSpend& spend = SpendOf(LowerCase(job.video.encoder));
            double rate = 0;
            const int64_t crf = OptionInt(job.video.options, "crf", -1);
            const int64_t lambda = OptionInt(job.video.options, "global_quality", -1);
            if (job.video.bitrate > 0) {
                // A constant bitrate is a target the encoder meets only when the pictures need it.
                double ceiling = spend.ceilingBits;
                if (spend.ceilingAt > 0 && width * height > 0)
                    ceiling *=
                        std::clamp(std::pow(width * height / spend.ceilingAt, -kCeilingExponent), 0.5, 2.0);
                rate = std::min(double(job.video.bitrate), pixelsPerSecond * ceiling);
            } else if (crf >= 0) {
                rate =
                    pixelsPerSecond * spend.qualityBits * std::pow(2.0, double(spend.atQuality - crf) / 6.0);
            } else if (lambda > 0) {
                const double q = std::max(1.0, double(lambda) / kLambdaPerQp);
                rate = pixelsPerSecond * spend.qualityBits * double(spend.atQuality) / q;
            } else {
                rate = pixelsPerSecond * spend.qualityBits;
            }
            bits += rate * seconds;
        }
    }
    if (job.audio.enabled) {
        const auto enabled = item.GetEnabledAudioStreamsInfo();
        for (const int id : job.inputs.empty() ? std::vector<int>{} : job.inputs.front().audioStreams) {
            const auto it = std::find_if(enabled.begin(), enabled.end(),
                                         [id](const ModelStreamInfo& s) { return int(s.streamId) == id; });
            if (it == enabled.end())
                continue;
            const double channels = double(std::max(it->channels, 1));
            const double pcm = double(it->sampleRate > 0 ? it->sampleRate : 48000) * channels * 16;
            double rate = 0;
            if (plan.audioCopied) {
                rate = it->bitrate > 0 ? double(it->bitrate) : pcm;
            } else {
                const std::string enc = LowerCase(job.audio.encoder);
                const int sampleRate = job.audio.sampleRate > 0
                    ? job.audio.sampleRate
                    : (it->sampleRate > 0 ? it->sampleRate : 48000);
                const auto& layout = Conf::LayoutRecord::Find(job.audio.channelLayout);
                const double outChannels = layout.channels > 0 ? double(layout.channels) : channels;
                const double outPcm = double(sampleRate) * outChannels * 16;
                if (enc.find("pcm_") == 0)
                    rate = outPcm
                        * (enc.find("24") != std::string::npos       ? 1.5
                               : enc.find("32") != std::string::npos ? 2.0
                                                                     : 1.0);
                else if (enc == "flac" || enc == "alac")
                    rate = outPcm * 0.45;
                else if (job.audio.bitrate > 0)
                    rate = double(job.audio.bitrate);
                else if (const double nominal = VbrNominalRate(job.audio); nominal > 0) {
                    vbrBits += nominal * std::max(outChannels, 1.0) / 2 * seconds;
                    continue;
                } else
                    rate = 128000.0 * outChannels / 2;
            }
            bits += rate * seconds;
        }
    }
    // Container structures: about one per cent. Quality-based sound spends what the sound
    // needs: music comes near its scale's rate, a plain tone at under a third of it.
    const double low = (bits * (1 - kSpread) + vbrBits * kVbrLow) / 8 * 1.01;
    const double high = (bits * (1 + kSpread) + vbrBits * (1 + kSpread)) / 8 * 1.01;
    return {uint64_t(low), uint64_t(high)};
}

} // namespace Velmora::ItemJob
