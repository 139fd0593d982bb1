/*
 * Answers which hardware encoder serves a codec: one query looks through the probed encoders for
 * an available match, another turns the family of the encoder chosen for conversions into a
 * feature flag.
 */
#include "TranscodeBase/ConverterCore.h"

#include "MediaEngine/HardwareEncoders.h"

namespace Velmora::ConverterCore {

bool IsExistAcceleration(const std::string& codecId)
{
    for (const Media::HardwareEncoderInfo& info : Media::HardwareEncoders())
        if (info.codec == codecId && info.available)
            return true;
    return false;
}

TranscodingFeatures ConversionAcceleration(const std::string& codecId)
{
    const auto encoder = Media::ConversionHardwareEncoder(codecId);
    if (!encoder)
        return TF_NONE;
    switch (encoder->family) {
    case Media::HardwareFamily::Nvidia:
        return TF_NVIDIA;
    case Media::HardwareFamily::Intel:
        return TF_INTEL;
    case Media::HardwareFamily::Amd:
        return TF_AMD;
    }
    // Reached only by a family value outside the three cases.
    return TF_NONE;
}

std::vector<std::string> GetMediaFoundationImpls()
{
    return {};
}

} // namespace Velmora::ConverterCore
