#pragma once
// What the player reads: one stream of a file, decoded on the caller's thread, run through the
// effect graph of the view it shows and handed out in a fixed format on the view's own timeline.
// Free of FFmpeg headers.
//
// Timeline: microseconds from the container's start with the cut already made: the kept parts
// of `keep` are laid end to end from 0, so a frame at input time 12 s in a file whose first
// kept part is [10 s, 20 s) comes out at 2 s. Without `keep` the timeline is the file's own.
//
// Threads: a reader belongs to one thread at a time (the engine gives each its own decoding
// thread). Errors: MediaError (CannotOpen, Unsupported, InvalidData, TimedOut, Stopped).
// Stopping: a reader given a JobControl leaves any read, seek or open that blocks as soon as the
// control is stopped (MediaError Stopped), from any thread.

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/FileIdentity.h"
#include "MediaEngine/FilterGraph.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Media {

class JobControl;

// One stream of a view, as the player asks for it. Plain values only.
struct PlaybackStream
{
    enum class Kind {
        Video,
        Audio
    };
    Kind kind = Kind::Video;
    std::string path;               // UTF-8
    int streamIndex = -2;           // container stream index; -2 = the file's main stream
    std::vector<KeepInterval> keep; // parts shown, in order, not overlapping; empty = all
    // Effects from the effect compiler ("[in]...[out]" or a plain chain; empty = none) and the
    // still pictures they name. The picture is turned upright before them.
    std::string filter;
    std::vector<FilterGraph::Still> stills;
    // Video after the effects: size (0 = keep) and frame rate (0/1 = keep), as a conversion
    // with the same preset makes them.
    int width = 0;
    int height = 0;
    ResizeMode resizeMode = ResizeMode::Letterbox;
    FilterGraph::Ratio frameRate{0, 1};
    int64_t durationUs = -1; // length of the timeline, -1 unknown
    bool stillImage = false; // a picture file: one frame that lasts
    // Video frames decoded on the way to a seek's target skip the effects and the conversion
    // to RGB (only the last few before it go through them): for effects that keep each frame's
    // time and look at no more than the frame before and after it (deinterlacing).
    bool skipToTarget = false;
    // What the path must lead to (InputFile::Open): a set identity, or Unchecked(); unset, the
    // reader opens nothing.
    ExpectedInput expected;
    // Subtitle files `filter` draws (a subtitle file added to the item), each the file its
    // identity names: read through descriptors the reader opens, as the file itself is.
    std::vector<FileToRead> subtitleFiles;
};

// One decoded piece, deep-copied out of the decoder.
struct PlaybackFrame
{
    int64_t ptsUs = 0; // on the view's timeline
    int64_t durationUs = 0;
    // video: Format_RGBX8888 (or Format_RGBA8888) picture; `sampleAspect` of its pixels
    QImage picture;
    FilterGraph::Ratio sampleAspect{1, 1};
    // audio: interleaved signed 16-bit samples, `channels` per sample frame
    std::vector<int16_t> samples;
    int channels = 0;
    int sampleRate = 0;
};

class PlaybackReader
{
public:
    // Audio comes out at `sampleRate` with `channels` channels (mixed or spread as needed).
    // Video and audio decoders use `threads` threads (0 = as many as the machine has).
    // `control` (may be null) must outlive the reader.
    PlaybackReader(const PlaybackStream& stream, int sampleRate = 48000, int channels = 2, int threads = 0,
                   JobControl* control = nullptr);
    ~PlaybackReader();

    PlaybackReader(const PlaybackReader&) = delete;
    PlaybackReader& operator=(const PlaybackReader&) = delete;

    // Goes to `us` on the view's timeline: the next frame is the one showing at `us` (video)
    // or starts there (audio, the first frame trimmed to it).
    void Seek(int64_t us);

    // The next frame; false at the end of the timeline.
    bool Next(PlaybackFrame& frame);

    // The last frame that starts before `us` (video: the picture showing at the end of the
    // timeline when `us` lies past it); false when there is none. Reads back from `us` in
    // growing steps; seek before reading on.
    bool LastBefore(int64_t us, PlaybackFrame& frame);

    // Length of the timeline in µs (the kept parts), -1 when unknown.
    int64_t DurationUs() const;
    // The video's nominal frame duration in µs (40000 when unknown); 0 for audio.
    int64_t FrameDurationUs() const;
    const PlaybackStream& Stream() const;
    // The permission bits of the file read (MediaInput::SourceMode): what a picture saved
    // from it may take.
    unsigned SourceMode() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Velmora::Media
