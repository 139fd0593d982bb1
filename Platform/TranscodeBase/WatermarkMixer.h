#pragma once
// Pictures laid over an item's video: the image watermark and the rendered captions. Each is a
// SettingsWatermarkMixer in the item's video effect chain, tagged with its editor's effect id
// (kWatermarkTag or kCaptionsTag); both may be there at once. The mixer holds the decoded
// picture, where it goes and how opaque it is; the watermark settings beside it say what the
// editor made it from (caption text and font, or the image file).
//
// Placement: the image watermark is in pixels of a reference picture (referenceWidth x
// referenceHeight, when set) and is laid, in proportion, on the picture the player shows
// of the output before it is resized; the captions are in pixels of the output picture and are
// laid after the resize.

#include "MediaEngine/EffectGraph.h"
#include "TuningSets/EffectSettingsChain.h"
#include "TuningSets/Settings.h"

#include <QColor>
#include <QFont>
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Conf {

// Size and shape of a picture: pixels and display aspect.
struct FrameInfo
{
    int width = 0;
    int height = 0;
    int aspectX = 0;
    int aspectY = 0;
    bool operator==(const FrameInfo& o) const
    {
        return width == o.width && height == o.height && aspectX == o.aspectX && aspectY == o.aspectY;
    }
};

} // namespace Velmora::Conf

namespace Velmora::Proc {

// Effect tags of the two mixers in a video chain.
inline const std::string kWatermarkTag = "$$GUI_EFFECT_WATERMARK$$";
inline const std::string kCaptionsTag = "$$GUI_EFFECT_CAPTIONS$$";

// What the captions editor made the caption picture from. The transparency takes no part in
// equality: the mixer's opacity carries it.
class CaptionsSettings : public SettingsOf<CaptionsSettings>
{
public:
    static const std::string CLASS_ID;
    bool operator==(const CaptionsSettings& o) const
    {
        return fillColor == o.fillColor && outlineColor == o.outlineColor && font == o.font && text == o.text;
    }
    QColor fillColor;
    QColor outlineColor;
    QFont font;
    std::string text;         // UTF-8
    int32_t transparency = 0; // 0 opaque .. 255
};

// What the image watermark editor made the picture from.
class ImageWatermarkSettings : public SettingsOf<ImageWatermarkSettings>
{
public:
    static const std::string CLASS_ID;
    bool operator==(const ImageWatermarkSettings& o) const
    {
        return path == o.path && keepAspect == o.keepAspect;
    }
    std::string path; // UTF-8
    bool keepAspect = true;
};

class SettingsWatermarkMixer : public SettingsOf<SettingsWatermarkMixer>
{
public:
    static const std::string CLASS_ID;

    SettingsWatermarkMixer() = default;
    SettingsWatermarkMixer(const SettingsWatermarkMixer& other);
    SettingsWatermarkMixer& operator=(const SettingsWatermarkMixer& other);

    // The picture and the size it is drawn at (frame width x height; 0 = the picture's own).
    void SetImage(const QImage& picture, const Conf::FrameInfo& frame);
    // The stored picture at the size of `frame` (its own size when `frame` has none).
    QImage GetImage(const Conf::FrameInfo& frame) const;
    const QImage& GetImage() const { return m_picture; }
    const Conf::FrameInfo& GetFrameInfo() const { return m_frame; }

    void SetOpacity(int32_t value) { opacity = value < 0 ? 0 : value > 255 ? 255 : value; }
    int32_t GetOpacity() const { return opacity; }
    void SetPosition(int32_t px, int32_t py)
    {
        x = px;
        y = py;
    }

    void SetWatermarkSettings(std::shared_ptr<Settings> settings) { m_watermark = std::move(settings); }
    // The captions or image watermark settings; null when none were set.
    const std::shared_ptr<Settings>& GetWatermarkSettings() const { return m_watermark; }

    // The overlay the effect compiler lays; null picture: an overlay that draws nothing is
    // not made (returns false).
    bool ToOverlay(Media::OverlaySetup& overlay) const;

    bool operator==(const SettingsWatermarkMixer& o) const;

    int32_t kind = 0;
    bool enabled = true; // the first flag: the editor turns it on
    int32_t x = 0;       // top-left corner in pixels
    int32_t y = 0;
    int32_t opacity = 255;           // 0 transparent .. 255 opaque
    int64_t showDuration = 10000000; // µs
    int64_t showStart = 0;           // µs
    bool secondFlag = false;
    double scale = 1.0;
    // Size of the picture the image watermark was placed on (0 = none): x, y and the frame
    // are its pixels, laid in proportion on the picture the player shows of the output.
    int32_t referenceWidth = 0;
    int32_t referenceHeight = 0;

private:
    QImage m_picture;
    Conf::FrameInfo m_frame;
    std::shared_ptr<Settings> m_watermark;
};

// Lays the mixers of `chain` into `setup`: the image watermark into `watermarks`, the captions
// into `captions`. Mixers that are off or hold no picture are left out.
void AddWatermarkOverlays(const EffectSettingsChain& chain, Media::VideoEffectSetup& setup);

// Whether `chain` holds a mixer that draws something.
bool HasWatermarkOverlays(const EffectSettingsChain& chain);

} // namespace Velmora::Proc
