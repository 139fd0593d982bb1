#include "QualityEditorTestSupport.h"

namespace Velmora::Test {

Conf::PresetPtr MakePreset(const std::string& format, const StreamSpec& spec)
{
    auto p = boost::intrusive_ptr<Conf::Preset>(new Conf::Preset());
    p->SetId("test_" + format);
    p->SetFormatId(format);
    const bool audioMain = spec.videoCodec.empty();
    if (!spec.videoCodec.empty()) {
        Conf::VideoStreamSettings v;
        v.codecId = spec.videoCodec;
        v.encoder = spec.videoEncoder;
        v.bitrateMode = spec.mode;
        v.bitrate = spec.mode == "CBR" ? spec.bitrate : 0;
        v.quality = spec.quality;
        v.allowedBitrates = spec.allowed;
        p->SetVideoSettings(v);
    }
    if (!spec.audioCodec.empty()) {
        Conf::AudioStreamSettings a;
        a.codecId = spec.audioCodec;
        a.encoder = spec.audioEncoder;
        a.bitrateMode = audioMain ? spec.mode : "CBR";
        a.bitrate = audioMain ? spec.bitrate : 128000;
        a.quality = audioMain ? spec.quality : -1;
        if (audioMain)
            a.allowedBitrates = spec.allowed;
        p->SetAudioSettings(a);
    }
    return p;
}

DataItemPtr MakeItem(unsigned int uid, const Conf::PresetPtr& preset, const ItemSpec& spec)
{
    auto item = std::make_shared<DataItem>(uid, "/media/in/clip" + std::to_string(uid) + ".mkv",
                                           TrimmedPreset(preset));
    MediaDescription media;
    media.durationUs = spec.durationUs;
    unsigned int id = 0;
    if (spec.video) {
        ModelStreamInfo v;
        v.kind = ModelStreamInfo::Video;
        v.streamId = id++;
        v.codecId = "h264";
        v.width = 1280;
        v.height = 720;
        v.frameRate = 25;
        v.bitrate = spec.videoBitrate;
        media.streams.push_back(v);
    }
    if (spec.audio) {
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
