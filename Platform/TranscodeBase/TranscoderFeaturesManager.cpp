/*
 * Answers are worked out on the manager's worker from the item states the model publishes, then
 * passed to the registered handlers. A changed item is queued as one re-check, and its handlers
 * hear of it only if the answer differs from the one last kept in m_reported. A full update first
 * reports the presets, then runs the same check over the model's items. Rereading the settings
 * empties m_reported beforehand, so that unchanged answers go out again. m_mutex guards the preset
 * ids and m_reported, and is released before handlers run.
 */
#include "TranscodeBase/TranscoderFeaturesManager.h"

#include "TranscodeBase/ConverterCore.h"
#include "TranscodeBase/TranscoderModel.h"

#include <algorithm>

namespace Velmora {

std::shared_ptr<TranscoderFeaturesManager>
TranscoderFeaturesManager::Create(TranscoderModel& model, std::vector<std::string> presetIds,
                                  std::map<std::string, std::string> videoCodecs)
{
    return std::make_shared<TranscoderFeaturesManager>(model, std::move(presetIds), std::move(videoCodecs));
}

TranscoderFeaturesManager::TranscoderFeaturesManager(TranscoderModel& model,
                                                     std::vector<std::string> presetIds,
                                                     std::map<std::string, std::string> videoCodecs)
    : m_model(model)
    , m_presetIds(std::move(presetIds))
    , m_videoCodecs(std::move(videoCodecs))
    , m_worker(Core::WorkPool::Background("rs-features"))
{
}

TranscoderFeaturesManager::~TranscoderFeaturesManager()
{
    // Queued tasks hold a bare `this`, so none may run once destruction goes past this point.
    m_worker.Join(); // drops what is queued
}

void TranscoderFeaturesManager::SetPresetIds(std::vector<std::string> presetIds)
{
    // The worker may be walking the old list in DoUpdateCapabilities. Nothing is reported from
    // here: the new ids count from the next update on.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_presetIds = std::move(presetIds);
}

void TranscoderFeaturesManager::Post(std::function<void()> fn)
{
    m_worker.Post(std::move(fn));
}

TranscodingFeatures TranscoderFeaturesManager::ItemFeature(unsigned int uid) const
{
    // The item as the model published it: this worker never touches the model's items.
    const ItemStatePtr item = m_model.GetItemState(uid);
    if (!item || item->status == DIS_ANALYSING)
        return TF_NONE;
    const TrimmedPreset& preset = *item->preset;
    if (preset.IsImagePreset())
        return TF_NONE;
    const ModelStreamInfoList video = item->Streams(ModelStreamInfo::Video);
    const TranscodingFeatures hardware =
        video.empty() ? TF_NONE : ConverterCore::ConversionAcceleration(preset.GetVideoCodecId());
    if (preset.IsCustomized() || !m_model.IsLosslessConversionEnabled())
        return hardware;
    if (item->HasEffects())
        return hardware;
    // Stream copy fits when every stream taken already has the preset's codec.
    for (const auto& s : video)
        if (preset.GetVideoCodecId().empty() || s.codecId != preset.GetVideoCodecId())
            return hardware;
    for (const auto& s : item->EnabledStreams(ModelStreamInfo::Audio))
        if (preset.GetAudioCodecId().empty() || s.codecId != preset.GetAudioCodecId())
            return hardware;
    // Sound alone is judged by its enabled audio streams, since the empty video list passes its
    // loop.
    return TF_SWIFTPASS;
}

void TranscoderFeaturesManager::OnItemChanged(unsigned int uid)
{
    Post([this, uid] { DoUpdateItem(uid); });
}

void TranscoderFeaturesManager::DoUpdateItem(unsigned int uid)
{
    const TranscodingFeatures feature = ItemFeature(uid);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_reported.find(uid);
        // Without this check, an item whose answer stays TF_NONE would be reported again after
        // every edit.
        if (it != m_reported.end() && it->second == feature)
            return;
        m_reported[uid] = feature;
    }
    m_handlers.PerformForEachEventHandler(
        [&](ITranscoderFeaturesHandler* h) { h->SetItemCapabilities(uid, feature, true); });
}

void TranscoderFeaturesManager::DoUpdateCapabilities()
{
    std::map<std::string, TranscodingFeatures> presets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& id : m_presetIds) {
            const auto codec = m_videoCodecs.find(id);
            presets[id] =
                codec == m_videoCodecs.end() ? TF_NONE : ConverterCore::ConversionAcceleration(codec->second);
        }
    }
    m_handlers.PerformForEachEventHandler(
        [&](ITranscoderFeaturesHandler* h) { h->SetPresetsCapabilities(presets); });
    // Only items whose answer differs from m_reported reach the handlers.
    for (unsigned int uid : m_model.GetItemUids())
        DoUpdateItem(uid);
}

void TranscoderFeaturesManager::DoRereadSettings()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reported.clear();
    }
    DoUpdateCapabilities();
}

} // namespace Velmora
