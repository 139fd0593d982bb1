#pragma once

#include "SetupFacets/FormatConstants.h"

#include "BaseFacets/RefCount.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Velmora/Core/Interfaces/Property.h"

namespace Velmora::Conf {

// Output video stream of a preset.
struct VideoStreamSettings
{
    std::string codecId; // IFormatCodecVideo::CODEC_ID_*
    std::string encoder; // FFmpeg encoder name
    std::string bitrateMode = IFormatCodec::TAG_BITRATE_MODE_CBR;
    std::int64_t bitrate = 0;                          // bit/s, CBR
    std::int64_t quality = -1;                         // VBR quality in the encoder's own terms; -1 none
    std::string frameSizeMode = "frame_size_original"; // Proc::IResize::FRAME_SIZE_*
    std::int64_t width = 0;                            // custom size only
    std::int64_t height = 0;
    std::string resizeMode = "smart_fit";        // Proc::IResize::MODE_*
    double frameRate = 0;                        // 0 = as input
    std::vector<std::int64_t> allowedBitrates;   // bit/s, ascending; empty = any
    std::map<std::string, std::string> metadata; // stream metadata (TAG_ROTATION, ...)

    bool operator==(const VideoStreamSettings& o) const;
    bool operator!=(const VideoStreamSettings& o) const { return !(*this == o); }
};

// Output audio stream of a preset.
struct AudioStreamSettings
{
    std::string codecId; // IFormatCodecAudio::CODEC_ID_*
    std::string encoder;
    std::string bitrateMode = IFormatCodec::TAG_BITRATE_MODE_CBR;
    std::int64_t bitrate = 0; // bit/s; 0 for lossless codecs
    std::int64_t quality = -1;
    std::int64_t sampleRate = -1;                                  // Hz, -1 = as input
    std::string layout = IFormatCodecAudio::TAG_CH_LAYOUT_UNKNOWN; // LayoutRecord name
    std::vector<std::int64_t> allowedBitrates;

    bool operator==(const AudioStreamSettings& o) const;
    bool operator!=(const AudioStreamSettings& o) const { return !(*this == o); }
};

// An output preset: what a conversion writes. Shared read-only between threads through
// boost::intrusive_ptr<const IPreset>; change a copy (Preset::Clone) and publish that.
class IPreset : public virtual IRefCountable
{
public:
    // Keys of a stream description (GetStreamDescription) and of the preset tree.
    static constexpr const char* KEY_ID = "id";
    static constexpr const char* KEY_NAME = "name";
    static constexpr const char* KEY_FORMAT = "format"; // format id (also CreateDataHelper key)
    static constexpr const char* KEY_STREAMS = "streams";
    static constexpr const char* KEY_TAGS = "tags";
    static constexpr const char* KEY_ICON = "icon";
    static constexpr const char* KEY_USER_PRESET = "user_preset";
    static constexpr const char* KEY_TYPE_ID = "type";
    static constexpr const char* STREAM_TYPE_VIDEO = "video";
    static constexpr const char* STREAM_TYPE_AUDIO = "audio";
    static constexpr const char* STREAM_TYPE_SUBTITLE = "subtitle";
    static constexpr const char* KEY_FILTER_VIDEO_CODEC = "video_codec";
    static constexpr const char* KEY_FILTER_AUDIO_CODEC = "audio_codec";

    // Tags. A preset's tags file it under groups; the first format or device tag also gives its
    // fallback icon.
    static constexpr const char* KEY_DEFAULT_PRESET = "default_preset"; // listed under Popular
    static constexpr const char* DEVICE_TAG_PREFIX = "device_";
    static constexpr const char* FORMAT_TAG_PREFIX = "format_";
    static constexpr const char* IMAGE_TAG_PREFIX = "image_";
    static constexpr const char* USER_TAG_PREFIX = "user_";
    static constexpr const char* USER_PRESETS_TAG = "user_presets"; // tag of the user's presets

    virtual const std::string& GetId() const = 0;
    virtual const std::string& GetName() const = 0; // untranslated
    // Translations of the name by locale ("de", "pt_BR"); may be empty.
    virtual const std::map<std::string, std::string>& GetNameTranslations() const = 0;
    virtual const std::string& GetFormatId() const = 0;  // "mp4"
    virtual std::string GetFormatName() const = 0;       // display name of the format, "MP4"
    virtual const std::string& GetMuxer() const = 0;     // FFmpeg muxer, "mp4"
    virtual const std::string& GetExtension() const = 0; // without dot, "mp4"
    // Second key: icon file name used when the id has no icon of its own; may be empty.
    virtual const std::string& GetIconKey() const = 0;
    virtual const std::vector<std::string>& GetTags() const = 0;
    virtual bool HasTag(const std::string& tag) const = 0;
    virtual bool IsUserPreset() const = 0;

    virtual const std::optional<VideoStreamSettings>& GetVideoSettings() const = 0;
    virtual const std::optional<AudioStreamSettings>& GetAudioSettings() const = 0;
    // Allowed bitrates of the main stream (video if any, else audio), ascending; empty = any.
    virtual std::vector<std::int64_t> GetAllowedBitrates() const = 0;

    // Stream descriptions, video first then audio.
    virtual std::size_t GetStreamDescriptionCount() const = 0;
    // Stream description i as a property tree:
    //   KEY_TYPE_ID = STREAM_TYPE_VIDEO | STREAM_TYPE_AUDIO
    //   KEY_FILTER_VIDEO_CODEC / {TAG_CODEC_ID, TAG_ENCODER, TAG_BITRATE_MODE, TAG_BITRATE, TAG_QUALITY,
    //                             TAG_FPS, TAG_ALLOWED_BITRATES, TAG_STREAM_METADATA}
    //   Proc::IFilterResize::CLASS_ID / Proc::IResize::CLASS_ID / {FRAME_SIZE_MODE, TAG_WIDTH, TAG_HEIGHT, MODE}
    //   KEY_FILTER_AUDIO_CODEC / {TAG_CODEC_ID, TAG_ENCODER, TAG_BITRATE_MODE, TAG_BITRATE, TAG_QUALITY, ...}
    //   Proc::IFilterResample::CLASS_ID / Proc::IResample::CLASS_ID / {TAG_SAMPLE_RATE, TAG_LAYOUT}
    // Throws std::out_of_range for a bad index.
    virtual Core::Property GetStreamDescription(std::size_t index) const = 0;
    // The whole preset as one tree: KEY_ID, KEY_NAME, KEY_FORMAT, IFormatFile::TAG_CONTAINER,
    // TAG_MUXER, TAG_EXTENSION, KEY_ICON, KEY_USER_PRESET, KEY_TAGS (array of strings),
    // KEY_STREAMS (array of stream descriptions).
    virtual Core::Property GetProperties() const = 0;

protected:
    ~IPreset() override = default;
};

using PresetPtr = boost::intrusive_ptr<const IPreset>;
using PresetList = std::vector<PresetPtr>;

// The one implementation of IPreset; built by the catalogue loader and by the preset editor.
class Preset final : public RefCounted<IPreset>
{
public:
    Preset() = default;
    Preset(const Preset& other) = default;
    Preset& operator=(const Preset& other) = default;

    // A new preset with the same values (and a fresh reference count).
    boost::intrusive_ptr<Preset> Clone() const;

    const std::string& GetId() const override { return m_id; }
    const std::string& GetName() const override { return m_name; }
    const std::map<std::string, std::string>& GetNameTranslations() const override { return m_translations; }
    const std::string& GetFormatId() const override { return m_formatId; }
    std::string GetFormatName() const override;
    const std::string& GetMuxer() const override { return m_muxer; }
    const std::string& GetExtension() const override { return m_extension; }
    const std::string& GetIconKey() const override { return m_iconKey; }
    const std::vector<std::string>& GetTags() const override { return m_tags; }
    bool HasTag(const std::string& tag) const override;
    bool IsUserPreset() const override { return m_user; }
    const std::optional<VideoStreamSettings>& GetVideoSettings() const override { return m_video; }
    const std::optional<AudioStreamSettings>& GetAudioSettings() const override { return m_audio; }
    std::vector<std::int64_t> GetAllowedBitrates() const override;
    std::size_t GetStreamDescriptionCount() const override;
    Core::Property GetStreamDescription(std::size_t index) const override;
    Core::Property GetProperties() const override;

    void SetId(std::string id) { m_id = std::move(id); }
    void SetName(std::string name) { m_name = std::move(name); }
    void SetNameTranslations(std::map<std::string, std::string> t) { m_translations = std::move(t); }
    // Sets the format id; muxer and extension follow the format table unless set afterwards.
    void SetFormatId(std::string formatId);
    void SetMuxer(std::string muxer) { m_muxer = std::move(muxer); }
    void SetExtension(std::string extension) { m_extension = std::move(extension); }
    void SetIconKey(std::string key) { m_iconKey = std::move(key); }
    void SetTags(std::vector<std::string> tags) { m_tags = std::move(tags); }
    void AddTag(const std::string& tag);
    void SetUserPreset(bool user) { m_user = user; }
    void SetVideoSettings(std::optional<VideoStreamSettings> v) { m_video = std::move(v); }
    void SetAudioSettings(std::optional<AudioStreamSettings> a) { m_audio = std::move(a); }
    std::optional<VideoStreamSettings>& VideoSettings() { return m_video; }
    std::optional<AudioStreamSettings>& AudioSettings() { return m_audio; }

private:
    std::string m_id;
    std::string m_name;
    std::map<std::string, std::string> m_translations;
    std::string m_formatId;
    std::string m_muxer;
    std::string m_extension;
    std::string m_iconKey;
    std::vector<std::string> m_tags;
    bool m_user = false;
    std::optional<VideoStreamSettings> m_video;
    std::optional<AudioStreamSettings> m_audio;
};

using MutablePresetPtr = boost::intrusive_ptr<Preset>;

} // namespace Velmora::Conf
