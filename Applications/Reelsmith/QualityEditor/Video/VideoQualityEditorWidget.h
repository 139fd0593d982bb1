#pragma once
// The popup in which the user sets an item's output bitrate: CBR (a quality slider, a target
// size or the bitrate itself) or VBR (a quality slider), a short preview clip, "Apply bitrate to
// all files" and a reset. The widget only shows values and reports edits; the video quality
// controller decides everything and pushes the results back. GUI thread only.

#include "Applications/Reelsmith/Common/Progress.h"
#include "Applications/Reelsmith/QualityEditor/Quality.h"
#include "Applications/Reelsmith/QualityEditor/Video/QualitySliderConverter.h"
#include "Applications/Reelsmith/Utils/IntervalScaler.h"
#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include "TuningSets/AvTime.h"
#include "Velmora/Pointers.h"

#include <QString>

#include <cstdint>
#include <limits>

namespace Velmora::Converter {

class VideoQualityEditorWidget : public LoomPane
{
    Q_OBJECT

public:
    enum DisabledReason : int {
        NoMediaStreams = 0,    // the output has no media streams
        SizeNotChangeable = 1, // the output size cannot be changed for the format
    };
    using Scaler = IntervalScaler<unsigned long long, double, QString>;

    explicit VideoQualityEditorWidget(QWidget* parent = nullptr);
    ~VideoQualityEditorWidget() override;

    void SetQuality(Quality quality);
    void SetBitrateType(BitrateType type);
    void SetBitrateTypeSelectionEnabled(bool enabled);
    void SetBitrate(uint64_t bitrate);
    void SetBitrateBounds(uint64_t current, uint64_t minimum, uint64_t maximum, uint64_t reference);
    void SetFileSize(uint64_t size);
    void SetFileSizeBounds(uint64_t minimum, uint64_t maximum);
    void SetVBRQuality(uint32_t quality);
    void SetPreviewClipDuration(avTime duration);
    void SetPreviewClipDurationBounds(avTime minimum, avTime maximum);
    void SetPreviewClipStatus(bool inProgress);
    void SetPreviewClipProgress(const Velmora::Progress& progress);
    void SetEnabled(bool enabled, DisabledReason reason);
    void SetApplyToAll(bool apply);
    void SetApplyToAllEnabled(bool enabled);
    void SetResetEnabled(bool enabled);
    // Clears the focus of the three spin boxes and emits Reset() (callers block the signals).
    void ResetToDefaults();

    Quality GetQuality() const { return m_quality; }
    const QualitySliderConverter& GetSliderConverter() const { return m_sliderConverter; }

signals:
    void BitrateTypeChanged(Velmora::Converter::BitrateType type);
    void BitrateEdited(Velmora::Converter::Bitrate bitrate);
    void FileSizeEdited(Velmora::Converter::ioSize size);
    void VBRQualityEdited(Velmora::Converter::VBRQuality quality);
    void PreviewClipDurationChanged(Velmora::avTime duration);
    void ApplyToAllChanged(bool apply);
    void PreviewClipRequested();
    void PreviewClipAborted();
    void Accepted();
    void Reset();

public slots:
    void OnQualitySliderChanged(int value);
    void OnVBRSliderChanged(int value);
    void OnFileSizeSpinBoxChanged(double value);
    void OnBitrateSpinBoxChanged(double value);
    void OnPreviewTimeChanged(double value);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct UI;

    void InitializeFileScaler();
    void InitializeBitrateScaler();
    void UpdateLabels();
    void ClearSpinBoxFocus();

    Quality m_quality = Undefined;
    Scaler m_bitrateScaler;
    Scaler m_sizeScaler;
    uint64_t m_minBitrate = 0;
    uint64_t m_maxBitrate = std::numeric_limits<uint64_t>::max();
    uint64_t m_minSize = 0;
    uint64_t m_maxSize = std::numeric_limits<uint64_t>::max();
    QualitySliderConverter m_sliderConverter;
    PropagateConstPtr<UI> m_ui;
    bool m_busy = false;
};

} // namespace Velmora::Converter
