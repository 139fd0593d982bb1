/*
 * Writes FFmpeg filter descriptions as plain text; no frame or graph is touched here. Resizing,
 * frame rate, DVD framing, turning and tone mapping each give a piece of a chain, empty where that
 * step has nothing to do. SizeFilter is the base that OutputChain and DvdFrameChain build on.
 * TurnFirst and ComposeDescription join pieces through the link labels [in], [turned], [fx], [gx]
 * and [out], so effects must not use the middle three for links of their own.
 */
#include "MediaEngine/FilterChains.h"

#include <cmath>
#include <cstdint>
#include <numeric>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Velmora::Media::Transcoding {

// Fitted sizes follow the display aspect ratio ("dar": the stored size with the pixel aspect
// applied), so non-square pixels are made square without squeezing the picture. Commas inside
// the expressions are escaped for the graph parser.
std::string SizeFilter(int w, int h, ResizeMode mode)
{
    if (w <= 0 && h <= 0)
        return {};
    const std::string W = std::to_string(w), H = std::to_string(h);
    // One side given: the other follows from the display aspect, rounded down to an even number
    // and at least 2. Width 1000 at 16:9 gives 1000 / 1.778 / 2 = 281.25, so a height of 562.
    if (w <= 0)
        return "scale=w=max(2\\,2*trunc(" + H + "*dar/2)):h=" + H + ",setsar=1";
    if (h <= 0)
        return "scale=w=" + W + ":h=max(2\\,2*trunc(" + W + "/dar/2)),setsar=1";
    const std::string wider = "gt(dar\\," + W + "/" + H + ")";
    const std::string fitW = "max(2\\,2*trunc(" + H + "*dar/2))";
    const std::string fitH = "max(2\\,2*trunc(" + W + "/dar/2))";
    // Inside the box: the side that is too long takes the box's length.
    const std::string inside = "scale=w=if(" + wider + "\\," + W + "\\," + fitW + "):h=if(" + wider + "\\,"
        + fitH + "\\," + H + "),setsar=1";
    switch (mode) {
    case ResizeMode::Stretch:
        return "scale=" + W + ":" + H + ",setsar=1";
    // A 2.35:1 picture in 1920x1080 is scaled to 1920x816, then padded by 132 lines above and
    // below.
    case ResizeMode::Letterbox:
        return inside + ",pad=" + W + ":" + H + ":(ow-iw)/2:(oh-ih)/2";
    // The choice is turned round: the side that is too long runs past the box and is cropped. At
    // 2.39:1 in 1920x1080 the picture becomes 2580x1080 and loses 660 columns.
    case ResizeMode::CropToFill:
        return "scale=w=if(" + wider + "\\," + fitW + "\\," + W + "):h=if(" + wider + "\\," + H + "\\," + fitH
            + "),setsar=1,crop=" + W + ":" + H;
    case ResizeMode::KeepAspect:
        return inside;
    }
    return {};
}

std::string OutputChain(int w, int h, ResizeMode mode, int frameRateNum, int frameRateDen)
{
    std::string chain = SizeFilter(w, h, mode);
    // The rate stays a fraction, so 30000/1001 reaches the filter without rounding.
    if (frameRateNum > 0 && frameRateDen > 0)
        chain += (chain.empty() ? "fps=" : ",fps=") + std::to_string(frameRateNum) + "/"
            + std::to_string(frameRateDen);
    return chain;
}

std::string ToneMapToBt709(int primaries, int transfer, const std::string& format)
{
    // Two cases for each tag: a transfer other than HLG is read as PQ, and primaries other than
    // BT.709 as BT.2020.
    const std::string tin = transfer == AVCOL_TRC_ARIB_STD_B67 ? "arib-std-b67" : "smpte2084";
    const std::string pin = primaries == AVCOL_PRI_BT709 ? "bt709" : "bt2020";
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(av_get_pix_fmt(format.c_str()));
    // Unknown names and palette formats take the RGB branch too, which ends in gbrp whatever
    // `format` says.
    const bool rgb = !desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
    // Tone mapping needs linear light, and floats to hold values above 1.0; the BT.709 curve may
    // come only after it.
    return "zscale=tin=" + tin + ":pin=" + pin + ":t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
        + "tonemap=tonemap=hable:desat=0,"
        + (rgb ? std::string("zscale=t=bt709,format=gbrp")
               : "zscale=t=bt709:m=bt709:r=" + std::string(format.rfind("yuvj", 0) == 0 ? "full" : "tv")
                   + ",format=" + format);
}

std::string DvdFrameChain(int w, int h, double sourceAspect, int& sarNum, int& sarDen)
{
    // The nearer shape, by ratio (a 5:4 picture is nearer 4:3, a 2.35:1 one nearer 16:9).
    const bool wide = sourceAspect > 0
        && std::abs(std::log(sourceAspect / (16.0 / 9.0))) < std::abs(std::log(sourceAspect / (4.0 / 3.0)));
    // An aspect of 0 or less gives 4:3. Both sizes must be positive, as they end up in the
    // divisions below.
    const int darNum = wide ? 16 : 4, darDen = wide ? 9 : 3;
    // Pixel aspect = display aspect x h / w, reduced.
    int64_t num = int64_t(darNum) * h, den = int64_t(darDen) * w;
    // 720x576 shown at 16:9: 9216/6480, divided by 144, gives 64/45.
    const int64_t g = std::gcd(num, den);
    sarNum = int(num / g);
    sarDen = int(den / g);
    // The shape with square pixels, fitted there, then stored at the DVD size.
    const int boxW = int(std::lround(double(h) * darNum / darDen / 2.0)) * 2;
    // For 720x480 at 16:9 the box is 854x480 (853.3 to the nearest even width); squeezing it to
    // 720 and tagging 32/27 restores the shape on display.
    return SizeFilter(boxW, h, ResizeMode::Letterbox) + ",scale=" + std::to_string(w) + ":"
        + std::to_string(h) + ",setsar=" + std::to_string(sarNum) + "/" + std::to_string(sarDen);
}

std::string SquarePixels()
{
    return "scale=w=max(2\\,2*trunc(iw*sar/2)):h=ih,setsar=1";
}

std::string TurnFilter(int counterClockwiseDegrees)
{
    // The second modulo brings negative angles into range: -90 becomes 270.
    switch (((counterClockwiseDegrees % 360) + 360) % 360) {
    case 90:
        return "transpose=cclock";
    case 180:
        return "hflip,vflip";
    case 270:
        return "transpose=clock";
    default:
        return {};
    }
}

std::string TurnFirst(const std::string& turn, const std::string& description)
{
    if (turn.empty())
        return description;
    if (description.empty())
        return turn;
    if (description.find("[in]") == std::string::npos)
        return turn + "," + description;
    std::string body = description;
    // Steps over the 8 characters of "[turned]" just written. With "vflip", "[in]hflip[out]"
    // becomes "[in]vflip[turned];[turned]hflip[out]".
    for (size_t pos = body.find("[in]"); pos != std::string::npos; pos = body.find("[in]", pos + 8))
        body.replace(pos, 4, "[turned]");
    return "[in]" + turn + "[turned];" + body;
}

std::string ComposeDescription(const std::string& effects, const std::string& chain, const std::string& tail)
{
    std::string head;
    if (effects.empty()) {
        head = "[in]null[fx]";
    } else {
        const size_t pos = effects.rfind("[out]");
        // Text after the last [out] is kept, since a description may define its output before
        // other chains.
        if (pos != std::string::npos)
            head = effects.substr(0, pos) + "[fx]" + effects.substr(pos + 5);
        else
            head = (effects.find("[in]") == std::string::npos ? "[in]" : "") + effects + "[fx]";
    }
    const std::string body = chain.empty() ? std::string("null") : chain;
    if (tail.empty())
        return head + ";[fx]" + body + "[out]";
    // The tail is fed through [gx] and has to name [out] itself; without a tail, the chain does.
    return head + ";[fx]" + body + "[gx];[gx]" + tail;
}

std::string ComposeAudioDescription(const std::string& effects)
{
    // An empty result means no filtering; FilterGraph puts "anull" in its place.
    if (effects.empty())
        return {};
    return effects;
}

} // namespace Velmora::Media::Transcoding
