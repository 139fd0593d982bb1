/*
 * Turns a media file or a DVD folder into a description for the model: its streams, a preview
 * picture and a low-volume mark, or a failure with a status and an error code. AnalyzeMedia()
 * opens the input and has an `Analysed` record filled with the probe's findings and the callbacks
 * that read the preview and the levels; Analyze() works through that record, and Guarded() turns
 * exceptions into failures. The WAV functions stand apart: they parse the chunks and samples
 * themselves instead of using the engine's measurement.
 */
#include "TranscodeBase/MediaAnalyzer.h"

#include "MediaEngine/AnalysisInput.h"
#include "MediaEngine/AudioLevel.h"

#include "MediaEngine/DvdFolder.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"
#include "MediaEngine/PreviewFrame.h"
#include "MediaEngine/Probe.h"

#include <glog/logging.h>

#include <QSize>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace Velmora {

namespace {

// The limit for each side of a video picture, itself still allowed: 16384 passes and 16385 is
// refused.
constexpr int kMaxDimension = 16384;
// Pictures above this many pixels are not analysed (the largest camera pictures have about
// 100 million; eight of 256 million took 4.5 GB).
constexpr int64_t kMaxPicturePixels = int64_t(120) * 1000 * 1000;

using Proc::ProcessingError;
using Proc::TranscodingErrors;

MediaAnalysis Failure(DataItemStatus status, TranscodingErrors code, const std::string& text)
{
    MediaAnalysis result;
    result.ok = false;
    result.failStatus = status;
    result.error = ProcessingError(code, std::string(), text);
    return result;
}

// Unsupported input and lack of memory give DIS_UNSUPPORTED; the other kinds, including those that
// fall to the default, give DIS_CANNOT_OPEN, and the error code tells them apart.
MediaAnalysis FailureOf(const Media::MediaError& e)
{
    switch (e.Kind()) {
    case Media::MediaErrorKind::CannotOpen:
        // FFmpeg's results are negative error numbers.
        if (e.Code() == -EACCES || e.Code() == -EPERM)
            return Failure(DIS_CANNOT_OPEN, Proc::INPUT_NOT_READABLE, e.what());
        return Failure(DIS_CANNOT_OPEN, Proc::CANT_OPEN_FILE, e.what());
    case Media::MediaErrorKind::InvalidData:
        return Failure(DIS_CANNOT_OPEN, Proc::UNKNOWN_FORMAT, e.what());
    case Media::MediaErrorKind::Unsupported:
        return Failure(DIS_UNSUPPORTED, Proc::NO_ELIGIBLE_STREAMS, e.what());
    case Media::MediaErrorKind::TimedOut:
        return Failure(DIS_CANNOT_OPEN, Proc::STREAM_INFO_NOT_FOUND, e.what());
    case Media::MediaErrorKind::Stopped:
        return Failure(DIS_CANNOT_OPEN, Proc::OPERATION_ABORTED, e.what());
    case Media::MediaErrorKind::OutOfMemory:
        return Failure(DIS_UNSUPPORTED, Proc::MEMORY_FILTER_NOT_ENOUGH, e.what());
    default:
        return Failure(DIS_CANNOT_OPEN, Proc::SOURCE_FILE_IO_ERROR, e.what());
    }
}

const std::map<std::string, std::string>& CodecNameKeys()
{
    static const std::map<std::string, std::string> keys = {
        {"h264", "H.264"},        {"hevc", "H.265"},
        {"mpeg4", "MPEG-4"},      {"mpeg2video", "MPEG-2"},
        {"mpeg1video", "MPEG-1"}, {"vp8", "VP8"},
        {"vp9", "VP9"},           {"av1", "AV1"},
        {"theora", "Theora"},     {"wmv2", "WMV"},
        {"mjpeg", "MJPEG"},       {"png", "PNG"},
        {"gif", "GIF"},           {"aac", "AAC"},
        {"mp3", "MP3"},           {"mp2", "MP2"},
        {"ac3", "AC3"},           {"eac3", "E-AC3"},
        {"opus", "Opus"},         {"vorbis", "Vorbis"},
        {"flac", "FLAC"},         {"wmav2", "WMA"},
        {"subrip", "SRT"},        {"ass", "ASS"},
        {"ssa", "SSA"},           {"dvd_subtitle", "VobSub"},
        {"mov_text", "MOV Text"}, {"webvtt", "WebVTT"},
    };
    return keys;
}

// Tries the table first, then the PCM family by its prefix, then falls back to capitals:
// "pcm_s16le" gives "PCM" and "dts", which is not in the table, gives "DTS".
std::string CodecNameKey(const std::string& codec)
{
    const auto it = CodecNameKeys().find(codec);
    if (it != CodecNameKeys().end())
        return it->second;
    if (codec.rfind("pcm_", 0) == 0)
        return "PCM";
    std::string upper = codec;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

ModelStreamInfo ToModelStream(const Media::StreamInfo& s)
{
    ModelStreamInfo m;
    switch (s.kind) {
    case Media::StreamKind::Video:
        m.kind = ModelStreamInfo::Video;
        break;
    case Media::StreamKind::Audio:
        m.kind = ModelStreamInfo::Audio;
        break;
    case Media::StreamKind::Subtitle:
        m.kind = ModelStreamInfo::Subtitle;
        break;
    default:
        m.kind = ModelStreamInfo::Other;
        break;
    }
    // The id is unsigned, so a negative index is raised to 0 before the conversion; otherwise it
    // would wrap to a huge number.
    m.streamId = unsigned(std::max(0, s.index));
    m.codecId = s.codecName;
    m.codecNameKey = CodecNameKey(s.codecName);
    m.language = s.language;
    m.title = s.title;
    m.bitrate = std::max<int64_t>(0, s.bitRate);
    m.width = s.width;
    m.height = s.height;
    // The average rate is preferred; the stream's real rate stands in when there is no valid
    // average.
    m.frameRate = s.avgFrameRate.IsValid() ? s.avgFrameRate.ToDouble() : s.realFrameRate.ToDouble();
    // A rotation of 90 becomes 270, and the modulo turns the 360 that comes of 0 back into 0.
    m.rotation = (360 - s.rotation) % 360; // the engine counts counter-clockwise
    m.sampleRate = s.sampleRate;
    m.channels = s.channels;
    m.channelLayout = s.channelLayout;
    m.durationUs = std::max<int64_t>(0, s.durationUs);
    return m;
}

// Reads a file from its start through its descriptor, one part after another.
class FileCursor
{
public:
    explicit FileCursor(const Media::InputFile& file)
        : m_file(file)
    {
    }
    // All `size` bytes, or false.
    bool Read(void* to, size_t size)
    {
        // The position moves only after a complete read, so a failed Read() leaves the cursor
        // where it was.
        if (m_file.ReadAt(to, size, m_at) != int64_t(size))
            return false;
        m_at += int64_t(size);
        return true;
    }
    // What there is of `size` bytes (0 at the end or on an error).
    size_t ReadSome(void* to, size_t size)
    {
        const int64_t got = m_file.ReadAt(to, size, m_at);
        if (got <= 0)
            return 0;
        m_at += got;
        return size_t(got);
    }
    // Moves the position without reading or checking the file's length; a skip past the end shows
    // when a later read comes up short.
    void Skip(int64_t bytes) { m_at += bytes; }

private:
    const Media::InputFile& m_file;
    int64_t m_at = 0;
};

template <class T>
bool ReadValue(FileCursor& in, T& value)
{
    // WAV numbers are little-endian and are put together byte by byte, so the host's byte order
    // does not matter: 44 AC 00 00 gives 0xAC44, which is 44100. On a failed read `value` keeps
    // what it held.
    unsigned char bytes[sizeof(T)];
    if (!in.Read(bytes, sizeof(T)))
        return false;
    value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= T(bytes[i]) << (8 * i);
    return true;
}

} // namespace

// Walks the chunks up to "data" and measures the samples of all channels together, giving peak and
// RMS as fractions of full scale. Returns false for a file that is not WAV, for a sample format
// not handled here and for data without a sample. Use the two results only after true: `peak` is
// reset before the first sample is read, even if none follows.
bool MeasureWavLevels(const Media::InputFile& file, double maxSeconds, double& peak, double& rms)
{
    FileCursor in(file);
    char riff[4], wave[4];
    uint32_t riffSize = 0;
    if (!in.Read(riff, 4) || !ReadValue(in, riffSize) || !in.Read(wave, 4)
        || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(wave, "WAVE", 4) != 0)
        return false;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t sampleRate = 0;
    bool haveFormat = false;
    // Bounds the walk: a file with no usable "data" among its first 64 chunks is given up.
    for (int guard = 0; guard < 64; ++guard) {
        char id[4];
        uint32_t size = 0;
        if (!in.Read(id, 4) || !ReadValue(in, size))
            return false;
        if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16) {
            uint32_t byteRate;
            uint16_t align;
            ReadValue(in, format);
            ReadValue(in, channels);
            ReadValue(in, sampleRate);
            ReadValue(in, byteRate);
            ReadValue(in, align);
            ReadValue(in, bits);
            // The extension adds 2 + 2 + 4 bytes and then the 2 bytes that begin the GUID, so with
            // the 16 read before, 26 are used and the rest of the chunk is skipped.
            if (format == 0xFFFE && size >= 26) { // extensible: real format in the GUID
                uint16_t cbSize, valid;
                uint32_t mask;
                ReadValue(in, cbSize);
                ReadValue(in, valid);
                ReadValue(in, mask);
                ReadValue(in, format);
                in.Skip(int64_t(size) - 26);
            } else {
                in.Skip(int64_t(size) - 16);
            }
            // RIFF chunks are padded to an even length, and the padding byte is not counted in the
            // size.
            if (size % 2)
                in.Skip(1);
            haveFormat = true;
            continue;
        }
        if (std::memcmp(id, "data", 4) == 0) {
            // The samples cannot be interpreted without the format, so "fmt " must come before
            // "data".
            if (!haveFormat || channels == 0 || sampleRate == 0)
                return false;
            const bool isFloat = format == 3 && bits == 32;
            const bool isInt = format == 1 && (bits == 16 || bits == 24 || bits == 32);
            if (!isFloat && !isInt)
                return false;
            const size_t bytesPerSample = bits / 8;
            // Ten seconds of 16-bit stereo at 44100 Hz make 441000 * 2 * 2 = 1764000 bytes. The
            // chunk's own size limits this below.
            const uint64_t wanted = uint64_t(maxSeconds * sampleRate) * channels * bytesPerSample;
            uint64_t left = std::min<uint64_t>(size, wanted);
            // Rounded down to whole frames so that a full read does not split a sample: with
            // 24-bit stereo a frame has 6 bytes, and 65536 becomes 65532.
            std::vector<unsigned char> buffer(64 * 1024 - (64 * 1024) % (bytesPerSample * channels));
            double sumSquares = 0;
            uint64_t count = 0;
            peak = 0;
            while (left > 0) {
                const size_t chunk = size_t(std::min<uint64_t>(left, buffer.size()));
                const size_t got = in.ReadSome(buffer.data(), chunk);
                // The file may be shorter than its header says; the levels are then those of what
                // was read.
                if (got == 0)
                    break;
                // The condition leaves out an incomplete sample at the end of a read.
                for (size_t i = 0; i + bytesPerSample <= got; i += bytesPerSample) {
                    double v;
                    const unsigned char* p = buffer.data() + i;
                    if (isFloat) {
                        float f;
                        std::memcpy(&f, p, 4);
                        // One NaN or infinity would spoil the sum for the whole file, so such
                        // samples count as silence.
                        v = std::isfinite(f) ? f : 0.0;
                    } else if (bits == 16) {
                        // The cast to int16_t brings in the sign: bytes 00 80 form 0x8000, which
                        // is -32768 and gives -1.0.
                        v = int16_t(uint16_t(p[0] | (p[1] << 8))) / 32768.0;
                    } else if (bits == 24) {
                        // The three bytes go into the top of the word so that the shift back
                        // carries the sign down: FF FF FF becomes 0xFFFFFF00, which is -256, and
                        // shifted by 8 gives -1.
                        int32_t x = int32_t(uint32_t(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24)) >> 8;
                        v = x / 8388608.0;
                    } else {
                        int32_t x;
                        std::memcpy(&x, p, 4);
                        v = x / 2147483648.0;
                    }
                    peak = std::max(peak, std::fabs(v));
                    sumSquares += v * v;
                    ++count;
                }
                left -= got;
            }
            if (count == 0)
                return false;
            rms = std::sqrt(sumSquares / double(count));
            return true;
        }
        // Other chunks are passed over with their padding: a size of 5 moves on by 6.
        in.Skip(int64_t(size) + (size % 2));
    }
    return false;
}

// False means either loud enough or not measurable; the two cannot be told apart by the caller.
bool IsQuietWavFile(const Media::InputFile& file, double maxSeconds)
{
    double peak = 0, rms = 0;
    if (!MeasureWavLevels(file, maxSeconds, peak, rms))
        return false;
    // The logarithm of 0 is minus infinity, so silence is given a fixed level far below both
    // limits.
    const double peakDb = peak > 0 ? 20 * std::log10(peak) : -200;
    const double rmsDb = rms > 0 ? 20 * std::log10(rms) : -200;
    // Both limits must hold: a peak of 0.02 is about -34 dB and passes, but with an RMS of 0.01,
    // which is -40 dB, the audio is not quiet.
    return peakDb < -30.0 && rmsDb < -45.0;
}

namespace {

// Quiet: peak below -30 dBFS and RMS below -45 dBFS. The measurement may stop once the peak
// reaches the first: nothing after that makes the audio quiet.
constexpr double kQuietPeakDb = -30.0;
constexpr double kQuietRmsDb = -45.0;

// Audio that cannot be measured is not quiet; only a stop goes on (MediaError Stopped).
bool IsQuiet(const std::string& utf8Path, const std::function<Media::AudioLevels()>& measure)
{
    try {
        const Media::AudioLevels levels = measure();
        // Without a single frame there is nothing to judge, so the audio is not called quiet.
        if (levels.frames <= 0)
            return false;
        return levels.PeakDb() < kQuietPeakDb && levels.RmsDb() < kQuietRmsDb;
    } catch (const Media::MediaError& e) {
        // Swallowing a stop would let the analysis finish as if the audio had been measured.
        // Passed on, it reaches Guarded() in an analysis and becomes OPERATION_ABORTED.
        if (e.Kind() == Media::MediaErrorKind::Stopped)
            throw;
        LOG(INFO) << "cannot measure the audio of " << utf8Path << ": " << e.what();
        return false;
    }
}

} // namespace

// Runs outside Guarded(), so a caller that stops `control` must expect the MediaError.
bool IsQuietAudio(const std::string& utf8Path, const Media::ExpectedInput& expected,
                  Media::JobControl* control, double maxSeconds)
{
    return IsQuiet(utf8Path, [&] {
        return Media::MeasureAudioLevels(utf8Path, expected, maxSeconds, -1, control, kQuietPeakDb);
    });
}

namespace {

// What a DVD title or a single file analysed holds: the steps that read it, for Analyze below.
struct Analysed
{
    std::string path;
    Media::MediaInfo info;
    // The callbacks set below capture the opened input or title by reference, so a record must not
    // outlive the function that filled it.
    std::function<QImage(QSize)> preview;
    std::function<Media::AudioLevels()> levels; // null: not measured
    Media::ExpectedInput identity;              // of a single file
    std::vector<Media::FileToRead> sourceFiles;
};

// Goes from cheap to costly: the probe's facts are copied and the streams checked before any
// picture or sound is decoded. A refusal returns a fresh failure, so nothing gathered up to then
// is passed on.
MediaAnalysis Analyze(const Analysed& a, bool dvd, Media::JobControl& control, const AnalysisOptions& options)
{
    const Media::MediaInfo& info = a.info;
    MediaAnalysis result;
    result.input = a.identity;
    MediaDescription& media = result.media;
    media.formatName = info.formatName;
    // Negative values from the probe are raised to 0, here and for the size and the bit rate; the
    // size would otherwise wrap when made unsigned.
    media.durationUs = std::max<int64_t>(0, info.durationUs);
    media.size = uint64_t(std::max<int64_t>(0, info.fileSize));
    media.bitrate = std::max<int64_t>(0, info.bitRate);
    media.stillImage = info.stillImage;
    media.dvd = dvd;
    media.sourceFiles = a.sourceFiles;
    bool hasPlayable = false;
    for (const auto& s : info.streams) {
        if (s.kind == Media::StreamKind::Video && !s.attachedPicture) {
            // Video without a size is refused only when the file has no sound; with sound, the
            // file can still be used and the stream stays in the list.
            const bool noSize = (s.width <= 0 || s.height <= 0) && !info.HasAudio();
            if (noSize)
                return Failure(DIS_UNSUPPORTED, Proc::UNSUPPORTED_RESOLUTION,
                               "picture size " + std::to_string(s.width) + "x" + std::to_string(s.height)
                                   + " cannot be used");
            if (s.width > kMaxDimension || s.height > kMaxDimension)
                return Failure(DIS_UNSUPPORTED, Proc::PICTURE_TOO_LARGE,
                               Proc::PictureTooLargeDescription(s.width, s.height, kMaxDimension, true));
            hasPlayable = true;
        } else if (s.kind == Media::StreamKind::Audio) {
            hasPlayable = true;
        }
        if (s.kind == Media::StreamKind::Video && s.attachedPicture)
            continue; // cover art: preview only
        if (s.kind == Media::StreamKind::Attachment || s.kind == Media::StreamKind::Data
            || s.kind == Media::StreamKind::Unknown)
            continue;
        media.streams.push_back(ToModelStream(s));
    }
    // Subtitles are listed above but do not count as playable, so a file of subtitles alone ends
    // here, as does one with nothing but cover art.
    if (!hasPlayable)
        return Failure(DIS_UNSUPPORTED, Proc::NO_ELIGIBLE_STREAMS, "no audio or video stream");
    // Asked once more before the decoding, which is the slow part.
    if (control.IsStopped())
        return Failure(DIS_CANNOT_OPEN, Proc::OPERATION_ABORTED, "stopped");

    // Cover art is left out of the streams but still serves as the preview, so a sound file with a
    // cover gets a picture.
    const bool wantsPicture = info.HasVideo()
        || std::any_of(info.streams.begin(), info.streams.end(),
                       [](const Media::StreamInfo& s) { return s.attachedPicture; });
    if (wantsPicture) {
        try {
            result.preview = PreviewPicture::FromImage(a.preview(QSize(kPreviewWidth, kPreviewHeight)));
        } catch (const Media::MediaError& e) {
            // A missing preview does not fail the analysis, but a stop must, so it goes on to
            // Guarded().
            if (e.Kind() == Media::MediaErrorKind::Stopped)
                throw;
            LOG(WARNING) << "no preview frame for " << a.path << ": " << e.what();
        }
    }
    if (options.detectLowVolume && info.HasAudio() && a.levels)
        result.lowVolume = IsQuiet(a.path, a.levels);
    result.ok = true;
    return result;
}

// Runs `analyse`, turning what it throws into a failure.
MediaAnalysis Guarded(const std::string& utf8Path, const std::function<MediaAnalysis()>& analyse)
{
    // std::bad_alloc is itself a std::exception, so its handler must stand before the general one,
    // or lack of memory would be reported as INTERNAL_ERROR.
    try {
        return analyse();
    } catch (const Media::MediaError& e) {
        LOG(INFO) << "cannot analyse " << utf8Path << ": " << e.what();
        return FailureOf(e);
    } catch (const std::bad_alloc&) {
        return Failure(DIS_UNSUPPORTED, Proc::MEMORY_FILTER_NOT_ENOUGH, "out of memory");
    } catch (const std::exception& e) {
        return Failure(DIS_CANNOT_OPEN, Proc::INTERNAL_ERROR, e.what());
    }
}

} // namespace

MediaAnalysis AnalyzeFile(const Media::InputFilePtr& file, Media::JobControl& control,
                          const AnalysisOptions& options)
{
    return Guarded(file->Path(), [&] {
        // A picture too large to decode for the list is refused from its header, before any
        // decoding: a 16000x16000 PNG alone would take 768 MB and most of a minute.
        int pictureWidth = 0, pictureHeight = 0;
        // Widened before multiplying, since 50000 x 50000 is 2.5 billion and does not fit a 32-bit
        // int. A picture of 12000 x 10000 is exactly at the limit and passes; when no size can be
        // peeked, the analysis goes on.
        if (Media::PeekPictureSize(*file, pictureWidth, pictureHeight)
            && int64_t(pictureWidth) * pictureHeight > kMaxPicturePixels)
            return Failure(
                DIS_UNSUPPORTED, Proc::PICTURE_TOO_LARGE,
                Proc::PictureTooLargeDescription(pictureWidth, pictureHeight, kMaxPicturePixels, false));
        // Every step reads the one descriptor: what the list shows is of the file a
        // conversion will read, checked against the identity taken of this descriptor.
        Media::AnalysisInput input(file, &control);
        Analysed a;
        a.path = file->Path();
        a.info = input.Describe();
        a.identity = file->Identity();
        a.sourceFiles = {{file->Path(), file->Identity()}};
        a.preview = [&](QSize box) { return input.Preview(box); };
        // Judges by ten seconds of sound at most, and may end sooner once the peak reaches the
        // quiet limit.
        a.levels = [&] { return input.Levels(10.0, kQuietPeakDb); };
        return Analyze(a, false, control, options);
    });
}

MediaAnalysis AnalyzeMedia(const std::string& utf8Path, bool dvd, Media::JobControl& control,
                           const AnalysisOptions& options)
{
    if (!dvd) {
        Media::InputFilePtr file;
        // Holds a failure only if opening threw. After a successful open it is an empty result
        // that is not used, because `file` is then set.
        const MediaAnalysis refused = Guarded(utf8Path, [&] {
            // Added just now: nothing was taken of the file yet. Opened without blocking;
            // what is read from here on is this descriptor.
            file = Media::InputFile::OpenUnchecked(utf8Path);
            return MediaAnalysis{};
        });
        return file ? AnalyzeFile(file, control, options) : refused;
    }
    return Guarded(utf8Path, [&] {
        const Media::DvdTitle title = Media::OpenDvdMainTitle(utf8Path);
        Analysed a;
        a.path = utf8Path;
        // The title's parts are probed together as one input. Unlike a single file, a DVD leaves
        // `identity` at its default and is described by one `sourceFiles` entry for each part.
        a.info = Media::ProbeParts(title.parts, title.videoTsPath, &control);
        for (const Media::InputFilePtr& part : title.parts)
            a.sourceFiles.push_back({part->Path(), part->Identity()});
        // No `levels` callback is set for a DVD, so its volume is not measured even when the
        // options ask for it.
        a.preview = [&](QSize box) { return Media::PreviewFrameOfParts(title.parts, box, &control); };
        return Analyze(a, true, control, options);
    });
}

} // namespace Velmora
