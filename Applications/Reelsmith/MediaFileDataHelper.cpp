/*
 * Answers the data roles of one file-list row from the item behind it and carries out the few
 * roles that can be written. GetData and SetData pick a method by role; the getters read the item
 * held in m_item and give an invalid QVariant when there is none. Stream labels come from a cache
 * that FillStreamsInfo must have built first, and FlushLocaleCaches rebuilds it. The audio-track
 * choice is shared state: SetSelectedAudioStreams and FitAudioStreamsToFormat change the enabled
 * streams and m_choiceClearedFor, and AudioStreamsFit only reads them to say whether the row is
 * ready.
 */
#include "MediaFileDataHelper.h"

#include "TranscoderModelGuiErrorReporter.h"

#include "Applications/Reelsmith/QualityEditor/QualityEditorFactory.h"

#include "BaseSteward/CoreManager.h"
#include "LoomToolbox/Formatters.h"
#include "ProbeAssist/DataHelper.h"
#include "SetupFacets/FormatInfo.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/Utils.h"
#include "TuningSets/EffectSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <algorithm>

namespace Velmora {
namespace {

// Shared by the helpers of all rows and filled on first need by FillExtensionSets, so the format
// tables are not walked once per row.
QSet<QString> g_videoExtensions;
QSet<QString> g_audioExtensions;

void FillExtensionSets()
{
    // One filled set is enough to count as done, so both sets must be filled in the same call.
    if (!g_videoExtensions.isEmpty() || !g_audioExtensions.isEmpty())
        return;
    for (const auto& ext : Conf::GetSupportedFormatExtensions(Conf::IFormatFile::GROUP_ALL_VIDEO))
        g_videoExtensions.insert(QString::fromStdString(ext));
    for (const auto& ext : Conf::GetSupportedFormatExtensions(Conf::IFormatFile::GROUP_ALL_AUDIO))
        g_audioExtensions.insert(QString::fromStdString(ext));
}

// translate() hands back the source text when it finds no translation, so an unknown key shows as
// itself. An empty key gives an empty string, which the label builders later squeeze out with
// simplified().
QString Localize(const char* domain, const std::string& key)
{
    if (key.empty())
        return QString();
    return QCoreApplication::translate(domain, key.c_str());
}

// The audio adjustments the item converts with normalise the volume.
bool AudioChainNormalises(const DataItem& item)
{
    // Held in a local so that the entries walked below stay alive for the whole loop; a temporary
    // chain in the for statement could be gone before the first entry is read.
    const Proc::EffectSettingsChain chain = item.GetAudioSettingsChain();
    for (const auto& entry : chain.Entries())
        if (const auto volume = std::dynamic_pointer_cast<Proc::SettingsFilterAudioVolume>(entry.settings))
            if (volume->normalize)
                return true;
    return false;
}

} // namespace

void RegisterMediaFileMetaTypes()
{
    // Registering again changes nothing; thousands of rows made at once need not pay for it.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The names given here are the ones Qt looks up when a type is named by a string, as for
    // queued signal arguments, so each must match the spelling used at those places.
    qRegisterMetaType<MediaFileItemStates>("MediaFlieItemStates");
    qRegisterMetaType<long long>("boost__int64_t");
    qRegisterMetaType<MediaFileItemPreviewType>("MediaFileItemPreviewType");
    qRegisterMetaType<DataItemStatus>("DataItemStatus");
    qRegisterMetaType<TranscodingFeatures>("TranscodingFeatures");
    qRegisterMetaType<SizePair>("SizePair");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<AudioChoice>("AudioChoice");
}

QString FormatLayout(const std::string& layoutName)
{
    return QCoreApplication::translate("core", layoutName.c_str());
}

// A uid of 0 stands for no item: m_item stays null and the getters return invalid values. Any
// other uid is looked up once here, and again only when Update is called.
MediaFileDataHelper::MediaFileDataHelper(unsigned int uid, TranscoderModel& model,
                                         boost::intrusive_ptr<const ClientAPI::PresetStorage> storage)
    : m_uid(uid)
    , m_model(model)
    , m_storage(std::move(storage))
{
    RegisterMediaFileMetaTypes();
    if (m_uid != 0)
        m_item = m_model.GetItemByUid(m_uid);
}

void MediaFileDataHelper::Update()
{
    if (m_uid != 0)
        m_item = m_model.GetItemByUid(m_uid);
}

// Changes nothing in the item, so a view may call it as often as it likes. An unknown role and a
// missing item both end in an invalid QVariant, which a view takes as no data.
QVariant MediaFileDataHelper::GetData(int role) const
{
    switch (role) {
    case MFMR_UID:
        return m_item ? QVariant(int(m_uid)) : QVariant();
    case MFMR_TITLE:
        return GetTitle();
    case MFMR_DURATION:
        return GetDuration();
    case MFMR_INPUT_SIZE:
        return GetInputSize();
    case MFMR_PREVIEW_TYPE:
        return GetPreviewType();
    case MFMR_PREVIEW:
        return GetPreview();
    case MFMR_PREVIEW_PICTURE: {
        // The empty picture stands in for a missing item, so a single null test covers both a
        // missing item and an item without a picture.
        const PreviewPicture picture = m_item ? m_item->GetPreviewPicture() : PreviewPicture();
        return picture.IsNull() ? QVariant() : QVariant::fromValue(picture);
    }
    case MFMR_HAS_VIDEO_EFFECTS:
        return HasVideoEffects();
    case MFMR_HAS_AUDIO_EFFECTS:
        return HasAudioEffects();
    case MFMR_STATUS:
        return GetStatus();
    case MFMR_PROGRESS:
        return GetProgress();
    case MFMR_ACCELERATION:
        return GetAcceleration();
    case MFMR_OUTPUT_SIZE:
        return GetOutputSize();
    case MFMR_OUTPUT_SIZE_ADJUSTABLE:
        return IsOutputSizeAdjustable();
    case MFMR_IN_SUMS:
        return m_item ? QVariant(true) : QVariant();
    case MFMR_QUALITY:
        return GetBitrateQuality();
    case MFMR_PRESET_NAME:
        return GetPresetName();
    case MFMR_VIDEO_STREAMS:
        return GetVideoStreamList();
    case MFMR_AUDIO_STREAMS:
        return GetAudioStreamList();
    case MFMR_ERROR_MESSAGE:
        return GetErrorMessage();
    case MFMR_AUTO_CONVERT:
        return GetAutoConversion();
    case MFMR_PROCESSING_ERROR:
        return GetProcessingError();
    case MFMR_LOW_VOLUME:
        return HasLowVolume();
    case MFMR_SUBTITLES_MANAGER:
        return GetSubtitleManager();
    case MFMR_OUTPUT_FILE_NAME:
        return GetOutputFileName();
    case MFMR_SELECTED_AUDIO_STREAMS:
        return GetSelectedAudioStreams();
    case MFMR_AUDIO_STREAMS_LIMIT:
        return GetLimitOfAudioStreamsForCurrentPreset();
    case MFMR_COMPATIBLE_STREAMS_COUNT:
        return HasCompatibleStreamsCount();
    case MFMR_CONVERSION_PAUSED: {
        if (!m_item)
            return QVariant();
        const unsigned int model = m_model.GetStatus();
        // Paused is worked out from two states: this item is converting, and the model has its
        // converting flag set but not its can-pause flag. With both flags set the item is running,
        // so the answer is false.
        return m_item->GetStatus() == DIS_CONVERTING && (model & TMS_CONVERTING) && !(model & TMS_CAN_PAUSE);
    }
    case MFMR_OUTPUT_FORMAT_ID:
        return m_item ? QVariant(Util::Utf8ToQString(m_item->GetOutputFormatId())) : QVariant();
    default:
        return QVariant();
    }
}

// True means that the role was carried out; false means that the role cannot be written or that
// its value was refused.
bool MediaFileDataHelper::SetData(int role, QVariant value)
{
    switch (role) {
    case MFMR_OUTPUT_FILE_NAME:
        return SetOutputFileName(std::move(value));
    case MFMR_SELECTED_AUDIO_STREAMS:
        return SetSelectedAudioStreams(std::move(value));
    case MFMR_FLUSH_LOCALE_CACHES:
        return FlushLocaleCaches();
    case MFMR_UPDATE_SUBTITLES:
        return UpdateSubtitlesSettings();
    case MFMR_APPLY_SUBTITLES:
        return ApplySubtitlesToAllItems(value);
    case MFMR_APPLY_BITRATE:
        return ApplyBitrateToAllItems(value);
    default:
        return false;
    }
}

QVariant MediaFileDataHelper::GetTitle() const
{
    return m_item ? QVariant(Util::Utf8ToQString(m_item->GetTitle())) : QVariant();
}

QVariant MediaFileDataHelper::GetDuration() const
{
    return m_item ? QVariant(qlonglong(m_item->GetDuration())) : QVariant();
}

QVariant MediaFileDataHelper::GetInputSize() const
{
    return m_item ? QVariant(qlonglong(m_item->GetSize())) : QVariant();
}

QVariant MediaFileDataHelper::GetPreviewType() const
{
    if (!m_item)
        return QVariant();
    // A real frame wins over the guess from the file name, so the extension is looked at only
    // while the item has no frame.
    if (m_item->HasPreviewFrame())
        return QVariant::fromValue(MFIPT_PREVIEW);
    FillExtensionSets();
    // suffix() takes what follows the last dot, so "clip.old.mp4" gives "mp4". The video set is
    // asked first, so an extension listed in both sets counts as video.
    const QString suffix = QFileInfo(Util::Utf8ToQString(m_item->GetTitle())).suffix();
    if (g_videoExtensions.contains(suffix))
        return QVariant::fromValue(MFIPT_VIDEO);
    if (g_audioExtensions.contains(suffix))
        return QVariant::fromValue(MFIPT_AUDIO);
    return QVariant::fromValue(MFIPT_OTHER);
}

QVariant MediaFileDataHelper::GetPreview() const
{
    if (!m_item)
        return QVariant();
    // Made from the item's frame on each read and not kept: a list of thousands of rows holds one
    // small picture per item, and only the rows in sight hold a picture of their own.
    if (!m_item->HasPreviewFrame())
        return QVariant::fromValue(QPixmap());
    return QVariant::fromValue(
        QPixmap::fromImage(m_item->GetPreviewFrame().convertToFormat(QImage::Format_RGBA8888)));
}

QVariant MediaFileDataHelper::HasVideoEffects() const
{
    return m_item ? QVariant(m_item->HasVideoEffects()) : QVariant();
}

QVariant MediaFileDataHelper::HasAudioEffects() const
{
    return m_item ? QVariant(m_item->HasAudioEffects()) : QVariant();
}

QVariant MediaFileDataHelper::GetStatus() const
{
    return m_item ? QVariant::fromValue(m_item->GetStatus()) : QVariant();
}

QVariant MediaFileDataHelper::GetProgress() const
{
    return m_item ? QVariant(m_item->GetProgress()) : QVariant();
}

QVariant MediaFileDataHelper::GetAcceleration() const
{
    return m_item ? QVariant::fromValue(m_item->GetTranscodingFeatures()) : QVariant();
}

QVariant MediaFileDataHelper::GetOutputFileName() const
{
    if (!m_item)
        return QVariant();
    // Only the last part of the path is shown: "/out/clip.mp4" gives "clip.mp4".
    return QFileInfo(Util::Utf8ToQString(m_item->GetDestinationPath())).fileName();
}

QVariant MediaFileDataHelper::GetOutputSize() const
{
    if (!m_item)
        return QVariant();
    // What the item's job will write: its copied and re-encoded streams, pictures measured.
    const auto predicted = m_item->PredictSize();
    return QVariant::fromValue(SizePair(predicted.first, predicted.second));
}

QVariant MediaFileDataHelper::GetAutoConversion() const
{
    return m_item ? QVariant(m_model.GetAutoConvertFlag(m_uid)) : QVariant();
}

bool MediaFileDataHelper::IsJoinedItem() const
{
    return m_uid != 0 && m_uid == m_model.GetJoinedItemUid();
}

QVariant MediaFileDataHelper::IsOutputSizeAdjustable() const
{
    if (!m_item)
        return QVariant();
    const std::string format = m_item->GetOutputFormatId();
    // Pictures in a format with a quality setting (JPEG, WebP) open the picture quality editor;
    // other pictures, GIFs and the joined output have nothing to adjust.
    const bool fixedPicture = Conf::IsImageContainer(format)
        && !Utils::IsModyfiableImagePreset(m_item->GetTrimmedPreset().GetPreset());
    // Checked before the automatic-conversion flag, because these outputs stay fixed whatever that
    // flag says. For the rest, the size can be adjusted only while automatic conversion is off.
    if (IsJoinedItem() || fixedPicture || format == Conf::IFormatFile::FORMAT_GIF)
        return false;
    return !m_model.GetAutoConvertFlag(m_uid);
}

QVariant MediaFileDataHelper::GetBitrateQuality() const
{
    return m_item ? QVariant(int(Converter::GetItemQuality(m_model, m_uid))) : QVariant();
}

QVariant MediaFileDataHelper::GetSelection() const
{
    return QVariant();
}

QVariant MediaFileDataHelper::GetPresetName() const
{
    if (!m_item)
        return QVariant();
    const std::string format = m_item->GetOutputFormatId();
    // Without a preset storage the bare format id serves as the name.
    return Util::Utf8ToQString(m_storage ? m_storage->LocalizedName(format) : format);
}

QVariant MediaFileDataHelper::GetErrorMessage() const
{
    return m_item ? QVariant(TranscoderModelGuiErrorReporter::GetErrorMessage(m_item)) : QVariant();
}

// Returns the cached labels as they are: the list is empty until FillStreamsInfo has run, and
// stays empty for the joined item, which that method skips.
QVariant MediaFileDataHelper::GetVideoStreamList() const
{
    return m_item ? QVariant(m_videoLabels) : QVariant();
}

QVariant MediaFileDataHelper::GetAudioStreamList() const
{
    return m_item ? QVariant(m_audioLabels) : QVariant();
}

// Gives positions in the item's audio stream list, not stream ids. With three streams of which the
// second is disabled the result is 0 and 2. SetSelectedAudioStreams takes positions of the same
// kind.
QVariant MediaFileDataHelper::GetSelectedAudioStreams() const
{
    if (!m_item)
        return QVariant();
    QVariantList positions;
    const auto streams = m_item->GetAudioStreamsInfo();
    for (int i = 0; i < int(streams.size()); ++i)
        if (m_item->IsStreamEnabled(streams[size_t(i)].GetStreamId()))
            positions.append(i);
    return positions;
}

long long MediaFileDataHelper::AudioLimitOf(const std::string& formatId)
{
    const auto helper = Conf::CreateDataHelper(Conf::IPreset::KEY_FORMAT, formatId);
    // A format without a data helper gets the same 0 as one that reports 0, and both callers that
    // compare stream counts read 0 as nothing to restrict.
    if (!helper)
        return 0;
    return helper->GetAudioTrackLimit();
}

QVariant MediaFileDataHelper::GetLimitOfAudioStreamsForCurrentPreset() const
{
    if (!m_item)
        return QVariant();
    return qlonglong(AudioLimitOf(m_item->GetOutputFormatId()));
}

// Needs a non-null m_item; HasCompatibleStreamsCount tests for it before calling.
bool MediaFileDataHelper::AudioStreamsFit() const
{
    const auto streams = m_item->GetAudioStreamsInfo();
    const TrimmedPreset preset = m_item->GetTrimmedPreset();
    // An audio-only output with every track switched off would have nothing to write, so it does
    // not fit whatever the limit is.
    if (preset.IsAudioOnlyPreset() && !streams.empty() && m_item->GetEnabledAudioStreamsInfo().empty())
        return false;
    const auto limit = uint32_t(AudioLimitOf(preset.GetFormatId()));
    if (limit == 0 || streams.size() <= limit)
        return true;
    // Counting alone is not enough. With three tracks all enabled and a limit of 1,
    // FitAudioStreamsToFormat leaves one enabled and records the format; one is within the limit,
    // yet this stays false until the user chooses again. The record counts only for the format it
    // names.
    return m_item->GetEnabledAudioStreamsInfo().size() <= limit && m_choiceClearedFor != preset.GetFormatId();
}

QVariant MediaFileDataHelper::HasCompatibleStreamsCount() const
{
    return m_item ? QVariant(AudioStreamsFit()) : QVariant();
}

// Handles three cases in order: an audio-only output with no track, all tracks fitting, and too
// many enabled. In the remaining case, where more tracks exist than fit but the enabled ones are
// within the limit, both the choice and m_choiceClearedFor stay as they are.
void MediaFileDataHelper::FitAudioStreamsToFormat()
{
    if (!m_item || IsJoinedItem())
        return;
    const auto streams = m_item->GetAudioStreamsInfo();
    if (streams.empty())
        return;
    const TrimmedPreset preset = m_item->GetTrimmedPreset();
    const size_t enabled = m_item->GetEnabledAudioStreamsInfo().size();
    const auto limit = uint32_t(AudioLimitOf(preset.GetFormatId()));
    // Must come before the limit test: when the limit covers all tracks, the next branch would
    // leave a user's empty choice as it is, and the audio-only output would have no track.
    if (preset.IsAudioOnlyPreset() && enabled == 0) {
        m_item->EnableStream(streams.front().GetStreamId());
        m_choiceClearedFor = preset.GetFormatId();
    } else if (limit == 0 || streams.size() <= limit) {
        // Switching everything on again would undo tracks the user turned off on purpose, so it is
        // done only while no choice has been made.
        if (!m_userChoice)
            for (const auto& s : streams)
                m_item->EnableStream(s.GetStreamId());
        m_choiceClearedFor.clear();
    } else if (enabled > limit) {
        // Falls back to the first track alone and does not fill up to the limit: with four tracks,
        // three enabled and a limit of 2, one remains. Recording the format makes AudioStreamsFit
        // ask for a new choice.
        m_item->DisableAllAudioStreams();
        m_item->EnableStream(streams.front().GetStreamId());
        m_choiceClearedFor = preset.GetFormatId();
    }
}

QVariant MediaFileDataHelper::GetSubtitleManager() const
{
    if (!m_item)
        return QVariant();
    const std::string format = m_item->GetOutputFormatId();
    // Pictures and audio-only outputs get an invalid value, so a caller must test the variant
    // before using it as a manager.
    if (Conf::IsImageContainer(format) || Conf::IsAudioContainer(format))
        return QVariant();
    return QVariant::fromValue(m_item->GetSubtitlesManager());
}

QVariant MediaFileDataHelper::GetProcessingError() const
{
    return m_item ? QVariant(0) : QVariant();
}

QVariant MediaFileDataHelper::HasLowVolume() const
{
    if (!m_item)
        return QVariant();
    // The warning is dropped once the item's own audio settings normalise the volume, since the
    // quiet source is then dealt with.
    return m_item->IsLowVolume() && !AudioChainNormalises(*m_item);
}

bool MediaFileDataHelper::SetOutputFileName(QVariant value)
{
    if (!value.isValid())
        return false;
    // The new name goes to the model and not to m_item. True means only that it was passed on; an
    // empty string is a valid QVariant and is passed on too.
    m_model.UpdateDestFilePathForItem(m_uid, ioPath(Util::QStringToUtf8(value.toString())));
    return true;
}

// Everything is checked before the first stream is touched, so a refused choice leaves the enabled
// tracks as they were. An accepted one replaces the whole selection and is then fitted to the
// format.
bool MediaFileDataHelper::SetSelectedAudioStreams(QVariant value)
{
    if (!value.isValid() || !m_item)
        return false;
    m_userChoice = true;
    const AudioChoice choice = value.value<AudioChoice>();
    const auto streams = m_item->GetAudioStreamsInfo();
    // choice.first is the track count the positions were picked against. If this item has another
    // count, the same positions could mean other tracks, so the choice is refused. An empty choice
    // names no position and needs no such match.
    if (!choice.second.isEmpty() && choice.first != streams.size())
        return false;
    for (int position : choice.second)
        if (position < 0 || size_t(position) >= streams.size())
            return false;
    // No track at all is allowed only when something else is left to write: the item needs a video
    // stream and the target must not be an audio container.
    if (choice.second.isEmpty()) {
        if (m_item->GetVideoStreamsInfo().empty())
            return false;
        const PresetPtr preset = m_item->GetPreset();
        const std::string container = preset ? preset->GetFormatId() : m_item->GetOutputFormatId();
        if (Conf::IsAudioContainer(container))
            return false;
    }
    // Cleared before the fit below, which leaves the record alone when the new choice is within
    // the limit. With four tracks, a limit of 2 and positions 1 and 3 chosen, an old record would
    // otherwise keep the row asking.
    m_choiceClearedFor.clear();
    m_item->DisableAllAudioStreams();
    for (int position : choice.second)
        m_item->EnableStream(streams[size_t(position)].GetStreamId());
    // May cut the choice just made down to the first track if it exceeds the limit; the method
    // still returns true, and the row reports the problem through HasCompatibleStreamsCount.
    FitAudioStreamsToFormat();
    return true;
}

bool MediaFileDataHelper::FlushLocaleCaches()
{
    // The labels hold translated text, so the flag is dropped to let FillStreamsInfo build them
    // again. The model is told only afterwards, when the new labels can be read.
    m_labelsBuilt = false;
    FillStreamsInfo();
    m_model.NotifyChangesRejected(m_uid);
    return true;
}

bool MediaFileDataHelper::UpdateSubtitlesSettings()
{
    if (!m_item)
        return false;
    m_item->UpdateSubtitlesSettings();
    m_model.NotifyItemChanged(m_uid);
    return true;
}

bool MediaFileDataHelper::ApplySubtitlesToAllItems(const QVariant& value)
{
    if (!m_item || !value.isValid())
        return false;
    const SubtitlesChoice choice = value.value<SubtitlesChoice>();
    // Stream 0 is accepted for any item. Any other number is valid only if this item has as many
    // subtitle streams as the one the choice was made on.
    if (choice.first != 0 && choice.second != m_item->GetSubtitleStreamsInfo().size())
        return false;
    if (!m_item->GetSubtitlesManager()->SetStreamChecked(choice.first))
        return false;
    // Unlike UpdateSubtitlesSettings, no change notice is sent to the model from here.
    m_item->UpdateSubtitlesSettings();
    return true;
}

bool MediaFileDataHelper::ApplyBitrateToAllItems(const QVariant& value)
{
    if (!m_item || m_item->GetVideoStreamsInfo().empty())
        return false;
    // Works on a copy that is handed back only at the end, so each early return leaves the item's
    // preset unchanged. The old bitrate settings are reset first so that values of the former mode
    // do not mix with the new one.
    TrimmedPreset copy = m_item->GetTrimmedPreset();
    copy.ResetBitrateSettings();
    const BitrateChoice choice = value.value<BitrateChoice>();
    const std::string& mode = choice.first.first;
    // An invalid value converts to a default choice, so testing here, after the conversion, is
    // still in time: nothing has reached the item yet.
    if (!value.isValid() || !choice.first.second || mode.empty())
        return false;
    if (mode == Conf::IFormatCodec::TAG_BITRATE_MODE_VBR) {
        copy.SetScaledVBR(*choice.first.second);
        if (choice.second)
            copy.SetVideoValue(Converter::PRESET_KEY_IMAGE_QUALITY, *choice.second);
    } else {
        // Any non-empty mode other than VBR is handled as constant bitrate, and the optional
        // quality in choice.second is then ignored.
        copy.SetCBR(*choice.first.second);
    }
    m_item->SetTrimmedPreset(copy);
    return true;
}

bool MediaFileDataHelper::SetLastUsedEffect(QVariant value)
{
    return value.isValid();
}

void MediaFileDataHelper::FillStreamsInfo()
{
    // The joined item gets no labels, and labels once built are kept until FlushLocaleCaches drops
    // the flag.
    if (!m_item || IsJoinedItem() || m_labelsBuilt)
        return;
    FillStreamsPresentationVideo(m_item->GetVideoStreamsInfo(), m_videoLabels,
                                 QCoreApplication::translate("QObject", "No Video"));
    FillStreamsPresentationAudio(m_item->GetAudioStreamsInfo(), m_audioLabels,
                                 QCoreApplication::translate("QObject", "No Audio"));
    m_labelsBuilt = true;
}

// A label's index equals its stream's position, and the "none" text comes last: with two streams
// it sits at index 2. Changing this order would break the match with stream positions.
void MediaFileDataHelper::FillStreamsPresentationVideo(const ModelStreamInfoList& streams, QStringList& out,
                                                       const QString& noneText)
{
    out.clear();
    for (const auto& s : streams)
        out.append(GetLabelForVideoStream(s));
    out.append(noneText);
}

void MediaFileDataHelper::FillStreamsPresentationAudio(const ModelStreamInfoList& streams, QStringList& out,
                                                       const QString& noneText)
{
    out.clear();
    for (const auto& s : streams)
        out.append(GetLabelForAudioStream(s));
    out.append(noneText);
}

QString MediaFileDataHelper::GetLabelForVideoStream(const ModelStreamInfo& stream)
{
    // The size as the picture is shown: a quarter turn stands a phone clip up.
    const bool quarterTurn = stream.rotation % 180 != 0;
    // A 1920x1080 stream with rotation 90 or 270 is labelled 1080x1920; with 0 or 180 it keeps its
    // order.
    const int width = quarterTurn ? stream.GetHeight() : stream.GetWidth();
    const int height = quarterTurn ? stream.GetWidth() : stream.GetHeight();
    return QString("%1 %2x%3 %4")
        .arg(Localize(Core::CoreManager::MESSAGE_DOMAIN, stream.GetCodecNameKey()))
        .arg(unsigned(std::max(0, width)))
        .arg(unsigned(std::max(0, height)))
        .arg(Util::FormatBitrate(stream.GetBitrate()))
        .simplified();
}

QString MediaFileDataHelper::GetLabelForAudioStream(const ModelStreamInfo& stream)
{
    // A stream without a named layout is looked up by its channel count as text, for example "6".
    // A record with no channels counts as not found, and the label then ends without a layout
    // name.
    const auto& layout = Conf::LayoutRecord::Find(
        stream.GetChannelLayout().empty() ? std::to_string(stream.channels) : stream.GetChannelLayout());
    const QString layoutName = layout.channels > 0 ? FormatLayout(layout.displayName) : QString();
    return QString("%1 %2 %3 %4")
        .arg(Localize("languages", stream.GetLanguage()))
        .arg(Localize(Core::CoreManager::MESSAGE_DOMAIN, stream.GetCodecNameKey()))
        .arg(Util::FormatBitrate(stream.GetBitrate()))
        .arg(layoutName)
        .simplified();
}

} // namespace Velmora
