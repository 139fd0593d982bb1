#pragma once
// One representative picture of a media file, for the file list and the player's first frame.
// Free of FFmpeg headers.
//
// Which frame: for still images the image; for audio files with cover art the cover; for video
// the first frame decoded after seeking to `position` of the duration (the nearest keyframe
// before it), falling back to the first frame of the file. Rotation is applied; the picture
// keeps its display aspect ratio and fits inside `box`.
//
// Threads: any thread (QImage only, never QPixmap). Errors: MediaError (CannotOpen, InvalidData,
// Unsupported when there is no picture at all, Stopped, TimedOut).

#include "MediaEngine/InputFile.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <chrono>
#include <string>
#include <vector>

namespace Velmora::Media {

class JobControl;
class MediaInput;

struct PreviewOptions
{
    double position = 0.1;                    // fraction of the duration to seek to
    std::chrono::milliseconds timeout{10000}; // whole operation
    int maxPacketsAfterSeek = 600;            // give up on the seek target past this
    int maxDecodeErrors = 50;
    // After the seek, the key frame is decoded alone (the decoder drained after it) instead of
    // decoding on until a reordering decoder gives it out: the same picture for less work.
    bool keyFrameAlone = true;
};

// Returns a deep-copied Format_RGBA8888 image no larger than `box` (never upscaled), of the
// file `expected` names at `utf8Path` (InputFile::Open).
QImage PreviewFrame(const std::string& utf8Path, const ExpectedInput& expected, QSize box,
                    JobControl* control = nullptr, PreviewOptions options = {});

// Same for several files read back to back (a DVD title).
QImage PreviewFrameOfParts(const std::vector<InputFilePtr>& parts, QSize box, JobControl* control = nullptr,
                           PreviewOptions options = {});

// Same on an input the caller opened; reads (and seeks) it.
QImage PreviewFrame(MediaInput& input, QSize box, JobControl* control = nullptr, PreviewOptions options = {});

// The bytes of a JPEG file holding `image` (its alpha ignored) with full colour resolution (no
// chroma subsampling, so small pictures keep sharp colour edges). `qscale`: 1 (best) to 31.
// Empty when the picture cannot be encoded.
QByteArray EncodeJpeg(const QImage& image, int qscale = 3);

} // namespace Velmora::Media
