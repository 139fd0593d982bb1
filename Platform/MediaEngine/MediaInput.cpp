#include "MediaEngine/MediaInput.h"

#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"

namespace Velmora::Media {

MediaInput::MediaInput(const std::string& path, JobControl* control, InputLimits limits)
    : m_path(path)
    , m_control(control)
    , m_limits(limits)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        Fail(MediaErrorKind::OutOfMemory, "open input", path, "avformat_alloc_context failed");
    raw->interrupt_callback.callback = &MediaInput::Interrupt;
    raw->interrupt_callback.opaque = this;
    raw->probesize = m_limits.probeSize;
    raw->max_analyze_duration = m_limits.analyzeDuration;

    ArmDeadline(m_limits.openTimeout);
    // avformat_open_input frees `raw` itself when it fails.
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        if (rc == AVERROR_EXIT && m_timedOut)
            rc = AVERROR(ETIMEDOUT);
        Check(rc, "open input", path);
    }
    m_ctx.reset(raw);

    rc = avformat_find_stream_info(m_ctx.get(), nullptr);
    if (rc < 0) {
        if (rc == AVERROR_EXIT && m_timedOut)
            rc = AVERROR(ETIMEDOUT);
        Check(rc, "read stream info", path);
    }
}

MediaInput::~MediaInput() = default;

void MediaInput::ArmDeadline(std::chrono::milliseconds timeout)
{
    m_timedOut = false;
    m_deadline = std::chrono::steady_clock::now() + timeout;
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
        return false;  // truncated tail: treat like the end of the file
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
