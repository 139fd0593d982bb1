#pragma once
// The video and audio effect settings an item's effect chains hold. Plain values: copy freely.

#include "TuningSets/AvTime.h"
#include "TuningSets/Settings.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace Velmora::Proc {

struct Color
{
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Quarter turns clockwise, 0..3.
class SettingsEffectTranspose : public SettingsOf<SettingsEffectTranspose>
{
public:
    static const std::string CLASS_ID;
    SettingsEffectTranspose() = default;
    explicit SettingsEffectTranspose(int32_t rotation) { SetRotation(rotation); }
    int32_t GetRotation() const { return m_rotation; }
    void SetRotation(int32_t r) { m_rotation = ((r % 4) + 4) % 4; }
    void AddAngle90() { SetRotation(m_rotation + 1); }
    void SubAngle90() { SetRotation(m_rotation - 1); }
    bool operator==(const SettingsEffectTranspose& o) const { return m_rotation == o.m_rotation; }

private:
    int32_t m_rotation = 0;
};

class SettingsEffectFlip : public SettingsOf<SettingsEffectFlip>
{
public:
    static const std::string CLASS_ID;
    SettingsEffectFlip() = default;
    SettingsEffectFlip(bool horizontal, bool vertical)
        : horizontal(horizontal)
        , vertical(vertical)
    {
    }
    bool operator==(const SettingsEffectFlip& o) const
    {
        return horizontal == o.horizontal && vertical == o.vertical;
    }
    bool horizontal = false;
    bool vertical = false;
};

// Kept rectangle in source pixels.
class SettingsEffectCrop : public SettingsOf<SettingsEffectCrop>
{
public:
    static const std::string CLASS_ID;
    SettingsEffectCrop() = default;
    SettingsEffectCrop(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
        : x(x)
        , y(y)
        , width(width)
        , height(height)
    {
    }
    bool operator==(const SettingsEffectCrop& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

class SettingsEffectFishEye : public SettingsOf<SettingsEffectFishEye>
{
public:
    static const std::string CLASS_ID;
    void SetDeviation(double d) { m_deviation = d; }
    double GetDeviation() const { return m_deviation; }
    bool operator==(const SettingsEffectFishEye& o) const
    {
        return std::abs(m_deviation - o.m_deviation) <= 1e-9;
    }

private:
    double m_deviation = 0;
};

class SettingsEffectSharpen : public SettingsOf<SettingsEffectSharpen>
{
public:
    static const std::string CLASS_ID;
    void SetLevel(double level) { m_level = level; }
    double GetLevel() const { return m_level; }
    bool operator==(const SettingsEffectSharpen& o) const { return std::abs(m_level - o.m_level) <= 1e-9; }

private:
    double m_level = 0;
};

// Colour looks by number: 5 "Vardoni" (faded film), 33 "Wood" (sepia).
class SettingsEffectColorFilter : public SettingsOf<SettingsEffectColorFilter>
{
public:
    static const std::string CLASS_ID;
    static constexpr int32_t TYPE_VARDONI = 5;
    static constexpr int32_t TYPE_WOOD = 33;
    SettingsEffectColorFilter() = default;
    explicit SettingsEffectColorFilter(int32_t type)
        : type(type)
    {
    }
    bool operator==(const SettingsEffectColorFilter& o) const { return type == o.type; }
    int32_t type = 0;
};

// Retro looks: 1 sepia, 2 black and white, 3 negative.
class SettingsEffectRetroColors : public SettingsOf<SettingsEffectRetroColors>
{
public:
    static const std::string CLASS_ID;
    static constexpr int32_t TYPE_SEPIA = 1;
    static constexpr int32_t TYPE_BLACK_WHITE = 2;
    static constexpr int32_t TYPE_NEGATIVE = 3;
    SettingsEffectRetroColors() = default;
    explicit SettingsEffectRetroColors(int32_t type)
        : type(type)
    {
    }
    bool operator==(const SettingsEffectRetroColors& o) const { return type == o.type; }
    int32_t type = 0;
};

class SettingsEffectVignetteFilter : public SettingsOf<SettingsEffectVignetteFilter>
{
public:
    static const std::string CLASS_ID;
    void SetParams(double centreX, double centreY, double radius, double strength)
    {
        cx = centreX;
        cy = centreY;
        this->radius = radius;
        this->strength = strength;
    }
    bool operator==(const SettingsEffectVignetteFilter& o) const
    {
        return shape == o.shape && enabled == o.enabled && inverted == o.inverted && color == o.color
            && cx == o.cx && cy == o.cy && radius == o.radius && strength == o.strength;
    }
    int32_t shape = 0;
    int32_t enabled = 1;
    int32_t inverted = 0;
    Color color{0, 0, 0, 200};
    double cx = 0.5, cy = 0.5, radius = 0.35, strength = 0.5;
};

// Fits a tall picture into a fixed frame over a blurred copy of itself.
class SettingsEffectFixVertVideo : public SettingsOf<SettingsEffectFixVertVideo>
{
public:
    static const std::string CLASS_ID;
    SettingsEffectFixVertVideo() = default;
    SettingsEffectFixVertVideo(uint32_t w, uint32_t h, uint32_t sarNum, uint32_t sarDen)
        : width(w)
        , height(h)
        , sarNum(sarNum)
        , sarDen(sarDen)
    {
    }
    bool operator==(const SettingsEffectFixVertVideo& o) const
    {
        return width == o.width && height == o.height && sarNum == o.sarNum && sarDen == o.sarDen;
    }
    uint32_t width = 0, height = 0, sarNum = 0, sarDen = 0;
};

class SettingsEffectMagicEnhance : public SettingsOf<SettingsEffectMagicEnhance>
{
public:
    static const std::string CLASS_ID;
    void SetBrightness(int v) { brightness = v < -255 ? -255 : v > 255 ? 255 : v; }
    void SetContrast(int v) { contrast = v < -127 ? -127 : v > 127 ? 127 : v; }
    void SetSaturation(double v) { saturation = v < 0 ? 0 : v > 2 ? 2 : v; }
    bool operator==(const SettingsEffectMagicEnhance& o) const
    {
        return brightness == o.brightness && contrast == o.contrast && hue == o.hue
            && std::abs(saturation - o.saturation) <= 1e-9 && autoContrast == o.autoContrast
            && magicEnhance == o.magicEnhance && autoWhiteBalance == o.autoWhiteBalance;
    }
    int32_t brightness = 0;  // -255..255
    int32_t contrast = 0;    // -127..127
    int32_t hue = 0;         // degrees 0..359
    double saturation = 1.0; // 0..2
    int32_t autoContrast = 0;
    int32_t magicEnhance = 0;
    int32_t autoWhiteBalance = 0;
};

// hqdn3d strengths: luma spatial, chroma spatial, luma temporal, chroma temporal.
class SettingsEffectDenoiseChromaLuma : public SettingsOf<SettingsEffectDenoiseChromaLuma>
{
public:
    static const std::string CLASS_ID;
    SettingsEffectDenoiseChromaLuma() = default;
    SettingsEffectDenoiseChromaLuma(double ls, double cs, double lt, double ct)
        : strengths{ls, cs, lt, ct}
    {
    }
    // The strengths hqdn3d derives from one luma spatial strength x (0..10): chroma spatial
    // 0.75 x, luma temporal 1.5 x, chroma temporal 1.5 x times the chroma over luma ratio.
    static SettingsEffectDenoiseChromaLuma FromStrength(double x)
    {
        return x <= 0 ? SettingsEffectDenoiseChromaLuma()
                      : SettingsEffectDenoiseChromaLuma(x, 0.75 * x, 1.5 * x, 1.125 * x);
    }
    bool operator==(const SettingsEffectDenoiseChromaLuma& o) const
    {
        for (int i = 0; i < 4; ++i)
            if (std::abs(strengths[i] - o.strengths[i]) > 1e-9)
                return false;
        return true;
    }
    std::array<double, 4> strengths{0, 0, 0, 0};
};

class SettingsEffectStabilizer : public SettingsOf<SettingsEffectStabilizer>
{
public:
    static const std::string CLASS_ID;
    bool operator==(const SettingsEffectStabilizer& o) const
    {
        return firstFlag == o.firstFlag && secondFlag == o.secondFlag && text == o.text
            && shakiness == o.shakiness && smoothing == o.smoothing && accuracy == o.accuracy
            && stepSize == o.stepSize && fixed0 == o.fixed0 && fixed25 == o.fixed25 && fixed1 == o.fixed1
            && optZoom == o.optZoom && fixed1b == o.fixed1b && fixed2 == o.fixed2;
    }
    uint8_t firstFlag = 0;
    uint8_t secondFlag = 1;
    std::string text;       // transforms file of the detect pass; empty = not run yet
    int32_t shakiness = 5;  // 1..10
    int32_t smoothing = 15; // 1..1000
    int32_t accuracy = 15;  // 1..15
    int32_t stepSize = 6;   // 1..32
    int32_t fixed0 = 0;
    int32_t fixed25 = 25; // minimum contrast, percent
    int32_t fixed1 = 1;   // relative transforms
    int32_t optZoom = 1;  // 0 disabled, 1 static, 2 adaptive
    int32_t fixed1b = 1;
    int32_t fixed2 = 2; // bicubic interpolation
};

class SettingsDeinterlace : public SettingsOf<SettingsDeinterlace>
{
public:
    static const std::string CLASS_ID;
    SettingsDeinterlace() = default;
    SettingsDeinterlace(int32_t mode, int32_t deinterlace)
        : mode(mode)
        , deinterlace(deinterlace)
    {
    }
    bool operator==(const SettingsDeinterlace& o) const
    {
        return mode == o.mode && deinterlace == o.deinterlace;
    }
    int32_t mode = 0;        // 0 one frame per frame, 1 one frame per field
    int32_t deinterlace = 1; // 1 every frame, 0 none
};

// Output size. Fields: aspect x, aspect y, width, height, SAR num, SAR den, then spares; the
// fifth field after the SAR denominator is the fitting mode (0 stretch, 1 letterbox,
// 2 crop to fill, 3 keep aspect).
class SettingsResizer : public SettingsOf<SettingsResizer>
{
public:
    static const std::string CLASS_ID;
    enum Field {
        ASPECT_X,
        ASPECT_Y,
        WIDTH,
        HEIGHT,
        SAR_NUM,
        SAR_DEN,
        MODE = SAR_DEN + 5
    };
    enum Mode {
        STRETCH = 0,
        LETTERBOX = 1,
        CROP_TO_FILL = 2,
        KEEP_ASPECT = 3
    };
    SettingsResizer() { fields.fill(0); }
    SettingsResizer(int32_t width, int32_t height, int32_t mode)
        : SettingsResizer()
    {
        fields[ASPECT_X] = 4;
        fields[ASPECT_Y] = 3;
        fields[WIDTH] = width;
        fields[HEIGHT] = height;
        fields[SAR_NUM] = 1;
        fields[SAR_DEN] = 1;
        fields[MODE] = mode;
    }
    bool operator==(const SettingsResizer& o) const { return name == o.name && fields == o.fields; }
    std::string name;
    std::array<int32_t, 20> fields;
};

class SettingsFilterAudioVolume : public SettingsOf<SettingsFilterAudioVolume>
{
public:
    static const std::string CLASS_ID;
    SettingsFilterAudioVolume() = default;
    SettingsFilterAudioVolume(double volume, bool normalize)
        : volume(volume)
        , normalize(normalize)
    {
    }
    bool operator==(const SettingsFilterAudioVolume& o) const
    {
        return std::abs(volume - o.volume) <= 1e-9 && normalize == o.normalize;
    }
    double volume = 1.0; // factor 0..4
    bool normalize = false;
};

class SettingsAudioNoiseGate : public SettingsOf<SettingsAudioNoiseGate>
{
public:
    static const std::string CLASS_ID;
    SettingsAudioNoiseGate() = default;
    explicit SettingsAudioNoiseGate(double thresholdDb)
        : threshold(thresholdDb)
    {
    }
    bool operator==(const SettingsAudioNoiseGate& o) const
    {
        return std::abs(threshold - o.threshold) <= 1e-5 && std::abs(attack - o.attack) <= 1e-5
            && std::abs(release - o.release) <= 1e-5 && std::abs(range - o.range) <= 1e-5;
    }
    double threshold = -30; // dB, -30..0
    double attack = 0.03;   // seconds
    double release = 0.08;  // seconds
    double range = 0.01;    // gain left on gated sound
};

// What the subtitle renderer draws from.
struct AssRendererSettings
{
    std::string subtitlePath; // subtitle file, or the media file holding the stream
    int32_t streamIndex = -1; // among the file's subtitle streams; -1 = first
    std::string encoding;     // character encoding of text subtitles; empty = automatic
    bool operator==(const AssRendererSettings& o) const
    {
        return subtitlePath == o.subtitlePath && streamIndex == o.streamIndex && encoding == o.encoding;
    }
};

class SettingsSubtitleDrawer : public SettingsOf<SettingsSubtitleDrawer>
{
public:
    static const std::string CLASS_ID;
    bool operator==(const SettingsSubtitleDrawer& o) const
    {
        return verticalOffset == o.verticalOffset && secondWord == o.secondWord && timeShift == o.timeShift
            && horizontalAlign == o.horizontalAlign && verticalAlign == o.verticalAlign
            && renderer == o.renderer;
    }
    int32_t verticalOffset = 0; // -100..100
    int32_t secondWord = 0;
    avTime timeShift = 0;        // µs; positive = later
    int32_t horizontalAlign = 3; // 0 centre, 1 left, 2 right, 3 default
    int32_t verticalAlign = 3;   // 0 centre, 1 bottom, 2 top, 3 default
    AssRendererSettings renderer;
};

// How an item's chosen subtitles reach the output: as a soft stream (kinds 0 and 1) or drawn into
// the picture (kinds 2 and 3) with the drawer settings.
class SettingsSubtitleMixer : public SettingsOf<SettingsSubtitleMixer>
{
public:
    static const std::string CLASS_ID;
    static constexpr int32_t KIND_NONE = 0;
    static constexpr int32_t KIND_SOFT = 1;
    static constexpr int32_t KIND_BURN_STREAM = 2;
    static constexpr int32_t KIND_BURN_FILE = 3;
    SettingsSubtitleMixer() = default;
    SettingsSubtitleMixer(int32_t kind, const SettingsSubtitleDrawer& drawer)
        : kind(kind)
        , drawer(drawer)
    {
    }
    bool IsBurnt() const { return kind == KIND_BURN_STREAM || kind == KIND_BURN_FILE; }
    bool operator==(const SettingsSubtitleMixer& o) const
    {
        return kind == o.kind && streamReference == o.streamReference && drawer == o.drawer;
    }
    int32_t kind = KIND_NONE;
    int32_t streamReference = -1; // the item's subtitle stream id; -1 none
    SettingsSubtitleDrawer drawer;
};

// The player's overlay picture as the renderer lays it: where it is aligned over the video.
// The conversion has nothing to draw for it (the picture only previews an open editor page).
class SettingsFrameUploader : public SettingsOf<SettingsFrameUploader>
{
public:
    static const std::string CLASS_ID;
    static constexpr int32_t ALIGN_STRETCH = 17; // laid over the whole picture rectangle
    SettingsFrameUploader() = default;
    explicit SettingsFrameUploader(int32_t alignment)
        : alignment(alignment)
    {
    }
    bool operator==(const SettingsFrameUploader& o) const { return alignment == o.alignment; }
    int32_t alignment = ALIGN_STRETCH;
};

} // namespace Velmora::Proc
