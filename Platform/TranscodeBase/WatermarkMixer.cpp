/*
 * Turns the watermark and caption mixers of an effect chain into overlays for the video effect
 * setup. AddWatermarkOverlays walks the chain, lets ToOverlay pack each picture into raw RGBA
 * bytes and files the result by the entry's tag; HasWatermarkOverlays answers beforehand whether
 * anything would come out. Copying a mixer duplicates its picture and its nested settings, so the
 * copy can be edited without touching the source.
 */
#include "TranscodeBase/WatermarkMixer.h"

#include <cstring>

namespace Velmora::Proc {

const std::string CaptionsSettings::CLASS_ID = "settings_captions";
const std::string ImageWatermarkSettings::CLASS_ID = "settings_image_watermark";
const std::string SettingsWatermarkMixer::CLASS_ID = "settings_watermark_mixer";

namespace {

// Null stays null, so a mixer without watermark settings copies to one without them.
std::shared_ptr<Settings> CloneOf(const std::shared_ptr<Settings>& settings)
{
    return settings ? std::shared_ptr<Settings>(settings->Clone()) : nullptr;
}

} // namespace

// Written out because a defaulted copy would share the object behind m_watermark between both
// mixers. A new field has to be added here, in operator= and in operator==, or it is silently lost
// or ignored.
SettingsWatermarkMixer::SettingsWatermarkMixer(const SettingsWatermarkMixer& other)
    : kind(other.kind)
    , enabled(other.enabled)
    , x(other.x)
    , y(other.y)
    , opacity(other.opacity)
    , showDuration(other.showDuration)
    , showStart(other.showStart)
    , secondFlag(other.secondFlag)
    , scale(other.scale)
    , referenceWidth(other.referenceWidth)
    , referenceHeight(other.referenceHeight)
    , m_picture(other.m_picture.copy())
    , m_frame(other.m_frame)
    , m_watermark(CloneOf(other.m_watermark))
{
}

SettingsWatermarkMixer& SettingsWatermarkMixer::operator=(const SettingsWatermarkMixer& other)
{
    if (this == &other)
        return *this;
    kind = other.kind;
    enabled = other.enabled;
    x = other.x;
    y = other.y;
    opacity = other.opacity;
    showDuration = other.showDuration;
    showStart = other.showStart;
    secondFlag = other.secondFlag;
    scale = other.scale;
    referenceWidth = other.referenceWidth;
    referenceHeight = other.referenceHeight;
    m_picture = other.m_picture.copy();
    m_frame = other.m_frame;
    m_watermark = CloneOf(other.m_watermark);
    return *this;
}

void SettingsWatermarkMixer::SetImage(const QImage& picture, const Conf::FrameInfo& frame)
{
    // QImage shares pixels on plain assignment and may wrap a caller's buffer; copy() gives the
    // mixer pixels of its own.
    m_picture = picture.copy();
    m_frame = frame;
}

QImage SettingsWatermarkMixer::GetImage(const Conf::FrameInfo& frame) const
{
    // A null picture comes back null, and a frame with a zero or negative side counts as no size.
    // Otherwise the picture is stretched to fit: 200x100 asked for at 100x100 is squeezed to half
    // its width.
    if (m_picture.isNull() || frame.width <= 0 || frame.height <= 0
        || (frame.width == m_picture.width() && frame.height == m_picture.height()))
        return m_picture.copy();
    return m_picture.scaled(frame.width, frame.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// On false, `overlay` is left as it was; on true, all its earlier contents are replaced.
bool SettingsWatermarkMixer::ToOverlay(Media::OverlaySetup& overlay) const
{
    if (!enabled || m_picture.isNull() || opacity <= 0)
        return false;
    const QImage rgba = m_picture.convertToFormat(QImage::Format_RGBA8888);
    overlay = Media::OverlaySetup();
    overlay.pictureWidth = rgba.width();
    overlay.pictureHeight = rgba.height();
    overlay.rgba.resize(size_t(rgba.width()) * size_t(rgba.height()) * 4);
    // The target rows are packed without gaps: at width 100, row 2 starts at byte 2 * 100 * 4 =
    // 800. constScanLine finds the source row whatever the image's stride.
    for (int row = 0; row < rgba.height(); ++row)
        std::memcpy(overlay.rgba.data() + size_t(row) * size_t(rgba.width()) * 4, rgba.constScanLine(row),
                    size_t(rgba.width()) * 4);
    overlay.x = x;
    overlay.y = y;
    // The drawn size counts only when both sides are positive, so a frame of 320x0 yields 0x0, not
    // 320x0.
    overlay.width = m_frame.width > 0 && m_frame.height > 0 ? m_frame.width : 0;
    overlay.height = m_frame.width > 0 && m_frame.height > 0 ? m_frame.height : 0;
    overlay.opacity = opacity;
    return true;
}

bool SettingsWatermarkMixer::operator==(const SettingsWatermarkMixer& o) const
{
    // Two missing settings are equal, one missing is not. The class ids are compared first, so
    // IsEqualTo only ever gets an object with the same id.
    const bool sameWatermark = (!m_watermark && !o.m_watermark)
        || (m_watermark && o.m_watermark && m_watermark->GetClassId() == o.m_watermark->GetClassId()
            && m_watermark->IsEqualTo(*o.m_watermark));
    return kind == o.kind && enabled == o.enabled && x == o.x && y == o.y && opacity == o.opacity
        && showDuration == o.showDuration && showStart == o.showStart && secondFlag == o.secondFlag
        && scale == o.scale && referenceWidth == o.referenceWidth && referenceHeight == o.referenceHeight
        && m_frame == o.m_frame && m_picture == o.m_picture && sameWatermark;
}

void AddWatermarkOverlays(const EffectSettingsChain& chain, Media::VideoEffectSetup& setup)
{
    for (const auto& entry : chain.Entries()) {
        // The cast gives null for settings of other classes, which are skipped.
        const auto* mixer = dynamic_cast<const SettingsWatermarkMixer*>(entry.settings.get());
        Media::OverlaySetup overlay;
        if (!mixer || !mixer->ToOverlay(overlay))
            continue;
        // Any mixer with a tag other than kCaptionsTag lands among the watermarks, an empty tag
        // included.
        if (entry.tag == kCaptionsTag) {
            setup.captions.push_back(std::move(overlay));
        } else {
            overlay.referenceWidth = mixer->referenceWidth;
            overlay.referenceHeight = mixer->referenceHeight;
            setup.watermarks.push_back(std::move(overlay));
        }
    }
}

bool HasWatermarkOverlays(const EffectSettingsChain& chain)
{
    for (const auto& entry : chain.Entries()) {
        const auto* mixer = dynamic_cast<const SettingsWatermarkMixer*>(entry.settings.get());
        // Repeats the conditions of ToOverlay without converting pixels; the two must change
        // together.
        if (mixer && mixer->enabled && !mixer->GetImage().isNull() && mixer->opacity > 0)
            return true;
    }
    return false;
}

} // namespace Velmora::Proc
