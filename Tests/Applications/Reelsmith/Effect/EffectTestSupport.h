#pragma once
// Items with real presets for the effect framework's tests, and a settings store of their own.

#include "PlayerTestSupport.h"

#include "ConsumerFacade/PresetStorage.h"
#include "ProgramShell/SettingsManager.h"
#include "TestSupport.h"

#include <memory>
#include <string>

namespace Velmora::Test {

inline Conf::PresetPtr CataloguePreset(const std::string& id)
{
    static ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        s->LoadPresets(ioPath(ResourcePath("Presets/StandardPresets.json").toStdString()), ioPath());
        return s;
    }();
    return storage->GetPreset(id);
}

// An item of `source` with the given streams and preset; video streams are H.264 640x360.
inline DataItemPtr AddItem(FakeItemSource& source, unsigned int uid, const std::string& path, bool video,
                           bool audio, const std::string& presetId = "mp4_h264_480p", bool image = false)
{
    DataItemPtr item = source.Add(uid, path, 10000000, video, audio);
    item->SetTrimmedPreset(TrimmedPreset(CataloguePreset(presetId)));
    MediaDescription media = item->GetMediaDescription();
    media.stillImage = image;
    for (ModelStreamInfo& s : media.streams) {
        if (s.kind == ModelStreamInfo::Video) {
            s.codecId = "h264";
            s.width = 640;
            s.height = 360;
        } else {
            s.codecId = "aac";
        }
    }
    item->SetMediaDescription(media);
    item->SetLosslessAllowed(true);
    return item;
}

inline std::shared_ptr<App::SettingsManager> ScratchSettings()
{
    static int count = 0;
    return std::make_shared<App::SettingsManager>(QString("EffectTest%1").arg(++count), "Velmora");
}

} // namespace Velmora::Test
