#pragma once
// The filter descriptions a conversion adds after the item's own effects.

#include "MediaEngine/EffectGraph.h"

#include <string>

namespace Velmora::Media::Transcoding {

// The filters after the effects: size, frame rate, and even sizes for subsampled formats.
// Empty when neither width nor height is set.
std::string SizeFilter(int w, int h, ResizeMode mode);

// Joins the effect description (plain chain or "[in]...[out]") with our own chain and tail.
// `tail` receives the stream as "[fx]" and must end in "[out]".
std::string ComposeDescription(const std::string& effects, const std::string& chain,
                               const std::string& tail = {});

std::string ComposeAudioDescription(const std::string& effects);

} // namespace Velmora::Media::Transcoding
