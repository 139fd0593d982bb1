/*
 * Routes FFmpeg's log into glog and answers questions about the codecs, formats and versions of
 * the loaded libraries. LogCallback runs on whichever thread FFmpeg logs from, joins the pieces
 * into lines in that thread's ThreadLog and passes them to EmitLine, which remembers each line and
 * forwards it. The recent lines can therefore be read or cleared only from the thread that did the
 * work. The queries about codecs and formats do not depend on InitializeMediaCore.
 */
#include "MediaEngine/MediaCore.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <glog/logging.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <sstream>

namespace Velmora::Media {

namespace {

// Covers the flag and the switch of the callback together, so the two cannot disagree when start
// and stop race.
std::mutex g_initMutex;
bool g_initialized = false;

// Per thread: the line being assembled (FFmpeg logs in pieces) and the recent complete lines.
struct ThreadLog
{
    // Read and updated by av_log_format_line2: 1 at the start of a line, so that a continuing
    // piece gets no second prefix.
    int printPrefix = 1;
    std::string pending;
    std::deque<std::string> recent;
};

// Built at a thread's first use and gone when the thread ends. No other thread reaches it, so it
// needs no lock.
ThreadLog& CurrentThreadLog()
{
    thread_local ThreadLog log;
    return log;
}

void EmitLine(int level, const std::string& line)
{
    if (line.empty())
        return;
    // Remembered before glog decides whether to print, so an error report also has the info lines
    // that the verbosity hides. The 21st line pushes out the first.
    ThreadLog& log = CurrentThreadLog();
    log.recent.push_back(line);
    while (log.recent.size() > size_t(kRecentLogLineCount))
        log.recent.pop_front();

    // FFmpeg's levels rise as severity falls, so the tests go from worst to mildest. Fatal and
    // panic stay at ERROR because LOG(FATAL) would end the process.
    if (level <= AV_LOG_ERROR)
        LOG(ERROR) << "ffmpeg: " << line;
    else if (level <= AV_LOG_WARNING)
        LOG(WARNING) << "ffmpeg: " << line;
    else if (level <= AV_LOG_INFO)
        VLOG(1) << "ffmpeg: " << line;
    else
        VLOG(2) << "ffmpeg: " << line;
}

void LogCallback(void* avcl, int level, const char* fmt, va_list args)
{
    // FFmpeg passes messages of every level to a custom callback, which has to do the filtering
    // itself.
    if (level > av_log_get_level())
        return;
    ThreadLog& log = CurrentThreadLog();
    char buf[1024];
    va_list copy;
    // Formatting uses up a va_list, so it works on a copy and leaves the caller's intact. A piece
    // longer than the buffer is cut to fit.
    va_copy(copy, args);
    av_log_format_line2(avcl, level, fmt, copy, buf, sizeof buf, &log.printPrefix);
    va_end(copy);
    log.pending += buf;
    // Emit every complete line; keep a partial one until its newline arrives.
    size_t start = 0;
    // If "ab" is pending and "c\nde" arrives, "abc" is emitted and "de" waits. A line takes the
    // level of the piece that completed it.
    for (size_t nl; (nl = log.pending.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = log.pending.substr(start, nl - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        EmitLine(level, line);
    }
    log.pending.erase(0, start);
    // Bounds the memory held for a line that never ends.
    if (log.pending.size() > 4096) { // a runaway line without a newline
        EmitLine(level, log.pending);
        log.pending.clear();
    }
}

// The libraries pack a version into one integer with 8 bits each for minor and micro: 3873636
// unpacks to 59.27.100.
std::string VersionOf(const char* name, unsigned v)
{
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(v)) + "."
        + std::to_string(AV_VERSION_MINOR(v)) + "." + std::to_string(AV_VERSION_MICRO(v));
}

void AddExtensions(const char* list, std::set<std::string>& found)
{
    if (!list)
        return;
    std::stringstream items(list);
    for (std::string ext; std::getline(items, ext, ',');) {
        // " .M4A" becomes "m4a". The unsigned char parameters matter, since isspace and tolower
        // are undefined for negative values.
        ext.erase(std::remove_if(ext.begin(), ext.end(),
                                 [](unsigned char c) { return std::isspace(c) || c == '.'; }),
                  ext.end());
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (!ext.empty())
            found.insert(ext);
    }
}

} // namespace

void InitializeMediaCore()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (g_initialized)
        return;
    av_log_set_level(AV_LOG_INFO);
    av_log_set_callback(&LogCallback);
    g_initialized = true;
}

void UninitializeMediaCore()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (!g_initialized)
        return;
    // Only the callback goes back; the log level set at start stays.
    av_log_set_callback(&av_log_default_callback);
    g_initialized = false;
}

bool IsMediaCoreInitialized()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    return g_initialized;
}

std::vector<std::string> RecentLogLines()
{
    const ThreadLog& log = CurrentThreadLog();
    return {log.recent.begin(), log.recent.end()};
}

void ClearRecentLogLines()
{
    ThreadLog& log = CurrentThreadLog();
    log.recent.clear();
    // The half-built line goes too and the prefix flag returns to 1, so the next message starts as
    // a fresh line.
    log.pending.clear();
    log.printPrefix = 1;
}

bool EncoderExists(const std::string& name)
{
    return !name.empty() && avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

bool DecoderExists(const std::string& name)
{
    return !name.empty() && avcodec_find_decoder_by_name(name.c_str()) != nullptr;
}

bool MuxerExists(const std::string& name)
{
    return !name.empty() && av_guess_format(name.c_str(), nullptr, nullptr) != nullptr;
}

bool DemuxerExists(const std::string& name)
{
    return !name.empty() && av_find_input_format(name.c_str()) != nullptr;
}

std::vector<std::string> DemuxableExtensions()
{
    std::set<std::string> found;
    void* it = nullptr;
    while (const AVInputFormat* fmt = av_demuxer_iterate(&it))
        AddExtensions(fmt->extensions, found);
    // Several demuxers recognise files by content only and declare no extensions (wav, mpeg,
    // image2). Their muxer twin names the extensions it writes, which they read back.
    it = nullptr;
    // The iterator has to be null again before this second walk.
    while (const AVOutputFormat* fmt = av_muxer_iterate(&it)) {
        const char* reader = fmt->name;
        // These muxers write MPEG program streams under names that no demuxer has, so the lookup
        // uses the demuxer that reads them.
        for (const char* dvd : {"vob", "dvd", "svcd", "vcd"})
            if (std::strcmp(fmt->name, dvd) == 0)
                reader = "mpeg";
        // Leaves out formats that can be written but not read back.
        if (av_find_input_format(reader))
            AddExtensions(fmt->extensions, found);
    }
    return {found.begin(), found.end()};
}

std::string FFmpegVersionText()
{
    return VersionOf("libavformat", avformat_version()) + ", " + VersionOf("libavcodec", avcodec_version())
        + ", " + VersionOf("libavfilter", avfilter_version()) + ", "
        + VersionOf("libavutil", avutil_version()) + ", " + VersionOf("libswscale", swscale_version()) + ", "
        + VersionOf("libswresample", swresample_version()) + " (FFmpeg " + av_version_info() + ")";
}

} // namespace Velmora::Media
