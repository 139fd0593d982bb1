/*
 * Holds the fixed tables of output formats, input extensions and channel layouts, and the lookups
 * over them. Searches go through FindFormat for formats and LayoutRecord::Find for layouts; both
 * lower-case the text first, so table ids and layout names must be lower case to match. The two
 * differ on a miss: a format gives nullptr, while a layout gives the first record, so layout
 * callers have no null to check. The output table and the input lists are separate, and a change
 * to one does not reach the other.
 */
#include "SetupFacets/FormatInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Velmora::Conf {
namespace {

// Works on its own copy, so the caller's text stays as it was. The unsigned char parameter matters
// because std::tolower is undefined for negative values, which bytes above 127 would give where
// char is signed.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Input extensions the media engine reads, by group.
const std::vector<std::string> kVideoInput = {
    "mp4", "m4v",  "mov", "qt",  "mkv", "avi", "divx", "xvid", "wmv", "asf",  "flv",  "f4v",
    "swf", "webm", "ogv", "ogm", "3gp", "3g2", "mpg",  "mpeg", "mpe", "m1v",  "m2v",  "vob",
    "ts",  "m2ts", "mts", "mxf", "dv",  "rm",  "rmvb", "nut",  "y4m", "hevc", "h264", "h265"};
const std::vector<std::string> kAudioInput = {"mp3",  "wav", "aac", "m4a",  "m4b", "flac", "ogg",  "oga",
                                              "opus", "wma", "ac3", "eac3", "dts", "aif",  "aiff", "aifc",
                                              "au",   "snd", "amr", "mka",  "mp2", "mpa",  "ape",  "wv",
                                              "tta",  "caf", "ra",  "f4a",  "spx", "w64"};
// gif is read as an image here, while the output table lists it as a video format.
const std::vector<std::string> kImageInput = {"jpg", "jpeg", "png", "bmp", "tif", "tiff", "webp", "gif"};

} // namespace

// The table is built on the first call and never changed, so pointers to its records, such as
// those FindFormat returns, stay valid while the program runs.
const std::vector<FormatRecord>& GetFormats()
{
    static const std::vector<FormatRecord> formats = {
        // Video containers.
        {"mp4", "MP4", "mp4", "mp4", FormatKind::Video, 0},
        {"mkv", "MKV", "matroska", "mkv", FormatKind::Video, 0},
        {"avi", "AVI", "avi", "avi", FormatKind::Video, 0},
        {"mov", "MOV", "mov", "mov", FormatKind::Video, 0},
        {"m4v", "M4V", "ipod", "m4v", FormatKind::Video, 0},
        {"wmv", "WMV", "asf", "wmv", FormatKind::Video, 0},
        {"flv", "FLV", "flv", "flv", FormatKind::Video, 1},
        {"swf", "SWF", "swf", "swf", FormatKind::Video, 1},
        {"webm", "WebM", "webm", "webm", FormatKind::Video, 0},
        {"ogv", "OGV", "ogg", "ogv", FormatKind::Video, 0},
        {"3gp", "3GP", "3gp", "3gp", FormatKind::Video, 1},
        {"3g2", "3G2", "3g2", "3g2", FormatKind::Video, 1},
        {"mpg", "MPG", "mpeg", "mpg", FormatKind::Video, 0},
        {"vob", "VOB", "dvd", "vob", FormatKind::Video, 0},
        {"m2ts", "M2TS", "mpegts", "m2ts", FormatKind::Video, 0},
        {"ts", "TS", "mpegts", "ts", FormatKind::Video, 0},
        {"mxf", "MXF", "mxf", "mxf", FormatKind::Video, 0},
        {"gif", "GIF", "gif", "gif", FormatKind::Video, 0},
        // Audio containers.
        {"mp3", "MP3", "mp3", "mp3", FormatKind::Audio, 1},
        {"aac", "AAC", "adts", "aac", FormatKind::Audio, 1},
        {"m4a", "M4A", "ipod", "m4a", FormatKind::Audio, 1},
        {"flac", "FLAC", "flac", "flac", FormatKind::Audio, 1},
        {"ogg", "OGG", "ogg", "ogg", FormatKind::Audio, 1},
        {"opus", "OPUS", "opus", "opus", FormatKind::Audio, 1},
        {"wav", "WAV", "wav", "wav", FormatKind::Audio, 1},
        {"aiff", "AIFF", "aiff", "aiff", FormatKind::Audio, 1},
        {"ac3", "AC3", "ac3", "ac3", FormatKind::Audio, 1},
        {"au", "AU", "au", "au", FormatKind::Audio, 1},
        {"f4a", "F4A", "f4v", "f4a", FormatKind::Audio, 1},
        {"mka", "MKA", "matroska", "mka", FormatKind::Audio, 1},
        {"wma", "WMA", "asf", "wma", FormatKind::Audio, 1},
        // Still images.
        {"jpg", "JPG", "image2", "jpg", FormatKind::Image, 0},
        {"png", "PNG", "image2", "png", FormatKind::Image, 0},
        {"bmp", "BMP", "image2", "bmp", FormatKind::Image, 0},
        {"tiff", "TIFF", "image2", "tiff", FormatKind::Image, 0},
        {"webp", "WEBP", "webp", "webp", FormatKind::Image, 0},
        // Subtitle files (subtitle extraction).
        {"srt", "SRT", "srt", "srt", FormatKind::Subtitle, 0},
        {"ass", "ASS", "ass", "ass", FormatKind::Subtitle, 0},
        {"ssa", "SSA", "ass", "ssa", FormatKind::Subtitle, 0},
    };
    return formats;
}

const FormatRecord* FindFormat(const std::string& idOrName)
{
    std::string key = Lower(idOrName);
    // Alternative spellings are turned into table ids before the search: "JPEG" becomes "jpeg",
    // then "jpg", and finds the JPG record. Only these three have aliases.
    if (key == "jpeg")
        key = "jpg";
    else if (key == "tif")
        key = "tiff";
    else if (key == "aif")
        key = "aiff";
    // Ids are compared as they stand and only names are lower-cased, so an id with a capital
    // letter would never match. The first match wins.
    for (const FormatRecord& format : GetFormats())
        if (key == format.id || key == Lower(format.name))
            return &format;
    return nullptr;
}

std::vector<std::string> GetSupportedFormatExtensions(const std::string& group)
{
    if (group == IFormatFile::GROUP_ALL_VIDEO)
        return kVideoInput;
    if (group == IFormatFile::GROUP_ALL_AUDIO)
        return kAudioInput;
    if (group == IFormatFile::GROUP_ALL_IMAGES)
        return kImageInput;
    return {};
}

// Joins the group's extensions with single spaces, so the image group starts "*.jpg *.jpeg *.png".
// An unknown group gives an empty list, the loop does not run and the result is empty.
std::string GetFormatExtentionTip(const std::string& group)
{
    std::string tip;
    for (const std::string& extension : GetSupportedFormatExtensions(group)) {
        if (!tip.empty())
            tip += ' ';
        tip += "*." + extension;
    }
    return tip;
}

// False for an unknown format, and also for "gif", whose record is of kind Video.
bool IsImageContainer(const std::string& format)
{
    const FormatRecord* record = FindFormat(format);
    return record && record->kind == FormatKind::Image;
}

bool IsAudioContainer(const std::string& format)
{
    const FormatRecord* record = FindFormat(format);
    return record && record->kind == FormatKind::Audio;
}

bool IsAudioOnlyPreset(const IPreset& preset)
{
    // The container decides first: a preset with format "mp3" is audio only even if it carries
    // video settings.
    if (IsAudioContainer(preset.GetFormatId()))
        return true;
    // Audio settings must be present, so a preset with neither stream is not audio only.
    return !preset.GetVideoSettings() && preset.GetAudioSettings();
}

// A null pointer gives false. Dereferencing it selects the overload for IPreset, so this does not
// call itself.
bool IsAudioOnlyPreset(const PresetPtr& preset)
{
    return preset && IsAudioOnlyPreset(*preset);
}

const std::vector<LayoutRecord>& LayoutRecord::All()
{
    // Masks follow FFmpeg's AV_CH_* bits.
    static const std::vector<LayoutRecord> layouts = {
        {IFormatCodecAudio::TAG_CH_LAYOUT_UNKNOWN, "Same as input", 0, 0x0},
        {"mono", "Mono", 1, 0x4},
        {"stereo", "Stereo", 2, 0x3},
        {"2.1", "2.1", 3, 0xB},
        {"quad", "Quad", 4, 0x33},
        {"5.0", "5.0", 5, 0x607},
        {"5.1", "5.1", 6, 0x60F},
        {"6.1", "6.1", 7, 0x70F},
        {"7.1", "7.1", 8, 0x63F},
    };
    return layouts;
}

const LayoutRecord& LayoutRecord::FindByChannels(int channels)
{
    // Each positive count occurs once in the table, so 6 gives "5.1" and 3 gives "2.1". Zero,
    // negative counts and counts above 8 fall through to the unknown record.
    for (const LayoutRecord& record : All())
        if (record.channels == channels && channels > 0)
            return record;
    return All().front();
}

const LayoutRecord& LayoutRecord::Find(const std::string& nameOrChannels)
{
    const std::string key = Lower(nameOrChannels);
    // Names are tried before counts, so "2.1" is found here and never reaches the digit test
    // below.
    for (const LayoutRecord& record : All())
        if (key == record.name)
            return record;
    // FFmpeg spellings of the same layouts.
    if (key == "5.1(side)")
        return Find("5.1");
    // The nested call passes a name that is in the table, so it returns from the first loop and
    // recursion ends after one step.
    if (key == "5.0(side)")
        return Find("5.0");
    if (key == "7.1(wide)" || key == "7.1(wide-side)")
        return Find("7.1");
    // Text made only of digits is taken as a channel count: "2" gives stereo and "12" the unknown
    // record. The limit of three digits keeps the number at 999 or less, within what atoi can
    // convert. The empty check is needed for the test to mean digits, since all_of is true for an
    // empty range.
    if (!key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c); })
        && key.size() < 4)
        return FindByChannels(std::atoi(key.c_str()));
    return All().front();
}

} // namespace Velmora::Conf
