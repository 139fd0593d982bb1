#pragma once

// Class identifiers of the processing filters and the keys of their settings, as they appear
// in preset stream descriptions (path: filter CLASS_ID / settings CLASS_ID / key).

namespace Velmora::Proc {

// Audio resampling (sample rate, channel layout).
struct IFilterResample
{
    static constexpr const char* CLASS_ID = "filter_resample";
};
struct IResample
{
    static constexpr const char* CLASS_ID = "resample";
};

// Video resizing.
struct IFilterResize
{
    static constexpr const char* CLASS_ID = "filter_resize";
};
struct IResize
{
    static constexpr const char* CLASS_ID = "resize";

    // How the output frame size is chosen.
    static constexpr const char* FRAME_SIZE_MODE = "frame_size_mode";
    static constexpr const char* FRAME_SIZE_ORIGINAL = "frame_size_original"; // as the input
    static constexpr const char* FRAME_SIZE_CUSTOM = "custom";                // width and height below

    // How the input is fitted into a custom size.
    static constexpr const char* MODE = "resize_mode";
    static constexpr const char* MODE_STRETCH = "stretch";     // exactly width x height
    static constexpr const char* MODE_SMART_FIT = "smart_fit"; // keep aspect, pad to width x height
    static constexpr const char* MODE_UP_TO = "up_to";         // keep aspect, never larger, never upscale
};
struct IResizeComplex
{
    static constexpr const char* EXTENDED_CLASS_ID = "resize_complex";
};

// Audio volume and normalisation.
struct IFilterAudioVolume
{
    static constexpr const char* CLASS_ID = "filter_audio_volume";
};

} // namespace Velmora::Proc
