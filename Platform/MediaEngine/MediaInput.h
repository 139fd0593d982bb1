#pragma once
// An opened input file: demuxer with an interrupt callback that honours a stop flag and a
// per-step deadline, so a hostile or stuck file cannot hang the caller.

#include "MediaEngine/FileIdentity.h"
#include "MediaEngine/Owners.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Media {

class JobControl;

struct InputLimits
{
    std::chrono::milliseconds openTimeout{15000}; // open + stream info
    std::chrono::milliseconds readTimeout{15000}; // each packet read
    int64_t probeSize = 32 * 1024 * 1024;         // bytes
    int64_t analyzeDuration = 10 * AV_TIME_BASE;  // microseconds
    // Protocols the input may use. With the default "file" a path is always a local file, never
    // read as a URL ("http:...", "concat:..."). Use kConcatProtocols with ConcatUrl().
    std::string protocols = "file";
    // Header sanity, checked before any stream is decoded (hostile sizes would allocate).
    int64_t maxPixels = int64_t(16384) * 16384;
    int maxDimension = 32768;
    int maxSampleRate = 768000;
    int maxChannels = 64;
    // Set: the path must name this very file, and it is read only through the descriptor
    // opened and checked here (nothing else is opened by name); it must still be unchanged
    // when CheckUnchanged() is asked. Fails with kInputNotAsTaken otherwise. "file" only.
    ExpectedInput expected;
};

inline constexpr const char* kConcatProtocols = "file,concat";

// "concat:file:a|file:b": reads local files back to back as one input. Throws MediaError
// (CannotOpen) for an empty list or a path holding '|', which the concat syntax cannot carry.
std::string ConcatUrl(const std::vector<std::string>& paths);

// The identity of the regular file `path` leads to (through links), with throughLinks set: what
// a list takes of a file the user added, and reads later through InputLimits::expected. Unset
// when the path leads to no regular file that can be opened.
ExpectedInput TakeInputIdentity(const std::string& path);

// How the file at `path` stands to `expected` (set): the same file unchanged, the same file
// rewritten in place (other size or time), another file (or a link now leading to another), or
// none that can be looked at.
enum class InputStanding {
    Unchanged,
    Rewritten,
    Replaced,
    Missing,
};
InputStanding StandingOf(const std::string& path, const ExpectedInput& expected);

// Demuxers of single pictures ("image2", "png_pipe", "jpeg_pipe", ...).
bool IsPictureDemuxer(const AVInputFormat* format);

// Display rotation of `stream` from its display matrix: counter-clockwise degrees, 0, 90, 180
// or 270 (0 without a matrix).
int DisplayRotation(const AVStream* stream);

// What opening an input reads: the container's header and FFmpeg's stream analysis (which opens
// a decoder for each stream and decodes its first frames), or the header alone for a caller that
// completes the streams' parameters itself and then calls ReadStreamInfo() or nothing more.
enum class InputRead {
    StreamInfo,
    HeaderOnly,
};

class MediaInput
{
public:
    // Opens `path` (UTF-8) and reads stream info. Throws MediaError. `control` may be null.
    MediaInput(const std::string& path, JobControl* control = nullptr, InputLimits limits = {},
               InputRead read = InputRead::StreamInfo);
    ~MediaInput();

    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    AVFormatContext* Context() const { return m_ctx.get(); }
    const std::string& Path() const { return m_path; }

    // FFmpeg's stream analysis, for an input opened with its header only (once, before any Read).
    void ReadStreamInfo();

    // Reads the next packet; false at end of file. Throws MediaError (Stopped, TimedOut, ...).
    bool Read(AVPacket* packet);

    // Goes back to the start of the file, to read it again. Throws MediaError when the input
    // cannot seek.
    void Rewind();

    // Restarts the deadline of the current step (call before each long step).
    void ArmDeadline(std::chrono::milliseconds timeout);

    // For an input opened with an expected file: throws MediaError (CannotOpen,
    // kInputNotAsTaken) when the file read changed since it was opened (its size, times or
    // status). Does nothing for other inputs.
    void CheckUnchanged() const;

    // The permission bits (0777 part of the mode) of the file read, from the descriptor it is
    // read through: what a new output made from it may take. An input that FFmpeg opens by
    // name (several files read back to back) gives the AND of what its files' names lead to.
    unsigned SourceMode() const;

    // A path that opens this very file, for a reader outside this input (the subtitle
    // renderer): for an input opened with an expected file its descriptor's, whatever is at
    // the path by now; else the path.
    std::string ReadPath() const;

private:
    struct CheckedFile;

    static int Interrupt(void* opaque);
    void AnalyseStreams();

    std::string m_path;
    JobControl* m_control = nullptr;
    InputLimits m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut = false;
    // Before m_ctx: the context that reads through it is closed first.
    std::unique_ptr<CheckedFile> m_file;
    InputPtr m_ctx;
};

} // namespace Velmora::Media
