#pragma once
// Which hardware video encoders work on this machine. Each family is tested once per process by
// opening a tiny encoding session (small frame, one frame sent); any failure means "not
// available". Answers are cached; the first call may take a moment, later ones are instant.
//
// Threads: safe from any thread (the probe runs once, under a lock).

#include <string>
#include <vector>

namespace Velmora::Media {

enum class HardwareFamily { Nvidia, Intel, Amd };

struct HardwareEncoderInfo {
    std::string encoder;      // "h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv",
                              // "h264_vaapi", "h264_amf"
    HardwareFamily family = HardwareFamily::Nvidia;
    bool available = false;
    std::string reason;       // why not, for the log ("encoder not in this build", ...)
};

// All known hardware encoders with their answers, in the order above.
const std::vector<HardwareEncoderInfo>& HardwareEncoders();

bool IsHardwareEncoderAvailable(const std::string& encoder);
bool IsHardwareFamilyAvailable(HardwareFamily family);

} // namespace Velmora::Media
