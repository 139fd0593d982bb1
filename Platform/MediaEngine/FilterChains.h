#pragma once
// The filter descriptions a conversion adds after the item's own effects.

#include "MediaEngine/EffectGraph.h"

#include <string>

namespace Velmora::Media::Transcoding {

// The filters after the effects: size, frame rate, and even sizes for subsampled formats.
// Empty when neither width nor height is set.
// Fits follow the display aspect ratio and leave square pixels.
std::string SizeFilter(int w, int h, ResizeMode mode);

// The preset's size and frame rate after the effects: SizeFilter then "fps" (0 = keep).
// Conversion and the player's expected output both end their effects with it.
std::string OutputChain(int w, int h, ResizeMode mode, int frameRateNum, int frameRateDen);

// A DVD frame of `w` x `h` for a picture of display aspect `sourceAspect`: the picture is
// letterboxed into 4:3 or 16:9 (the nearer) and stored at `w` x `h` with the pixel aspect that
// shows that shape. `sampleAspect` receives it.
std::string DvdFrameChain(int w, int h, double sourceAspect, int& sarNum, int& sarDen);

// Makes non-square pixels square (the width takes the pixel aspect).
std::string SquarePixels();

// The filters that turn a stored picture upright for a display rotation of
// `counterClockwiseDegrees` (0, 90, 180, 270); empty for none.
std::string TurnFilter(int counterClockwiseDegrees);

// `description` ("[in]...[out]" or a plain chain) fed with the picture turned by `turn` first.
std::string TurnFirst(const std::string& turn, const std::string& description);

// HDR (PQ or HLG) pictures mapped to BT.709 SDR, ending in `format` (a YUV format name gets
// the BT.709 matrix and limited range; others RGB). `primaries` and `transfer` are the source's
// AVColorPrimaries and AVColorTransferCharacteristic values.
std::string ToneMapToBt709(int primaries, int transfer, const std::string& format);

// Joins the effect description (plain chain or "[in]...[out]") with our own chain and tail.
// `tail` receives the stream as "[fx]" and must end in "[out]".
std::string ComposeDescription(const std::string& effects, const std::string& chain,
                               const std::string& tail = {});

std::string ComposeAudioDescription(const std::string& effects);

} // namespace Velmora::Media::Transcoding
