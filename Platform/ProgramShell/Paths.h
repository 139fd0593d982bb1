#pragma once

#include "BaseFacets/ioPath.h"

#include <QString>

namespace Velmora::App {

// The program's resources folder: "Resources" beside the executable. The environment variable
// REELSMITH_RESOURCES_DIR, when set, names another folder (used by tests and by packagers).
QString ResourcesFolder();
// Font configuration file of the media core's subtitle renderer (may not exist).
QString FontConfigFile();

ioPath GetPathToResources();
ioPath GetPathToFontConfigFile();

} // namespace Velmora::App
