#pragma once
// Which hardware video encoders work on this machine. Each encoder is asked once per process:
// built into FFmpeg, a device context of its API created (CUDA for NVENC, Quick Sync, VA-API),
// then a tiny session opened and fed one frame; any failure means "not available". Answers are
// cached; the first call may take a moment, later ones are instant.
//
// The asking goes through a HardwareProbe, which tests replace with a fake (this machine may
// have no GPU at all).
//
// Threads: safe from any thread (the probe runs once, under a lock).

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Media {

enum class HardwareFamily {
    Nvidia,
    Intel,
    Amd
};

struct HardwareEncoderInfo
{
    std::string encoder;  // "h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv",
                          // "h264_vaapi", "hevc_vaapi", "h264_amf", "hevc_amf"
    std::string codec;    // the codec it writes: "h264" or "hevc"
    std::string api;      // hardware device API: "cuda", "qsv", "vaapi"; empty for AMF
    std::string implName; // the implementation name the codec lists use: "nvenc", "qsv",
                          // "vaapi", "amf"
    HardwareFamily family = HardwareFamily::Nvidia;
    bool takesSystemFrames = true; // encodes pictures from memory (VA-API needs uploads)
    bool available = false;
    std::string reason; // why not, for the log ("encoder not in this build", ...)
};

// How the machine is asked. The system probe uses FFmpeg's hardware device contexts.
class HardwareProbe
{
public:
    virtual ~HardwareProbe() = default;
    // Whether `encoder` is part of this FFmpeg build.
    virtual bool IsBuilt(const std::string& encoder) = 0;
    // Whether a device context of `api` can be created; `why` receives the reason when not.
    virtual bool CreateDevice(const std::string& api, std::string& why) = 0;
    // Whether a tiny session of `encoder` opens and encodes one frame; `why` as above.
    virtual bool OpenSession(const std::string& encoder, std::string& why) = 0;
};

// The probe over this machine's FFmpeg.
std::shared_ptr<HardwareProbe> SystemHardwareProbe();

// Replaces the probe (null: the system one) and forgets every earlier answer.
void SetHardwareProbe(std::shared_ptr<HardwareProbe> probe);

// All known hardware encoders with their answers, in the order above.
std::vector<HardwareEncoderInfo> HardwareEncoders();

bool IsHardwareEncoderAvailable(const std::string& encoder);
bool IsHardwareFamilyAvailable(HardwareFamily family);

// Which available hardware encoders conversions may use (the user's choice of accelerators);
// an empty function allows all. Safe from any thread.
void SetHardwareEncoderFilter(std::function<bool(const HardwareEncoderInfo&)> allowed);

// The available and allowed hardware encoder for `codec` ("h264", "hevc") that a conversion can
// feed from memory, first NVIDIA, then Intel, then AMD; null when there is none.
std::unique_ptr<HardwareEncoderInfo> ConversionHardwareEncoder(const std::string& codec);

} // namespace Velmora::Media
