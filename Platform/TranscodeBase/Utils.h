#pragma once
// Small questions about presets.

#include "SetupFacets/IPreset.h"

namespace Velmora::Utils {

// The preset writes a picture (PNG, JPEG, GIF, ...).
bool IsImagePreset(const Conf::PresetPtr& preset);
// An image preset whose quality the user may change (JPEG and WebP; not PNG, BMP, TIFF, GIF).
bool IsModyfiableImagePreset(const Conf::PresetPtr& preset);
// An image preset that writes one still picture (not an animated GIF).
bool IsStillImagePreset(const Conf::PresetPtr& preset);

} // namespace Velmora::Utils
