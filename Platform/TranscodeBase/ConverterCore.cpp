#include "TranscodeBase/ConverterCore.h"

namespace Velmora::ConverterCore {

bool IsExistAcceleration(int) { return false; }
std::vector<std::string> GetMediaFoundationImpls() { return {}; }

} // namespace Velmora::ConverterCore
