#pragma once
// The VBR quality scale of the quality editors: 0 (best) to 31 (smallest). Rate factors and
// quantisers take it as their own quality value (x264/x265/VPx CRF, MPEG quantiser); Theora and
// WebP, whose value rises with quality, the value of that quality on the common scale
// (TrimmedPreset::SetScaledVBR); audio encoders the nearest step of their own scale (ItemJob
// maps it).

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Velmora::Converter {

constexpr int64_t kBestVbrQuality = 0;
constexpr int64_t kWorstVbrQuality = 31;

// About the bitrate an audio encoder reaches at VBR quality `quality` (stereo): 256 kbit/s at
// 0, halved every 12 steps.
inline int64_t AudioVbrBitrate(int64_t quality)
{
    const double q = double(std::clamp(quality, kBestVbrQuality, kWorstVbrQuality));
    return int64_t(256000.0 * std::pow(2.0, -q / 12.0));
}

} // namespace Velmora::Converter
