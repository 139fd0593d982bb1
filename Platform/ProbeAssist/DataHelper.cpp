/*
 * Describes what a media format can hold and hands out allowed bitrate values. CreateDataHelper
 * looks a format up, turns its record into track limits and passes them to a DataHelper, which
 * also packs them into a property tree. FakeConstraintConsumer separately keeps the last list of
 * values given to it and answers bounds from that list.
 */
#include "ProbeAssist/DataHelper.h"

#include "SetupFacets/FormatInfo.h"
#include "SetupFacets/IPreset.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace Velmora::Conf {

// The property is named from m_formatId, not from the parameter, which is already moved from at
// that point. This relies on m_formatId being declared before m_properties.
DataHelper::DataHelper(std::string formatId, std::string muxer, std::string extension, int audioTrackLimit,
                       int videoTrackLimit)
    : m_formatId(std::move(formatId))
    , m_audioLimit(audioTrackLimit)
    , m_videoLimit(videoTrackLimit)
    , m_properties(m_formatId)
{
    m_properties.SetArrayType();
    m_properties.SetChildT<std::string>(IFormatFile::TAG_CONTAINER, m_formatId);
    m_properties.SetChildT<std::string>(IFormatFile::TAG_MUXER, muxer);
    m_properties.SetChildT<std::string>(IFormatFile::TAG_EXTENSION, extension);
    Core::Property limits(IFormatFile::TAG_LIMITS);
    limits.SetArrayType();
    limits.SetChildT<long long>(IFormatFile::TAG_LIMITS_AUDIO, m_audioLimit);
    limits.SetChildT<long long>(IFormatFile::TAG_LIMITS_VIDEO, m_videoLimit);
    m_properties.Add(std::move(limits));
}

DataHelperPtr CreateDataHelper(const std::string& key, const std::string& value)
{
    if (key != IPreset::KEY_FORMAT)
        return nullptr;
    const FormatRecord* format = FindFormat(value);
    if (!format)
        return nullptr;
    // Kinds other than video and image, subtitles among them, take no video track. A video record
    // with audioTrackLimit 0 ends up with limits of 1 video and 2147483647 audio tracks, while an
    // image gets 1 and 0.
    int videoLimit = 0;
    switch (format->kind) {
    case FormatKind::Video:
        videoLimit = 1;
        break;
    case FormatKind::Image:
        videoLimit = 1;
        break;
    default:
        videoLimit = 0;
        break;
    }
    // The audio-track limit as the list reads it: 0 for a format that holds no audio (pictures,
    // GIF, subtitles), the largest value for one that holds any number of tracks.
    int audioLimit = format->audioTrackLimit > 0 ? format->audioTrackLimit : std::numeric_limits<int>::max();
    // The ids are C strings: compare their text (two copies of "gif" need not share an address).
    if (format->kind == FormatKind::Image || format->kind == FormatKind::Subtitle
        || std::string_view(format->id) == IFormatFile::FORMAT_GIF)
        audioLimit = 0;
    return DataHelperPtr(
        new DataHelper(format->id, format->muxer, format->extension, audioLimit, videoLimit));
}

boost::intrusive_ptr<FakeConstraintConsumer> FakeConstraintConsumer::Create()
{
    return boost::intrusive_ptr<FakeConstraintConsumer>(new FakeConstraintConsumer());
}

// The values need not be sorted. With {192000, 128000} the result is 128000 whatever `video` says;
// the flag only picks the fallback when the list is empty.
std::int64_t FakeConstraintConsumer::GetMinimum(bool video) const
{
    if (m_values.empty())
        return video ? VIDEO_MIN : AUDIO_MIN;
    return *std::min_element(m_values.begin(), m_values.end());
}

std::int64_t FakeConstraintConsumer::GetMaximum(bool video) const
{
    if (m_values.empty())
        return video ? VIDEO_MAX : AUDIO_MAX;
    return *std::max_element(m_values.begin(), m_values.end());
}

Core::Property FakeConstraintConsumer::GetValuesArray() const
{
    Core::Property array(IFormatCodec::TAG_BITRATE);
    array.SetArrayType();
    // Children have empty names and keep the list's order and duplicates. The cast fixes the
    // stored type, as std::int64_t is plain long on some platforms.
    for (std::int64_t value : m_values)
        array.Add(Core::Property(std::string(), static_cast<long long>(value)));
    return array;
}

} // namespace Velmora::Conf
