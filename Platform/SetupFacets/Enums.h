#pragma once

namespace Velmora {

// The preset lists of the preset browser; 6 marks items outside the six lists.
enum PresetGroupType : int {
    TypeFeatured = 0, // Popular
    TypeDevices = 1,
    TypeVideo = 2,
    TypeAudio = 3,
    TypeImages = 4,
    TypeUsers = 5,
    TypeOther = 6,
};

// Acceleration a conversion with a preset uses.
enum TranscodingFeatures : int {
    TF_NONE = 0,
    TF_SWIFTPASS = 1, // stream copy, no re-encoding
    TF_INTEL = 2,
    TF_INTEL_SECOND = 3,
    TF_INTEL_2 = TF_INTEL_SECOND,
    TF_NVIDIA = 4,
    TF_AMD = 5,
};

namespace Converter {

enum Quality : int {
    Undefined = 0,
    Original = 1,
    Low = 2,
    Normal = 3,
    Good = 4,
    High = 5,
    Best = 6,
};

enum BitrateType : int {
    CBR = 0,
    VBR = 1,
};

} // namespace Converter
} // namespace Velmora
