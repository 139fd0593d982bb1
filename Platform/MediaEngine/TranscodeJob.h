#pragma once
// Runs one ConversionSetup: decode -> filter graph -> encode -> mux for converted streams, plain
// rescaled writes for copied ones, several inputs joined back to back.
//
// Output safety: the job writes into a hidden temporary file beside the target
// (".<name>.part-XXXXXX") and renames it over the target only after the trailer is written.
// A failed or stopped job removes the temporary file. A target that is one of the inputs (also
// through a symbolic or hard link) is refused; an existing target is replaced only when
// `overwrite` is set, otherwise the next free name "<name> (N).<ext>" is used.
//
// Threads: Run() works on the caller's thread and owns every FFmpeg object it makes. The
// JobControl may be stopped, paused and resumed from any other thread. Callbacks fire on the
// running thread; they must return quickly and must not throw.

#include "MediaEngine/MediaError.h"
#include "MediaEngine/TranscodeSetup.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Velmora::Media {

class JobControl;

// Damaged input: a packet or frame a decoder refuses is skipped and counted, and the job goes
// on, as far as the input goes (a truncated file gives what it holds). A job fails when more
// than this many were skipped in one job, or when nothing at all could be decoded.
inline constexpr int kMaxDamagedFrames = 1000;

struct TranscodeProgress
{
    int percent = 0;          // 0..100, never decreasing; 100 only after the rename
    int remainingSeconds = 0; // 0 while still estimating
};

struct TranscodeResult
{
    enum class Status {
        Finished,
        Stopped,
        Failed
    };

    Status status = Status::Failed;
    std::string outputPath;                             // the file written (Finished only)
    MediaErrorKind errorKind = MediaErrorKind::Unknown; // Failed / Stopped
    std::string errorText;                              // one line, for logs and the error report
    std::string errorStep;                              // "open encoder", "write packet", ...
    std::string errorFile;                              // the file the error names (an input, the output)
    std::vector<std::string> logLines;                  // the last FFmpeg log lines of the job (Failed only)
    int64_t durationUs = 0;                             // output duration written
    int damagedFrames = 0;                              // damaged packets and frames skipped (Finished)

    bool Succeeded() const { return status == Status::Finished; }

    // Takes the status (Stopped or Failed), kind, text, step and file of `e`.
    void SetError(const MediaError& e);
};

class TranscodeJob
{
public:
    using ProgressCallback = std::function<void(const TranscodeProgress&)>;

    explicit TranscodeJob(ConversionSetup setup);
    ~TranscodeJob();

    TranscodeJob(const TranscodeJob&) = delete;
    TranscodeJob& operator=(const TranscodeJob&) = delete;

    // Called at most every 200 ms while running, and once with 100 after the rename.
    void SetProgressCallback(ProgressCallback callback);

    // Called on the job's thread once its inputs are open and checked, before the output is
    // made and anything is read from them for it.
    void SetInputsOpenedCallback(std::function<void()> callback);

    // Runs the whole job on the calling thread. Never throws: every error ends in the result.
    // `control` may be null (then the job can be neither stopped nor paused).
    TranscodeResult Run(JobControl* control);

    const ConversionSetup& Setup() const { return m_setup; }

private:
    ConversionSetup m_setup;
    ProgressCallback m_progress;
    std::function<void()> m_inputsOpened;
};

// Free-standing helpers (any thread; each opens its own inputs; throw MediaError).

// Whether the inputs (each the file its identity names, InputFile::Open) can be joined by
// stream copy: same container family of streams, same codecs, sizes, pixel formats, sample
// rates and channel layouts.
bool CanJoinByCopy(const std::vector<FileToRead>& inputs);

// Whether `container` (muxer short name, or empty = guessed from `outputPath`) can hold a
// stream whose codec is known by name ("h264", "aac": what probing reported) without
// re-encoding.
bool CanStreamCopyCodec(const std::string& codecName, const std::string& container,
                        const std::string& outputPath = {});

// Whether `container` (or the one guessed from `outputPath`) keeps a subtitle stream of the
// named codec ("subrip", "hdmv_pgs_subtitle") as a subtitle stream: copied, or text subtitles
// rewritten in the container's text codec.
bool CanKeepSubtitleCodec(const std::string& codecName, const std::string& container,
                          const std::string& outputPath = {});

// Whether the named subtitle codec carries text (which can be drawn into the picture), not
// pictures.
bool IsTextSubtitleCodec(const std::string& codecName);

// The muxer short name for `outputPath`'s extension ("mp4" for ".mp4", "matroska" for ".mkv"),
// empty when none fits.
std::string GuessContainer(const std::string& outputPath);

// The path the job will write for `wanted`: itself when it does not exist or `overwrite` is
// set, else "<stem> (N)<ext>" with the smallest free N. Throws MediaError (CannotWrite) when
// `wanted` is one of `sources` (same file, also through links).
std::string ChooseOutputPath(const std::string& wanted, const std::vector<std::string>& sources,
                             bool overwrite);

} // namespace Velmora::Media
