#pragma once
// The parameters of a plain MP4 or MOV file's streams (H.264 video, AAC audio) read from the
// first frame of each stream, with the video decoder kept for the preview and the audio
// decoders for the loudness check.
//
// FFmpeg's stream analysis opens a decoder for every stream, decodes the first frames and closes
// the decoders again; the list's analysis then opened the video decoder once more for its
// preview, and decoded the same key frame twice. For the files most lists hold, the container's
// header already tells everything but the decoders' view of the streams (pixel and sample
// formats, profile, the picture's aspect and colours), which the first frames complete here.
// Every other file goes through FFmpeg's analysis as before.
//
// Only MediaEngine includes this (FFmpeg types). Threads: one thread at a time per input.

#include "MediaEngine/AudioLevel.h"
#include "MediaEngine/Owners.h"
#include "MediaEngine/PreviewFrame.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Media {

class MediaInput;

// An audio stream's decoder as the stream's first packets left it (not flushed: after a flush
// the AAC decoder does not give exactly the samples of a fresh one), with what each of those
// packets gave. The loudness check goes on with it from the next packet instead of opening a
// decoder of its own and decoding the same packets again: the same samples, one decoder less.
struct FirstSound
{
    struct Fed
    {
        int64_t pos = -1;
        int64_t pts = AV_NOPTS_VALUE;
        int size = 0;
        FramePtr frame; // the frame it gave; null when none
    };
    CodecPtr decoder; // null when nothing is kept
    std::vector<Fed> fed;
};

struct FirstFrames
{
    // The opened video decoder (by stream index; null for audio streams), flushed, configured as
    // the preview configures its own. The preview takes it.
    std::vector<CodecPtr> decoders;
    // The audio decoders (by stream index), kept as they stand for the loudness check, which
    // takes the one of the stream it measures.
    std::vector<FirstSound> sounds;
    // The video stream's first key frame, decoded alone, and the pts of its packet: the preview
    // uses it when its seek lands on that packet (a short file), instead of decoding it again.
    int keyFrameStream = -1;
    int64_t keyFramePts = AV_NOPTS_VALUE;
    FramePtr keyFrame;
};

// Whether the streams of an input opened with its header only can be completed from their first
// frames: an MP4 or MOV file with a known duration, holding one H.264 video stream and AAC audio
// streams with their codec configuration, and nothing else.
bool CanReadFromFirstFrames(const AVFormatContext* ctx);

// Completes the parameters of every stream and the input's timing (start, duration, bitrate) as
// FFmpeg's analysis does, from the first frame of each stream. Null when a stream gives no frame
// from its first packets: the caller then opens the input afresh with FFmpeg's analysis, which
// also reports what is wrong. Throws MediaError for a stop or a deadline.
std::unique_ptr<FirstFrames> ReadFirstFrames(MediaInput& input);

// The decoders of a preview and of a loudness check, opened for `stream`. Throw MediaError.
CodecPtr OpenPictureDecoder(const AVStream* stream, const std::string& path);
CodecPtr OpenSoundDecoder(const AVStream* stream, const std::string& path);

// PreviewFrame with what the first frames left (may be null): takes the decoder it uses.
QImage PreviewFrame(MediaInput& input, QSize box, JobControl* control, PreviewOptions options,
                    FirstFrames* first);

// MeasureAudioLevels with what the first frames left (may be null): takes the audio decoder of
// the stream it measures, and goes on from the packets it was fed once the input, read from its
// start again, gives the same packets (otherwise it measures afresh, from the start).
AudioLevels MeasureAudioLevels(MediaInput& input, double maxSeconds, int streamIndex, double stopAtPeakDb,
                               FirstFrames* first);

} // namespace Velmora::Media
