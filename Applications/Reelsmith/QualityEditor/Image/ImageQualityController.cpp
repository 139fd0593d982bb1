/*
 * Edits one picture's quality on a copy of its preset and keeps a size prediction in step with it.
 * A new quality goes into m_customPreset and, when the VBR value moves, raises m_predictionWanted;
 * PredictOutputSize then hands the predictor a clone carrying that preset, and the predictor's
 * report lowers the flag. The private item and the list's item keep their old preset until Accept
 * or Reset writes the new one to both.
 */
#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityController.h"

#include "SetupFacets/FormatInfo.h"
#include "TranscodeBase/Settings.h"
#include "Velmora/Exception.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

namespace Velmora::Converter {

ImageQualityController::ImageQualityController(IItemAccess& itemSource, NotNull<DataItemPtr> item,
                                               QObject* parent)
    : QObject(parent)
    , m_itemSource(itemSource)
    , m_item(std::move(item))
{
    RegisterQualityMetaTypes();
    LoadItemSettings();
}

ImageQualityController::~ImageQualityController()
{
    // The predictor is shared and may outlive this object, so it must stop reporting here first.
    SetSizePredictor(nullptr);
}

// Maps 1..100 linearly onto 31..0 and rounds, so neighbouring percentages can share a value: 80
// gives 6.26 and 81 gives 5.95, both 6.
uint32_t ImageQualityController::VbrOfQuality(int quality)
{
    const double q = double(std::clamp(quality, GetWorstQuality(), GetBestQuality()));
    return uint32_t(std::lround((q - 1.0) * -31.0 / 99.0 + 31.0));
}

void ImageQualityController::LoadItemSettings()
{
    try {
        m_customPreset = m_item->GetTrimmedPreset();
        m_editable = !m_item->GetVideoStreamsInfo().empty() && !m_customPreset.GetVideoCodecId().empty()
            && Conf::IsImageContainer(m_customPreset.GetFormatId());
        if (m_editable) {
            // The preset already holds this quality: taking it over changes nothing, so an
            // untouched editor writes nothing on Accept.
            const int64_t stored =
                m_customPreset.GetVideoValue(PRESET_KEY_IMAGE_QUALITY).value_or(kDefaultQuality);
            // Clamped while still 64 bits wide, so a huge stored value becomes 100 instead of
            // being cut down by the cast; a stored 0 becomes 1.
            m_quality = int(std::clamp<int64_t>(stored, GetWorstQuality(), GetBestQuality()));
            // During construction there is no predictor yet, so the call below starts nothing and
            // the flag stays raised for the first call after SetSizePredictor.
            m_predictionWanted = true;
            PredictOutputSize();
        }
    } catch (const std::exception& e) {
        LOG(ERROR) << "An exception has been caught while loading image quality information. Details: "
                   << DiagnosticText(e);
    }
}

void ImageQualityController::SetQuality(int quality)
{
    quality = std::clamp(quality, GetWorstQuality(), GetBestQuality());
    const uint32_t oldVbr = VbrOfQuality(m_quality);
    const uint32_t newVbr = VbrOfQuality(quality);
    m_quality = quality;
    m_customPreset.SetScaledVBR(newVbr);
    if (!m_customPreset.GetVideoCodecId().empty())
        m_customPreset.SetVideoValue(PRESET_KEY_IMAGE_QUALITY, quality);
    // From 80 to 81 the VBR value stays 6, so a finished measurement still holds. A request
    // already pending is left raised.
    if (oldVbr != newVbr)
        m_predictionWanted = true;
}

Quality ImageQualityController::GetQualityLevel() const
{
    return GetVBRQualityLevel(VbrOfQuality(m_quality));
}

bool ImageQualityController::IsCustomQuality() const
{
    return m_customPreset.IsCustomized();
}

void ImageQualityController::PredictOutputSize()
{
    if (!m_predictionWanted)
        return;
    if (m_predictor) {
        // The clone carries the unsaved preset, which m_item must not show before Accept.
        const DataItemPtr clone = m_item->Clone(true);
        clone->SetTrimmedPreset(m_customPreset);
        m_predictor->SetItem(clone);
        m_predictor->Start();
    }
    emit OutputSizeStatusChanged();
}

void ImageQualityController::OnSizePredicted(bool success, unsigned long)
{
    if (!success)
        LOG(WARNING) << "Failed to predict output size";
    // Lowered after a failure too, so further calls do not retry until the VBR value changes or
    // the settings are reloaded.
    m_predictionWanted = false;
    emit OutputSizeStatusChanged();
}

void ImageQualityController::SetSizePredictor(std::shared_ptr<IItemSizePredictor> predictor)
{
    if (m_predictor) {
        m_predictor->UnregisterObserver(this);
        m_predictor->SetItem(nullptr);
    }
    m_predictor = std::move(predictor);
    if (m_predictor) {
        m_predictor->RegisterObserver(this);
        m_predictor->SetItem(m_item.get());
    }
}

IItemSizePredictor::Status ImageQualityController::GetOutputSizeStatus() const
{
    return m_predictor ? m_predictor->GetStatus() : IItemSizePredictor::STATUS_NONE;
}

uint64_t ImageQualityController::GetOutputSize() const
{
    return m_predictor ? m_predictor->GetSize() : 0;
}

std::pair<uint64_t, uint64_t> ImageQualityController::GetEstimatedSize() const
{
    if (!m_editable)
        return {0, 0};
    const DataItemPtr sized = m_item->Clone(true);
    sized->SetTrimmedPreset(m_customPreset);
    return sized->PredictSize();
}

// Writes nothing for an untouched preset. A measured size is stored only when no prediction is
// still wanted, since otherwise it could belong to an earlier VBR value.
void ImageQualityController::Accept()
{
    if (!m_editable || !m_customPreset.IsCustomized())
        return;
    m_item->SetTrimmedPreset(m_customPreset);
    // The size measured for this quality is the item's predicted size too.
    const bool measured =
        !m_predictionWanted && GetOutputSizeStatus() == IItemSizePredictor::STATUS_AVAILABLE;
    const uint64_t size = measured ? GetOutputSize() : 0;
    if (measured)
        m_item->SetPredictedImageSize(m_quality, size);
    // The lambda captures copies, so it does not depend on this controller whenever it runs.
    m_itemSource.UpdateItem(m_item->GetUid(),
                            [preset = m_customPreset, measured, quality = m_quality, size](DataItem& item) {
                                item.SetTrimmedPreset(preset);
                                if (measured)
                                    item.SetPredictedImageSize(quality, size);
                            },
                            {});
    if (m_applyToAll)
        emit ApplyQualityToAll(m_item->GetUid(), m_customPreset);
}

// Takes effect at once, without Accept. The reload at the end reads the preset back from m_item,
// which brings an editable item to quality 80 and requests a new prediction.
void ImageQualityController::Reset()
{
    if (!m_customPreset.GetVideoCodecId().empty())
        m_customPreset.SetVideoValue(PRESET_KEY_IMAGE_QUALITY, kDefaultQuality);
    m_customPreset.ResetBitrateSettings();
    m_item->SetTrimmedPreset(m_customPreset);
    m_itemSource.UpdateItem(m_item->GetUid(),
                            [preset = m_customPreset](DataItem& item) { item.SetTrimmedPreset(preset); }, {});
    LoadItemSettings();
}

} // namespace Velmora::Converter
