/*
 * Reports which codecs can be used, combining a fixed table with checks against FFmpeg and the
 * hardware encoder probe. Software answers walk the table and keep the entries FFmpeg confirms;
 * hardware answers come from the probe's entries alone. A caller first asks for the implementation
 * names, then passes one of them to GetDecoders or GetEncoders.
 */
#include "CodecFactory.h"

#include "MediaEngine/HardwareEncoders.h"
#include "MediaEngine/MediaCore.h"
#include "SetupFacets/FormatConstants.h"

#include <algorithm>

namespace Velmora::Core {

namespace {

const char* const SoftwareImpl = Proc::ImplNames::DEFAULT;

// Codec ids of the program and the FFmpeg encoder that serves each.
const std::vector<std::pair<std::string, std::string>>& EncoderTable()
{
    // The left name is what callers receive, the right one is what FFmpeg is asked for. Row order
    // is the order of the software lists, and a codec without a row is missing from them even if
    // FFmpeg supports it.
    static const std::vector<std::pair<std::string, std::string>> table{{"h264", "libx264"},
                                                                        {"hevc", "libx265"},
                                                                        {"vp9", "libvpx-vp9"},
                                                                        {"mpeg4", "mpeg4"},
                                                                        {"mpeg2video", "mpeg2video"},
                                                                        {"theora", "libtheora"},
                                                                        {"wmv2", "wmv2"},
                                                                        {"aac", "aac"},
                                                                        {"mp3", "libmp3lame"},
                                                                        {"opus", "libopus"},
                                                                        {"vorbis", "libvorbis"},
                                                                        {"flac", "flac"},
                                                                        {"ac3", "ac3"},
                                                                        {"wmav2", "wmav2"},
                                                                        {"mjpeg", "mjpeg"},
                                                                        {"png", "png"},
                                                                        {"gif", "gif"}};
    return table;
}

} // namespace

std::vector<std::string> DefaultCodecFactory::GetAvailableDecoderImpls(int) const
{
    return {SoftwareImpl};
}

std::vector<std::string> DefaultCodecFactory::GetAvailableEncoderImpls(int) const
{
    // The software entry is added unconditionally and comes first, even if no software encoder is
    // found.
    std::vector<std::string> impls{SoftwareImpl};
    // The probe lists implementation and codec pairs, so a name can recur: "nvenc" with two codecs
    // must be listed once.
    for (const Media::HardwareEncoderInfo& info : Media::HardwareEncoders())
        if (info.available && std::find(impls.begin(), impls.end(), info.implName) == impls.end())
            impls.push_back(info.implName);
    return impls;
}

std::vector<std::string> DefaultCodecFactory::GetDecoders(const std::string& implName) const
{
    std::vector<std::string> ids;
    // Any hardware name or unknown name gives an empty list, not an error.
    if (implName != SoftwareImpl)
        return ids;
    for (const auto& entry : EncoderTable()) {
        // Looks up the codec id, not the encoder name: "h264" here, where GetEncoders checks
        // "libx264".
        if (Media::DecoderExists(entry.first))
            ids.push_back(entry.first);
    }
    return ids;
}

std::vector<std::string> DefaultCodecFactory::GetEncoders(const std::string& implName) const
{
    std::vector<std::string> ids;
    // Hardware codec ids keep the probe's order and are not matched against the table. An unknown
    // name matches no entry and yields an empty list.
    if (implName != SoftwareImpl) {
        for (const Media::HardwareEncoderInfo& info : Media::HardwareEncoders())
            if (info.available && info.implName == implName
                && std::find(ids.begin(), ids.end(), info.codec) == ids.end())
                ids.push_back(info.codec);
        return ids;
    }
    for (const auto& [id, encoder] : EncoderTable()) {
        // The check uses the encoder but the id is returned: "hevc" is listed only if "libx265"
        // exists.
        if (Media::EncoderExists(encoder))
            ids.push_back(id);
    }
    return ids;
}

} // namespace Velmora::Core
