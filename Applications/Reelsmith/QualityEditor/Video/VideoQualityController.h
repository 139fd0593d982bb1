#pragma once
// The model side of the video quality editor, for one item of the file list. Works on a private
// copy of the item's trimmed preset (the custom preset): works out whether the output size can
// be edited, the bitrate the preset chooses by itself (the reference), the current bitrate with
// its bounds, the output size with its bounds, the VBR quality and whether the codec offers VBR.
// Pushes these into the editor widget, takes the user's edits back, and hands the custom
// preset to the list's item on Accept (or at once on Reset). Relays the preview-clip requests.
// Reads a private copy of the item (made on the model's thread); changes go to the model's
// thread (IItemAccess::UpdateItem).
//
// GUI thread only. Every operation but GetQualityLevel does nothing without an item.

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Applications/Reelsmith/Common/Progress.h"
#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include "TranscodeBase/TranscoderModel.h"
#include "TuningSets/AvTime.h"

#include <QObject>
#include <QSharedPointer>

#include <cstdint>
#include <optional>

namespace Velmora::Converter {

class VideoQualityEditorWidget;

class VideoQualityController : public QObject, public IQualityController
{
    Q_OBJECT

public:
    static constexpr avTime kDefaultPreviewClipDuration = 30000000;

    explicit VideoQualityController(IItemAccess& itemSource, QObject* parent = nullptr);
    ~VideoQualityController() override;

    // `copy`: a private copy of the list's item (null: none).
    void SetItem(const DataItemPtr& copy);
    void SetEditorWidget(QSharedPointer<VideoQualityEditorWidget> widget);
    QSharedPointer<VideoQualityEditorWidget> GetEditorWidget() const { return m_widget; }

    // Edits from the widget.
    void SetBitrateType(BitrateType type);
    void SetBitrate(unsigned long long bitrate);
    void SetFileSize(unsigned long long size);
    void SetVBRQuality(unsigned int quality);
    void SetApplyBitrateToAll(bool apply) { m_applyToAll = apply; }
    void Reset();
    void SetPreviewClipDuration(avTime duration);
    void OnPreviewClipRequested();

    // Reports of the main window, passed on to the widget.
    void SetPreviewClipStatus(bool inProgress);
    void SetPreviewClipProgress(const Velmora::Progress& progress);

    Quality GetQualityLevel() const override;
    void Accept() override;

    bool IsCustomQuality() const;
    bool IsCustomPreviewSettings() const { return m_previewClipDuration != kDefaultPreviewClipDuration; }
    // The level of the current to the reference bitrate, whatever the mode.
    Quality GetQualityCBR() const;

    // What was worked out, for the editor and for tests.
    bool HasItem() const { return bool(m_item); }
    bool HasStreams() const { return m_hasStreams; }
    bool IsBitrateEditable() const { return m_bitrateEditable; }
    // Editable and loaded: the editor offers its controls.
    bool IsEditorEnabled() const;
    BitrateType GetBitrateType() const { return m_bitrateType; }
    bool IsVBRSupported() const { return m_vbrSupported; }
    uint32_t GetVBRQuality() const { return m_vbrQuality; }
    uint64_t GetReferenceBitrate() const { return m_referenceBitrate; }
    uint64_t GetCurrentBitrate() const { return m_currentBitrate; }
    uint64_t GetMinBitrate() const { return m_minBitrate; }
    uint64_t GetMaxBitrate() const { return m_maxBitrate; }
    uint64_t GetOutputSize() const { return m_outputSize; }
    uint64_t GetMinSize() const { return m_minSize; }
    uint64_t GetMaxSize() const { return m_maxSize; }
    avTime GetPreviewClipDuration() const { return m_previewClipDuration; }
    bool GetApplyBitrateToAll() const { return m_applyToAll; }
    const TrimmedPreset& GetCustomPreset() const { return m_customPreset; }

signals:
    void PreviewClipRequested(unsigned int itemUid, Velmora::avTime clipDuration);
    void PreviewClipAborted();
    void BitrateTypeChanged(Velmora::Converter::BitrateType type);
    // `accepted`: the preset handed to the item, which may not hold it yet.
    void ApplyBitrateToAll(unsigned int itemUid, const Velmora::TrimmedPreset& accepted);

private:
    void LoadItemSettings(std::optional<BitrateType> requested = std::nullopt);
    void UpdateMinMaxBitrate();
    void InitializeEditor();
    void UpdateEditorQuality();
    uint64_t ClampBitrate(uint64_t bitrate) const;
    // The output size the row shows for the item with `preset` (its upper estimate), for the
    // custom preset at a constant `bitrate`, and the bitrate that gives `size`.
    uint64_t EstimatedSize(const TrimmedPreset& preset) const;
    uint64_t SizeOfBitrate(uint64_t bitrate) const;
    uint64_t BitrateOfSize(uint64_t size) const;
    BitrateType GetPresetBitrateType() const;

    IItemAccess& m_itemSource;
    DataItemPtr m_item;
    DataItemPtr m_sizer; // a copy of the item that takes the presets whose output is sized
    TrimmedPreset m_customPreset;
    bool m_hasStreams = true;
    bool m_hasVideo = false;
    BitrateType m_bitrateType = CBR;
    uint64_t m_referenceBitrate = 0;
    uint64_t m_currentBitrate = 0;
    uint64_t m_minBitrate = 0;
    uint64_t m_maxBitrate = 0;
    uint64_t m_outputSize = 0;
    uint64_t m_minSize = 0;
    uint64_t m_maxSize = 0;
    uint32_t m_vbrQuality = 0;
    bool m_vbrSupported = true;
    bool m_applyToAll = false;
    avTime m_duration = 0;
    avTime m_previewClipDuration = kDefaultPreviewClipDuration;
    bool m_bitrateEditable = false;
    QSharedPointer<VideoQualityEditorWidget> m_widget;
};

} // namespace Velmora::Converter
