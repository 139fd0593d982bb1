#pragma once
// The guard of every access to a DataItem's fields, for the files that define its members.

#include "TranscodeBase/DataItem.h"

namespace Velmora {

// Every access: the calling thread must be one the item's owner counts (with the check on).
class DataItem::Touch
{
public:
    explicit Touch(const DataItem& item) { item.CheckOwner(); }
};

} // namespace Velmora
