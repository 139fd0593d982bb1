#pragma once
// An item's working copy of its output preset: the few settings the user can change per item
// (bitrate mode and value, image quality, stream metadata such as rotation) over the preset
// from the catalogue, which stays shared and unchanged. A plain value: copy it freely.

#include "ProbeAssist/DataHelper.h"
#include "SetupFacets/IPreset.h"
#include "Velmora/Core/Interfaces/Property.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Velmora {

using PresetPtr = Conf::PresetPtr;

class TrimmedPreset
{
public:
    // GetBitrateMode() answers Conf::IFormatCodec::TAG_BITRATE_MODE_CBR or _VBR.

    // Names of the values in the settings trees (GetVideoSettings / GetAudioSettings).
    // Values of the main stream: Conf::IFormatCodec::TAG_BITRATE (bit/s), TAG_QUALITY (VBR, in
    // the encoder's own terms), Converter::PRESET_KEY_IMAGE_QUALITY (percent); stream metadata:
    // Conf::IFormatFile::TAG_ROTATION (degrees).

    TrimmedPreset(); // no preset: an MP4 (H.264 + AAC) general preset
    explicit TrimmedPreset(const PresetPtr& preset);
    TrimmedPreset(const TrimmedPreset&);
    TrimmedPreset& operator=(const TrimmedPreset&);
    ~TrimmedPreset();

    PresetPtr GetPreset() const;
    bool HasPreset() const;

    // Facts read from the preset (or the general defaults without one).
    const std::string& GetId() const { return m_id; }
    const std::string& GetFormatId() const { return m_formatId; }       // "mp4", "mp3", "png"
    const std::string& GetExtension() const { return m_extension; }     // without the dot
    const std::string& GetVideoCodecId() const { return m_videoCodec; } // empty: no video
    const std::string& GetAudioCodecId() const { return m_audioCodec; } // empty: no audio
    bool IsImagePreset() const { return m_image; }
    bool IsAudioOnlyPreset() const { return m_videoCodec.empty() && !m_audioCodec.empty(); }
    int64_t GetPresetVideoBitrate() const { return m_presetVideoBitrate; } // 0 when VBR
    int64_t GetPresetAudioBitrate() const { return m_presetAudioBitrate; }

    // Bitrate settings of the main stream (video, or audio for audio-only presets).
    std::string GetBitrateMode() const; // CBR/VBR, empty when the main stream has none
    bool HasBitrateMode() const { return !GetBitrateMode().empty(); }
    std::optional<int64_t> GetBitrate() const; // CBR value, bit/s
    std::optional<int64_t> GetQuality() const; // VBR value, in the encoder's own terms
    // The VBR value on the one scale our quality levels share (x264's constant rate factor:
    // lower is better, 23 the usual middle), whichever encoder the preset names; nullopt
    // without a value or when the encoder has no quality scale.
    std::optional<double> GetCommonQuality() const;
    void SetCBR(int64_t bitrate); // marks the preset customised
    void SetVBR(int64_t quality); // own terms; marks the preset customised
    // The VBR value on the quality editors' scale (Converter::kBestVbrQuality 0 ..
    // kWorstVbrQuality 31, lower is better), whichever encoder the preset names. Rate factors,
    // quantisers and the audio encoders take that scale as their own value; an encoder whose
    // value rises with quality (Theora, WebP) takes the value of the same quality on the common
    // scale, so that a better choice is a better picture for every encoder.
    std::optional<int64_t> GetScaledQuality() const;
    void SetScaledVBR(int64_t quality); // marks the preset customised
    void SetAutoBitrate();              // back to the preset's own choice, customised
    void ResetBitrateSettings();        // back to the preset's values, not customised
    bool IsCustomized() const { return m_customized; }
    // The main stream's encoder settings: IFormatCodec::TAG_CODEC_ID (string) and, in VBR mode,
    // TAG_QUALITY (int64).
    Core::Property GetMainStreamEncoderSettings() const;
    // What the format allows for the main stream: the constraint of TAG_BITRATE holds the
    // preset's allowed bitrates (none when the preset allows any).
    Conf::StreamDataHelperPtr GetMainStreamDataHelper() const;

    // Image quality in percent for image presets (default 80).
    int64_t GetImageQuality() const;
    void SetImageQuality(int64_t percent);

    // Stream metadata: rotation in degrees (0, 90, 180, 270) written into the output.
    int GetRotation() const;
    void SetRotation(int degrees);

    // Free-form values of the main stream settings (also KEY_* above), for callers that store
    // their own keys (PRESET_KEY_IMAGE_QUALITY).
    std::optional<int64_t> GetVideoValue(const std::string& key) const;
    void SetVideoValue(const std::string& key, int64_t value);
    void RemoveVideoValue(const std::string& key);
    const std::map<std::string, int64_t>& GetVideoValues() const { return m_video; }
    void CopyStreamMetadataFrom(const TrimmedPreset& other);

    bool operator==(const TrimmedPreset& other) const;
    bool operator!=(const TrimmedPreset& other) const { return !(*this == other); }

private:
    void ReadPreset();

    PresetPtr m_preset;
    std::string m_id;
    std::string m_formatId = "mp4";
    std::string m_extension = "mp4";
    std::string m_videoCodec = "h264";
    std::string m_mainEncoder = "libx264"; // of the main stream
    std::string m_audioCodec = "aac";
    std::string m_presetMode = Conf::IFormatCodec::TAG_BITRATE_MODE_CBR;
    int64_t m_presetVideoBitrate = 2000000;
    int64_t m_presetAudioBitrate = 128000;
    int64_t m_presetQuality = 23;
    std::vector<int64_t> m_allowedBitrates; // of the main stream; empty = any
    bool m_image = false;
    bool m_customized = false;
    std::string m_mode;                        // current bitrate mode
    std::map<std::string, int64_t> m_video;    // current main-stream values
    std::map<std::string, int64_t> m_metadata; // stream metadata
};

} // namespace Velmora
