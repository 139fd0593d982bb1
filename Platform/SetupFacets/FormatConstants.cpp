/*
 * Maps the accelerator numbers kept in the settings to implementation names with a plain switch.
 */
#include "SetupFacets/FormatConstants.h"

namespace Velmora::Conf {

std::string AcceleratorTypeToImplName(IFormatCodecVideo::AcceleratorType type)
{
    switch (type) {
    case IFormatCodecVideo::ACCELERATOR_NVIDIA:
    case IFormatCodecVideo::ACCELERATOR_NVIDIA_ALT:
        return "nvenc";
    case IFormatCodecVideo::ACCELERATOR_INTEL_HW:
        return "qsv";
    case IFormatCodecVideo::ACCELERATOR_INTEL_SW:
        return "vaapi";
    case IFormatCodecVideo::ACCELERATOR_AMD:
        return "amf";
    // ACCELERATOR_SYSTEM (1) and numbers outside the enum, such as 9, end here.
    default:
        return std::string();
    }
}

} // namespace Velmora::Conf
