#pragma once
// Hardware acceleration questions, answered by MediaEngine's hardware probe (NVENC, Quick Sync,
// VA-API and AMF encoders, each tried once per process).

#include "SetupFacets/Enums.h"

#include <string>
#include <vector>

namespace Velmora::ConverterCore {

// Whether a hardware encoder works here for `codecId` ("h264", "hevc").
bool IsExistAcceleration(const std::string& codecId);

// The feature a conversion to `codecId` gets from the hardware encoder it would use
// (TF_NVIDIA, TF_INTEL, TF_AMD), TF_NONE when it encodes in software.
TranscodingFeatures ConversionAcceleration(const std::string& codecId);

// Names of the platform's own media-framework encoder implementations: none on Linux.
std::vector<std::string> GetMediaFoundationImpls();

} // namespace Velmora::ConverterCore
