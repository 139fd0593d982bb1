/*
 * Probes a media file and copies the result into an object that callers see as const. Create
 * converts each probed stream through StreamOf and TypeOf, and turns a probe exception into an
 * error text through SetError. An object with an error text counts as invalid, so callers check
 * IsValid before they rely on the other fields.
 */
#include "ConsumerFacade/MediaSourceInfo.h"

#include "MediaEngine/MediaError.h"
#include "MediaEngine/Probe.h"

#include <exception>
#include <utility>

namespace Velmora::ClientAPI {

namespace {

MediaSourceInfo::StreamType TypeOf(Media::StreamKind kind)
{
    switch (kind) {
    case Media::StreamKind::Video:
        return MediaSourceInfo::StreamType::Video;
    case Media::StreamKind::Audio:
        return MediaSourceInfo::StreamType::Audio;
    case Media::StreamKind::Subtitle:
        return MediaSourceInfo::StreamType::Subtitle;
    case Media::StreamKind::Attachment:
        return MediaSourceInfo::StreamType::Attachment;
    case Media::StreamKind::Data:
        return MediaSourceInfo::StreamType::Data;
    case Media::StreamKind::Unknown:
        break;
    }
    // Reached for Unknown and for a value that matches no case, so the function returns a type in
    // either case.
    return MediaSourceInfo::StreamType::Unknown;
}

MediaSourceInfo::Stream StreamOf(const Media::StreamInfo& in)
{
    MediaSourceInfo::Stream out;
    out.index = in.index;
    out.type = TypeOf(in.kind);
    out.codecName = in.codecName;
    out.codecLongName = in.codecLongName;
    out.profile = in.profile;
    out.language = in.language;
    out.title = in.title;
    out.isDefault = in.isDefault;
    out.isForced = in.isForced;
    out.bitRate = in.bitRate;
    out.durationUs = in.durationUs;
    out.width = in.width;
    out.height = in.height;
    // The average rate is preferred, and the real rate steps in when the average is not valid. An
    // average of 30000/1001 gives about 29.97.
    out.frameRate = in.avgFrameRate.IsValid() ? in.avgFrameRate.ToDouble() : in.realFrameRate.ToDouble();
    out.pixelFormat = in.pixelFormat;
    out.rotation = in.rotation;
    out.attachedPicture = in.attachedPicture;
    out.sampleRate = in.sampleRate;
    out.channels = in.channels;
    out.channelLayout = in.channelLayout;
    out.sampleFormat = in.sampleFormat;
    return out;
}

} // namespace

boost::intrusive_ptr<const MediaSourceInfo> MediaSourceInfo::Create(const ioPath& path,
                                                                    const Media::ExpectedInput& expected)
{
    boost::intrusive_ptr<MediaSourceInfo> info(new MediaSourceInfo);
    // Set before probing, so a failed result still tells which file it was for.
    info->m_path = path;
    try {
        Media::ProbeOptions options;
        options.requireAudioOrVideo = false; // show whatever the file holds
        const Media::MediaInfo media = Media::Probe(path.utf8(), expected, nullptr, options);
        info->m_container = media.formatName;
        info->m_containerLongName = media.formatLongName;
        info->m_title = media.title;
        info->m_durationUs = media.durationUs;
        info->m_fileSize = media.fileSize;
        info->m_bitRate = media.bitRate;
        info->m_stillImage = media.stillImage;
        info->m_streams.reserve(media.streams.size());
        for (const Media::StreamInfo& stream : media.streams)
            info->m_streams.push_back(StreamOf(stream));
    } catch (const Media::MediaError& error) {
        // This handler stands before the std::exception one so that the error's own text is
        // preferred; what() serves when that text is empty.
        info->SetError(error.Text().empty() ? std::string(error.what()) : error.Text());
    } catch (const std::exception& error) {
        info->SetError(error.what());
    }
    return info;
}

void MediaSourceInfo::SetError(std::string text)
{
    // IsValid tests for an empty m_error, so an empty text must be replaced here or the failure
    // would look like success.
    m_error = text.empty() ? std::string("unknown error") : std::move(text);
    // Drops streams already added if the failure came halfway through the copy.
    m_streams.clear();
}

std::vector<const MediaSourceInfo::Stream*> MediaSourceInfo::GetStreams(StreamType type) const
{
    // The pointers lead into m_streams and are valid only while this object lives, so the caller
    // must keep its reference. Container order is kept, and no match gives an empty list.
    std::vector<const Stream*> result;
    for (const Stream& stream : m_streams)
        if (stream.type == type)
            result.push_back(&stream);
    return result;
}

} // namespace Velmora::ClientAPI
