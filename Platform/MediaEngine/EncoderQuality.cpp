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

// `value` on the scale of `to`, following the levels of `from` (between and beyond them in
// proportion). Both tables run strictly one way, up or down, so no step is zero wide.
double Map(const Levels& from, const Levels& to, double value)
{
    // The two neighbouring levels around `value` (the outermost pair beyond the ends).
    const bool rising = from.back() > from.front();
    size_t i = 0;
    while (i + 2 < from.size() && (rising ? value > from[i + 1] : value < from[i + 1]))
        ++i;
    const double a = from[i], b = from[i + 1];
    const double t = (value - a) / (b - a);
    return to[i] + t * (to[i + 1] - to[i]);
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
    return std::clamp(Map(*own, kCommon, value), 0.0, 51.0);
}

bool QualityRises(const std::string& encoder)
{
    const auto own = QualityLevels(encoder);
    return own && own->back() > own->front();
}

std::optional<double> OwnQuality(const std::string& encoder, double common)
{
    const auto own = QualityLevels(encoder);
    if (!own)
        return std::nullopt;
    const double value = std::max(Map(kCommon, *own, common), 0.0);
    return QualityRises(encoder) ? std::min(value, double(own->back())) : value;
}

} // namespace Velmora::Media
