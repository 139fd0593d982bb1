/*
 * Classifies presets by their format id; a null preset answers false to each question.
 */
#include "TranscodeBase/Utils.h"

#include "SetupFacets/FormatInfo.h"

#include <algorithm>
#include <cctype>

namespace Velmora::Utils {

namespace {
std::string LowerFormat(const Conf::PresetPtr& preset)
{
    std::string f = preset ? preset->GetFormatId() : std::string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return f;
}
} // namespace

bool IsImagePreset(const Conf::PresetPtr& preset)
{
    return preset && Conf::IsImageContainer(preset->GetFormatId());
}

bool IsModyfiableImagePreset(const Conf::PresetPtr& preset)
{
    if (!IsImagePreset(preset))
        return false;
    const std::string f = LowerFormat(preset);
    return f == "jpg" || f == "jpeg" || f == "webp";
}

bool IsStillImagePreset(const Conf::PresetPtr& preset)
{
    // The image test is needed for null too: LowerFormat then gives an empty string, which also
    // differs from "gif".
    return IsImagePreset(preset) && LowerFormat(preset) != "gif";
}

} // namespace Velmora::Utils
