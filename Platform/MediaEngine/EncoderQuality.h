#pragma once
// Our six quality levels in each encoder's own terms, and one common scale to compare them.
// Encoders count quality differently: a constant rate factor or a quantiser falls as quality
// rises, Theora's and WebP's quality value rises with it. The common scale is that of x264's
// constant rate factor (lower is better, 23 the usual middle), so that a level means the same
// picture quality whatever encoder a preset names.

#include <array>
#include <optional>
#include <string>

namespace Velmora::Media {

// The encoder's own value at each level, 1 (smallest file) .. 6 (best picture); nullopt for
// encoders without a quality scale (lossless ones, audio).
std::optional<std::array<int, 6>> QualityLevels(const std::string& encoder);

// An encoder's own quality value on the common scale, following its levels (between and beyond
// them in proportion, never outside 0..51); nullopt for encoders without a quality scale.
std::optional<double> CommonQuality(const std::string& encoder, double value);

// Whether the encoder's own quality value rises with quality (Theora, WebP); false for rate
// factors, quantisers and encoders without a quality scale.
bool QualityRises(const std::string& encoder);

// The encoder's own value for a value on the common scale, the other way round from
// CommonQuality: never below 0, and where the encoder's value rises never past its best level
// (there is no better picture to ask for); nullopt for encoders without a quality scale.
std::optional<double> OwnQuality(const std::string& encoder, double common);

} // namespace Velmora::Media
