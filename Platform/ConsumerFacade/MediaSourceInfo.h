#pragma once
// What a media file holds, as the file information dialog shows it: container, duration, size,
// bitrate and one record per stream. Built once by Create and never changed afterwards, so it may
// be read from any thread.

#include "BaseFacets/RefCount.h"
#include "BaseFacets/ioPath.h"
#include "MediaEngine/FileIdentity.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::ClientAPI {

class MediaSourceInfo : public RefCounted<>
{
public:
    enum class StreamType {
        Unknown,
        Video,
        Audio,
        Subtitle,
        Attachment,
        Data
    };

    struct Stream
    {
        int index = -1; // position in the container
        StreamType type = StreamType::Unknown;
        std::string codecName; // "h264", "aac", "subrip"; empty when unknown
        std::string codecLongName;
        std::string profile;
        std::string language; // ISO 639 code; empty when absent or undetermined
        std::string title;
        bool isDefault = false;
        bool isForced = false;
        int64_t bitRate = 0;     // bits per second, 0 when unknown
        int64_t durationUs = -1; // -1 when unknown

        // Video.
        int width = 0;
        int height = 0;
        double frameRate = 0.0; // frames per second, 0 when unknown
        std::string pixelFormat;
        int rotation = 0;             // degrees the picture is turned counter-clockwise for display
        bool attachedPicture = false; // cover art

        // Audio.
        int sampleRate = 0;
        int channels = 0;
        std::string channelLayout;
        std::string sampleFormat;
    };

    // Probes the file `expected` names at `path` (MediaEngine/InputFile.h: a list item's file as
    // analysed, or Unchecked()). Never returns null and never throws: when the file cannot be
    // read the result has IsValid() false, GetError() tells why, and it holds no streams.
    static boost::intrusive_ptr<const MediaSourceInfo> Create(const ioPath& path,
                                                              const Media::ExpectedInput& expected);

    bool IsValid() const { return m_error.empty(); }
    const std::string& GetError() const { return m_error; }

    const ioPath& GetPath() const { return m_path; }
    const std::string& GetContainer() const { return m_container; } // "matroska,webm"
    const std::string& GetContainerLongName() const { return m_containerLongName; }
    const std::string& GetTitle() const { return m_title; }
    int64_t GetDurationUs() const { return m_durationUs; } // -1 when unknown
    int64_t GetFileSize() const { return m_fileSize; }     // bytes, -1 unknown
    int64_t GetBitRate() const { return m_bitRate; }       // bits/s, 0 unknown
    bool IsStillImage() const { return m_stillImage; }
    const std::vector<Stream>& GetStreams() const { return m_streams; }
    std::vector<const Stream*> GetStreams(StreamType type) const;

private:
    MediaSourceInfo() = default;
    ~MediaSourceInfo() override = default;
    void SetError(std::string text);

    ioPath m_path;
    std::string m_error;
    std::string m_container;
    std::string m_containerLongName;
    std::string m_title;
    int64_t m_durationUs = -1;
    int64_t m_fileSize = -1;
    int64_t m_bitRate = 0;
    bool m_stillImage = false;
    std::vector<Stream> m_streams;
};

using MediaSourceInfoPtr = boost::intrusive_ptr<const MediaSourceInfo>;

} // namespace Velmora::ClientAPI
