#include "MediaEngine/EncoderQuality.h"

#include <algorithm>
#include <map>

namespace Velmora::Media {

namespace {

using Levels = std::array<int, 6>;

// The common scale's value at each level: x264's.
constexpr Levels kCommon = {35, 31, 27, 23, 20, 17};

const std::map<std::string, Levels>& Tables()
{
    static const std::map<std::string, Levels> tables = {
        // Constant rate factors.
        {"libx264", kCommon},
        {"libx264rgb", kCommon},
        {"libx265", {36, 32, 29, 26, 23, 20}},
        {"libvpx-vp9", {50, 44, 38, 33, 28, 23}},
        {"libvpx", {50, 42, 34, 26, 18, 10}},
        {"libaom-av1", {50, 44, 38, 32, 26, 20}},
        // Quantisers.
        {"mpeg4", {20, 12, 8, 5, 3, 2}},
        {"libxvid", {20, 12, 8, 5, 3, 2}},
        {"mpeg2video", {20, 12, 8, 5, 3, 2}},
        {"mpeg1video", {20, 12, 8, 5, 3, 2}},
        {"msmpeg4", {20, 12, 8, 5, 3, 2}},
        {"msmpeg4v2", {20, 12, 8, 5, 3, 2}},
        {"wmv1", {20, 12, 8, 5, 3, 2}},
        {"wmv2", {20, 12, 8, 5, 3, 2}},
        {"h263", {20, 12, 8, 5, 3, 2}},
        {"flv", {20, 12, 8, 5, 3, 2}},
        {"mjpeg", {16, 10, 7, 5, 3, 2}},
        // Quality values that rise with quality.
        {"libtheora", {2, 4, 5, 6, 8, 10}},
        {"libwebp", {40, 55, 70, 80, 90, 100}},
        {"libwebp_anim", {40, 55, 70, 80, 90, 100}},
    };
    return tables;
}

bool Has(const std::string& name, const char* part)
{
    return name.find(part) != std::string::npos;
}

} // namespace

std::optional<Levels> QualityLevels(const std::string& encoder)
{
    if (const auto it = Tables().find(encoder); it != Tables().end())
        return it->second;
    // Hardware encoders: a constant quality or quantiser on the 0..51 scale.
    if (Has(encoder, "_nvenc") || Has(encoder, "_qsv") || Has(encoder, "_vaapi"))
        return Levels{36, 32, 28, 24, 21, 18};
    return std::nullopt;
}

std::optional<double> CommonQuality(const std::string& encoder, double value)
{
    const auto own = QualityLevels(encoder);
    if (!own)
        return std::nullopt;
    const Levels& levels = *own;
    // The two neighbouring levels around `value` (the outermost pair beyond the ends); the
    // tables run strictly one way, up or down.
    const bool rising = levels.back() > levels.front();
    size_t i = 0;
    while (i + 2 < levels.size()
           && (rising ? value > levels[i + 1] : value < levels[i + 1]))
        ++i;
    const double a = levels[i], b = levels[i + 1];
    const double t = (value - a) / (b - a);
    const double common = kCommon[i] + t * (kCommon[i + 1] - kCommon[i]);
    return std::clamp(common, 0.0, 51.0);
}

} // namespace Velmora::Media
