/*
 * Supplies a file list row with its item's values and carries the user's edits back to the model.
 * ReadRowValues fills a RowValues snapshot under the model's lock, through a temporary helper that
 * holds the item only for that read. The row's lasting helper takes the snapshot in SetValues, and
 * GetData answers from it without touching the item. Edits go through SetData, mostly as functions
 * given to UpdateItem, and show up when the item's event brings new values.
 * FitAudioStreamsToFormat uses the same path to match the chosen audio tracks to the output
 * format.
 */
#include "MediaFileDataHelper.h"

#include "TranscoderModelGuiErrorReporter.h"

#include "Applications/Reelsmith/QualityEditor/QualityEditorFactory.h"

#include "BaseSteward/CoreManager.h"
#include "LoomToolbox/Formatters.h"
#include "ProbeAssist/DataHelper.h"
#include "SetupFacets/FormatInfo.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/Utils.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <algorithm>
#include <utility>

namespace Velmora {
namespace {

// The extensions of the video and audio formats, gathered once (rows are read on any thread).
struct ExtensionSets
{
    QSet<QString> video;
    QSet<QString> audio;
};

const ExtensionSets& Extensions()
{
    // C++ initialises a local static once even when several threads arrive together, and
    // afterwards the sets are only read, so no lock is needed.
    static const ExtensionSets sets = [] {
        ExtensionSets s;
        for (const auto& ext : Conf::GetSupportedFormatExtensions(Conf::IFormatFile::GROUP_ALL_VIDEO))
            s.video.insert(QString::fromStdString(ext));
        for (const auto& ext : Conf::GetSupportedFormatExtensions(Conf::IFormatFile::GROUP_ALL_AUDIO))
            s.audio.insert(QString::fromStdString(ext));
        return s;
    }();
    return sets;
}

QString Localize(const char* domain, const std::string& key)
{
    // An empty key leaves a gap in the stream labels, which simplified() then closes.
    if (key.empty())
        return QString();
    return QCoreApplication::translate(domain, key.c_str());
}

// How an item's audio-track choice must change to fit its output format: `count` tracks,
// `enabled` of them chosen, `limit` the format's (0: none).
enum class AudioFit {
    // Keep leaves the item alone, EnableAll turns every audio track on, FirstOnly leaves just the
    // first one on.
    Keep,
    EnableAll,
    FirstOnly
};

AudioFit AudioFitOf(bool audioOnly, size_t count, size_t enabled, size_t limit, bool userChoice)
{
    // Must stay first: the caller takes the first track on FirstOnly, so that answer may not be
    // given for an item without tracks.
    if (count == 0)
        return AudioFit::Keep;
    // An audio-only output with no track chosen would have nothing to write, whatever the limit
    // says.
    if (audioOnly && enabled == 0)
        return AudioFit::FirstOnly;
    // When all tracks fit, they are all turned on unless the user picked some: 1 of 4 enabled with
    // no limit becomes 4 of 4, but stays 1 after a choice by hand.
    if (limit == 0 || count <= limit)
        return !userChoice && enabled != count ? AudioFit::EnableAll : AudioFit::Keep;
    // With 4 tracks and a limit of 2, three enabled tracks are cut to the first one, not to two;
    // two enabled tracks stay as they are.
    return enabled > limit ? AudioFit::FirstOnly : AudioFit::Keep;
}

// What the last change of the item's audio choice on the model's thread did with it, for the
// row to take with the values that follow.
enum FitNews : int {
    // One slot holds the news, so a later change replaces an earlier one that SetValues has not
    // yet taken.
    kNoNews,
    kChoiceCleared,
    kChoiceKept
};

// The audio adjustments the item converts with normalise the volume.
bool AudioChainNormalises(const DataItem& item)
{
    // A named chain keeps its entries alive during the loop, which a temporary inside the loop
    // header might not.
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
    static const bool registered = [] {
        // Queued signals and slots need these types registered, and Qt looks them up by the exact
        // text given here. Corrected spelling would be a different name to it.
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
        return true;
    }();
    (void)registered;
}

QString FormatLayout(const std::string& layoutName)
{
    return QCoreApplication::translate("core", layoutName.c_str());
}

MediaFileDataHelper::MediaFileDataHelper(unsigned int uid, TranscoderModel& model,
                                         boost::intrusive_ptr<const ClientAPI::PresetStorage> storage)
    : m_uid(uid)
    , m_model(model)
    , m_storage(std::move(storage))
{
    RegisterMediaFileMetaTypes();
}

RowValuesPtr ReadRowValues(unsigned int uid, TranscoderModel& model,
                           const boost::intrusive_ptr<const ClientAPI::PresetStorage>& storage)
{
    auto values = std::make_shared<RowValues>();
    // Uid 0 stands for no item. The caller gets values that were never marked as listed, for which
    // GetData returns nothing, and never a null pointer.
    if (uid == 0)
        return values;
    MediaFileDataHelper reader(uid, model, storage);
    // Read on the model's event thread with the model's lock held: no thread of the model
    // changes the item meanwhile.
    const bool listed = model.ReadItem(uid, [&](const DataItemPtr& item) {
        reader.m_item = item;
        ReadItemValues(reader, *values);
        // The reference is dropped before the lock is released, so the reader cannot touch the
        // item later.
        reader.m_item.reset();
    });
    if (!listed)
        return values;
    if (values->joined) {
        // The header row's sums, read here with the rest: the GUI thread never asks the model.
        values->roles[size_t(MFMR_DURATION - RowValues::kFirstRole)] = qlonglong(model.GetJoinedDuration());
        // ReadRole has no case for this role, so only the joined row gets a value in it; the
        // duration set above replaces the one ReadRole gave.
        values->roles[size_t(MFMR_SELECTION - RowValues::kFirstRole)] =
            int(model.GetSelectedItemStates(false).size());
    }
    return values;
}

// The caller must have set reader.m_item and must hold the model's lock; the item is used here
// without a null check.
void ReadItemValues(MediaFileDataHelper& reader, RowValues& values)
{
    const DataItemPtr& item = reader.m_item;
    values.listed = true;
    values.status = item->GetStatus();
    // Labels are built once per helper, so building them before the analysis is over could fix an
    // incomplete list. This also has to come before the loop, which reads the labels as roles.
    if (values.status != DIS_ANALYSING)
        reader.FillStreamsInfo();
    for (int role = RowValues::kFirstRole; role <= RowValues::kLastRole; ++role)
        values.roles[size_t(role - RowValues::kFirstRole)] = reader.ReadRole(role);
    // The row's picker edits a copy of its own (GetSubtitles), never the item's.
    QVariant& subtitles = values.roles[size_t(MFMR_SUBTITLES_MANAGER - RowValues::kFirstRole)];
    if (subtitles.isValid())
        values.subtitles = std::make_shared<const SubtitlesManager>(*item->GetSubtitlesManager());
    // The role held a pointer to the item's own manager, which must not leave the locked read;
    // GetData answers this role from the row's copy.
    subtitles = QVariant();
    const TrimmedPreset preset = item->GetTrimmedPreset();
    values.audioCount = item->GetAudioStreamsInfo().size();
    values.audioEnabled = item->GetEnabledAudioStreamsInfo().size();
    values.formatId = preset.GetFormatId();
    values.audioLimit = MediaFileDataHelper::AudioLimitOf(values.formatId);
    values.audioOnlyPreset = preset.IsAudioOnlyPreset();
    values.outputMeasured = item->IsOutputMeasured();
    values.imageFormat = preset.GetExtension();
    values.imageQuality = preset.GetImageQuality();
    values.joined = reader.IsJoinedItem();
    values.effects = item->GetEffectsAvailabilitySettings();
}

RowValuesPtr MediaFileDataHelper::SetValues(RowValuesPtr values)
{
    // The replaced values go back to the caller at the end, and the rest of this method works on
    // the new ones.
    RowValuesPtr previous = std::exchange(m_values, std::move(values));
    if (m_fitNews) {
        // Reading and clearing in one step loses no news that the model's thread stores at the
        // same moment.
        const int news = m_fitNews->exchange(kNoNews);
        // Remembered together with the format it happened for, so that AudioStreamsFit can report
        // the lost choice as long as that format stays.
        if (news == kChoiceCleared && m_values)
            m_choiceClearedFor = m_values->formatId;
        else if (news == kChoiceKept)
            m_choiceClearedFor.clear();
    }
    if (m_values && m_values->subtitles) {
        // Assigning into the existing object keeps its address, so a pointer GetData handed out
        // earlier stays valid. Values without subtitles leave the last copy in place.
        if (m_subtitles)
            *m_subtitles = *m_values->subtitles;
        else
            m_subtitles = std::make_unique<SubtitlesManager>(*m_values->subtitles);
    }
    m_valuesHanded = true;
    // The first values after a start end the state in which GetData reports the item as waiting.
    if (m_starting == Starting::UntilValues)
        m_starting = Starting::No;
    return previous;
}

void MediaFileDataHelper::Update()
{
    // Only the mark set by SetValues is taken back; the old values stay readable until new ones
    // come.
    m_valuesHanded = false;
}

void MediaFileDataHelper::Refresh()
{
    // The item is announced again: its values are read on the model's thread and come with
    // the event.
    m_model.NotifyItemChanged(m_uid);
}

QVariant MediaFileDataHelper::GetData(int role) const
{
    // Covers both a row that has had no values yet and one whose item the model did not find.
    if (!m_values || !m_values->listed)
        return QVariant();
    switch (role) {
    case MFMR_STATUS:
        // While a start is pending the row shows as waiting, even if the kept values still hold
        // the status from before.
        return m_starting != Starting::No ? QVariant::fromValue(DIS_WAITING) : m_values->Role(role);
    case MFMR_PREVIEW: {
        // Made from the kept picture on each read and not kept: a list of thousands of rows
        // holds one small picture per item, and only the rows in sight hold a picture of their own.
        const QVariant picture = m_values->Role(MFMR_PREVIEW_PICTURE);
        // Without a picture the caller still gets a QPixmap, a null one, and not an invalid
        // variant.
        if (!picture.isValid())
            return QVariant::fromValue(QPixmap());
        return QVariant::fromValue(QPixmap::fromImage(picture.value<PreviewPicture>().ToImage()));
    }
    case MFMR_COMPATIBLE_STREAMS_COUNT:
        // Worked out on each read, since it depends on m_choiceClearedFor, which belongs to the
        // row and is not part of the values.
        return AudioStreamsFit();
    case MFMR_CONVERSION_PAUSED:
        return m_values->status == DIS_CONVERTING; // and the batch paused: the list knows
    case MFMR_SUBTITLES_MANAGER:
        return GetSubtitles() ? QVariant::fromValue(GetSubtitles()) : QVariant();
    default:
        return m_values->Role(role);
    }
}

// Reads one role straight from the item, so it is only for use while ReadRowValues holds the
// model's lock. Without an item the getters return an invalid variant.
QVariant MediaFileDataHelper::ReadRole(int role) const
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
    case MFMR_PREVIEW_PICTURE: {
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
    case MFMR_OUTPUT_FORMAT_ID:
        return m_item ? QVariant(Util::Utf8ToQString(m_item->GetOutputFormatId())) : QVariant();
    default:
        return QVariant(); // the row kind, the picture, the track fit, the pause: see GetData
    }
}

bool MediaFileDataHelper::SetData(int role, QVariant value)
{
    // True means that the edit was accepted and passed on, not that the item has changed yet;
    // false means a refused value or a role that cannot be written.
    bool done = false;
    switch (role) {
    case MFMR_OUTPUT_FILE_NAME:
        done = SetOutputFileName(std::move(value));
        break;
    case MFMR_SELECTED_AUDIO_STREAMS:
        done = SetSelectedAudioStreams(std::move(value));
        break;
    case MFMR_FLUSH_LOCALE_CACHES:
        done = FlushLocaleCaches();
        break;
    case MFMR_UPDATE_SUBTITLES:
        done = UpdateSubtitlesSettings();
        break;
    case MFMR_APPLY_SUBTITLES:
        done = ApplySubtitlesToAllItems(value);
        break;
    case MFMR_APPLY_BITRATE:
        done = ApplyBitrateToAllItems(value);
        break;
    default:
        return false;
    }
    // A user's edit is made on the model's thread: the row shows it when the item's event
    // brings its values.
    return done;
}

QVariant MediaFileDataHelper::GetTitle() const
{
    return m_item ? QVariant(Util::Utf8ToQString(m_item->GetTitle())) : QVariant();
}

QVariant MediaFileDataHelper::GetDuration() const
{
    if (!m_item)
        return QVariant();
    // A trimmed or cut item shows the length its output will have.
    const auto cut = ItemEffects::GetCut(*m_item);
    // A cut counts only while it is enabled. Picture outputs are left out and show the source's
    // own length.
    if ((m_item->IsTrimmed() || (cut && cut->IsEnabled())) && !m_item->GetTrimmedPreset().IsImagePreset())
        return qlonglong(ItemEffects::OutputDuration(*m_item));
    return qlonglong(m_item->GetDuration());
}

QVariant MediaFileDataHelper::GetInputSize() const
{
    return m_item ? QVariant(qlonglong(m_item->GetSize())) : QVariant();
}

QVariant MediaFileDataHelper::GetPreviewType() const
{
    if (!m_item)
        return QVariant();
    // A real frame comes before any guess from the extension; an extension found in both sets
    // counts as video, since that set is asked first.
    if (m_item->HasPreviewFrame())
        return QVariant::fromValue(MFIPT_PREVIEW);
    const QString suffix = QFileInfo(Util::Utf8ToQString(m_item->GetTitle())).suffix();
    if (Extensions().video.contains(suffix))
        return QVariant::fromValue(MFIPT_VIDEO);
    if (Extensions().audio.contains(suffix))
        return QVariant::fromValue(MFIPT_AUDIO);
    return QVariant::fromValue(MFIPT_OTHER);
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
    // The first test keeps uid 0 from matching a model that answers 0 when it has no joined item.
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
    if (IsJoinedItem() || fixedPicture || format == Conf::IFormatFile::FORMAT_GIF)
        return false;
    // An item set to convert automatically leaves no time to adjust it, so it is not offered.
    return !m_model.GetAutoConvertFlag(m_uid);
}

QVariant MediaFileDataHelper::GetBitrateQuality() const
{
    return m_item ? QVariant(int(Converter::GetItemQuality(m_item))) : QVariant();
}

QVariant MediaFileDataHelper::GetSelection() const
{
    // No item has a selection count of its own; ReadRowValues fills that role for the joined row.
    return QVariant();
}

QVariant MediaFileDataHelper::GetPresetName() const
{
    if (!m_item)
        return QVariant();
    const std::string format = m_item->GetOutputFormatId();
    // Without a preset storage the row falls back to the bare format id.
    return Util::Utf8ToQString(m_storage ? m_storage->LocalizedName(format) : format);
}

QVariant MediaFileDataHelper::GetErrorMessage() const
{
    if (!m_item)
        return QVariant();
    // A conversion that skipped damaged parts of its input finished, and says what it skipped.
    if (const int damaged = m_item->GetDamagedFrames(); damaged > 0 && m_item->GetStatus() == DIS_FINISHED)
        return QString::fromStdString(ItemJob::DamagedFramesText(damaged));
    return QVariant(TranscoderModelGuiErrorReporter::GetErrorMessage(m_item));
}

QVariant MediaFileDataHelper::GetVideoStreamList() const
{
    // Filled by FillStreamsInfo, so the list stays empty while the item is being analysed.
    return m_item ? QVariant(m_videoLabels) : QVariant();
}

QVariant MediaFileDataHelper::GetAudioStreamList() const
{
    return m_item ? QVariant(m_audioLabels) : QVariant();
}

QVariant MediaFileDataHelper::GetSelectedAudioStreams() const
{
    if (!m_item)
        return QVariant();
    // Positions in the track list, not stream ids: with the first and third of three tracks
    // enabled this gives 0 and 2. SetSelectedAudioStreams takes positions of the same kind.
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
    // A format without a helper counts as having no limit, which AudioFitOf and AudioStreamsFit
    // both read from 0.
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

bool MediaFileDataHelper::AudioStreamsFit() const
{
    // Needs m_values to be set; GetData has checked that before calling.
    const RowValues& v = *m_values;
    if (v.audioOnlyPreset && v.audioCount > 0 && v.audioEnabled == 0)
        return false;
    const auto limit = size_t(v.audioLimit);
    if (limit == 0 || v.audioCount <= limit)
        return true;
    // Suppose a limit of 2 and four enabled tracks, which FitAudioStreamsToFormat cut to one. One
    // is within the limit, yet the answer stays false for this format, so the row can show that
    // tracks were dropped until the user chooses or the format changes.
    return v.audioEnabled <= limit && m_choiceClearedFor != v.formatId;
}

std::shared_ptr<std::atomic<int>> MediaFileDataHelper::FitNewsChannel()
{
    // Shared ownership lets a change still waiting in the model store its news even after this
    // helper is gone. For the same reason the functions given to UpdateItem capture copies and
    // never `this`.
    if (!m_fitNews)
        m_fitNews = std::make_shared<std::atomic<int>>(kNoNews);
    return m_fitNews;
}

void MediaFileDataHelper::FitAudioStreamsToFormat()
{
    // The joined row is left out, as is an item without audio tracks.
    if (!m_values || !m_values->listed || m_values->joined || m_values->audioCount == 0)
        return;
    const RowValues& v = *m_values;
    const auto limit = size_t(v.audioLimit);
    // Once the format takes all tracks, an earlier forced cut no longer matters. An audio-only
    // output with nothing enabled is excepted, because its choice is about to be changed again.
    if (!(v.audioOnlyPreset && v.audioEnabled == 0) && (limit == 0 || v.audioCount <= limit))
        m_choiceClearedFor.clear();
    // The item is touched only when its choice has to change.
    if (AudioFitOf(v.audioOnlyPreset, v.audioCount, v.audioEnabled, limit, m_userChoice) == AudioFit::Keep)
        return;
    // The values may be older than a change on its way to the item (the user's own choice of
    // tracks, another format): the change decides again on the item as it is when made, so it
    // never undoes a newer choice, and tells the row when it cleared the choice.
    m_model.UpdateItem(m_uid,
                       [userChoice = m_userChoice, news = FitNewsChannel()](DataItem& item) {
                           const auto streams = item.GetAudioStreamsInfo();
                           const TrimmedPreset preset = item.GetTrimmedPreset();
                           const AudioFit fit =
                               AudioFitOf(preset.IsAudioOnlyPreset(), streams.size(),
                                          item.GetEnabledAudioStreamsInfo().size(),
                                          size_t(AudioLimitOf(preset.GetFormatId())), userChoice);
                           if (fit == AudioFit::EnableAll) {
                               // No news is stored in this case, since no track was lost.
                               for (const auto& s : streams)
                                   item.EnableStream(s.GetStreamId());
                           } else if (fit == AudioFit::FirstOnly) {
                               // Clearing before enabling leaves exactly one track on. The list
                               // cannot be empty here, because AudioFitOf answers Keep for an item
                               // without tracks.
                               item.DisableAllAudioStreams();
                               item.EnableStream(streams.front().GetStreamId());
                               news->store(kChoiceCleared);
                           }
                       },
                       {});
}

QVariant MediaFileDataHelper::GetSubtitleManager() const
{
    if (!m_item)
        return QVariant();
    const std::string format = m_item->GetOutputFormatId();
    // Picture and audio outputs cannot carry subtitles; the invalid answer makes ReadItemValues
    // leave the row without a new copy.
    if (Conf::IsImageContainer(format) || Conf::IsAudioContainer(format))
        return QVariant();
    return QVariant::fromValue(m_item->GetSubtitlesManager());
}

QVariant MediaFileDataHelper::GetProcessingError() const
{
    return m_item ? QVariant::fromValue(m_item->GetProcessingError()) : QVariant();
}

QVariant MediaFileDataHelper::HasLowVolume() const
{
    if (!m_item)
        return QVariant();
    // The warning goes away once the item's own audio settings normalise the volume, though the
    // source is still quiet.
    return m_item->IsLowVolume() && !AudioChainNormalises(*m_item);
}

bool MediaFileDataHelper::SetOutputFileName(QVariant value)
{
    // Only an invalid variant is refused; an empty string counts as valid and is passed on.
    if (!value.isValid())
        return false;
    m_model.UpdateDestFilePathForItem(m_uid, ioPath(Util::QStringToUtf8(value.toString())));
    return true;
}

bool MediaFileDataHelper::SetSelectedAudioStreams(QVariant value)
{
    // The checks use the published state, while the change itself is made later on the live item.
    const ItemStatePtr item = m_model.GetItemState(m_uid);
    if (!value.isValid() || !item)
        return false;
    // From now on AudioFitOf no longer turns every track back on when the format has room for
    // them.
    m_userChoice = true;
    const AudioChoice choice = value.value<AudioChoice>();
    const auto streams = item->Streams(ModelStreamInfo::Audio);
    // The first part is the number of tracks the choice was made for. Three tracks with positions
    // 0 and 2 fit another item only if it has three tracks too; otherwise the positions could mean
    // other tracks. An empty choice needs no such match.
    if (!choice.second.isEmpty() && choice.first != streams.size())
        return false;
    for (int position : choice.second)
        if (position < 0 || size_t(position) >= streams.size())
            return false;
    // Choosing no audio is allowed only if something is left to write: the item must have video
    // and the output format must not be an audio one.
    if (choice.second.isEmpty()) {
        if (item->Streams(ModelStreamInfo::Video).empty())
            return false;
        const PresetPtr preset = item->preset->GetPreset();
        // The trimmed preset may have no full preset behind it; its own format id is used then.
        const std::string container = preset ? preset->GetFormatId() : item->preset->GetFormatId();
        if (Conf::IsAudioContainer(container))
            return false;
    }
    m_choiceClearedFor.clear();
    // Positions become stream ids here, against the very list they were checked on, so the later
    // change does not depend on the order of the item's tracks.
    std::vector<unsigned int> chosen;
    for (int position : choice.second)
        chosen.push_back(streams[size_t(position)].GetStreamId());
    // The row fits the choice to the format again when the item's event brings its values.
    m_model.UpdateItem(m_uid,
                       [chosen, news = FitNewsChannel()](DataItem& target) {
                           // Everything goes off first, so only the chosen tracks remain and an
                           // empty choice leaves none.
                           target.DisableAllAudioStreams();
                           for (unsigned int id : chosen)
                               target.EnableStream(id);
                           // Tells SetValues to forget an earlier forced cut, including one whose
                           // news was still waiting when this change was made.
                           news->store(kChoiceKept);
                       },
                       {});
    return true;
}

bool MediaFileDataHelper::FlushLocaleCaches()
{
    m_model.NotifyChangesRejected(m_uid);
    return true;
}

bool MediaFileDataHelper::UpdateSubtitlesSettings()
{
    // There is nothing to send before the row has had a copy of the subtitles.
    if (!GetSubtitles())
        return false;
    // The row's picker edited the row's copy: the item takes it whole.
    const SubtitlesManager chosen = *GetSubtitles();
    // The function takes its own copy, because the picker may go on editing the row's while this
    // change waits.
    m_model.UpdateItem(m_uid,
                       [chosen](DataItem& item) {
                           *item.GetSubtitlesManager() = chosen;
                           // Runs after the assignment so that it works from the new choice.
                           item.UpdateSubtitlesSettings();
                       },
                       {});
    return true;
}

bool MediaFileDataHelper::ApplySubtitlesToAllItems(const QVariant& value)
{
    const ItemStatePtr item = m_model.GetItemState(m_uid);
    if (!item || !value.isValid())
        return false;
    const SubtitlesChoice choice = value.value<SubtitlesChoice>();
    // The choice is a stream index and the number of subtitle streams it was made for. Index 2 of
    // 3 is refused on an item with one stream, while index 0 is accepted whatever the number.
    if (choice.first != 0 && choice.second != item->Streams(ModelStreamInfo::Subtitle).size())
        return false;
    const size_t index = choice.first;
    // Only this row's item is changed; applying a choice to a whole list takes one call per row.
    m_model.UpdateItem(m_uid,
                       [index](DataItem& target) {
                           // The settings are brought up to date only when the manager reports
                           // success.
                           if (target.GetSubtitlesManager()->SetStreamChecked(index))
                               target.UpdateSubtitlesSettings();
                       },
                       {});
    return true;
}

bool MediaFileDataHelper::ApplyBitrateToAllItems(const QVariant& value)
{
    const ItemStatePtr item = m_model.GetItemState(m_uid);
    // A bitrate choice is for items with a video stream; the others are refused.
    if (!item || item->Streams(ModelStreamInfo::Video).empty())
        return false;
    const BitrateChoice choice = value.value<BitrateChoice>();
    const std::string mode = choice.first.first;
    // An invalid variant converts to an empty choice, so reading `mode` above does no harm. The
    // main value must be present before it is dereferenced below.
    if (!value.isValid() || !choice.first.second || mode.empty())
        return false;
    const int64_t main = *choice.first.second;
    const boost::optional<long long> image = choice.second;
    // Made on the preset the item holds when the change is made: one handed over just before
    // (the editor's own, another output format) may not be in the published state yet.
    m_model.UpdateItem(m_uid,
                       [mode, main, image](DataItem& target) {
                           // This is a copy, so nothing reaches the item until SetTrimmedPreset at
                           // the end.
                           TrimmedPreset preset = target.GetTrimmedPreset();
                           // The old settings go first, so that values of the former mode do not
                           // stay beside the new ones.
                           preset.ResetBitrateSettings();
                           // Variable bitrate takes a scaled value and, if given, a picture
                           // quality. Any other mode is written as constant bitrate, and the
                           // picture quality is then ignored.
                           if (mode == Conf::IFormatCodec::TAG_BITRATE_MODE_VBR) {
                               preset.SetScaledVBR(main);
                               if (image)
                                   preset.SetVideoValue(Converter::PRESET_KEY_IMAGE_QUALITY, *image);
                           } else {
                               preset.SetCBR(main);
                           }
                           target.SetTrimmedPreset(preset);
                       },
                       {});
    return true;
}

bool MediaFileDataHelper::SetLastUsedEffect(QVariant value)
{
    return value.isValid();
}

void MediaFileDataHelper::FillStreamsInfo()
{
    // No method here resets the flag, so a helper builds its labels once; ReadRowValues makes a
    // new helper for each read, so its labels are built anew. The joined row has no streams of its
    // own to name.
    if (!m_item || IsJoinedItem() || m_labelsBuilt)
        return;
    FillStreamsPresentationVideo(m_item->GetVideoStreamsInfo(), m_videoLabels,
                                 QCoreApplication::translate("QObject", "No Video"));
    FillStreamsPresentationAudio(m_item->GetAudioStreamsInfo(), m_audioLabels,
                                 QCoreApplication::translate("QObject", "No Audio"));
    m_labelsBuilt = true;
}

void MediaFileDataHelper::FillStreamsPresentationVideo(const ModelStreamInfoList& streams, QStringList& out,
                                                       const QString& noneText)
{
    out.clear();
    for (const auto& s : streams)
        out.append(GetLabelForVideoStream(s));
    // The entry for no stream goes last, so label i still belongs to stream i: two streams give
    // three entries, and a file without video has only this one.
    out.append(noneText);
}

void MediaFileDataHelper::FillStreamsPresentationAudio(const ModelStreamInfoList& streams, QStringList& out,
                                                       const QString& noneText)
{
    out.clear();
    for (const auto& s : streams)
        out.append(GetLabelForAudioStream(s));
    // Last for the same reason as with video: the positions used for the audio choice match the
    // labels before it.
    out.append(noneText);
}

QString MediaFileDataHelper::GetLabelForVideoStream(const ModelStreamInfo& stream)
{
    // The size as the picture is shown: a quarter turn stands a phone clip up.
    const bool quarterTurn = stream.rotation % 180 != 0;
    // A stream of 1920 by 1080 with a rotation of 90 or 270 is labelled 1080x1920; 0 and 180 leave
    // it as stored.
    const int width = quarterTurn ? stream.GetHeight() : stream.GetWidth();
    const int height = quarterTurn ? stream.GetWidth() : stream.GetHeight();
    // An empty part, such as a missing codec name, would leave double or leading spaces, which
    // simplified() removes. Negative sizes are shown as 0.
    return QString("%1 %2x%3 %4")
        .arg(Localize(Core::CoreManager::MESSAGE_DOMAIN, stream.GetCodecNameKey()))
        .arg(unsigned(std::max(0, width)))
        .arg(unsigned(std::max(0, height)))
        .arg(Util::FormatBitrate(stream.GetBitrate()))
        .simplified();
}

QString MediaFileDataHelper::GetLabelForAudioStream(const ModelStreamInfo& stream)
{
    // Looked up by the layout's name, or by the number of channels as text when the stream gives
    // no name, for example "2".
    const auto& layout = Conf::LayoutRecord::Find(
        stream.GetChannelLayout().empty() ? std::to_string(stream.channels) : stream.GetChannelLayout());
    // A record with no channels means that no layout was found, and the label then ends with the
    // bitrate.
    const QString layoutName = layout.channels > 0 ? FormatLayout(layout.displayName) : QString();
    return QString("%1 %2 %3 %4")
        .arg(Localize("languages", stream.GetLanguage()))
        .arg(Localize(Core::CoreManager::MESSAGE_DOMAIN, stream.GetCodecNameKey()))
        .arg(Util::FormatBitrate(stream.GetBitrate()))
        .arg(layoutName)
        .simplified();
}

} // namespace Velmora
