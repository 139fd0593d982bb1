#pragma once
// The effect compiler: a plain description of what an item's effects do to one video or audio
// stream, turned into a libavfilter description for FilterGraph. Conversion and the player's
// expected output use the same compiler, so what is previewed is what is written.
//
// Every value that comes from outside (paths, encodings, layout names) is escaped for both the
// option level and the graph level, so it can never add filters or options to the graph.
//
// Times are microseconds. Cut intervals are in the stream's own timestamps (pts 0 = 0 µs).

#include "MediaEngine/FilterGraph.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Media {

// End of an interval that runs to the end of the stream (30 days).
constexpr int64_t kEffectUnboundedEnd = 2592000000000LL;

struct KeepInterval
{
    int64_t start = 0;                 // µs, inclusive
    int64_t end = kEffectUnboundedEnd; // µs, exclusive; kEffectUnboundedEnd = to the end
};

enum class ResizeMode {
    Stretch,    // exactly W x H, picture distorted if the aspect differs
    Letterbox,  // fitted inside W x H, black bars fill the rest
    CropToFill, // fills W x H, the overhang is cut away
    KeepAspect, // fitted inside W x H, output as large as the fitted picture (even sizes)
};

// Looks of the colour-filter and retro-colour effects.
enum class ColorLook {
    None,
    Vintage,    // faded film curves
    Sepia,      // warm brown tones
    BlackWhite, // no colour
    Negative,
};

// A still picture laid over the video: the watermark image or the rendered captions.
struct OverlaySetup
{
    std::string imagePath; // any picture Qt can read; PNG alpha is kept
    int x = 0;             // top-left corner, pixels of the picture it is laid on
    int y = 0;
    int width = 0; // size drawn; 0 = the picture's own size
    int height = 0;
    int opacity = 255; // 0 transparent .. 255 opaque
    // A picture held in memory instead of a file: tightly packed RGBA rows of
    // pictureWidth x pictureHeight. Used when not empty (imagePath is then ignored).
    std::vector<uint8_t> rgba;
    int pictureWidth = 0;
    int pictureHeight = 0;
    // When set: x, y, width and height are pixels of a picture of this size (the picture the
    // user placed the overlay on), taken in proportion to the picture it is laid on.
    int referenceWidth = 0;
    int referenceHeight = 0;
};

struct SubtitleSetup
{
    std::string path;              // subtitle file or media file with subtitle streams; empty = none
    int streamIndex = -1;          // subtitle stream among the file's subtitle streams; -1 = first
    std::string characterEncoding; // e.g. "CP1251"; empty = automatic
    int horizontalAlign = 3;       // 0 centre, 1 left, 2 right, 3 as the file says
    int verticalAlign = 3;         // 0 centre, 1 bottom, 2 top, 3 as the file says
    int verticalOffset = 0;        // -100..100 subtitle-script pixels (288 = picture height), + = up
    int64_t timeShift = 0;         // µs; positive shows subtitles later
};

struct StabilizeSetup
{
    bool enabled = false;
    int shakiness = 5;          // 1..10
    int accuracy = 15;          // 1..15
    int stepSize = 6;           // 1..32
    int smoothing = 15;         // 1..1000
    int optZoom = 1;            // 0 none, 1 static, 2 adaptive
    std::string transformsPath; // written by the detect pass; empty = single-pass fallback
};

struct VideoEffectSetup
{
    std::vector<KeepInterval> keep; // empty = the whole stream

    bool deinterlace = false;
    StabilizeSetup stabilize;

    // Crop in source pixels; width or height 0 = no crop.
    int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
    int rotate = 0; // quarter turns clockwise, taken mod 4
    bool flipHorizontal = false;
    bool flipVertical = false;

    // Colour: neutral values leave the picture alone.
    int brightness = 0;      // -255..255
    int contrast = 0;        // -127..127
    int hue = 0;             // degrees 0..359
    double saturation = 1.0; // 0..2
    bool autoContrast = false;
    bool autoWhiteBalance = false;
    bool magicEnhance = false;
    // hqdn3d strengths: luma spatial, chroma spatial, luma temporal, chroma temporal; 0 = off.
    double denoise[4] = {0, 0, 0, 0};
    double sharpen = 0; // 0..1
    double fishEye = 0; // lens deviation, negative bulges the centre
    ColorLook colorLook = ColorLook::None;
    ColorLook retroLook = ColorLook::None;

    bool vignette = false;
    double vignetteX = 0.5, vignetteY = 0.5; // centre, fractions of the picture
    double vignetteStrength = 0.5;           // 0..1
    int vignetteAlpha = 200;                 // 0..255

    // Laid on the picture as the geometry, lens and vignette left it (what the player shows of
    // the output), before the vertical fit and the resize.
    std::vector<OverlaySetup> watermarks;

    // Blurred-background fit of tall pictures into a fixed frame; 0 = off.
    int fixVerticalWidth = 0, fixVerticalHeight = 0;

    int outputWidth = 0, outputHeight = 0; // 0 = keep
    ResizeMode resizeMode = ResizeMode::Stretch;

    SubtitleSetup subtitles;
    std::vector<OverlaySetup> captions; // in output pixels, laid after the resize

    FilterGraph::Ratio frameRate{0, 1}; // 0/1 = keep
};

struct NoiseGateSetup
{
    bool enabled = false;
    double thresholdDb = -30; // -30..0
    double attack = 0.03;     // seconds
    double release = 0.08;    // seconds
    double range = 0.01;      // gain left on gated sound
};

struct AudioEffectSetup
{
    std::vector<KeepInterval> keep; // empty = the whole stream
    NoiseGateSetup noiseGate;
    double volume = 1.0; // factor 0..4
    bool normalize = false;
    int sampleRate = 0;        // 0 = keep
    int sourceSampleRate = 0;  // rate entering the graph; normalising returns to it
                               // (0 = 48000)
    std::string channelLayout; // "mono", "stereo", "5.1", ...; empty = keep
};

// A compiled description plus the still pictures it names (labels "wm0", "cap0", ...).
struct CompiledEffects
{
    std::string description;
    std::vector<FilterGraph::Still> stills;
};

// Size of the picture entering the graph; used to keep the crop inside it.
struct VideoSourceSize
{
    int width = 0;
    int height = 0;
};

// Throws MediaError (InvalidData) for values the graph cannot take, (CannotOpen) for a picture
// that cannot be read.
CompiledEffects CompileVideoEffects(const VideoEffectSetup& setup, VideoSourceSize source);
std::string CompileAudioEffects(const AudioEffectSetup& setup);

// The first, measuring pass of stabilisation: writes the transforms file that the compiled
// graph of `setup` reads. Run it over the whole stream before the real pass.
std::string CompileStabilizeDetect(const VideoEffectSetup& setup);

// Whether this build carries the two-pass stabiliser (else the single-pass one is used).
bool HasTwoPassStabilizer();

// Escapes one option value for a filter description ("a:b" -> "a\\\\:b" style, two levels).
std::string EscapeFilterValue(const std::string& value);

// `description` (compiled from a setup) with the subtitles it draws from `path` read from
// `readPath` instead.
std::string SubtitlesReadFrom(const std::string& description, const std::string& path,
                              const std::string& readPath);

// Output duration of `keep` over a stream of `duration` µs (unbounded ends clipped to it).
int64_t KeptDuration(const std::vector<KeepInterval>& keep, int64_t duration);

} // namespace Velmora::Media
