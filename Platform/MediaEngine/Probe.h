#pragma once
// Probing: what a media file holds (container, duration, streams), read without decoding more
// than the demuxer needs. Free of FFmpeg headers.
//
// Threads: Probe may run on any thread; each call opens its own input. Errors: every failure
// throws MediaError with its kind (CannotOpen: missing or unreadable; InvalidData: corrupt or
// hostile header; Unsupported: no audio or video stream; Stopped / TimedOut).

#include "MediaEngine/FileIdentity.h"
#include "MediaEngine/InputFile.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Velmora::Media {

class JobControl;
class MediaInput;
struct InputLimits;

enum class StreamKind {
    Unknown,
    Video,
    Audio,
    Subtitle,
    Attachment,
    Data
};
const char* StreamKindName(StreamKind kind);

// A track's title from its tags: "title", else the MP4 or QuickTime handler's name unless that
// is a muxer's stock name ("SoundHandler", "Core Media Audio"); empty when it has none. The keys
// are compared without case.
std::string TrackTitle(const std::map<std::string, std::string>& tags);

struct Rational
{
    int num = 0;
    int den = 0;
    bool IsValid() const { return num > 0 && den > 0; }
    double ToDouble() const { return IsValid() ? double(num) / den : 0.0; }
    bool operator==(const Rational& o) const { return num == o.num && den == o.den; }
};

struct StreamInfo
{
    int index = -1;   // position in the container
    int streamId = 0; // the container's own id (MPEG-PS stream id, track id)
    StreamKind kind = StreamKind::Unknown;
    std::string codecName; // short name: "h264", "aac", "subrip"; empty when unknown
    std::string codecLongName;
    std::string profile;  // "High", "LC"; empty when none
    std::string language; // ISO 639 code; empty when absent or "und"
    std::string title;
    std::map<std::string, std::string> metadata;
    bool isDefault = false;
    bool isForced = false;
    int64_t bitRate = 0;     // bits per second, 0 when unknown
    int64_t durationUs = -1; // -1 when unknown
    int64_t frameCount = -1; // -1 when the container does not say

    // Video (and bitmap subtitles: width/height).
    int width = 0;
    int height = 0;
    Rational avgFrameRate;        // invalid (0/0) when unknown
    Rational realFrameRate;       // the lowest rate that represents all timestamps
    Rational sampleAspectRatio;   // 0/0 when unknown (treat as square)
    Rational displayAspectRatio;  // from size and sample aspect; 0/0 without a size
    std::string pixelFormat;      // "yuv420p"; empty when unknown
    int rotation = 0;             // 0, 90, 180 or 270: degrees the picture must be turned
                                  // counter-clockwise for display (display matrix)
    bool attachedPicture = false; // cover art in an audio file

    // Audio.
    int sampleRate = 0;
    int channels = 0;
    std::string channelLayout;         // "mono", "stereo", "5.1(side)"
    bool channelLayoutGuessed = false; // the file gave only a count; the name is the default
    uint64_t channelMask = 0;          // AV_CH_* bits, 0 when the order is not native
    std::string sampleFormat;          // "fltp", "s16"
    int bitsPerSample = 0;

    // Subtitles.
    bool textSubtitle = false;
    bool bitmapSubtitle = false;
};

struct MediaInfo
{
    std::string path;                     // as given (for a DVD: the VIDEO_TS folder)
    std::vector<std::string> sourceFiles; // files read back to back; one for a plain file
    std::string formatName;               // demuxer short name: "mov,mp4,m4a,3gp,3g2,mj2"
    std::string formatLongName;
    std::vector<std::string> formatExtensions;
    int64_t durationUs = -1; // -1 when unknown
    std::optional<int64_t> startTimeUs;
    int64_t fileSize = -1; // bytes, -1 when unknown
    int64_t bitRate = 0;   // bits per second, 0 when unknown
    std::string title;
    std::map<std::string, std::string> metadata;
    bool stillImage = false; // a single picture (PNG, JPEG, ...)
    std::vector<StreamInfo> streams;

    std::vector<const StreamInfo*> StreamsOf(StreamKind kind) const;
    bool HasVideo() const; // a video stream that is not an attached picture
    bool HasAudio() const;
    const StreamInfo* MainVideo() const&; // first non-cover video stream, or null
    const StreamInfo* MainAudio() const&; // default audio stream, else the first, or null
    // The streams live in the description: never point into one that is about to go.
    const StreamInfo* MainVideo() const&& = delete;
    const StreamInfo* MainAudio() const&& = delete;
};

struct ProbeOptions
{
    std::chrono::milliseconds timeout{15000}; // open + stream info
    int64_t probeSize = 32 * 1024 * 1024;     // bytes
    int64_t analyzeDurationUs = 10 * 1000 * 1000;
    bool requireAudioOrVideo = true; // refuse (Unsupported) files without either
};

// Opens `utf8Path` as the file `expected` names (InputFile::Open: a plain local file, never a
// URL or protocol) and describes it.
MediaInfo Probe(const std::string& utf8Path, const ExpectedInput& expected, JobControl* control = nullptr,
                ProbeOptions options = {});

// Reads `parts` back to back as one input (DVD title set VOBs, split MPEG-PS recordings).
// The result's path is `displayPath`, its sourceFiles the parts' paths, its fileSize their sum.
MediaInfo ProbeParts(const std::vector<InputFilePtr>& parts, const std::string& displayPath,
                     JobControl* control = nullptr, ProbeOptions options = {});

// The stored size of a PNG or JPEG picture file, read from its header alone (no decoding, a
// few kilobytes read at most). False for other files or a header that does not say.
bool PeekPictureSize(const InputFile& file, int& width, int& height);

// The limits Probe opens a file with (MediaEngine/MediaInput.h).
InputLimits ProbeLimits(const ProbeOptions& options);

// Describes an input the caller has already opened (no second open). Applies the same checks.
MediaInfo DescribeInput(const MediaInput& input, const ProbeOptions& options = {});

} // namespace Velmora::Media
