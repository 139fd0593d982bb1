#include "MediaEngine/MediaInput.h"

#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Media {

namespace {

// Content failures while opening (a demuxer's EINVAL on a bad header) mean the file is corrupt.
int OpenFailureCode(int rc)
{
    if (KindOfCode(rc) == MediaErrorKind::Unknown)
        return AVERROR_INVALIDDATA;
    return rc;
}

// Refuses headers whose sizes would make a decoder or demuxer allocate absurd amounts.
void CheckHeaderSanity(const AVFormatContext* ctx, const InputLimits& limits, const std::string& path)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            if (par->width < 0 || par->height < 0)
                Fail(MediaErrorKind::InvalidData, "check stream header", path, "negative picture size");
            if (par->width == 0 && par->height == 0)
                continue; // not known before decoding
            if (par->width > limits.maxDimension || par->height > limits.maxDimension
                || av_image_check_size2(unsigned(par->width), unsigned(par->height), limits.maxPixels,
                                        AV_PIX_FMT_NONE, 0, nullptr)
                    < 0) {
                Fail(MediaErrorKind::InvalidData, "check stream header", path,
                     "picture size " + std::to_string(par->width) + "x" + std::to_string(par->height)
                         + " is out of range");
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (par->sample_rate < 0 || par->sample_rate > limits.maxSampleRate)
                Fail(MediaErrorKind::InvalidData, "check stream header", path,
                     "sample rate " + std::to_string(par->sample_rate) + " is out of range");
            if (par->ch_layout.nb_channels < 0 || par->ch_layout.nb_channels > limits.maxChannels)
                Fail(MediaErrorKind::InvalidData, "check stream header", path,
                     std::to_string(par->ch_layout.nb_channels) + " channels is out of range");
        }
    }
}

// Only regular files: opening a FIFO or a device would block before any deadline can act.
void CheckRegularFile(const std::string& path)
{
    struct stat st
    {};
    if (::stat(path.c_str(), &st) != 0)
        return; // missing: the demuxer reports it with its own error
    if (S_ISDIR(st.st_mode))
        Check(AVERROR(EISDIR), "open input", path);
    if (!S_ISREG(st.st_mode))
        Fail(MediaErrorKind::CannotOpen, "open input", path, "not a regular file");
}

// The demuxer of a local file (open as `fd`) that starts with an MP4 or MOV file type box, when
// the "mov" demuxer claims the file with the highest score, as it does when FFmpeg probes every
// demuxer (which took an eighth of a small file's analysis). Null otherwise: FFmpeg probes the
// file.
const AVInputFormat* KnownFormat(int fd, const std::string& url)
{
    constexpr int kProbeBytes = 2048; // what FFmpeg's first probe reads
    uint8_t head[kProbeBytes + AVPROBE_PADDING_SIZE] = {};
    const ssize_t got = fd >= 0 ? ::pread(fd, head, kProbeBytes, 0) : -1;
    if (got < 12 || std::memcmp(head + 4, "ftyp", 4) != 0)
        return nullptr;
    static const AVInputFormat* const mov = av_find_input_format("mov");
    if (!mov || !mov->read_probe)
        return nullptr;
    AVProbeData probe{};
    probe.filename = url.c_str();
    probe.buf = head;
    probe.buf_size = int(got);
    return mov->read_probe(&probe) == AVPROBE_SCORE_MAX ? mov : nullptr;
}

const AVInputFormat* KnownFormat(const std::string& path, const std::string& url)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const AVInputFormat* format = KnownFormat(fd, url);
    if (fd >= 0)
        ::close(fd);
    return format;
}

int64_t Nanoseconds(const struct timespec& t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// An input read through a checked descriptor opens nothing else by name.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

ExpectedInput IdentityOf(const struct stat& st, bool throughLinks)
{
    ExpectedInput identity;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    identity.size = int64_t(st.st_size);
    identity.modifiedNs = Nanoseconds(st.st_mtim);
    identity.throughLinks = throughLinks;
    return identity;
}

} // namespace

ExpectedInput TakeInputIdentity(const std::string& path)
{
    // Looked at through a descriptor, never blocked by a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st
    {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? IdentityOf(st, true) : ExpectedInput{};
}

InputStanding StandingOf(const std::string& path, const ExpectedInput& expected)
{
    struct stat st
    {};
    const int rc = expected.throughLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0)
        return errno == ELOOP ? InputStanding::Replaced : InputStanding::Missing;
    if (!S_ISREG(st.st_mode))
        return InputStanding::Replaced;
    const ExpectedInput now = IdentityOf(st, expected.throughLinks);
    if (!now.IsSameFile(expected))
        return InputStanding::Replaced;
    return now == expected ? InputStanding::Unchanged : InputStanding::Rewritten;
}

std::string ConcatUrl(const std::vector<std::string>& paths)
{
    if (paths.empty())
        Fail(MediaErrorKind::CannotOpen, "join input files", {}, "no files to read");
    std::string url = "concat:";
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].find('|') != std::string::npos)
            Fail(MediaErrorKind::CannotOpen, "join input files", paths[i],
                 "the path holds a '|', which cannot be read as a part of a joined input");
        CheckRegularFile(paths[i]);
        url += (i ? "|file:" : "file:") + paths[i];
    }
    return url;
}

bool IsPictureDemuxer(const AVInputFormat* format)
{
    const std::string name = format && format->name ? format->name : "";
    const std::string pipe = "_pipe";
    return name == "image2"
        || (name.size() > pipe.size() && name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0);
}

int DisplayRotation(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    if (std::isnan(angle))
        return 0;
    int quarter = int(std::lround(angle / 90.0)) % 4;
    if (quarter < 0)
        quarter += 4;
    return quarter * 90;
}

// The file of an input opened with an expected file: a descriptor checked against it, and the
// I/O context the demuxer reads through, on that descriptor.
struct MediaInput::CheckedFile
{
    static constexpr int kBufferSize = 64 * 1024;

    int fd = -1;
    struct stat opened
    {};
    AVIOContext* io = nullptr;

    ~CheckedFile()
    {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            ::close(fd);
    }

    // Opens `path`, which must be the regular file `expected` (through a final link only when
    // `expected` says so); throws MediaError (CannotOpen, kInputNotAsTaken) when it is another.
    static std::unique_ptr<CheckedFile> Open(const std::string& path, const ExpectedInput& expected)
    {
        auto file = std::make_unique<CheckedFile>();
        // Not blocked by a FIFO put at the path: it is refused below.
        file->fd = ::open(path.c_str(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | (expected.throughLinks ? 0 : O_NOFOLLOW));
        if (file->fd < 0) {
            if (errno == ELOOP)
                Fail(MediaErrorKind::CannotOpen, "open input", path, kInputNotAsTaken);
            Check(AVERROR(errno), "open input", path);
        }
        const struct stat& st = file->opened;
        if (::fstat(file->fd, &file->opened) != 0)
            Check(AVERROR(errno), "open input", path);
        if (!S_ISREG(st.st_mode) || uint64_t(st.st_dev) != expected.device
            || uint64_t(st.st_ino) != expected.inode || int64_t(st.st_size) != expected.size
            || Nanoseconds(st.st_mtim) != expected.modifiedNs)
            Fail(MediaErrorKind::CannotOpen, "open input", path, kInputNotAsTaken);
        ::fcntl(file->fd, F_SETFL, ::fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        if (buffer)
            file->io = avio_alloc_context(buffer, kBufferSize, 0, file.get(), &Read, nullptr, &Seek);
        if (!file->io) {
            av_free(buffer);
            Fail(MediaErrorKind::OutOfMemory, "open input", path, "avio_alloc_context failed");
        }
        return file;
    }

    static int Read(void* opaque, uint8_t* buffer, int size)
    {
        const int fd = static_cast<CheckedFile*>(opaque)->fd;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size_t(size));
            if (n > 0)
                return int(n);
            if (n == 0)
                return AVERROR_EOF;
            if (errno != EINTR)
                return AVERROR(errno);
        }
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        const int fd = static_cast<CheckedFile*>(opaque)->fd;
        if (whence & AVSEEK_SIZE) {
            struct stat st
            {};
            return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
        }
        const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : int64_t(at);
    }
};

MediaInput::MediaInput(const std::string& path, JobControl* control, InputLimits limits, InputRead read)
    : m_path(path)
    , m_control(control)
    , m_limits(limits)
{
    // A bare path with the file protocol only: "file:" keeps names with a colon local.
    std::string url = path;
    const AVInputFormat* format = nullptr;
    if (m_limits.protocols == "file") {
        if (url.rfind("file:", 0) != 0)
            url = "file:" + url;
        if (m_limits.expected.IsSet()) {
            m_file = CheckedFile::Open(url.substr(5), m_limits.expected);
            format = KnownFormat(m_file->fd, url);
        } else {
            CheckRegularFile(url.substr(5));
            format = KnownFormat(url.substr(5), url);
        }
    } else if (m_limits.expected.IsSet()) {
        Fail(MediaErrorKind::CannotOpen, "open input", path, "an expected file is read as a plain file only");
    }

    DictPtr options;
    SetEntry(options, "protocol_whitelist", m_limits.protocols.c_str());
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        Fail(MediaErrorKind::OutOfMemory, "open input", path, "avformat_alloc_context failed");
    raw->interrupt_callback.callback = &MediaInput::Interrupt;
    raw->interrupt_callback.opaque = this;
    raw->probesize = m_limits.probeSize;
    raw->max_analyze_duration = m_limits.analyzeDuration;
    if (m_file) {
        raw->pb = m_file->io;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        raw->io_open = &RefuseOpen;
    }

    ArmDeadline(m_limits.openTimeout);
    // avformat_open_input frees `raw` itself when it fails.
    int rc = WithDict(options,
                      [&](AVDictionary** d) { return avformat_open_input(&raw, url.c_str(), format, d); });
    if (rc < 0) {
        // A demuxer may report a read the callback interrupted as a damaged header.
        if (m_control && m_control->IsStopped())
            rc = AVERROR_EXIT;
        else if (m_timedOut)
            rc = AVERROR(ETIMEDOUT);
        Check(OpenFailureCode(rc), "open input", path);
    }
    m_ctx.reset(raw);
    if (format)
        m_ctx->probe_score = AVPROBE_SCORE_MAX; // as the probe gives it

    CheckHeaderSanity(m_ctx.get(), m_limits, path);
    if (read == InputRead::StreamInfo)
        AnalyseStreams(); // within the opening's deadline
}

void MediaInput::ReadStreamInfo()
{
    ArmDeadline(m_limits.openTimeout);
    AnalyseStreams();
}

void MediaInput::AnalyseStreams()
{
    int rc = avformat_find_stream_info(m_ctx.get(), nullptr);
    if (rc < 0) {
        if (rc == AVERROR_EXIT && m_timedOut)
            rc = AVERROR(ETIMEDOUT);
        Check(OpenFailureCode(rc), "read stream info", m_path);
    }
    if (m_control && m_control->IsStopped())
        Check(AVERROR_EXIT, "read stream info", m_path);

    CheckHeaderSanity(m_ctx.get(), m_limits, m_path);
}

MediaInput::~MediaInput() = default;

void MediaInput::CheckUnchanged() const
{
    if (!m_file)
        return;
    struct stat now
    {};
    const struct stat& opened = m_file->opened;
    if (::fstat(m_file->fd, &now) != 0 || now.st_size != opened.st_size
        || Nanoseconds(now.st_mtim) != Nanoseconds(opened.st_mtim)
        || Nanoseconds(now.st_ctim) != Nanoseconds(opened.st_ctim))
        Fail(MediaErrorKind::CannotOpen, "check input", m_path, kInputNotAsTaken);
}

unsigned MediaInput::SourceMode() const
{
    struct stat st
    {};
    if (m_file)
        return ::fstat(m_file->fd, &st) == 0 ? unsigned(st.st_mode & 0777) : 0600;
    // "concat:file:a|file:b" (ConcatUrl) or a bare path.
    std::string names = m_path;
    if (m_limits.protocols == kConcatProtocols && names.rfind("concat:", 0) == 0)
        names.erase(0, 7);
    unsigned mode = 0777;
    size_t begin = 0;
    for (;;) {
        const size_t end =
            m_limits.protocols == kConcatProtocols ? names.find('|', begin) : std::string::npos;
        std::string name = names.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (name.rfind("file:", 0) == 0)
            name.erase(0, 5);
        mode &= ::stat(name.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0600;
        if (end == std::string::npos)
            return mode;
        begin = end + 1;
    }
}

std::string MediaInput::ReadPath() const
{
    return m_file ? "/proc/self/fd/" + std::to_string(m_file->fd) : m_path;
}

void MediaInput::ArmDeadline(std::chrono::milliseconds timeout)
{
    m_timedOut = false;
    m_deadline = std::chrono::steady_clock::now() + timeout;
}

void MediaInput::Rewind()
{
    // A picture file read by "image2" gives nothing after a seek back to its start (the
    // demuxer's seek runs past its only picture): it is opened again instead.
    if (IsPictureDemuxer(m_ctx->iformat))
        Fail(MediaErrorKind::Unsupported, "seek", m_path, "a picture file cannot go back");
    ArmDeadline(m_limits.readTimeout);
    const int64_t start = m_ctx->start_time != AV_NOPTS_VALUE ? m_ctx->start_time : 0;
    int rc = avformat_seek_file(m_ctx.get(), -1, INT64_MIN, start, start, 0);
    if (rc == AVERROR_EXIT && m_timedOut)
        rc = AVERROR(ETIMEDOUT);
    Check(rc, "seek", m_path);
}

bool MediaInput::Read(AVPacket* packet)
{
    ArmDeadline(m_limits.readTimeout);
    const int rc = av_read_frame(m_ctx.get(), packet);
    if (rc == AVERROR_EOF)
        return false;
    if (rc == AVERROR_EXIT && m_timedOut)
        Check(AVERROR(ETIMEDOUT), "read packet", m_path);
    if (rc < 0 && m_ctx->pb && avio_feof(m_ctx->pb) && rc != AVERROR_EXIT)
        return false; // truncated tail: treat like the end of the file
    Check(rc, "read packet", m_path);
    return true;
}

int MediaInput::Interrupt(void* opaque)
{
    auto* self = static_cast<MediaInput*>(opaque);
    if (self->m_control && self->m_control->IsStopped())
        return 1;
    if (std::chrono::steady_clock::now() > self->m_deadline) {
        self->m_timedOut = true;
        return 1;
    }
    return 0;
}

} // namespace Velmora::Media
