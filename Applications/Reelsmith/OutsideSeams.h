#pragma once
// The one place where start-up meets components that are still being built elsewhere in the
// tree. Each block uses the real header when it exists and a stand-in otherwise; the build
// links the matching library when its target exists (see CMakeLists.txt).

#include "BaseFacets/ioPath.h"

#include <string>
#include <vector>

#if __has_include("TranscodeBase/TranscoderModel.h")
#include "TranscodeBase/TranscoderModel.h"
#define REELSMITH_HAS_TRANSCODER_MODEL 1
#else
namespace Velmora {
// Stand-in until the transcoder model library exists: the one model of the process.
class TranscoderModel
{
public:
    TranscoderModel() = default;
    TranscoderModel(const TranscoderModel&) = delete;
    TranscoderModel& operator=(const TranscoderModel&) = delete;
};
} // namespace Velmora
#define REELSMITH_HAS_TRANSCODER_MODEL 0
#endif

#if __has_include("TranscodeBase/ConverterCore.h")
#include "TranscodeBase/ConverterCore.h"
namespace Velmora::Converter {
// The acceleration query of the transcoder library is by feature kind, not by codec id;
// its general answer stands for the codec.
inline bool IsAccelerationForCodec(const std::string&) { return ConverterCore::IsExistAcceleration(); }
} // namespace Velmora::Converter
#else
namespace Velmora::ConverterCore {
// No hardware encoders and no platform codec framework here.
inline std::vector<std::string> GetMediaFoundationImpls() { return {}; }
} // namespace Velmora::ConverterCore
namespace Velmora::Converter {
inline bool IsAccelerationForCodec(const std::string&) { return false; }
} // namespace Velmora::Converter
#endif
