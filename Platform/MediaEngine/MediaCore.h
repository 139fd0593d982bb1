#pragma once
// Process-wide start and stop of the FFmpeg libraries, their log routed into glog, and questions
// about what this build of FFmpeg can do. Free of FFmpeg headers.
//
// Threads: InitializeMediaCore/UninitializeMediaCore may be called from any thread (they are
// serialised); the queries are safe from any thread at any time.

#include <string>
#include <vector>

namespace Velmora::Media {

// Routes av_log into glog and sets the FFmpeg log level. Calling it again does nothing.
// Log levels: panic/fatal/error -> ERROR, warning -> WARNING, info -> INFO (verbose level 1),
// verbose/debug -> verbose level 2 (only with --v=2).
void InitializeMediaCore();

// Restores FFmpeg's own log callback. Safe to call without a matching Initialize, and twice.
void UninitializeMediaCore();

bool IsMediaCoreInitialized();

// The last lines (at most kRecentLogLineCount) FFmpeg logged on the calling thread, oldest
// first, without trailing newlines. A job reads them when it builds its error report.
constexpr int kRecentLogLineCount = 20;
std::vector<std::string> RecentLogLines();
void ClearRecentLogLines();

// Whether this FFmpeg has an encoder / decoder / muxer / demuxer of that short name
// ("libx264", "aac", "mp4"). Empty names answer false.
bool EncoderExists(const std::string& name);
bool DecoderExists(const std::string& name);
bool MuxerExists(const std::string& name);
bool DemuxerExists(const std::string& name);

// Lower-case file extensions (no dot) the demuxers declare, sorted, without duplicates.
std::vector<std::string> DemuxableExtensions();

// "libavformat 59.27.100, libavcodec 59.37.100, ..." of the libraries actually loaded.
std::string FFmpegVersionText();

} // namespace Velmora::Media
