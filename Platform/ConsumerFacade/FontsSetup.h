#pragma once

#include "BaseFacets/ioPath.h"

#include <string>

namespace Velmora::ClientAPI {

// Prepares fonts for the subtitle renderer of the media core: remembers the font configuration
// file when it exists and makes sure the user's font cache folder exists. Safe on any thread;
// start-up runs it on a worker of its own.
void FontsSetup(const ioPath& fontConfigFile);

// The font configuration file FontsSetup found (empty when none), for the subtitle renderer.
std::string GetFontConfigFile();
bool IsFontsSetupDone();

} // namespace Velmora::ClientAPI
