#include "MediaEngine/FilterChains.h"

namespace Velmora::Media::Transcoding {

std::string SizeFilter(int w, int h, ResizeMode mode)
{
    if (w <= 0 && h <= 0)
        return {};
    const std::string W = std::to_string(w), H = std::to_string(h);
    if (w <= 0)
        return "scale=-2:" + H;
    if (h <= 0)
        return "scale=" + W + ":-2";
    switch (mode) {
    case ResizeMode::Stretch:
        return "scale=" + W + ":" + H + ",setsar=1";
    case ResizeMode::Letterbox:
        return "scale=" + W + ":" + H + ":force_original_aspect_ratio=decrease:force_divisible_by=2,"
               "pad=" + W + ":" + H + ":(ow-iw)/2:(oh-ih)/2,setsar=1";
    case ResizeMode::CropToFill:
        return "scale=" + W + ":" + H + ":force_original_aspect_ratio=increase,crop=" + W + ":" + H
            + ",setsar=1";
    case ResizeMode::KeepAspect:
        return "scale=" + W + ":" + H
            + ":force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1";
    }
    return {};
}

std::string ComposeDescription(const std::string& effects, const std::string& chain,
                               const std::string& tail)
{
    std::string head;
    if (effects.empty()) {
        head = "[in]null[fx]";
    } else {
        const size_t pos = effects.rfind("[out]");
        if (pos != std::string::npos)
            head = effects.substr(0, pos) + "[fx]" + effects.substr(pos + 5);
        else
            head = (effects.find("[in]") == std::string::npos ? "[in]" : "") + effects + "[fx]";
    }
    const std::string body = chain.empty() ? std::string("null") : chain;
    if (tail.empty())
        return head + ";[fx]" + body + "[out]";
    return head + ";[fx]" + body + "[gx];[gx]" + tail;
}

std::string ComposeAudioDescription(const std::string& effects)
{
    if (effects.empty())
        return {};
    return effects;
}

} // namespace Velmora::Media::Transcoding
