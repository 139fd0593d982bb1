/*
 * Keeps three things in step for one item: its private copy, the custom preset being edited and
 * the values shown in the widget. SetItem loads them through LoadItemSettings, which estimates the
 * reference and current bitrate, then the bounds, then the sizes, and fills the widget if one is
 * attached. Bitrate, size and quality edits go into the custom preset, and the resulting values
 * return to the widget through UpdateEditorQuality. The list's item changes only on Accept or
 * Reset, both by way of the item access.
 */
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityController.h"

#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityEditorWidget.h"

#include "ProbeAssist/DataHelper.h"
#include "SetupFacets/FormatInfo.h"
#include "Velmora/Exception.h"

#include <QSignalBlocker>

#include <glog/logging.h>

#include <algorithm>
#include <map>
#include <string>

namespace Velmora::Converter {

namespace {

using Conf::IFormatCodec;
using Conf::IFormatCodecVideo;

// Video codecs that offer VBR, with their default VBR quality.
const std::map<std::string, uint32_t> VBR_SUPPORTED_CODECS = {
    {IFormatCodecVideo::CODEC_ID_H264, 18},       {IFormatCodecVideo::CODEC_ID_VP8, 4},
    {IFormatCodecVideo::CODEC_ID_FLV1, 8},        {IFormatCodecVideo::CODEC_ID_MPEG4, 12},
    {IFormatCodecVideo::CODEC_ID_MPEG1VIDEO, 12}, {IFormatCodecVideo::CODEC_ID_MPEG2VIDEO, 12},
};
constexpr uint32_t kDefaultVbrQuality = 18;

constexpr uint64_t kBitrateLimit = 65000000;

// Bitrates found for a typed size are this close to the smallest that reaches it (bit/s).
constexpr uint64_t kBitrateResolution = 1000;

// The upper bitrate estimate of `preset` for the item: of the main stream or of all streams.
uint64_t Estimate(const DataItem& item, const TrimmedPreset& preset, bool mainStreamOnly)
{
    return item.PredictBitrates(preset, mainStreamOnly).second;
}

} // namespace

VideoQualityController::VideoQualityController(IItemAccess& itemSource, QObject* parent)
    : QObject(parent)
    , m_itemSource(itemSource)
{
    RegisterQualityMetaTypes();
}

VideoQualityController::~VideoQualityController() = default;

void VideoQualityController::SetItem(const DataItemPtr& copy)
{
    m_item = copy;
    if (!m_item) {
        LOG(ERROR) << "No item for the quality editor";
        return;
    }
    // LoadItemSettings can stop early or fail, so the values of a previous item are cleared before
    // it runs; zero bounds also keep IsEditorEnabled false.
    m_vbrQuality = kDefaultVbrQuality;
    m_applyToAll = false;
    m_referenceBitrate = m_currentBitrate = m_minBitrate = m_maxBitrate = 0;
    m_outputSize = m_minSize = m_maxSize = 0;
    m_customPreset = m_item->GetTrimmedPreset();
    // EstimatedSize overwrites the preset of this clone, which keeps m_item's own preset intact.
    m_sizer = m_item->Clone(true);
    LoadItemSettings();
}

BitrateType VideoQualityController::GetPresetBitrateType() const
{
    return m_customPreset.GetBitrateMode() == IFormatCodec::TAG_BITRATE_MODE_VBR ? VBR : CBR;
}

// `requested` takes precedence over the mode read from the preset; Reset passes it to keep the
// mode the editor was in.
void VideoQualityController::LoadItemSettings(std::optional<BitrateType> requested)
{
    if (!m_item)
        return;
    try {
        m_hasVideo = !m_item->GetVideoStreamsInfo().empty() && !m_customPreset.GetVideoCodecId().empty();
        const bool hasAudio =
            !m_item->GetAudioStreamsInfo().empty() && !m_customPreset.GetAudioCodecId().empty();
        m_hasStreams = m_hasVideo || hasAudio;

        m_duration = m_item->GetDestinationDuration(true);
        if (m_duration <= 0)
            return; // nothing to size: the editor says the size cannot be changed

        const BitrateType presetType = GetPresetBitrateType();
        const Core::Property encoder = m_customPreset.GetMainStreamEncoderSettings();
        const std::string codec = encoder.GetChildString(IFormatCodec::TAG_CODEC_ID);

        if (m_hasStreams) {
            const std::string format = m_customPreset.GetFormatId();
            m_bitrateEditable = format == Conf::IFormatFile::FORMAT_GIF || Conf::IsImageContainer(format)
                ? false
                : m_customPreset.HasBitrateMode();
        }

        // The reference comes from a copy with automatic bitrate, so a custom bitrate does not
        // shift it; the current one comes from the item's own preset. Both cover the main stream
        // alone.
        TrimmedPreset automatic = m_customPreset;
        automatic.SetAutoBitrate();
        m_referenceBitrate = Estimate(*m_item, automatic, true);
        m_currentBitrate = Estimate(*m_item, m_item->GetTrimmedPreset(), true);

        if (m_currentBitrate != 0 && m_hasStreams) {
            const auto vbrDefault = VBR_SUPPORTED_CODECS.find(codec);
            // The preset's quality on the editor's scale, whichever way its encoder counts.
            const auto presetQuality = m_customPreset.GetScaledQuality();
            // A VBR preset brings its own quality, with negatives raised to 0; otherwise the
            // codec's default is used, for example 4 for VP8, or 18 for a codec the table lacks.
            if (presetType == VBR && presetQuality)
                m_vbrQuality = uint32_t(std::max<int64_t>(0, *presetQuality));
            else
                m_vbrQuality =
                    vbrDefault != VBR_SUPPORTED_CODECS.end() ? vbrDefault->second : kDefaultVbrQuality;

            UpdateMinMaxBitrate();

            // Sizes as the row shows them (its upper estimate), for the same settings.
            m_minSize = SizeOfBitrate(m_minBitrate);
            m_maxSize = SizeOfBitrate(m_maxBitrate);
            // Sized from the preset as it stands, not from m_currentBitrate, so a VBR preset is
            // not measured as a constant bitrate.
            m_outputSize = EstimatedSize(m_customPreset);

            m_vbrSupported = vbrDefault != VBR_SUPPORTED_CODECS.end();
            // Without VBR support the mode is CBR, whatever was requested or stored in the preset.
            m_bitrateType = !m_vbrSupported ? CBR : requested ? *requested : presetType;
        }
        InitializeEditor();
    } catch (const std::exception& e) {
        LOG(ERROR) << "An exception has been caught while loading bitrate information. Output file "
                      "size slider will be inaccessible. Details: "
                   << DiagnosticText(e);
    }
}

void VideoQualityController::UpdateMinMaxBitrate()
{
    if (!m_item || !m_hasStreams || !m_bitrateEditable)
        return;
    bool found = false;
    uint64_t minimum = 0, maximum = 0;
    const Conf::StreamDataHelperPtr helper = m_customPreset.GetMainStreamDataHelper();
    if (helper) {
        const auto& constraints = helper->GetPropertyConstraints();
        const auto it = constraints.find(IFormatCodec::TAG_BITRATE);
        if (it != constraints.end() && it->second) {
            auto consumer = Conf::FakeConstraintConsumer::Create();
            // The constraint reports its values to the consumer; their order does not matter, and
            // zero or negative ones are skipped. Values of 0, 64000 and 320000 give bounds of
            // 64000 and 320000.
            it->second->Accept(*consumer);
            const Core::Property values = consumer->GetValuesArray();
            for (size_t i = 0; i < values.Count(); ++i) {
                const long long value = values[i].GetInt64();
                if (value <= 0)
                    continue;
                const uint64_t v = uint64_t(value);
                minimum = found ? std::min(minimum, v) : v;
                maximum = found ? std::max(maximum, v) : v;
                found = true;
            }
        }
    }
    // A single value is no range either: 128000 alone makes minimum and maximum equal, so the
    // defaults for video or audio take over.
    if (!found || minimum >= maximum) {
        minimum = m_hasVideo ? uint64_t(Conf::FakeConstraintConsumer::VIDEO_MIN)
                             : uint64_t(Conf::FakeConstraintConsumer::AUDIO_MIN);
        maximum = m_hasVideo ? uint64_t(Conf::FakeConstraintConsumer::VIDEO_MAX)
                             : uint64_t(Conf::FakeConstraintConsumer::AUDIO_MAX);
    }
    // A reference above the cap must still fit below the limit, so the limit then grows with it:
    // 100000000 gives 120000000, while 8000000 keeps 65000000.
    const uint64_t limit =
        m_referenceBitrate <= kBitrateLimit ? kBitrateLimit : uint64_t(double(m_referenceBitrate) * 1.2);
    maximum = std::min(maximum, limit);
    m_minBitrate = minimum;
    m_maxBitrate = maximum;
    // The reference lies inside the bounds, away from them: the slider's middle stands for it.
    m_referenceBitrate = std::clamp(m_referenceBitrate, m_minBitrate, m_maxBitrate);
    // With bounds of 100000 and 10000000, a reference of 50000 is clamped to 100000, meets the
    // minimum and becomes 5050000. GetQualityCBR then measures against that midpoint.
    if (m_referenceBitrate == m_minBitrate || m_referenceBitrate == m_maxBitrate)
        m_referenceBitrate = (m_minBitrate + m_maxBitrate) / 2;
}

bool VideoQualityController::IsEditorEnabled() const
{
    return m_hasStreams && m_bitrateEditable && m_maxBitrate > 0 && m_duration > 0;
}

void VideoQualityController::InitializeEditor()
{
    if (!m_item || !m_widget)
        return;
    // Signals the widget sends while it is being filled would arrive as user edits and rewrite the
    // custom preset, so they are blocked until the function returns.
    const QSignalBlocker blocker(m_widget.data());
    m_widget->ResetToDefaults();
    if (IsEditorEnabled()) {
        m_widget->SetEnabled(true, VideoQualityEditorWidget::NoMediaStreams);
        m_widget->SetBitrateBounds(m_currentBitrate, m_minBitrate, m_maxBitrate, m_referenceBitrate);
        // The preset's own size (a stream copied as it is) may lie outside what a bitrate gives.
        m_widget->SetFileSizeBounds(std::min(m_minSize, m_outputSize), std::max(m_maxSize, m_outputSize));
        m_widget->SetBitrateType(m_bitrateType);
        m_widget->SetApplyToAll(m_applyToAll);
        m_widget->SetBitrateTypeSelectionEnabled(m_vbrSupported);
        // The upper bound never falls below the default: a duration of 10000000 gives 30000000 for
        // both ends, 90000000 gives 30000000 to 90000000.
        m_widget->SetPreviewClipDurationBounds(kDefaultPreviewClipDuration,
                                               std::max(m_duration, kDefaultPreviewClipDuration));
        m_widget->SetPreviewClipDuration(m_previewClipDuration);
        UpdateEditorQuality();
    } else {
        m_widget->SetEnabled(false,
                             m_hasStreams ? VideoQualityEditorWidget::SizeNotChangeable
                                          : VideoQualityEditorWidget::NoMediaStreams);
    }
}

void VideoQualityController::UpdateEditorQuality()
{
    if (!m_item || !m_widget)
        return;
    m_widget->SetBitrate(m_currentBitrate);
    m_widget->SetFileSize(m_outputSize);
    m_widget->SetVBRQuality(m_vbrQuality);
    m_widget->SetQuality(GetQualityLevel());
    // Reset also restores the preview clip duration, so a changed duration alone is enough to
    // offer it.
    m_widget->SetResetEnabled(IsCustomQuality() || IsCustomPreviewSettings());
}

uint64_t VideoQualityController::ClampBitrate(uint64_t bitrate) const
{
    // The minimum is applied last and so wins if the bounds ever cross.
    return std::max(std::min(bitrate, m_maxBitrate), m_minBitrate);
}

uint64_t VideoQualityController::EstimatedSize(const TrimmedPreset& preset) const
{
    if (!m_sizer)
        return 0;
    // The row's estimate of the item's output with these settings: the private copy takes them.
    m_sizer->SetTrimmedPreset(preset);
    return m_sizer->PredictSize().second;
}

uint64_t VideoQualityController::SizeOfBitrate(uint64_t bitrate) const
{
    TrimmedPreset preset = m_customPreset;
    preset.SetCBR(int64_t(bitrate));
    return EstimatedSize(preset);
}

uint64_t VideoQualityController::BitrateOfSize(uint64_t size) const
{
    // The estimate grows with the bitrate, up to what the pictures can take: the smallest
    // bitrate within the bounds whose size reaches `size`, or the largest.
    uint64_t low = m_minBitrate, high = m_maxBitrate;
    if (high <= low || SizeOfBitrate(low) >= size)
        return low;
    if (SizeOfBitrate(high) < size)
        return high;
    // Here `low` falls short of the size and `high` reaches it, and each step keeps that true,
    // which is why `high` is returned. Between 100000 and 10000000 the span of 9900000 takes about
    // 14 halvings to drop below 1000.
    while (high - low > kBitrateResolution) {
        const uint64_t middle = low + (high - low) / 2;
        if (SizeOfBitrate(middle) >= size)
            high = middle;
        else
            low = middle;
    }
    return high;
}

void VideoQualityController::SetBitrateType(BitrateType type)
{
    // The new mode is stored before the widget is told of it, so a signal echoed by the widget
    // stops at this comparison.
    if (!m_item || type == m_bitrateType)
        return;
    if (type == VBR) {
        if (!m_vbrSupported)
            return;
        m_bitrateType = VBR;
        // m_currentBitrate is left alone, so switching back to CBR starts from the same bitrate.
        m_customPreset.SetScaledVBR(m_vbrQuality);
    } else if (type == CBR) {
        m_bitrateType = CBR;
        m_currentBitrate = ClampBitrate(m_currentBitrate);
        m_customPreset.SetCBR(int64_t(m_currentBitrate));
        m_outputSize = EstimatedSize(m_customPreset);
    } else {
        m_bitrateType = type;
        return;
    }
    UpdateEditorQuality();
    if (m_widget)
        m_widget->SetBitrateType(m_bitrateType);
    emit BitrateTypeChanged(m_bitrateType);
}

void VideoQualityController::SetBitrate(unsigned long long bitrate)
{
    if (!m_item)
        return;
    // The clamped value goes back to the widget, which corrects an entry outside the bounds: with
    // a minimum of 100000, 50000 becomes 100000.
    m_currentBitrate = ClampBitrate(bitrate);
    m_customPreset.SetCBR(int64_t(m_currentBitrate));
    m_outputSize = EstimatedSize(m_customPreset);
    UpdateEditorQuality();
}

void VideoQualityController::SetFileSize(unsigned long long size)
{
    if (!m_item)
        return;
    if (m_duration <= 0 || m_maxBitrate == 0)
        return;
    m_currentBitrate = BitrateOfSize(std::max(std::min<uint64_t>(size, m_maxSize), m_minSize));
    m_customPreset.SetCBR(int64_t(m_currentBitrate));
    // The size is estimated anew from the bitrate found, so the widget may show a slightly
    // different size from the one typed.
    m_outputSize = EstimatedSize(m_customPreset);
    UpdateEditorQuality();
}

void VideoQualityController::SetVBRQuality(unsigned int quality)
{
    if (!m_item)
        return;
    m_vbrQuality = quality;
    m_customPreset.SetScaledVBR(quality);
    UpdateEditorQuality();
}

Quality VideoQualityController::GetQualityCBR() const
{
    if (m_referenceBitrate == 0)
        return Undefined;
    // Each limit belongs to the lower level. Against a reference of 4000000, a bitrate of 1000000
    // is Low, 2000000 Normal, 4000000 Good, 8000000 High and anything more Best.
    const double x = double(m_currentBitrate) / double(m_referenceBitrate);
    return x <= 0.25 ? Low : x <= 0.5 ? Normal : x <= 1 ? Good : x <= 2 ? High : Best;
}

Quality VideoQualityController::GetQualityLevel() const
{
    if (!m_item || m_referenceBitrate == 0)
        return Undefined;
    // Tested before the mode: an item with this feature reports Original only as long as the
    // preset is not customized.
    if (m_item->GetTranscodingFeatures() == TF_SWIFTPASS && !m_customPreset.IsCustomized())
        return Original;
    if (m_bitrateType == VBR)
        return GetVBRQualityLevel(m_vbrQuality);
    return GetQualityCBR();
}

bool VideoQualityController::IsCustomQuality() const
{
    return m_customPreset.IsCustomized();
}

void VideoQualityController::Accept()
{
    // A preset without custom settings is not handed over, so accepting it leaves the list's item
    // alone and sends nothing to the other rows.
    if (!m_item || !m_hasStreams || !m_bitrateEditable || !m_customPreset.IsCustomized())
        return;
    m_item->SetTrimmedPreset(m_customPreset);
    // The lambda holds its own copy of the preset because it may run later, on the model's thread,
    // while the custom preset is edited further here.
    m_itemSource.UpdateItem(m_item->GetUid(),
                            [preset = m_customPreset](DataItem& item) { item.SetTrimmedPreset(preset); }, {});
    // The other rows take the preset handed over, not the item's state: the model's thread may
    // not have made the change yet.
    if (m_applyToAll)
        emit ApplyBitrateToAll(m_item->GetUid(), m_customPreset);
}

void VideoQualityController::Reset()
{
    if (!m_item)
        return;
    m_customPreset.ResetBitrateSettings();
    // LoadItemSettings reads the current bitrate from m_item, so the copy must hold the reset
    // preset before it runs.
    m_item->SetTrimmedPreset(m_customPreset);
    m_itemSource.UpdateItem(m_item->GetUid(),
                            [preset = m_customPreset](DataItem& item) { item.SetTrimmedPreset(preset); }, {});
    // Both are restored before loading, because InitializeEditor then copies them into the widget.
    m_previewClipDuration = kDefaultPreviewClipDuration;
    m_applyToAll = false;
    LoadItemSettings(m_bitrateType);
}

void VideoQualityController::SetEditorWidget(QSharedPointer<VideoQualityEditorWidget> widget)
{
    if (m_widget) {
        // Both directions are cut, or the replaced widget would go on delivering its edits here.
        disconnect(this, nullptr, m_widget.data(), nullptr);
        disconnect(m_widget.data(), nullptr, this, nullptr);
    }
    m_widget = std::move(widget);
    if (!m_widget)
        return;
    InitializeEditor();
    VideoQualityEditorWidget* w = m_widget.data();
    connect(w, &VideoQualityEditorWidget::BitrateTypeChanged, this, &VideoQualityController::SetBitrateType);
    connect(w, &VideoQualityEditorWidget::BitrateEdited, this, &VideoQualityController::SetBitrate);
    connect(w, &VideoQualityEditorWidget::FileSizeEdited, this, &VideoQualityController::SetFileSize);
    connect(w, &VideoQualityEditorWidget::VBRQualityEdited, this, &VideoQualityController::SetVBRQuality);
    connect(w, &VideoQualityEditorWidget::ApplyToAllChanged, this,
            &VideoQualityController::SetApplyBitrateToAll);
    connect(w, &VideoQualityEditorWidget::Accepted, this, [this] { Accept(); });
    connect(w, &VideoQualityEditorWidget::Reset, this, &VideoQualityController::Reset);
    connect(w, &VideoQualityEditorWidget::PreviewClipDurationChanged, this,
            &VideoQualityController::SetPreviewClipDuration);
    connect(w, &VideoQualityEditorWidget::PreviewClipRequested, this,
            &VideoQualityController::OnPreviewClipRequested);
    // The abort is relayed signal to signal since nothing is added to it; a request passes through
    // OnPreviewClipRequested, which supplies the uid and the duration.
    connect(w, &VideoQualityEditorWidget::PreviewClipAborted, this,
            &VideoQualityController::PreviewClipAborted);
}

void VideoQualityController::SetPreviewClipDuration(avTime duration)
{
    if (!m_item)
        return;
    m_previewClipDuration = duration;
    if (m_widget)
        m_widget->SetResetEnabled(IsCustomPreviewSettings() || IsCustomQuality());
}

void VideoQualityController::OnPreviewClipRequested()
{
    if (m_item)
        emit PreviewClipRequested(m_item->GetUid(), m_previewClipDuration);
}

void VideoQualityController::SetPreviewClipStatus(bool inProgress)
{
    // Without a widget the report is dropped, not kept for one attached later.
    if (m_widget)
        m_widget->SetPreviewClipStatus(inProgress);
}

void VideoQualityController::SetPreviewClipProgress(const Velmora::Progress& progress)
{
    if (m_widget)
        m_widget->SetPreviewClipProgress(progress);
}

} // namespace Velmora::Converter
