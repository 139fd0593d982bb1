#pragma once
// The model side of the image quality editor, for an item whose preset writes a picture whose
// quality may change (JPEG, WebP): keeps the quality percentage (1..100), turns it into the
// encoder's VBR value, keeps the output size prediction running and writes the result into the
// item on Accept (or at once on Reset). The percentage travels with the preset, under
// PRESET_KEY_IMAGE_QUALITY in its video settings.
//
// GUI thread only; the size predictor reports on this thread.

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include "TranscodeBase/ItemSizePredictor.h"
#include "TranscodeBase/TranscoderModel.h"
#include "Velmora/Pointers.h"

#include <QObject>

#include <memory>
#include <utility>

namespace Velmora::Converter {

class ImageQualityController : public QObject, public IQualityController, public IItemSizePredictorObserver
{
    Q_OBJECT

public:
    static constexpr int kDefaultQuality = 80;

    // `item`: a private copy of the list's item; changes go to the list's through `itemSource`.
    ImageQualityController(IItemAccess& itemSource, NotNull<DataItemPtr> item, QObject* parent = nullptr);
    ~ImageQualityController() override;

    static int GetWorstQuality() { return 1; }
    static int GetBestQuality() { return 100; }
    // The encoder's VBR value of a percentage: 1 -> 31, 80 -> 6, 100 -> 0.
    static uint32_t VbrOfQuality(int quality);

    int GetQuality() const { return m_quality; }
    void SetQuality(int quality);
    Quality GetQualityLevel() const override;
    bool IsCustomQuality() const;
    bool IsEditable() const { return m_editable; }
    bool IsPredictionWanted() const { return m_predictionWanted; }
    const TrimmedPreset& GetCustomPreset() const { return m_customPreset; }

    void Accept() override;
    void Reset();
    void SetApplyQualityToAll(bool apply) { m_applyToAll = apply; }

    void SetSizePredictor(std::shared_ptr<IItemSizePredictor> predictor);
    void PredictOutputSize();
    void OnSizePredicted(bool success, unsigned long size) override;
    // The predictor's status and size (none and 0 without a predictor).
    IItemSizePredictor::Status GetOutputSizeStatus() const;
    uint64_t GetOutputSize() const;
    // The size the row estimates for the item at the current quality, lower and upper (the
    // measured size once the item holds one for this quality), while no measurement tells.
    std::pair<uint64_t, uint64_t> GetEstimatedSize() const;

signals:
    void OutputSizeStatusChanged();
    // `accepted`: the preset handed to the item, which may not hold it yet.
    void ApplyQualityToAll(unsigned int itemUid, const Velmora::TrimmedPreset& accepted);

private:
    void LoadItemSettings();

    IItemAccess& m_itemSource;
    NotNull<DataItemPtr> m_item;
    TrimmedPreset m_customPreset;
    bool m_editable = true;
    int m_quality = kDefaultQuality;
    bool m_predictionWanted = false;
    bool m_applyToAll = false;
    std::shared_ptr<IItemSizePredictor> m_predictor;
};

} // namespace Velmora::Converter
