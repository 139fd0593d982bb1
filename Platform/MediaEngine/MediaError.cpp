/*
 * Turns failed FFmpeg and system calls into one exception type, so that callers need not test
 * results. Check takes a result code and derives the kind and text from it; Fail is for failures
 * where the caller names both, and stores code 0. The allocation and dictionary helpers are built
 * on these two and either succeed or throw.
 */
#include "MediaEngine/MediaError.h"

#include "MediaEngine/JobControl.h"
#include "MediaEngine/Owners.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace Velmora::Media {

// The base class is initialised before the members, so the message is built before the strings are
// moved away. It reads like "open input 'a.mp4': Permission denied", or "set option: ..." without
// a file.
MediaError::MediaError(MediaErrorKind kind, int code, std::string step, std::string file, std::string text)
    : std::runtime_error(step + (file.empty() ? std::string() : " '" + file + "'") + ": " + text)
    , m_kind(kind)
    , m_code(code)
    , m_step(std::move(step))
    , m_file(std::move(file))
    , m_text(std::move(text))
{
}

std::string ErrorText(int code)
{
    // av_strerror writes a generic text even for a code it does not know, so its result can be
    // ignored.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// System errors arrive as negated errno values and FFmpeg's own as negative tags, so one switch
// serves both. The step is not considered: EACCES gives CannotOpen even if a write failed, and a
// caller that knows better must name the kind through Fail. Unlisted codes such as AVERROR(EIO)
// become Unknown.
MediaErrorKind KindOfCode(int code)
{
    switch (code) {
    case AVERROR(ENOENT):
    case AVERROR(EACCES):
    case AVERROR(EISDIR):
        return MediaErrorKind::CannotOpen;
    case AVERROR(ENOSPC):
    // A used-up quota or a file size limit stops writing just as a full disk does.
    case AVERROR(EDQUOT):
    case AVERROR(EFBIG):
        return MediaErrorKind::DiskFull;
    case AVERROR(EROFS):
        return MediaErrorKind::ReadOnly;
    case AVERROR(EPERM):
        return MediaErrorKind::CannotWrite;
    case AVERROR(ENOMEM):
        return MediaErrorKind::OutOfMemory;
    // FFmpeg returns this when an interrupt callback asked it to give up.
    case AVERROR_EXIT:
        return MediaErrorKind::Stopped;
    case AVERROR(ETIMEDOUT):
        return MediaErrorKind::TimedOut;
    case AVERROR_INVALIDDATA:
        return MediaErrorKind::InvalidData;
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_ENCODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
    case AVERROR_FILTER_NOT_FOUND:
    // FFmpeg's code for a feature it does not implement.
    case AVERROR_PATCHWELCOME:
    case AVERROR(ENOSYS):
        return MediaErrorKind::Unsupported;
    default:
        return MediaErrorKind::Unknown;
    }
}

// Zero and positive results pass through, so a call that returns a count or an index can be
// wrapped and its value used.
int Check(int rc, const char* step, const std::string& file)
{
    if (rc < 0)
        throw MediaError(KindOfCode(rc), rc, step, file, ErrorText(rc));
    return rc;
}

void Fail(MediaErrorKind kind, const char* step, const std::string& file, const std::string& text)
{
    throw MediaError(kind, 0, step, file, text);
}

const char* KindName(MediaErrorKind kind)
{
    switch (kind) {
    case MediaErrorKind::Unknown:
        return "unknown";
    case MediaErrorKind::CannotOpen:
        return "cannot open";
    case MediaErrorKind::Unsupported:
        return "unsupported";
    case MediaErrorKind::InvalidData:
        return "invalid data";
    case MediaErrorKind::DiskFull:
        return "disk full";
    case MediaErrorKind::CannotWrite:
        return "cannot write";
    case MediaErrorKind::Stopped:
        return "stopped";
    case MediaErrorKind::TimedOut:
        return "timed out";
    case MediaErrorKind::OutOfMemory:
        return "out of memory";
    case MediaErrorKind::FolderGone:
        return "output folder removed";
    case MediaErrorKind::ReadOnly:
        return "read-only file system";
    case MediaErrorKind::OutputReplaced:
        return "output file replaced";
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // when a new kind has no name here.
    return "unknown";
}

FramePtr MakeFrame()
{
    FramePtr f(av_frame_alloc());
    if (!f)
        Fail(MediaErrorKind::OutOfMemory, "allocate frame", {}, "av_frame_alloc failed");
    return f;
}

PacketPtr MakePacket()
{
    PacketPtr p(av_packet_alloc());
    if (!p)
        Fail(MediaErrorKind::OutOfMemory, "allocate packet", {}, "av_packet_alloc failed");
    return p;
}

// av_dict_set may allocate or free the dictionary, so it needs the address of a pointer, which
// WithDict provides for the owning DictPtr. With flags 0 an existing key is overwritten, and a
// null value removes the entry.
void SetEntry(DictPtr& dict, const std::string& key, const char* value)
{
    Check(WithDict(dict, [&](AVDictionary** d) { return av_dict_set(d, key.c_str(), value, 0); }),
          "set option");
}

// Stores the number as decimal text, since dictionary values are strings.
void SetEntry(DictPtr& dict, const std::string& key, int64_t value)
{
    Check(WithDict(dict, [&](AVDictionary** d) { return av_dict_set_int(d, key.c_str(), value, 0); }),
          "set option");
}

// For a dictionary held through a plain pointer, which may start out null: the first entry creates
// it, and the caller's side stays responsible for freeing it.
void SetEntry(AVDictionary** dict, const std::string& key, const char* value)
{
    Check(av_dict_set(dict, key.c_str(), value, 0), "set tag");
}

} // namespace Velmora::Media
