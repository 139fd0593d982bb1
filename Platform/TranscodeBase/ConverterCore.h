#pragma once
// Hardware acceleration questions. This build uses software encoders only.

#include <string>
#include <vector>

namespace Velmora::ConverterCore {

// Whether a hardware encoder of the given kind (TranscodingFeatures value) can be used.
bool IsExistAcceleration(int features = 0);
// Names of platform media-framework encoder implementations: none here.
std::vector<std::string> GetMediaFoundationImpls();

} // namespace Velmora::ConverterCore
