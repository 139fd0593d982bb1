#pragma once
// Which acceleration each preset and item can use: stream copy (TF_SWIFTPASS) for an item whose
// streams already fit its preset's codecs while lossless conversion is on; else the hardware
// encoder family a conversion to the preset's video codec uses (TF_NVIDIA, TF_INTEL, TF_AMD,
// from MediaEngine's hardware probe); else TF_NONE.
//
// Threads: UpdateCapabilities and RereadSettings post work to the manager's own worker thread
// and return at once; handlers are called on that thread. It observes the model as an
// ITranscoderModelEvent (register it with the model) and re-checks items that change.

#include "BaseFacets/WorkPool.h"
#include "TranscodeBase/TranscoderTypes.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora {

class TranscoderModel;

class ITranscoderFeaturesHandler
{
public:
    virtual void SetPresetsCapabilities(std::map<std::string, TranscodingFeatures> capabilities) = 0;
    virtual void SetItemCapabilities(unsigned int uid, TranscodingFeatures features, bool flag) = 0;
    virtual ~ITranscoderFeaturesHandler() = default;
};

class TranscoderFeaturesManager : public ITranscoderModelEvent
{
public:
    // `presetIds`: the presets to report on (ids of the catalogue); `videoCodecs`: the video
    // codec id of each preset that has video.
    static std::shared_ptr<TranscoderFeaturesManager>
    Create(TranscoderModel& model, std::vector<std::string> presetIds = {},
           std::map<std::string, std::string> videoCodecs = {});
    TranscoderFeaturesManager(TranscoderModel& model, std::vector<std::string> presetIds,
                              std::map<std::string, std::string> videoCodecs = {});
    ~TranscoderFeaturesManager() override;

    // Once UnregisterHandler has returned the handler is never called again (it waits for a call
    // running on the worker).
    void RegisterHandler(ITranscoderFeaturesHandler* handler) { m_handlers.RegisterEventHandler(handler); }
    void UnregisterHandler(ITranscoderFeaturesHandler* handler)
    {
        m_handlers.UnregisterEventHandler(handler);
    }
    void SetPresetIds(std::vector<std::string> presetIds);

    void UpdateCapabilities()
    {
        Post([this] { DoUpdateCapabilities(); });
    }
    void RereadSettings()
    {
        Post([this] { DoRereadSettings(); });
    }

    // Whether item `uid` could be converted by stream copy with its own preset, else the
    // hardware acceleration its conversion gets.
    TranscodingFeatures ItemFeature(unsigned int uid) const;

    // ITranscoderModelEvent
    void OnModelStatusChanged(unsigned int) override {}
    void OnItemAdded(unsigned int) override {}
    void OnItemListAdded(const std::vector<unsigned int>&) override {}
    void OnItemChanged(unsigned int uid) override;
    void OnItemRemoved(unsigned int) override {}
    void OnAllTranscodingCompleted(bool, const std::vector<ioPath>&) override {}
    void OnAllTranscodingAborted(const std::vector<ioPath>&) override {}

private:
    void Post(std::function<void()> fn);
    void DoUpdateCapabilities();
    void DoRereadSettings();
    void DoUpdateItem(unsigned int uid);

    TranscoderModel& m_model;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_presetIds;
    Core::EventHandlerList<ITranscoderFeaturesHandler> m_handlers;
    std::map<std::string, std::string> m_videoCodecs;
    std::map<unsigned int, TranscodingFeatures> m_reported;
    Core::WorkPool m_worker; // last: joined before the state its tasks use goes
};

} // namespace Velmora
