/*
 * Builds presets and items in memory for the quality editor tests. The codec names passed in
 * decide which streams a preset has, and the main one takes the mode, bitrate and quality under
 * test. The preset then goes into an item, which gets fixed stream properties and a ready status.
 */
#include "QualityEditorTestSupport.h"

namespace Velmora::Test {

Conf::PresetPtr MakePreset(const std::string& format, const PresetStreams& setup)
{
    auto p = boost::intrusive_ptr<Conf::Preset>(new Conf::Preset());
    p->SetId("test_" + format);
    p->SetFormatId(format);
    // Without a video codec the audio is the main stream and takes the setup's values; beside
    // video it stays at CBR 128000 with quality -1.
    const bool audioMain = setup.videoCodec.empty();
    if (!setup.videoCodec.empty()) {
        Conf::VideoStreamSettings v;
        v.codecId = setup.videoCodec;
        v.encoder = setup.videoEncoder;
        v.bitrateMode = setup.mode;
        // A VBR video preset carries bitrate 0, even with the setup's default of 2000000.
        v.bitrate = setup.mode == "CBR" ? setup.bitrate : 0;
        v.quality = setup.quality;
        v.allowedBitrates = setup.allowed;
        p->SetVideoSettings(v);
    }
    if (!setup.audioCodec.empty()) {
        Conf::AudioStreamSettings a;
        a.codecId = setup.audioCodec;
        a.encoder = setup.audioEncoder;
        a.bitrateMode = audioMain ? setup.mode : "CBR";
        a.bitrate = audioMain ? setup.bitrate : 128000;
        a.quality = audioMain ? setup.quality : -1;
        if (audioMain)
            a.allowedBitrates = setup.allowed;
        p->SetAudioSettings(a);
    }
    return p;
}

DataItemPtr MakeItem(unsigned int uid, const Conf::PresetPtr& preset, const ItemMedia& setup)
{
    auto item = std::make_shared<DataItem>(uid, "/media/in/clip" + std::to_string(uid) + ".mkv",
                                           TrimmedPreset(preset));
    MediaDescription media;
    media.durationUs = setup.durationUs;
    // Ids count only the streams present: audio gets 1 after video, but 0 when alone.
    unsigned int id = 0;
    if (setup.video) {
        ModelStreamInfo v;
        v.kind = ModelStreamInfo::Video;
        v.streamId = id++;
        v.codecId = "h264";
        v.width = 1280;
        v.height = 720;
        v.frameRate = 25;
        v.bitrate = setup.videoBitrate;
        media.streams.push_back(v);
    }
    if (setup.audio) {
        ModelStreamInfo a;
        a.kind = ModelStreamInfo::Audio;
        a.streamId = id++;
        a.codecId = "aac";
        a.sampleRate = 44100;
        a.channels = 2;
        a.bitrate = 128000;
        media.streams.push_back(a);
    }
    item->SetMediaDescription(media);
    item->SetStatus(DIS_READY);
    return item;
}

} // namespace Velmora::Test
