/*
 * Keeps the bitrate, image quality and metadata choices made over a shared preset. ReadPreset
 * copies the preset's values into this object, and ResetBitrateSettings turns them into the
 * current mode and the m_video map; the bitrate setters change just those current values, so a
 * reset need not read the preset again. The main stream is video, or audio when there is no video
 * codec, and m_video holds its values in both cases. The scaled and common quality calls use
 * m_mainEncoder to convert between the encoder's own value and the shared scales.
 */
#include "TranscodeBase/TrimmedPreset.h"

#include "MediaEngine/EncoderQuality.h"
#include "SetupFacets/FormatInfo.h"
#include "TranscodeBase/QualityScale.h"
#include "TranscodeBase/Settings.h"

#include <algorithm>
#include <cmath>

namespace Velmora {

namespace {
using Conf::IFormatCodec;
constexpr int64_t kDefaultImageQuality = 80;
} // namespace

TrimmedPreset::TrimmedPreset()
{
    // The in-class initialisers fill only the preset side, so the current mode and bitrate are set
    // here: CBR at 2000000 bit/s.
    m_mode = m_presetMode;
    m_video[IFormatCodec::TAG_BITRATE] = m_presetVideoBitrate;
}

TrimmedPreset::TrimmedPreset(const PresetPtr& preset)
    : m_preset(preset)
{
    ReadPreset();
}

TrimmedPreset::TrimmedPreset(const TrimmedPreset&) = default;
TrimmedPreset& TrimmedPreset::operator=(const TrimmedPreset&) = default;
TrimmedPreset::~TrimmedPreset() = default;

void TrimmedPreset::ReadPreset()
{
    // The default constructor does not call ReadPreset, so this assignment cannot recurse.
    if (!m_preset) {
        *this = TrimmedPreset();
        return;
    }
    const Conf::IPreset& p = *m_preset;
    m_id = p.GetId();
    m_formatId = p.GetFormatId();
    // A preset that names no extension uses its format id, so "mp4" gives files ending in mp4.
    m_extension = p.GetExtension().empty() ? p.GetFormatId() : p.GetExtension();
    m_image = Conf::IsImageContainer(m_formatId);
    // The in-class defaults describe the general preset. Without clearing them, an audio-only
    // preset would keep h264 as its video codec and be taken for a video one.
    m_videoCodec.clear();
    m_audioCodec.clear();
    m_mainEncoder.clear();
    m_presetVideoBitrate = 0;
    m_presetAudioBitrate = 0;
    m_presetQuality = -1;
    m_presetMode.clear();
    m_metadata.clear();
    m_allowedBitrates = p.GetAllowedBitrates();
    if (const auto& v = p.GetVideoSettings()) {
        m_videoCodec = v->codecId.empty() ? v->encoder : v->codecId;
        m_presetMode = v->bitrateMode;
        m_presetVideoBitrate = v->bitrate;
        m_presetQuality = v->quality;
        m_mainEncoder = v->encoder;
        for (const auto& [key, value] : v->metadata) {
            // Values are stored as numbers: std::stoll throws on text without a leading number or
            // out of range, and such an entry is left out while the loop goes on.
            try {
                m_metadata[key] = std::stoll(value);
            } catch (...) {
            }
        }
    }
    if (const auto& a = p.GetAudioSettings()) {
        m_audioCodec = a->codecId.empty() ? a->encoder : a->codecId;
        m_presetAudioBitrate = a->bitrate;
        // Audio supplies the mode, quality and encoder only when there are no video settings;
        // otherwise it would overwrite those of the main stream.
        if (!p.GetVideoSettings()) {
            m_presetMode = a->bitrateMode;
            m_presetQuality = a->quality;
            m_mainEncoder = a->encoder;
        }
    }
    // Pictures, and streams whose encoder has no rate control (PCM, FLAC, ALAC), have no
    // bitrate to choose.
    const int64_t mainBitrate = m_videoCodec.empty() ? m_presetAudioBitrate : m_presetVideoBitrate;
    // Quality 0 is a real value and -1 means none, hence the test for >= 0; a bitrate of 0 means
    // none. The mode must be cleared before ResetBitrateSettings, which copies it into m_mode.
    const bool rateControl =
        m_presetMode == IFormatCodec::TAG_BITRATE_MODE_VBR ? m_presetQuality >= 0 : mainBitrate > 0;
    if (m_image || !rateControl)
        m_presetMode.clear();
    m_customized = false;
    ResetBitrateSettings();
}

PresetPtr TrimmedPreset::GetPreset() const
{
    return m_preset;
}
bool TrimmedPreset::HasPreset() const
{
    return bool(m_preset);
}

std::string TrimmedPreset::GetBitrateMode() const
{
    return m_mode;
}

std::optional<int64_t> TrimmedPreset::GetBitrate() const
{
    return GetVideoValue(IFormatCodec::TAG_BITRATE);
}

std::optional<int64_t> TrimmedPreset::GetQuality() const
{
    return GetVideoValue(IFormatCodec::TAG_QUALITY);
}

std::optional<double> TrimmedPreset::GetCommonQuality() const
{
    const auto quality = GetQuality();
    if (!quality)
        return std::nullopt;
    return Media::CommonQuality(m_mainEncoder, double(*quality));
}

void TrimmedPreset::SetCBR(int64_t bitrate)
{
    m_mode = IFormatCodec::TAG_BITRATE_MODE_CBR;
    // Bitrate and quality replace each other: after this GetQuality answers nullopt, and SetVBR
    // does the same to the bitrate.
    m_video.erase(IFormatCodec::TAG_QUALITY);
    m_video[IFormatCodec::TAG_BITRATE] = bitrate;
    m_customized = true;
}

void TrimmedPreset::SetVBR(int64_t quality)
{
    m_mode = IFormatCodec::TAG_BITRATE_MODE_VBR;
    m_video.erase(IFormatCodec::TAG_BITRATE);
    m_video[IFormatCodec::TAG_QUALITY] = quality;
    m_customized = true;
}

std::optional<int64_t> TrimmedPreset::GetScaledQuality() const
{
    const auto quality = GetQuality();
    // When a lower own value is better, the value is returned as stored, without clamping to the
    // editors' range.
    if (!quality || !Media::QualityRises(m_mainEncoder))
        return quality;
    const double common = Media::CommonQuality(m_mainEncoder, double(*quality)).value_or(0.0);
    // Rounded, then held to 0..31: a common value of 22.6 gives 23, and 40 gives 31.
    return std::clamp<int64_t>(std::llround(common), Converter::kBestVbrQuality, Converter::kWorstVbrQuality);
}

void TrimmedPreset::SetScaledVBR(int64_t quality)
{
    if (Media::QualityRises(m_mainEncoder)) {
        // The clamp comes before the conversion because the limits belong to the editors' scale,
        // not to the encoder's. A choice of 40 is thus converted as 31.
        const double common =
            double(std::clamp(quality, Converter::kBestVbrQuality, Converter::kWorstVbrQuality));
        quality = std::llround(Media::OwnQuality(m_mainEncoder, common).value_or(0.0));
    }
    SetVBR(quality);
}

void TrimmedPreset::SetAutoBitrate()
{
    // The reset clears m_customized, so the flag has to be set after it.
    ResetBitrateSettings();
    m_customized = true;
}

void TrimmedPreset::ResetBitrateSettings()
{
    const auto imageQuality = GetVideoValue(Converter::PRESET_KEY_IMAGE_QUALITY);
    m_video.erase(IFormatCodec::TAG_BITRATE);
    m_video.erase(IFormatCodec::TAG_QUALITY);
    m_mode = m_presetMode;
    const int64_t mainBitrate = m_videoCodec.empty() ? m_presetAudioBitrate : m_presetVideoBitrate;
    // An empty preset mode leaves neither value, so pictures and streams without rate control
    // answer nullopt for both bitrate and quality.
    if (m_mode == IFormatCodec::TAG_BITRATE_MODE_VBR && m_presetQuality >= 0)
        m_video[IFormatCodec::TAG_QUALITY] = m_presetQuality;
    else if (!m_mode.empty() && mainBitrate > 0)
        m_video[IFormatCodec::TAG_BITRATE] = mainBitrate;
    if (imageQuality)
        m_video[Converter::PRESET_KEY_IMAGE_QUALITY] = *imageQuality;
    m_customized = false;
}

Core::Property TrimmedPreset::GetMainStreamEncoderSettings() const
{
    Core::Property settings(m_videoCodec.empty() ? Conf::IPreset::KEY_FILTER_AUDIO_CODEC
                                                 : Conf::IPreset::KEY_FILTER_VIDEO_CODEC);
    settings.SetArrayType();
    settings.SetChildT<std::string>(IFormatCodec::TAG_CODEC_ID,
                                    m_videoCodec.empty() ? m_audioCodec : m_videoCodec);
    // Both tests matter, since SetVideoValue can store a quality while the mode is CBR.
    if (const auto quality = GetQuality(); quality && m_mode == IFormatCodec::TAG_BITRATE_MODE_VBR)
        settings.SetChildT<long long>(IFormatCodec::TAG_QUALITY, *quality);
    return settings;
}

Conf::StreamDataHelperPtr TrimmedPreset::GetMainStreamDataHelper() const
{
    Conf::PropertyConstraints constraints;
    if (!m_allowedBitrates.empty())
        constraints[IFormatCodec::TAG_BITRATE] = new Conf::ValueListConstraint(m_allowedBitrates);
    return new Conf::StreamDataHelper(std::move(constraints));
}

int64_t TrimmedPreset::GetImageQuality() const
{
    return GetVideoValue(Converter::PRESET_KEY_IMAGE_QUALITY).value_or(kDefaultImageQuality);
}

void TrimmedPreset::SetImageQuality(int64_t percent)
{
    // Out-of-range input is pulled in rather than refused: 0 becomes 1 and 150 becomes 100.
    m_video[Converter::PRESET_KEY_IMAGE_QUALITY] = std::clamp<int64_t>(percent, 1, 100);
}

int TrimmedPreset::GetRotation() const
{
    const auto it = m_metadata.find(Conf::IFormatFile::TAG_ROTATION);
    return it == m_metadata.end() ? 0 : int(it->second);
}

void TrimmedPreset::SetRotation(int degrees)
{
    // In C++ the remainder keeps the sign, so 360 is added and the remainder taken again: -90
    // gives 270, and 450 gives 90. Values that are not quarter turns, such as 45, pass through.
    degrees = ((degrees % 360) + 360) % 360;
    // Upright is stored as no entry, so turning a picture back to 0 compares equal to one that was
    // not turned.
    if (degrees == 0)
        m_metadata.erase(Conf::IFormatFile::TAG_ROTATION);
    else
        m_metadata[Conf::IFormatFile::TAG_ROTATION] = degrees;
}

std::optional<int64_t> TrimmedPreset::GetVideoValue(const std::string& key) const
{
    const auto it = m_video.find(key);
    if (it == m_video.end())
        return std::nullopt;
    return it->second;
}

void TrimmedPreset::SetVideoValue(const std::string& key, int64_t value)
{
    // Writes the map alone; the bitrate mode and the customised flag stay as they were.
    m_video[key] = value;
}
void TrimmedPreset::RemoveVideoValue(const std::string& key)
{
    m_video.erase(key);
}

void TrimmedPreset::CopyStreamMetadataFrom(const TrimmedPreset& other)
{
    // Replaces the whole map, so entries that the other preset lacks are lost.
    m_metadata = other.m_metadata;
}

bool TrimmedPreset::operator==(const TrimmedPreset& o) const
{
    return m_preset == o.m_preset && m_id == o.m_id && m_formatId == o.m_formatId && m_mode == o.m_mode
        && m_video == o.m_video && m_metadata == o.m_metadata && m_customized == o.m_customized;
}

} // namespace Velmora
