#pragma once
// The plain description of one conversion job: what to read, what to write and how.
// Only std types (plus the effect compiler's plain structs): callers build it without FFmpeg.
//
// Times are microseconds of the input's own timeline (0 = the first frame). Bitrates are bits
// per second.

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/FileIdentity.h"
#include "MediaEngine/FilterGraph.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Velmora::Media {

// Stream choice values for `InputSetup::videoStream` and the entries of `audioStreams`.
constexpr int kAutoStream = -2; // the file's main stream of that kind (none when absent)
constexpr int kNoStream = -1;

// One source of the job. Several inputs are joined one after another into the output.
struct InputSetup
{
    std::string path; // UTF-8
    // Files read back to back as this one input (a DVD title's VOBs, in playing order), each
    // the file its identity names; empty = `path` alone. A DVD folder given as `path` with no
    // parts is read as its main title (its files then opened as `expected` says: unchecked).
    std::vector<FileToRead> parts;
    // What `path` (a single file, no parts) must be when it is opened (InputFile::Open): a set
    // identity, which it must also still have, unchanged, when the output is finished (else
    // the job fails with kInputNotAsTaken), or ExpectedInput::Unchecked(). Unset: nothing is
    // read.
    ExpectedInput expected;
    int videoStream = kAutoStream;              // container stream index, kAutoStream, kNoStream
    std::vector<int> audioStreams{kAutoStream}; // container stream indexes; empty = no audio
    std::vector<int> subtitleStreams;           // container stream indexes; empty = none

    // Parts of the input that reach the output, in order, not overlapping; empty = all.
    // The job cuts them itself (seek, drop, close the gaps): the effect descriptions below
    // must not cut again.
    std::vector<KeepInterval> keep;

    // Effect descriptions from the effect compiler ("[in]...[out]" or a plain chain; empty =
    // none) and the still pictures they name.
    std::string videoFilter;
    // Subtitle files `videoFilter` draws (a subtitle file added to the item), each the file its
    // identity names: the filter reads them through the descriptors opened for the job.
    std::vector<FileToRead> subtitleFiles;
    std::vector<FilterGraph::Still> videoStills;
    std::string audioFilter;

    // A measuring filter chain (two-pass stabilisation's detect pass, from
    // CompileStabilizeDetect) run over the kept parts of the video before the real pass, its
    // pictures discarded; empty = none. The files it writes are the caller's to remove.
    std::string videoMeasureFilter;
};

enum class BitrateMode {
    Vbr, // quality-driven when `quality` > 0, else an average of `bitrate`
    Cbr, // `bitrate` as a target held to a one-second buffer (max = target), never padded
};

struct VideoSettings
{
    bool enabled = true; // false: the output has no video
    bool copy = false;   // stream copy ("lossless"): no decode, no effects
    std::string encoder = "libx264";
    std::string fallbackEncoder; // when `encoder` is a hardware one this machine cannot use
    BitrateMode bitrateMode = BitrateMode::Vbr;
    int64_t bitrate = 0; // 0 = the encoder's default
    int quality = 0;     // 1 (smallest) .. 6 (best); 0 = bitrate or encoder default
    int width = 0;       // 0 = as the source (after effects)
    int height = 0;
    ResizeMode resizeMode = ResizeMode::Stretch;
    // DVD-Video frames: `width` x `height` (720x576 or 720x480) shows 4:3 or 16:9 only. The
    // picture is fitted into whichever of the two is nearer its own shape and stored with the
    // matching pixel aspect.
    bool dvdAspect = false;
    int frameRateNum = 0; // 0 = as the source
    int frameRateDen = 1;
    std::string pixelFormat;                    // empty = the encoder's best match for the source
    int rotation = -1;                          // copied streams: the display rotation to store, degrees
                                                // clockwise (0, 90, 180, 270); -1 keeps the source's.
                                                // Converted pictures are always turned upright instead.
    std::map<std::string, std::string> options; // extra encoder options ("preset" -> "fast")
};

struct AudioSettings
{
    bool enabled = true; // false: the output has no audio
    bool copy = false;   // stream copy
    std::string encoder = "aac";
    BitrateMode bitrateMode = BitrateMode::Vbr;
    int64_t bitrate = 0;       // 0 = the encoder's default
    int sampleRate = 0;        // 0 = as the source (or the nearest the encoder takes)
    std::string channelLayout; // "mono", "stereo", "5.1"; empty = as the source
    std::map<std::string, std::string> options;
};

enum class SubtitleMode {
    Convert, // text subtitles become the container's text codec; others copied if it can
    Copy,    // copied when the container holds their codec, else dropped
    Drop,
};

enum class OutputKind {
    Media,       // video and/or audio file
    Image,       // one picture (png, jpg, bmp, tiff, webp) taken at `imageTimeUs`
    AnimatedGif, // palettegen + paletteuse, two passes over the kept range
};

struct OutputSetup
{
    std::string path;       // wished target (UTF-8); the job may pick a free name
    std::string container;  // muxer short name ("mp4", "matroska"); empty = by extension
    bool overwrite = false; // replace an existing target; else a free name is chosen
    OutputKind kind = OutputKind::Media;
    int64_t imageTimeUs = 0;                     // Image: where the picture is taken (after the cut)
    std::map<std::string, std::string> metadata; // container tags ("title" -> "...")
    // Set: the folder of `path` must be this very folder (not a link or another folder put
    // at its path); otherwise nothing is written and the job fails with kOutputFolderReplaced.
    ExpectedFolder folder;
};

struct ConversionSetup
{
    std::vector<InputSetup> inputs; // one, or several to join
    OutputSetup output;
    VideoSettings video;
    AudioSettings audio;
    SubtitleMode subtitles = SubtitleMode::Convert;
    // Threads the job's video decoder, video encoder and filter graphs may each use; 0 = as
    // many as the machine has (the usual choice for a job that runs alone). A batch that runs
    // several jobs side by side gives each a share of the cores. A "threads" entry of
    // `video.options` still wins for the encoder.
    int threads = 0;
};

// A short clip of `item` with the item's settings: `durationUs` from `startUs` on (the item's
// own cut, when it has one, is narrowed to that window).
ConversionSetup PreviewClipSetup(const ConversionSetup& item, int64_t startUs = 0,
                                 int64_t durationUs = 30000000);

// Stream copy of `keep` of the input's video and audio, cut at key frames so both stay in sync.
// The input is the file `expected` names at `input`.
ConversionSetup LosslessTrimSetup(const std::string& input, const ExpectedInput& expected,
                                  const std::vector<KeepInterval>& keep, const std::string& output);

// Stream copy with the video's display rotation set to `degrees` clockwise (0, 90, 180, 270).
ConversionSetup LosslessRotateSetup(const std::string& input, const ExpectedInput& expected, int degrees,
                                    const std::string& output);

} // namespace Velmora::Media
