/*
 * Decides which hardware video encoders can be used by trying each one out, and picks one for a
 * conversion. A fixed table is walked in order of preference: each entry must be found in FFmpeg,
 * get a device context where it names an API, and then encode one small frame. An empty reason
 * string means success at each stage. The answers are cached behind one mutex until the probe is
 * replaced, while the conversion filter has its own mutex and is applied at each lookup, so
 * changing it asks the hardware nothing again.
 */
#include "MediaEngine/HardwareEncoders.h"

#include "MediaEngine/MediaCore.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/Owners.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <glog/logging.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace Velmora::Media {

namespace {

// Drops one reference, not necessarily the buffer itself: a device or frame pool stays alive while
// an encoder or another context still holds a reference to it.
struct BufferUnref
{
    void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
};
using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;

constexpr int kWidth = 256;
constexpr int kHeight = 144;

// Opens a tiny session and pushes one black frame through it. Empty answer = it works.
std::string TrySession(const std::string& name)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec)
        return "encoder not in this build";
    CodecPtr enc(avcodec_alloc_context3(codec));
    if (!enc)
        return "out of memory";
    enc->width = kWidth;
    enc->height = kHeight;
    enc->time_base = {1, 25};
    enc->framerate = {25, 1};
    enc->bit_rate = 500000;

    BufferPtr device;
    BufferPtr frames;
    // VA-API encoders take surfaces in device memory, so they need a device, a frame pool and an
    // upload; the others get the memory frame directly.
    const bool vaapi = name.find("_vaapi") != std::string::npos;
    AVPixelFormat swFormat = name.find("_qsv") != std::string::npos ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    enc->pix_fmt = swFormat;
    if (vaapi) {
        AVBufferRef* raw = nullptr;
        const int rc = av_hwdevice_ctx_create(&raw, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
        if (rc < 0)
            return "no VA-API device: " + ErrorText(rc);
        device.reset(raw);
        frames.reset(av_hwframe_ctx_alloc(device.get()));
        if (!frames)
            return "out of memory";
        auto* fc = reinterpret_cast<AVHWFramesContext*>(frames->data);
        fc->format = AV_PIX_FMT_VAAPI;
        fc->sw_format = AV_PIX_FMT_NV12;
        fc->width = kWidth;
        fc->height = kHeight;
        fc->initial_pool_size = 4;
        if (const int rc2 = av_hwframe_ctx_init(frames.get()); rc2 < 0)
            return "no VA-API frames: " + ErrorText(rc2);
        enc->pix_fmt = AV_PIX_FMT_VAAPI;
        // The encoder gets a reference of its own, released with its context; `frames` drops the
        // local one on return. Both must be set before the open, which reads the pixel format and
        // the pool.
        enc->hw_frames_ctx = av_buffer_ref(frames.get());
        // The memory frame built below is uploaded into this pool, so it must have the pool's
        // software format.
        swFormat = AV_PIX_FMT_NV12;
    }
    if (const int rc = avcodec_open2(enc.get(), codec, nullptr); rc < 0)
        return "cannot open a session: " + ErrorText(rc);

    FramePtr frame = MakeFrame();
    frame->format = swFormat;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return "out of memory";
    // Planar 4:2:0 has three planes, NV12 two, so the null third pointer ends the loop there. With
    // a height of 144 the luma plane has 144 rows and a chroma plane 72. Each row is filled over
    // its whole linesize, padding included.
    for (int plane = 0; plane < 3 && frame->data[plane]; ++plane) {
        const int rows = plane == 0 ? kHeight : kHeight / 2;
        std::memset(frame->data[plane], plane == 0 ? 16 : 128, size_t(frame->linesize[plane]) * size_t(rows));
    }
    frame->pts = 0;
    FramePtr send = std::move(frame);
    if (vaapi) {
        FramePtr hw = MakeFrame();
        if (av_hwframe_get_buffer(enc->hw_frames_ctx, hw.get(), 0) < 0
            || av_hwframe_transfer_data(hw.get(), send.get(), 0) < 0)
            return "cannot upload a frame";
        // The transfer copies picture data but not the timestamp, so it is set again on the
        // surface.
        hw->pts = 0;
        send = std::move(hw);
    }
    if (const int rc = avcodec_send_frame(enc.get(), send.get()); rc < 0)
        return "cannot encode: " + ErrorText(rc);
    // A null frame starts draining. Encoders may hold back a single frame, and without this the
    // loop below could see only EAGAIN and report no output.
    avcodec_send_frame(enc.get(), nullptr);
    PacketPtr packet = MakePacket();
    bool got = false;
    for (;;) {
        const int rc = avcodec_receive_packet(enc.get(), packet.get());
        if (rc == AVERROR_EOF || rc == AVERROR(EAGAIN))
            break;
        if (rc < 0)
            return "cannot encode: " + ErrorText(rc);
        got = true;
        av_packet_unref(packet.get());
    }
    return got ? std::string() : "the session gave no output";
}

class SystemProbe : public HardwareProbe
{
public:
    bool IsBuilt(const std::string& encoder) override
    {
        InitializeMediaCore();
        return avcodec_find_encoder_by_name(encoder.c_str()) != nullptr;
    }

    // The device is created only to see whether it can be, and is released on return. On failure
    // `raw` stays null, which the owner ignores.
    bool CreateDevice(const std::string& api, std::string& why) override
    {
        const AVHWDeviceType type = av_hwdevice_find_type_by_name(api.c_str());
        if (type == AV_HWDEVICE_TYPE_NONE) {
            why = "no " + api + " device type in this build";
            return false;
        }
        AVBufferRef* raw = nullptr;
        const int rc = av_hwdevice_ctx_create(&raw, type, nullptr, nullptr, 0);
        BufferPtr device(raw);
        if (rc < 0) {
            why = "no " + api + " device: " + ErrorText(rc);
            return false;
        }
        return true;
    }

    // Exceptions, such as those MakeFrame or MakePacket may throw, become a reason, so one failing
    // encoder does not stop the probing of the rest. `why` is overwritten in either case and ends
    // empty on success.
    bool OpenSession(const std::string& encoder, std::string& why) override
    {
        try {
            why = TrySession(encoder);
        } catch (const std::exception& e) {
            why = e.what();
        }
        return why.empty();
    }
};

struct Known
{
    const char* encoder;
    const char* codec;
    const char* api;
    const char* impl;
    HardwareFamily family;
    bool systemFrames;
};

// The order is the preference: ConversionHardwareEncoder takes the first match. An empty API skips
// the device step, and the entries with false in the last column are never chosen for conversions.
constexpr Known kKnown[] = {
    {"h264_nvenc", "h264", "cuda", "nvenc", HardwareFamily::Nvidia, true},
    {"hevc_nvenc", "hevc", "cuda", "nvenc", HardwareFamily::Nvidia, true},
    {"h264_qsv", "h264", "qsv", "qsv", HardwareFamily::Intel, true},
    {"hevc_qsv", "hevc", "qsv", "qsv", HardwareFamily::Intel, true},
    {"h264_vaapi", "h264", "vaapi", "vaapi", HardwareFamily::Intel, false},
    {"hevc_vaapi", "hevc", "vaapi", "vaapi", HardwareFamily::Intel, false},
    {"h264_amf", "h264", "", "amf", HardwareFamily::Amd, true},
    {"hevc_amf", "hevc", "", "amf", HardwareFamily::Amd, true},
};

// Each API's device is tried at most once per run. If "cuda" fails for h264_nvenc, hevc_nvenc gets
// the same stored reason without a second attempt. A probe must leave `why` empty on success,
// since any text left there marks the encoder unavailable.
std::vector<HardwareEncoderInfo> ProbeAll(HardwareProbe& probe)
{
    std::vector<HardwareEncoderInfo> result;
    std::map<std::string, std::string> devices; // api -> why not ("" = works)
    for (const Known& k : kKnown) {
        HardwareEncoderInfo info;
        info.encoder = k.encoder;
        info.codec = k.codec;
        info.api = k.api;
        info.implName = k.impl;
        info.family = k.family;
        info.takesSystemFrames = k.systemFrames;
        if (!probe.IsBuilt(info.encoder)) {
            info.reason = "encoder not in this build";
        } else if (!info.api.empty()) {
            auto it = devices.find(info.api);
            if (it == devices.end()) {
                std::string why;
                if (!probe.CreateDevice(info.api, why) && why.empty())
                    why = "no device";
                it = devices.emplace(info.api, why).first;
            }
            info.reason = it->second;
        }
        if (info.reason.empty() && !probe.OpenSession(info.encoder, info.reason) && info.reason.empty())
            info.reason = "cannot open a session";
        info.available = info.reason.empty();
        LOG(INFO) << "Hardware encoder " << info.encoder << ": "
                  << (info.available ? std::string("available") : info.reason);
        result.push_back(std::move(info));
    }
    return result;
}

// The mutex guards both fields. Unset `answers` means not asked yet.
struct ProbeState
{
    std::mutex mutex;
    std::shared_ptr<HardwareProbe> probe;
    std::optional<std::vector<HardwareEncoderInfo>> answers;
};

ProbeState& State()
{
    static ProbeState state;
    return state;
}

} // namespace

std::shared_ptr<HardwareProbe> SystemHardwareProbe()
{
    return std::make_shared<SystemProbe>();
}

// Waits for a probing in progress, then drops its answers under the same lock, so no later call
// sees results of the old probe.
void SetHardwareProbe(std::shared_ptr<HardwareProbe> probe)
{
    ProbeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.probe = std::move(probe);
    state.answers.reset();
}

// The lock is held during the whole probing, so simultaneous first callers wait for one run. A
// probe must therefore not call back into this function, as the mutex is not recursive. The result
// is a copy and stays valid after the cache is reset.
std::vector<HardwareEncoderInfo> HardwareEncoders()
{
    ProbeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.answers) {
        if (!state.probe)
            state.probe = SystemHardwareProbe();
        state.answers = ProbeAll(*state.probe);
    }
    return *state.answers;
}

// A name outside the table gives false, as an unavailable encoder does.
bool IsHardwareEncoderAvailable(const std::string& encoder)
{
    for (const HardwareEncoderInfo& info : HardwareEncoders())
        if (info.encoder == encoder)
            return info.available;
    return false;
}

// One working encoder is enough, VA-API included. Intel can thus be available here while
// ConversionHardwareEncoder finds no Intel encoder to feed from memory.
bool IsHardwareFamilyAvailable(HardwareFamily family)
{
    for (const HardwareEncoderInfo& info : HardwareEncoders())
        if (info.family == family && info.available)
            return true;
    return false;
}

namespace {

struct EncoderFilter
{
    std::mutex mutex;
    std::function<bool(const HardwareEncoderInfo&)> allowed;
};

EncoderFilter& Filter()
{
    static EncoderFilter filter;
    return filter;
}

} // namespace

void SetHardwareEncoderFilter(std::function<bool(const HardwareEncoderInfo&)> allowed)
{
    std::lock_guard<std::mutex> lock(Filter().mutex);
    Filter().allowed = std::move(allowed);
}

// The filter is copied under its lock and called outside it, so it may itself use these functions
// and a slow first probing does not block SetHardwareEncoderFilter. For "h264" with NVENC
// unavailable and Quick Sync refused by the filter, h264_vaapi is skipped for needing uploads and
// h264_amf is returned if it works.
std::unique_ptr<HardwareEncoderInfo> ConversionHardwareEncoder(const std::string& codec)
{
    std::function<bool(const HardwareEncoderInfo&)> allowed;
    {
        std::lock_guard<std::mutex> lock(Filter().mutex);
        allowed = Filter().allowed;
    }
    for (const HardwareEncoderInfo& info : HardwareEncoders())
        if (info.codec == codec && info.available && info.takesSystemFrames && (!allowed || allowed(info)))
            return std::make_unique<HardwareEncoderInfo>(info);
    return nullptr;
}

} // namespace Velmora::Media
