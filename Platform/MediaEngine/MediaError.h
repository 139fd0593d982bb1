#pragma once
// The one error type MediaEngine throws. Free of FFmpeg headers so callers can catch it.

#include <stdexcept>
#include <string>

namespace Velmora::Media {

// What went wrong, in the terms the program shows to the user.
enum class MediaErrorKind {
    Unknown = 0,
    CannotOpen,  // missing, unreadable, or not a media file
    Unsupported, // no decoder/encoder/muxer for it
    InvalidData, // corrupt or hostile content
    DiskFull,    // no space left on the output drive
    CannotWrite, // output folder or file not writable
    Stopped,     // the caller asked to stop
    TimedOut,    // a step passed its deadline
    OutOfMemory,
    FolderGone,     // the output folder was removed (or replaced) while the job wrote into it
    ReadOnly,       // the output folder is on a read-only file system
    OutputReplaced, // the temporary output's name now holds another file (moved or replaced)
};

class MediaError : public std::runtime_error
{
public:
    MediaError(MediaErrorKind kind, int code, std::string step, std::string file, std::string text);

    MediaErrorKind Kind() const noexcept { return m_kind; }
    int Code() const noexcept { return m_code; } // the FFmpeg result, 0 if none
    const std::string& Step() const noexcept { return m_step; }
    const std::string& File() const noexcept { return m_file; }
    const std::string& Text() const noexcept { return m_text; }

private:
    MediaErrorKind m_kind;
    int m_code;
    std::string m_step;
    std::string m_file;
    std::string m_text;
};

// Text of an FFmpeg result code (av_strerror).
std::string ErrorText(int code);

// Maps an FFmpeg result code to the kind the program shows.
MediaErrorKind KindOfCode(int code);

// Throws MediaError for a negative result; returns rc otherwise.
// AVERROR(EAGAIN) and AVERROR_EOF must be handled by the caller before calling this.
int Check(int rc, const char* step, const std::string& file = {});

[[noreturn]] void Fail(MediaErrorKind kind, const char* step, const std::string& file,
                       const std::string& text);

const char* KindName(MediaErrorKind kind);

} // namespace Velmora::Media
