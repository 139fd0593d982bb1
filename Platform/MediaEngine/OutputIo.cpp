// The muxers' output on the temporary file's own descriptor: a custom AVIOContext that writes,
// reads and seeks with pwrite/pread at its own position, so the file written is the file created
// whatever its name holds meanwhile.

#include "MediaEngine/JobControl.h"
#include "MediaEngine/OutputFile.h"
#include "MediaEngine/Owners.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Media {

namespace {

constexpr int kBufferSize = 1 << 16;

struct Sink
{
    int fd = -1;
    std::string name; // the temporary file's name, as the format was given it
    JobControl* control = nullptr;
};

// One open view of the file: each has its own position.
struct View
{
    Sink* sink = nullptr;
    int64_t position = 0;
};

int ReadPart(void* opaque, uint8_t* buffer, int size)
{
    auto* view = static_cast<View*>(opaque);
    ssize_t n = 0;
    do
        n = ::pread(view->sink->fd, buffer, size_t(size), off_t(view->position));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    if (n == 0)
        return AVERROR_EOF;
    view->position += n;
    return int(n);
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WritePart(void* opaque, const uint8_t* buffer, int size)
#else
int WritePart(void* opaque, uint8_t* buffer, int size)
#endif
{
    auto* view = static_cast<View*>(opaque);
    if (view->sink->control && view->sink->control->IsStopped())
        return AVERROR_EXIT;
    int done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(view->sink->fd, buffer + done, size_t(size - done), off_t(view->position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR(EIO);
        done += int(n);
    }
    view->position += done;
    return done;
}

int64_t SeekTo(void* opaque, int64_t offset, int whence)
{
    auto* view = static_cast<View*>(opaque);
    struct stat st
    {};
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return ::fstat(view->sink->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += view->position;
        break;
    case SEEK_END:
        if (::fstat(view->sink->fd, &st) != 0)
            return AVERROR(errno);
        offset += st.st_size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    view->position = offset;
    return offset;
}

AVIOContext* MakeView(Sink* sink, bool write)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    auto* view = new View{sink, 0};
    AVIOContext* pb = buffer
        ? avio_alloc_context(buffer, kBufferSize, write ? 1 : 0, view, &ReadPart, &WritePart, &SeekTo)
        : nullptr;
    if (!pb) {
        av_free(buffer);
        delete view;
    }
    return pb;
}

// Flushes and frees a view; the first write error, 0 if none.
int FreeView(AVIOContext* pb)
{
    if (!pb)
        return 0;
    if (pb->write_flag)
        avio_flush(pb);
    const int error = pb->error;
    delete static_cast<View*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return error;
}

// Formats that open their files themselves (pictures) come here: only the temporary file's
// name is served, from its descriptor; a write starts it anew as opening a file for writing does.
int OpenNamed(AVFormatContext* ctx, AVIOContext** pb, const char* url, int flags, AVDictionary**)
{
    auto* sink = static_cast<Sink*>(ctx->opaque);
    if (!sink || !url || sink->name != url)
        return AVERROR(EPERM);
    const bool write = flags & AVIO_FLAG_WRITE;
    if (write && ::ftruncate(sink->fd, 0) != 0)
        return AVERROR(errno);
    *pb = MakeView(sink, write);
    return *pb ? 0 : AVERROR(ENOMEM);
}

int CloseNamed(AVFormatContext*, AVIOContext* pb)
{
    return FreeView(pb);
}

} // namespace

int OpenOutputIo(AVFormatContext* ctx, OutputFile& file, JobControl* control)
{
    if (file.Descriptor() < 0)
        return AVERROR(EBADF);
    auto* sink =
        new Sink{file.Descriptor(), ctx->url ? std::string(ctx->url) : file.TemporaryPath(), control};
    ctx->opaque = sink;
    ctx->io_open = &OpenNamed;
    ctx->io_close2 = &CloseNamed;
    if (ctx->oformat && (ctx->oformat->flags & AVFMT_NOFILE))
        return 0;
    ctx->pb = MakeView(sink, true);
    return ctx->pb ? 0 : AVERROR(ENOMEM);
}

bool HasOutputIo(const AVFormatContext* ctx)
{
    return ctx && ctx->io_open == &OpenNamed;
}

int CloseOutputIo(AVFormatContext* ctx)
{
    if (!HasOutputIo(ctx))
        return 0;
    int error = 0;
    if (ctx->pb && !(ctx->oformat && (ctx->oformat->flags & AVFMT_NOFILE)))
        error = FreeView(ctx->pb);
    ctx->pb = nullptr;
    delete static_cast<Sink*>(ctx->opaque);
    ctx->opaque = nullptr;
    ctx->io_open = nullptr;
    ctx->io_close2 = nullptr;
    return error;
}

} // namespace Velmora::Media
