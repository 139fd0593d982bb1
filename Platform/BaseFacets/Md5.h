#pragma once

#include "BaseFacets/DataStream.h"

#include <string>

namespace Velmora::Core {

// MD5 of all bytes of `input` followed by the bytes of `salt`, as 32 upper-case hex digits.
std::string MD5Generate(IDataInput& input, const std::string& salt = std::string());
std::string MD5Generate(const DataInputPtr& input, const std::string& salt = std::string());

} // namespace Velmora::Core
