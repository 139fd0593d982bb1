#pragma once

#include "SetupFacets/IPreset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Conf {

enum class FormatKind {
    Video,
    Audio,
    Image,
    Subtitle,
};

// One output format the program writes.
struct FormatRecord
{
    const char* id;        // "mp4"
    const char* name;      // display name, "MP4"
    const char* muxer;     // FFmpeg muxer
    const char* extension; // default extension without dot
    FormatKind kind;
    int audioTrackLimit; // most audio tracks; 0 = no limit
};

// Every output format, in a fixed order.
const std::vector<FormatRecord>& GetFormats();
// The format of an id or display name (case-insensitive); nullptr when unknown.
const FormatRecord* FindFormat(const std::string& idOrName);

// Input file extensions (lower case, without dot) of a group (IFormatFile::GROUP_ALL_*);
// empty for an unknown group.
std::vector<std::string> GetSupportedFormatExtensions(const std::string& group);
// A hint for open dialogs ("*.mp4 *.mkv ..."); empty for an unknown group.
std::string GetFormatExtentionTip(const std::string& group);

// Format tests by format id or display name, case-insensitive ("jpg", "JPG" and "JPEG").
bool IsImageContainer(const std::string& format);
bool IsAudioContainer(const std::string& format);
// The preset writes audio only: an audio container, or no video stream.
bool IsAudioOnlyPreset(const IPreset& preset);
bool IsAudioOnlyPreset(const PresetPtr& preset);

// A channel layout the program knows.
struct LayoutRecord
{
    const char* name;        // "stereo"; stored under IFormatCodecAudio::TAG_LAYOUT
    const char* displayName; // "Stereo"
    int channels;
    std::uint64_t mask; // FFmpeg-compatible channel mask

    // By name ("5.1"), case-insensitive, or by channel count given as text ("2"); the unknown
    // record (name TAG_CH_LAYOUT_UNKNOWN, 0 channels) when nothing matches.
    static const LayoutRecord& Find(const std::string& nameOrChannels);
    static const LayoutRecord& FindByChannels(int channels);
    static const std::vector<LayoutRecord>& All();
};

} // namespace Velmora::Conf
