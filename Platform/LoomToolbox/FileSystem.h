#pragma once

#include <QString>

namespace Velmora::Util {

// True when a new file can be created (and removed again) in the folder.
bool CanCreateFileIn(const QString& folder);

// Full path of the library folder for the setting's value: an absolute value is used as it is
// (cleaned), a relative one lies in the user's Videos folder, an empty one is "Velmora" there.
// The result never ends with a separator.
QString GetVelmoraLibraryPath(const QString& value);

} // namespace Velmora::Util
