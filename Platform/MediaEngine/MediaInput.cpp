#include "MediaEngine/MediaInput.h"

#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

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

// The demuxer of a local file that starts with an MP4 or MOV file type box, when the "mov"
// demuxer claims the file with the highest score, as it does when FFmpeg probes every demuxer
// (which took an eighth of a small file's analysis). Null otherwise: FFmpeg probes the file.
const AVInputFormat* KnownFormat(const InputFile& file, const std::string& url)
{
    constexpr int kProbeBytes = 2048; // what FFmpeg's first probe reads
    uint8_t head[kProbeBytes + AVPROBE_PADDING_SIZE] = {};
    const int64_t got = file.ReadAt(head, kProbeBytes, 0);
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

// An input read through a checked descriptor opens nothing else by name.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

} // namespace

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

// The files of an input, read back to back through their descriptors, and the I/O context
// the demuxer reads through. Keeps its own position: files may be shared with other readers.
struct MediaInput::FileReader
{
    static constexpr int kBufferSize = 64 * 1024;

    std::vector<InputFilePtr> files;
    std::vector<int64_t> starts; // where each file begins in the whole
    int64_t position = 0;
    AVIOContext* io = nullptr;
    // Asked before each read, as FFmpeg's own protocols ask the interrupt callback.
    MediaInput* owner = nullptr;

    ~FileReader()
    {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    static std::unique_ptr<FileReader> Make(std::vector<InputFilePtr> files, const std::string& path)
    {
        auto reader = std::make_unique<FileReader>();
        int64_t start = 0;
        for (const InputFilePtr& file : files) {
            if (!file)
                Fail(MediaErrorKind::CannotOpen, "open input", path, "no file to read");
            reader->starts.push_back(start);
            start += std::max<int64_t>(0, file->Identity().size);
        }
        if (files.empty())
            Fail(MediaErrorKind::CannotOpen, "open input", path, "no files to read");
        reader->files = std::move(files);
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        if (buffer)
            reader->io = avio_alloc_context(buffer, kBufferSize, 0, reader.get(), &Read, nullptr, &Seek);
        if (!reader->io) {
            av_free(buffer);
            Fail(MediaErrorKind::OutOfMemory, "open input", path, "avio_alloc_context failed");
        }
        return reader;
    }

    // The whole: the files as they were opened, the last one as it is now.
    int64_t Size() const
    {
        const int64_t last = files.back()->CurrentSize();
        return last < 0 ? last : starts.back() + last;
    }

    static int Read(void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<FileReader*>(opaque);
        if (self->owner && Interrupt(self->owner))
            return AVERROR_EXIT;
        for (;;) {
            const size_t k = size_t(std::upper_bound(self->starts.begin(), self->starts.end(), self->position)
                                    - self->starts.begin() - 1);
            const int64_t offset = self->position - self->starts[k];
            int64_t want = size;
            if (k + 1 < self->files.size())
                want = std::min<int64_t>(want, self->starts[k + 1] - self->position);
            const int64_t n = want > 0 ? self->files[k]->ReadAt(buffer, size_t(want), offset) : 0;
            if (n < 0)
                return int(n);
            if (n > 0) {
                self->position += n;
                return int(n);
            }
            if (k + 1 >= self->files.size())
                return AVERROR_EOF;
            self->position = self->starts[k + 1]; // a part that ended early: the next one
        }
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<FileReader*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return self->Size();
        int64_t at = offset;
        if (whence == SEEK_CUR)
            at += self->position;
        else if (whence == SEEK_END) {
            const int64_t size = self->Size();
            if (size < 0)
                return size;
            at += size;
        } else if (whence != SEEK_SET) {
            return AVERROR(EINVAL);
        }
        if (at < 0)
            return AVERROR(EINVAL);
        self->position = at;
        return at;
    }
};

MediaInput::MediaInput(InputFilePtr file, JobControl* control, InputLimits limits, InputRead read)
    : MediaInput(std::vector<InputFilePtr>{file}, file ? file->Path() : std::string(), control, limits, read)
{
}

MediaInput::MediaInput(std::vector<InputFilePtr> parts, std::string path, JobControl* control,
                       InputLimits limits, InputRead read)
    : m_path(std::move(path))
    , m_control(control)
    , m_limits(limits)
{
    m_file = FileReader::Make(std::move(parts), m_path);
    m_file->owner = this;
    // The name the demuxers see (some judge a file by its extension): the first file's, as a
    // local file ("file:" keeps names with a colon from reading as a protocol). Nothing is
    // opened by it.
    const InputFile& first = *m_file->files.front();
    const std::string url = "file:" + first.Path();
    const AVInputFormat* format = m_file->files.size() == 1 ? KnownFormat(first, url) : nullptr;

    DictPtr options;
    SetEntry(options, "protocol_whitelist", "file");
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        Fail(MediaErrorKind::OutOfMemory, "open input", m_path, "avformat_alloc_context failed");
    raw->interrupt_callback.callback = &MediaInput::Interrupt;
    raw->interrupt_callback.opaque = this;
    raw->probesize = m_limits.probeSize;
    raw->max_analyze_duration = m_limits.analyzeDuration;
    raw->pb = m_file->io;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = &RefuseOpen;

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
        Check(OpenFailureCode(rc), "open input", m_path);
    }
    m_ctx.reset(raw);
    if (format)
        m_ctx->probe_score = AVPROBE_SCORE_MAX; // as the probe gives it

    CheckHeaderSanity(m_ctx.get(), m_limits, m_path);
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
    for (const InputFilePtr& file : m_file->files)
        file->CheckUnchanged();
}

unsigned MediaInput::SourceMode() const
{
    unsigned mode = 0777;
    for (const InputFilePtr& file : m_file->files)
        mode &= file->Mode();
    return mode;
}

std::string MediaInput::ReadPath() const
{
    return m_file->files.front()->ReadPath();
}

const std::vector<InputFilePtr>& MediaInput::Files() const
{
    return m_file->files;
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
