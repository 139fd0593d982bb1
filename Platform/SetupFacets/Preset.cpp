/*
 * Turns one preset, a format with an optional video and an optional audio stream, into a property
 * tree. GetProperties writes the preset's own fields and tags, then asks GetStreamDescription for
 * each index below GetStreamDescriptionCount. Both methods have to count the streams alike, video
 * before audio, or that loop would run into the out_of_range throw. The helpers in the unnamed
 * namespace build one stream node each from its settings. SetFormatId also takes the muxer and
 * extension from the format's record when there is one.
 */
#include "SetupFacets/IPreset.h"

#include "PipelineFacets/FilterIds.h"
#include "SetupFacets/FormatInfo.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Velmora::Conf {

// Compares field by field, the bitrate list and metadata included. A field added to the struct has
// to be added here too, or settings that differ in it will compare equal.
bool VideoStreamSettings::operator==(const VideoStreamSettings& o) const
{
    return codecId == o.codecId && encoder == o.encoder && bitrateMode == o.bitrateMode
        && bitrate == o.bitrate && quality == o.quality && frameSizeMode == o.frameSizeMode
        && width == o.width && height == o.height && resizeMode == o.resizeMode && frameRate == o.frameRate
        && allowedBitrates == o.allowedBitrates && metadata == o.metadata;
}

bool AudioStreamSettings::operator==(const AudioStreamSettings& o) const
{
    return codecId == o.codecId && encoder == o.encoder && bitrateMode == o.bitrateMode
        && bitrate == o.bitrate && quality == o.quality && sampleRate == o.sampleRate && layout == o.layout
        && allowedBitrates == o.allowedBitrates;
}

// Goes through Preset's copy constructor, so what a clone shares with its source is decided there.
boost::intrusive_ptr<Preset> Preset::Clone() const
{
    return boost::intrusive_ptr<Preset>(new Preset(*this));
}

std::string Preset::GetFormatName() const
{
    if (const FormatRecord* format = FindFormat(m_formatId))
        return format->name;
    // An id without a format record is shown as itself in capitals, so "abc" gives "ABC".
    std::string name = m_formatId;
    // The lambda takes unsigned char because std::toupper is undefined for the negative values a
    // plain char can hold.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return name;
}

bool Preset::HasTag(const std::string& tag) const
{
    return std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end();
}

void Preset::AddTag(const std::string& tag)
{
    // Tags added here stay unique and in the order they first came.
    if (!HasTag(tag))
        m_tags.push_back(tag);
}

void Preset::SetFormatId(std::string formatId)
{
    m_formatId = std::move(formatId);
    // Looks up the member, since the parameter has just been moved from. An id without a record
    // leaves muxer and extension as they were.
    if (const FormatRecord* format = FindFormat(m_formatId)) {
        m_muxer = format->muxer;
        m_extension = format->extension;
    }
}

std::vector<std::int64_t> Preset::GetAllowedBitrates() const
{
    // The video list wins even when it is empty; the audio list counts only for a preset without
    // video.
    if (m_video)
        return m_video->allowedBitrates;
    if (m_audio)
        return m_audio->allowedBitrates;
    return {};
}

std::size_t Preset::GetStreamDescriptionCount() const
{
    return (m_video ? 1 : 0) + (m_audio ? 1 : 0);
}

namespace {

Core::Property Array(const std::string& name)
{
    Core::Property p(name);
    p.SetArrayType();
    return p;
}

Core::Property BitrateList(const std::vector<std::int64_t>& values)
{
    Core::Property list = Array(IFormatCodec::TAG_ALLOWED_BITRATES);
    // List entries have a value but no name. The cast settles on long long, since std::int64_t is
    // plain long on some platforms.
    for (std::int64_t value : values)
        list.Add(Core::Property(std::string(), static_cast<long long>(value)));
    return list;
}

Core::Property VideoDescription(const VideoStreamSettings& v)
{
    Core::Property stream = Array(std::string());
    stream.SetChildT<std::string>(IPreset::KEY_TYPE_ID, IPreset::STREAM_TYPE_VIDEO);

    Core::Property codec = Array(IPreset::KEY_FILTER_VIDEO_CODEC);
    codec.SetChildT<std::string>(IFormatCodec::TAG_CODEC_ID, v.codecId);
    codec.SetChildT<std::string>(IFormatCodec::TAG_ENCODER, v.encoder);
    codec.SetChildT<std::string>(IFormatCodec::TAG_BITRATE_MODE, v.bitrateMode);
    codec.SetChildT<long long>(IFormatCodec::TAG_BITRATE, v.bitrate);
    // A negative quality means none is set, so the child is left out; 0 is a real value and is
    // written.
    if (v.quality >= 0)
        codec.SetChildT<long long>(IFormatCodec::TAG_QUALITY, v.quality);
    codec.SetChildT<double>(IFormatCodecVideo::TAG_FPS, v.frameRate);
    codec.Add(BitrateList(v.allowedBitrates));
    Core::Property metadata = Array(IFormatCodec::TAG_STREAM_METADATA);
    for (const auto& [key, value] : v.metadata)
        metadata.SetChildT<std::string>(key, value);
    codec.Add(std::move(metadata));
    stream.Add(std::move(codec));

    // The size settings sit two levels down: the stream holds a filter node, which holds the
    // resize node. AudioDescription nests its resample node the same way.
    Core::Property resize = Array(Proc::IResize::CLASS_ID);
    resize.SetChildT<std::string>(Proc::IResize::FRAME_SIZE_MODE, v.frameSizeMode);
    resize.SetChildT<long long>(IFormatCodecVideo::TAG_WIDTH, v.width);
    resize.SetChildT<long long>(IFormatCodecVideo::TAG_HEIGHT, v.height);
    resize.SetChildT<std::string>(Proc::IResize::MODE, v.resizeMode);
    Core::Property filter = Array(Proc::IFilterResize::CLASS_ID);
    filter.Add(std::move(resize));
    stream.Add(std::move(filter));
    return stream;
}

Core::Property AudioDescription(const AudioStreamSettings& a)
{
    Core::Property stream = Array(std::string());
    stream.SetChildT<std::string>(IPreset::KEY_TYPE_ID, IPreset::STREAM_TYPE_AUDIO);

    Core::Property codec = Array(IPreset::KEY_FILTER_AUDIO_CODEC);
    codec.SetChildT<std::string>(IFormatCodec::TAG_CODEC_ID, a.codecId);
    codec.SetChildT<std::string>(IFormatCodec::TAG_ENCODER, a.encoder);
    codec.SetChildT<std::string>(IFormatCodec::TAG_BITRATE_MODE, a.bitrateMode);
    codec.SetChildT<long long>(IFormatCodec::TAG_BITRATE, a.bitrate);
    if (a.quality >= 0)
        codec.SetChildT<long long>(IFormatCodec::TAG_QUALITY, a.quality);
    codec.Add(BitrateList(a.allowedBitrates));
    stream.Add(std::move(codec));

    Core::Property resample = Array(Proc::IResample::CLASS_ID);
    resample.SetChildT<long long>(IFormatCodecAudio::TAG_SAMPLE_RATE, a.sampleRate);
    resample.SetChildT<std::string>(IFormatCodecAudio::TAG_LAYOUT, a.layout);
    Core::Property filter = Array(Proc::IFilterResample::CLASS_ID);
    filter.Add(std::move(resample));
    stream.Add(std::move(filter));
    return stream;
}

} // namespace

Core::Property Preset::GetStreamDescription(std::size_t index) const
{
    if (m_video) {
        if (index == 0)
            return VideoDescription(*m_video);
        // With both streams, index 1 becomes 0 here and passes the audio test below. Without video
        // this block is skipped and index 0 is the audio stream. An index past the last stream
        // falls through to the throw.
        --index;
    }
    if (m_audio && index == 0)
        return AudioDescription(*m_audio);
    throw std::out_of_range("Preset " + m_id + " has no stream description " + std::to_string(index));
}

Core::Property Preset::GetProperties() const
{
    Core::Property root = Array(m_id);
    root.SetChildT<std::string>(KEY_ID, m_id);
    root.SetChildT<std::string>(KEY_NAME, m_name);
    root.SetChildT<std::string>(KEY_FORMAT, m_formatId);
    root.SetChildT<std::string>(IFormatFile::TAG_CONTAINER, m_formatId);
    root.SetChildT<std::string>(IFormatFile::TAG_MUXER, m_muxer);
    root.SetChildT<std::string>(IFormatFile::TAG_EXTENSION, m_extension);
    root.SetChildT<std::string>(KEY_ICON, m_iconKey);
    root.SetChildT<bool>(KEY_USER_PRESET, m_user);
    Core::Property tags = Array(KEY_TAGS);
    for (const std::string& tag : m_tags)
        tags.Add(Core::Property(std::string(), tag));
    root.Add(std::move(tags));
    Core::Property streams = Array(KEY_STREAMS);
    for (std::size_t i = 0; i < GetStreamDescriptionCount(); ++i)
        streams.Add(GetStreamDescription(i));
    root.Add(std::move(streams));
    return root;
}

} // namespace Velmora::Conf
