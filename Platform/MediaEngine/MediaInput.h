#pragma once
// An opened input file: demuxer with an interrupt callback that honours a stop flag and a
// per-step deadline, so a hostile or stuck file cannot hang the caller, reading only through
// the descriptors InputFile opened.

#include "MediaEngine/FileIdentity.h"
#include "MediaEngine/InputFile.h"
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
    // Header sanity, checked before any stream is decoded (hostile sizes would allocate).
    int64_t maxPixels = int64_t(16384) * 16384;
    int maxDimension = 32768;
    int maxSampleRate = 768000;
    int maxChannels = 64;
};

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

// A file opened for FFmpeg: the demuxer reads only through the descriptors of the files it is
// given (InputFile.h), with an I/O context of its own on them; it opens nothing by name.
class MediaInput
{
public:
    // Reads `file` and its stream info. Throws MediaError. `control` may be null.
    explicit MediaInput(InputFilePtr file, JobControl* control = nullptr, InputLimits limits = {},
                        InputRead read = InputRead::StreamInfo);
    // Reads `parts` back to back as one input (a DVD title's VOBs, in playing order), named
    // `path` in errors. Throws MediaError (CannotOpen for no parts).
    MediaInput(std::vector<InputFilePtr> parts, std::string path, JobControl* control = nullptr,
               InputLimits limits = {}, InputRead read = InputRead::StreamInfo);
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

    // Throws MediaError (CannotOpen, kInputNotAsTaken) when a file opened against an identity
    // changed since it was opened (its size, times or status). Does nothing for files opened
    // unchecked.
    void CheckUnchanged() const;

    // The permission bits (0777 part of the mode) of the files read, from the descriptors they
    // were opened on (the AND of them for parts read back to back): what a new output made from
    // them may take.
    unsigned SourceMode() const;

    // A name that opens this very file (its first part), for a reader outside this input (the
    // subtitle renderer), whatever is at its path by now.
    std::string ReadPath() const;

    // The files read.
    const std::vector<InputFilePtr>& Files() const;

private:
    struct FileReader;

    static int Interrupt(void* opaque);
    void AnalyseStreams();

    std::string m_path;
    JobControl* m_control = nullptr;
    InputLimits m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut = false;
    // Before m_ctx: the context that reads through it is closed first.
    std::unique_ptr<FileReader> m_file;
    InputPtr m_ctx;
};

} // namespace Velmora::Media
