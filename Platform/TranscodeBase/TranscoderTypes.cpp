/*
 * Builds the codec property tree of one stream description: the codec id and bitrate come first
 * for any kind, then the values that fit the kind. Subtitle and other streams therefore carry at
 * most those two.
 */
#include "TranscodeBase/TranscoderTypes.h"

#include "SetupFacets/FormatConstants.h"

namespace Velmora {

Core::Property ModelStreamInfo::GetCodecProperties() const
{
    Core::Property tree("codec");
    tree.SetArrayType();
    if (!codecId.empty())
        tree.SetChildT<std::string>(Conf::IFormatCodec::TAG_CODEC_ID, codecId);
    if (bitrate > 0)
        tree.SetChildT<long long>(Conf::IFormatCodec::TAG_BITRATE, bitrate);
    if (kind == Video) {
        if (width > 0)
            tree.SetChildT<long long>(Conf::IFormatCodecVideo::TAG_WIDTH, width);
        if (height > 0)
            tree.SetChildT<long long>(Conf::IFormatCodecVideo::TAG_HEIGHT, height);
        if (frameRate > 0)
            tree.SetChildT<double>(Conf::IFormatCodecVideo::TAG_FPS, frameRate);
        // Rotation is tested against 0 rather than for being positive, and 0 means upright here,
        // not unknown. An upright picture gets no entry, so a reader has to take a missing
        // rotation as 0.
        if (rotation != 0)
            tree.SetChildT<long long>("rotation", rotation);
    } else if (kind == Audio) {
        if (sampleRate > 0)
            tree.SetChildT<long long>(Conf::IFormatCodecAudio::TAG_SAMPLE_RATE, sampleRate);
        if (channels > 0)
            tree.SetChildT<long long>("channels", channels);
        if (!channelLayout.empty())
            tree.SetChildT<std::string>(Conf::IFormatCodecAudio::TAG_LAYOUT, channelLayout);
    }
    return tree;
}

} // namespace Velmora
