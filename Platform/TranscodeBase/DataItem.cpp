/*
 * Holds one input of a batch with its probed media, preset, effects, trim, stream choice and
 * destination, and predicts the output's duration and size from them. Accessors work under a Touch
 * on the item, and helpers ending in Locked expect their caller to hold one already. State()
 * gathers the fields into one snapshot. Edits such as a new trim or stream choice send a finished
 * item back to ready through EditedLocked, while effect changes pass through EffectsChangedLocked,
 * which keeps a shared counter in step. Media and preset are pointers to const objects, replaced
 * whole, so snapshots taken earlier keep their values.
 */
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/DataItemTouch.h"

#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/ItemOwner.h"
#include "TranscodeBase/ItemState.h"

#include "SetupFacets/FormatInfo.h"
#include "TranscodeBase/QualityScale.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace Velmora {

namespace {

// Items not probed yet share one empty description.
const std::shared_ptr<const MediaDescription>& EmptyMedia()
{
    // Built once, on first use. Since a new item starts with this object, m_media can be
    // dereferenced without a null test before probing.
    static const auto empty = std::make_shared<const MediaDescription>();
    return empty;
}

ModelStreamInfoList StreamsOf(const MediaDescription& media, ModelStreamInfo::Kind kind)
{
    // The matches keep the order of the file, which PredictBitrates and PredictSize rely on when
    // they take the front entry as the main video.
    ModelStreamInfoList out;
    for (const auto& s : media.streams)
        if (s.kind == kind)
            out.push_back(s);
    return out;
}

bool ChainHasEffects(const EffectChain& chain)
{
    return std::any_of(chain.begin(), chain.end(), [](const EffectEntry& e) { return !e.tags.empty(); });
}

// Settings that change the result (a cut controller that cuts nothing does not).
bool ChainHasEffects(const Proc::EffectSettingsChain& chain)
{
    for (const auto& e : chain.Entries()) {
        // An entry without a settings object counts as no effect.
        if (!e.settings)
            continue;
        if (const auto* cut = dynamic_cast<const Proc::SettingsFilterCutController*>(e.settings.get())) {
            if (cut->IsEnabled())
                return true;
            continue;
        }
        // Any other settings object counts by being there; its values are not looked at.
        return true;
    }
    return false;
}

// `chain` whole, or only its active entries (those with a tag).
EffectChain ChainEntries(const EffectChain& chain, bool withInactive)
{
    if (withInactive)
        return chain;
    EffectChain out;
    for (const auto& e : chain)
        if (!e.tags.empty())
            out.push_back(e);
    return out;
}

// Replaces the entries of `target` that `wanted` picks by those of `from` that it picks.
template <class Wanted>
void MergeEntries(EffectChain& target, const EffectChain& from, const Wanted& wanted)
{
    // Erasing first and appending afterwards moves the picked entries behind the kept ones: A, B,
    // C with B picked and B2 in `from` becomes A, C, B2. A picked entry that `from` lacks is
    // simply gone.
    target.erase(std::remove_if(target.begin(), target.end(), wanted), target.end());
    for (const auto& e : from)
        if (wanted(e))
            target.push_back(e);
}

std::string TitleOf(const std::string& path)
{
    std::filesystem::path p(path);
    // A path ending in a separator has no file name of its own, so the folder's name is used:
    // "/videos/disc/" gives "disc".
    if (!p.has_filename())
        p = p.parent_path();
    return p.filename().string();
}

} // namespace

DataItem::DataItem(unsigned int uid, std::string inputPath, const TrimmedPreset& preset)
    : DataItem(uid, std::move(inputPath), std::make_shared<const TrimmedPreset>(preset))
{
}

// The title is built from the member, because the parameter has been moved from by then. Members
// are initialised in the order of their declaration, so m_inputPath must stay declared ahead of
// m_title.
DataItem::DataItem(unsigned int uid, std::string inputPath, std::shared_ptr<const TrimmedPreset> preset)
    : m_uid(uid)
    , m_inputPath(std::move(inputPath))
    , m_title(TitleOf(m_inputPath))
    , m_media(EmptyMedia())
    , m_preset(std::move(preset))
{
}

DataItem::~DataItem() = default;

// Reports a use of the item from a thread other than its owner's; it does not stop the use.
void DataItem::CheckOwner() const
{
    if (!ItemOwner::ChecksOn())
        return;
    // Read once into a local, so the test and the report speak of the same owner even if it
    // changes in between. Null means that no owner is set, and then every thread passes.
    const void* owner = m_owner.load(std::memory_order_acquire);
    if (owner && !ItemOwner::IsOwnThread(owner))
        ItemOwner::ReportForeignTouch(owner, m_uid);
}

ItemStatePtr DataItem::State() const
{
    // Allocated before the Touch, which then covers only the copying. All fields are copied under
    // that one Touch, so they belong to the same moment.
    auto state = std::make_shared<ItemState>();
    const Touch l(*this);
    state->uid = m_uid;
    state->inputPath = m_inputPath;
    state->title = m_title;
    state->status = m_status;
    state->progress = m_progress;
    state->damagedFrames = m_damagedFrames;
    state->error = m_error;
    state->features = m_features;
    state->capability = m_capability;
    state->autoConvert = m_autoConvert;
    state->expectedInput = m_expectedInput;
    state->expectedOutputFolder = m_expectedOutputFolder;
    state->inputToRead = GetInputToRead();
    state->analysedInput = m_analysedInput;
    state->lowVolume = m_lowVolume;
    state->lossless = m_lossless;
    state->joined = m_joined;
    state->media = m_media;
    state->preview = m_preview;
    state->enabledStreams = m_enabledStreams;
    state->preset = m_preset;
    state->destination = m_destination;
    state->outputPathSet = m_outputPathSet;
    state->trimStart = m_trimStart;
    state->trimEnd = m_trimEnd;
    // The Locked variants are used from here because the Touch is already held.
    state->hasVideoEffects = HasVideoEffectsLocked();
    state->hasAudioEffects = HasAudioEffectsLocked();
    // Starts from the trimmed duration. An enabled cut controller then shortens it below, so this
    // value can be smaller than what GetDestinationDuration returns. A duration of 0, as for
    // pictures, skips the cut.
    state->outputDuration = DestinationDurationLocked(true);
    if (const auto cut = m_videoSettings.Get<Proc::SettingsFilterCutController>();
        cut && cut->IsEnabled() && state->outputDuration > 0)
        state->outputDuration = std::max<int64_t>(0, cut->CutToDuration(state->outputDuration));
    state->joinParts = m_joinParts.size();
    state->subtitleChoice = m_subtitles.GetCurrentIndexChecked();
    return state;
}

// Copies everything but the identity and the bookkeeping: uid and input path come from Clone's
// constructor call, while owner and effects counter are left alone, so a copy is not counted until
// CountEffectsIn is called on it. The caller must hold the Touch on `o`. Without `deep` the
// preview is left out and join parts are shared.
void DataItem::CopyFrom(const DataItem& o, bool deep)
{
    m_title = o.m_title;
    m_status = o.m_status;
    m_progress = o.m_progress;
    m_damagedFrames = o.m_damagedFrames;
    m_features = o.m_features;
    m_capability = o.m_capability;
    m_capabilityFlag = o.m_capabilityFlag;
    m_error = o.m_error;
    m_autoConvert = o.m_autoConvert;
    m_expectedInput = o.m_expectedInput;
    m_expectedOutputFolder = o.m_expectedOutputFolder;
    m_analysedInput = o.m_analysedInput;
    m_media = o.m_media;
    if (deep)
        m_preview = o.m_preview; // its bytes never change: copies share them
    m_lowVolume = o.m_lowVolume;
    m_enabledStreams = o.m_enabledStreams;
    m_preset = o.m_preset;
    m_destination = o.m_destination;
    m_outputPathSet = o.m_outputPathSet;
    m_trimStart = o.m_trimStart;
    m_trimEnd = o.m_trimEnd;
    m_videoChain = o.m_videoChain;
    m_audioChain = o.m_audioChain;
    // Settings objects are never shared between items: a clone owns its own.
    m_videoSettings = o.m_videoSettings.Clone();
    m_audioSettings = o.m_audioSettings.Clone();
    // Must follow the trim, both chains and both settings chains, since the flag it works out
    // depends on all of them.
    EffectsChangedLocked();
    m_lastEffect = o.m_lastEffect;
    m_initialEffect = o.m_initialEffect;
    m_subtitles = o.m_subtitles;
    m_subtitleStream = o.m_subtitleStream;
    m_externalSubtitles = o.m_externalSubtitles;
    m_externalSubtitlesIdentity = o.m_externalSubtitlesIdentity;
    m_joined = o.m_joined;
    m_lossless = o.m_lossless;
    m_measuredImageQuality = o.m_measuredImageQuality;
    m_measuredImageSize = o.m_measuredImageSize;
    m_measuredImageFormat = o.m_measuredImageFormat;
    m_joinParts.clear();
    // A shallow copy holds pointers to the same part objects, so a change to a part shows in both
    // items. A deep one clones each part, with its preview and its own parts.
    for (const auto& part : o.m_joinParts)
        m_joinParts.push_back(deep ? part->Clone(true) : part);
}

DataItemPtr DataItem::Clone(bool deep) const
{
    // The empty preset lasts only until CopyFrom replaces it. Only the source needs a Touch, as
    // nobody else can reach the copy yet.
    auto copy = std::make_shared<DataItem>(m_uid, m_inputPath, TrimmedPreset());
    const Touch lock(*this);
    copy->CopyFrom(*this, deep);
    return copy;
}

std::string DataItem::GetTitle() const
{
    const Touch l(*this);
    return m_title;
}
void DataItem::SetTitle(const std::string& title)
{
    const Touch l(*this);
    m_title = title;
}
DataItemStatus DataItem::GetStatus() const
{
    const Touch l(*this);
    return m_status;
}
void DataItem::SetStatus(DataItemStatus status)
{
    const Touch l(*this);
    m_status = status;
}
int DataItem::GetProgress() const
{
    const Touch l(*this);
    return m_progress;
}
void DataItem::SetProgress(int percent)
{
    const Touch l(*this);
    // Out-of-range values are pulled in: 130 is stored as 100 and -5 as 0.
    m_progress = std::clamp(percent, 0, 100);
}
int DataItem::GetDamagedFrames() const
{
    const Touch l(*this);
    return m_damagedFrames;
}
void DataItem::SetDamagedFrames(int count)
{
    const Touch l(*this);
    m_damagedFrames = std::max(0, count);
}
TranscodingFeatures DataItem::GetTranscodingFeatures() const
{
    const Touch l(*this);
    return m_features;
}
void DataItem::SetTranscodingFeatures(TranscodingFeatures f)
{
    const Touch l(*this);
    m_features = f;
}
TranscodingFeatures DataItem::GetFeaturesCapability() const
{
    const Touch l(*this);
    return m_capability;
}
void DataItem::SetFeaturesCapability(TranscodingFeatures f, bool flag)
{
    const Touch l(*this);
    m_capability = f;
    m_capabilityFlag = flag;
}
Proc::ProcessingError DataItem::GetProcessingError() const
{
    const Touch l(*this);
    return m_error;
}
void DataItem::SetProcessingError(const Proc::ProcessingError& e)
{
    const Touch l(*this);
    m_error = e;
}
bool DataItem::IsDVD() const
{
    const Touch l(*this);
    return m_media->dvd;
}
bool DataItem::IsAutoConvert() const
{
    const Touch l(*this);
    return m_autoConvert;
}
void DataItem::SetAutoConvert(bool a)
{
    const Touch l(*this);
    m_autoConvert = a;
}
MediaDescription DataItem::GetMediaDescription() const
{
    const Touch l(*this);
    // Copies the whole description with its stream list; State() shares the pointer instead.
    return *m_media;
}

void DataItem::SetMediaDescription(MediaDescription description)
{
    const Touch l(*this);
    // A new object replaces the old one rather than changing it, so snapshots holding the earlier
    // description are unaffected.
    m_media = std::make_shared<const MediaDescription>(std::move(description));
    // The old choices are dropped because stream ids have meaning only within the description they
    // came from.
    m_enabledStreams.clear();
    // Every video and audio stream takes part until the user chooses otherwise; subtitles are
    // chosen through the subtitles manager.
    bool firstVideo = true;
    // Enables every audio stream but only the first video stream: video 0, audio 1, audio 2, video
    // 3 give the set {0, 1, 2}.
    for (const auto& s : m_media->streams) {
        if (s.kind == ModelStreamInfo::Audio)
            m_enabledStreams.insert(s.streamId);
        if (s.kind == ModelStreamInfo::Video && firstVideo) {
            m_enabledStreams.insert(s.streamId);
            firstVideo = false;
        }
    }
    m_subtitles.SetStreams(StreamsOf(*m_media, ModelStreamInfo::Subtitle));
}

int64_t DataItem::GetDuration() const
{
    const Touch l(*this);
    return m_media->durationUs;
}
uint64_t DataItem::GetSize() const
{
    const Touch l(*this);
    return m_media->size;
}
bool DataItem::HasVideo() const
{
    const Touch l(*this);
    return !StreamsOf(*m_media, ModelStreamInfo::Video).empty();
}
bool DataItem::HasAudio() const
{
    const Touch l(*this);
    return !StreamsOf(*m_media, ModelStreamInfo::Audio).empty();
}
bool DataItem::IsStillImage() const
{
    const Touch l(*this);
    return m_media->stillImage;
}

QImage DataItem::GetPreviewFrame() const
{
    // The picture is converted after GetPreviewPicture has released its Touch, so the conversion
    // does not hold the item.
    return GetPreviewPicture().ToImage();
}
bool DataItem::HasPreviewFrame() const
{
    const Touch l(*this);
    return !m_preview.IsNull();
}
void DataItem::SetPreviewFrame(const QImage& frame)
{
    // Likewise converted before the Touch is taken in SetPreviewPicture.
    SetPreviewPicture(PreviewPicture::FromImage(frame));
}
PreviewPicture DataItem::GetPreviewPicture() const
{
    const Touch l(*this);
    return m_preview;
}
void DataItem::SetPreviewPicture(PreviewPicture picture)
{
    const Touch l(*this);
    m_preview = std::move(picture);
}

bool DataItem::IsLowVolume() const
{
    const Touch l(*this);
    return m_lowVolume;
}
void DataItem::SetLowVolume(bool lowVolume)
{
    const Touch l(*this);
    m_lowVolume = lowVolume;
}

ModelStreamInfoList DataItem::GetVideoStreamsInfo() const
{
    const Touch l(*this);
    return StreamsOf(*m_media, ModelStreamInfo::Video);
}
ModelStreamInfoList DataItem::GetAudioStreamsInfo() const
{
    const Touch l(*this);
    return StreamsOf(*m_media, ModelStreamInfo::Audio);
}
ModelStreamInfoList DataItem::GetSubtitleStreamsInfo() const
{
    const Touch l(*this);
    return StreamsOf(*m_media, ModelStreamInfo::Subtitle);
}

ModelStreamInfoList DataItem::GetEnabledAudioStreamsInfo() const
{
    const Touch l(*this);
    ModelStreamInfoList out;
    for (const auto& s : m_media->streams)
        if (s.kind == ModelStreamInfo::Audio && m_enabledStreams.count(s.streamId))
            out.push_back(s);
    return out;
}

bool DataItem::IsStreamEnabled(unsigned int id) const
{
    const Touch l(*this);
    return m_enabledStreams.count(id) > 0;
}

// Switches one stream on or off. An id that the media does not list is ignored, so the set holds
// no id without a stream.
void DataItem::EnableStream(unsigned int id, bool enable)
{
    const Touch l(*this);
    const bool known = std::any_of(m_media->streams.begin(), m_media->streams.end(),
                                   [id](const ModelStreamInfo& s) { return s.streamId == id; });
    if (!known)
        return;
    // insert() and erase() tell whether the set really changed. Enabling a stream that is already
    // enabled therefore leaves a finished item finished.
    const bool changed = enable ? m_enabledStreams.insert(id).second : m_enabledStreams.erase(id) > 0;
    if (changed)
        EditedLocked();
}

void DataItem::DisableAllAudioStreams()
{
    const Touch l(*this);
    bool changed = false;
    // The erase stands left of the ||, so it runs for each audio stream. The other way round, the
    // first removal would short-circuit the rest and leave them enabled.
    for (const auto& s : m_media->streams)
        if (s.kind == ModelStreamInfo::Audio)
            changed = m_enabledStreams.erase(s.streamId) > 0 || changed;
    if (changed)
        EditedLocked();
}

TrimmedPreset DataItem::GetTrimmedPreset() const
{
    const Touch l(*this);
    return *m_preset;
}
void DataItem::SetTrimmedPreset(const TrimmedPreset& p)
{
    const Touch l(*this);
    // Replaces the preset entirely, stream metadata included; UpdatePreset is the variant that
    // keeps the metadata.
    m_preset = std::make_shared<const TrimmedPreset>(p);
}
PresetPtr DataItem::GetPreset() const
{
    const Touch l(*this);
    return m_preset->GetPreset();
}
std::string DataItem::GetOutputFormatId() const
{
    const Touch l(*this);
    return m_preset->GetFormatId();
}

// Changes a copy and then swaps the pointer, because snapshots from State() may share the current
// preset object. `change` runs under the caller's Touch.
void DataItem::ChangePresetLocked(const std::function<void(TrimmedPreset&)>& change)
{
    auto next = std::make_shared<TrimmedPreset>(*m_preset);
    change(*next);
    m_preset = std::move(next);
}

void DataItem::UpdatePreset(const TrimmedPreset& preset)
{
    const Touch l(*this);
    auto next = std::make_shared<TrimmedPreset>(preset);
    // Stream metadata belongs to the item rather than to the chosen preset, so it is carried over
    // from the old one before that is let go.
    next->CopyStreamMetadataFrom(*m_preset);
    m_preset = std::move(next);
}

void DataItem::UpdatePreset(const PresetPtr& preset)
{
    UpdatePreset(TrimmedPreset(preset));
}

std::string DataItem::GetDestinationPath() const
{
    const Touch l(*this);
    return m_destination;
}
void DataItem::SetDestinationPath(const std::string& path, bool setByUser)
{
    const Touch l(*this);
    m_destination = path;
    // The flag is only ever raised here: a later path set with `setByUser` false replaces the
    // destination but leaves the flag standing.
    if (setByUser)
        m_outputPathSet = true;
}
bool DataItem::IsOutputPathSet() const
{
    const Touch l(*this);
    return m_outputPathSet;
}

int64_t DataItem::GetDestinationDuration(bool withEffects) const
{
    const Touch l(*this);
    return DestinationDurationLocked(withEffects);
}

// Output duration in microseconds, before any cut controller. `withEffects` decides whether the
// trim counts.
int64_t DataItem::DestinationDurationLocked(bool withEffects) const
{
    // A joined item lasts as long as its parts together. Each part applies its own trim, and the
    // trim and media of the joined item itself play no role.
    if (m_joined) {
        int64_t sum = 0;
        for (const auto& part : m_joinParts)
            sum += part->GetDestinationDuration(withEffects);
        return sum;
    }
    // Pictures have no running time, whether as input or as output.
    if (m_media->stillImage || m_preset->IsImagePreset())
        return 0;
    int64_t duration = std::max<int64_t>(0, m_media->durationUs);
    if (withEffects && m_trimEnd > m_trimStart) {
        // The trim end is held to the media's length when that is known: 10 s of media trimmed
        // from 2 s to 15 s ends at 10 s and lasts 8 s. With an unknown length of 0 the trim end is
        // taken as given.
        const int64_t end = duration > 0 ? std::min(m_trimEnd, duration) : m_trimEnd;
        duration = std::max<int64_t>(0, end - std::max<int64_t>(0, m_trimStart));
    }
    return duration;
}

// Sets the kept range in microseconds. An empty or reversed range is stored as 0, 0, which the
// rest of the class reads as untrimmed.
void DataItem::SetTrim(int64_t startUs, int64_t endUs)
{
    const Touch l(*this);
    if (endUs <= startUs)
        startUs = endUs = 0;
    // Compared before the fields are overwritten, so setting the same trim again does not reopen a
    // finished item.
    if (startUs != m_trimStart || endUs != m_trimEnd)
        EditedLocked();
    m_trimStart = startUs;
    m_trimEnd = endUs;
    // A trim counts as a video and an audio effect, so setting or clearing it may flip the item's
    // flag.
    EffectsChangedLocked();
}

std::pair<int64_t, int64_t> DataItem::GetTrim() const
{
    const Touch l(*this);
    return {m_trimStart, m_trimEnd};
}
bool DataItem::IsTrimmed() const
{
    const Touch l(*this);
    return m_trimEnd > m_trimStart;
}

// Estimates a lower and an upper bitrate in bits per second: first the video stream, then each
// enabled audio stream added on top. The preset is a parameter, so a caller can ask about one the
// item does not have, while streams and the lossless permission come from the item. With
// `mainStreamOnly` the answer covers just the video, or the first enabled audio track when the
// preset has no video codec.
std::pair<uint64_t, uint64_t> DataItem::PredictBitrates(const TrimmedPreset& preset,
                                                        bool mainStreamOnly) const
{
    const Touch l(*this);
    double lower = 0, upper = 0;
    // Streams are copied as they are only while the user chose no bitrate of their own.
    const bool copied = m_lossless && !preset.IsCustomized();
    const bool vbr = preset.GetBitrateMode() == Conf::IFormatCodec::TAG_BITRATE_MODE_VBR;
    const auto video = StreamsOf(*m_media, ModelStreamInfo::Video);
    const bool videoPreset = !preset.GetVideoCodecId().empty();
    if (!video.empty() && videoPreset) {
        const ModelStreamInfo& v = video.front();
        double inputRate = double(v.bitrate);
        if (inputRate <= 0) {
            // No bitrate in the file: a typical H.264 rate for the picture size.
            const double fps = v.frameRate > 0 ? v.frameRate : 25.0;
            // For 1920x1080 at 25 frames per second this gives 5,184,000 bits per second. Each
            // side counts as at least 16 pixels, so missing dimensions do not bring the rate to
            // zero.
            inputRate = double(std::max(v.width, 16)) * std::max(v.height, 16) * fps * 0.1;
        }
        if (copied) {
            lower = upper = inputRate;
        } else if (auto q = preset.GetCommonQuality(); vbr && q) {
            // On the common quality scale every 6 steps halve the rate; 23 keeps about the
            // input's.
            const double rate = inputRate * std::pow(2.0, (23.0 - *q) / 6.0);
            // The span is half the rate to either side: an input of 4 Mbit/s at quality 29 gives a
            // rate of 2 Mbit/s, hence 1 to 3 Mbit/s.
            lower = rate * 0.5;
            upper = rate * 1.5;
        } else {
            // A constant bitrate is met: the upper estimate is the target itself.
            const double rate = double(preset.GetBitrate().value_or(preset.GetPresetVideoBitrate()));
            // The user's own bitrate comes before the preset's, and an encoder may stay up to a
            // tenth below it.
            lower = rate * 0.9;
            upper = rate;
        }
        if (mainStreamOnly)
            return {uint64_t(lower), uint64_t(upper)};
    }
    // Without an audio codec the video's figures are final. The second condition is met only when
    // a video preset finds no video stream, as the return above has taken the other case; both
    // figures are then 0.
    if (preset.GetAudioCodecId().empty() || (mainStreamOnly && videoPreset))
        return {uint64_t(lower), uint64_t(upper)};
    const bool audioMain = !videoPreset;
    for (const auto& s : m_media->streams) {
        // Audio the user switched off is not written and adds nothing.
        if (s.kind != ModelStreamInfo::Audio || !m_enabledStreams.count(s.streamId))
            continue;
        // A stream without a stated bitrate is counted as 16-bit PCM: 48,000 Hz in two channels
        // gives 1,536,000 bits per second. A channel count of 0 is taken as 1.
        const double inputRate =
            double(s.bitrate > 0 ? s.bitrate : int64_t(s.sampleRate) * std::max(s.channels, 1) * 16);
        double rate = inputRate;
        double low = 0.95;
        if (copied || preset.GetPresetAudioBitrate() <= 0) {
            low = 1.0; // copied, or a codec without a bitrate (PCM, FLAC): about the input's
        } else if (audioMain && vbr && preset.GetQuality()) {
            // Here the quality value decides the rate, and the wider span down to 0.6 allows for
            // quiet or simple material.
            rate = double(Converter::AudioVbrBitrate(*preset.GetQuality()));
            low = 0.6;
        } else {
            // GetBitrate() is the user's rate for the main stream. Beside video it belongs to the
            // video, as used above, so the audio then takes the preset's audio rate.
            rate = double(audioMain ? preset.GetBitrate().value_or(preset.GetPresetAudioBitrate())
                                    : preset.GetPresetAudioBitrate());
        }
        lower += rate * low;
        upper += rate;
        if (mainStreamOnly)
            break; // the first audio track is the main stream of an audio preset
    }
    return {uint64_t(lower), uint64_t(upper)};
}

// Estimates the output size in bytes as a lower and an upper bound, trying the most exact source
// first: a measured size, a formula for pictures, the job's own prediction, and last bitrate times
// duration.
std::pair<uint64_t, uint64_t> DataItem::PredictSize() const
{
    const TrimmedPreset preset = GetTrimmedPreset();
    if (IsOutputMeasured()) {
        const Touch l(*this);
        // A measured size holds only for the quality and format it was taken at. After either
        // changes the estimates below take over until a new measurement arrives, and a size of 0
        // means none was made.
        if (m_measuredImageSize > 0 && m_measuredImageQuality == preset.GetImageQuality()
            && m_measuredImageFormat == preset.GetExtension())
            return {m_measuredImageSize, m_measuredImageSize};
    }
    if (preset.IsImagePreset()) {
        const auto video = GetVideoStreamsInfo();
        // Without a picture stream there are no dimensions to calculate from.
        if (video.empty())
            return {0, 0};
        // The width is made a double before multiplying, so large pictures cannot overflow int.
        const double pixels = double(video.front().width) * video.front().height;
        // Bits per pixel and the headers (tables, chunks) of each format. Lossy pictures shrink
        // fast below the best qualities (0.8 bits per pixel at 80% on a detailed test picture,
        // 1.5 on a photo); a PNG takes what its picture needs, 2 to 11 bits per pixel (drawn
        // pictures to photos); a BMP its 24 bits.
        const std::string ext = preset.GetExtension();
        const double q = double(preset.GetImageQuality()) / 100.0;
        // Starting values for formats not named below: quality 50 gives 1.6 bits per pixel.
        double low = 0.2 + 2.8 * q, high = low, header = 100;
        if (ext == "jpg" || ext == "jpeg" || ext == "webp") {
            low = high = 0.3 + 1.5 * q * q;
            header = ext == "webp" ? 40 : 600;
        } else if (ext == "png") {
            low = 2.2;
            high = 11;
            header = 70;
        } else if (ext == "bmp") {
            low = high = 24;
            header = 54;
        }
        // A single figure is widened to half either side, while the PNG's own span is kept. A
        // 1920x1080 jpg at quality 80 has 0.3 + 1.5 * 0.64 = 1.26 bits per pixel, widened to 0.63
        // and 1.89, or about 164 to 490 KB.
        if (low == high) {
            low *= 0.5;
            high *= 1.5;
        }
        return {uint64_t(pixels * low / 8 + header), uint64_t(pixels * high / 8 + header)};
    }
    // From the job the item would run; the span shows how far an encoder may stray from it.
    if (const auto expected = ItemJob::PredictOutputRange(*this); expected.second > 0)
        return expected;
    // Used when the job's prediction has an upper end of 0.
    const auto [lo, hi] = PredictBitrates(preset, false);
    const double seconds = double(GetDestinationDuration(true)) / 1000000.0;
    // The factor 0.125 turns bits into bytes: 4 to 6 Mbit/s over 10 s give 5 to 7.5 MB.
    return {uint64_t(double(lo) * seconds * 0.125), uint64_t(double(hi) * seconds * 0.125)};
}

// Tells whether the output is of the kind whose size gets measured, not whether a measurement
// exists; PredictSize checks that separately. A gif counts only when made from a still image.
bool DataItem::IsOutputMeasured() const
{
    const TrimmedPreset preset = GetTrimmedPreset();
    return preset.IsImagePreset() || (IsStillImage() && preset.GetExtension() == "gif");
}

void DataItem::SetPredictedImageSize(int64_t quality, uint64_t bytes)
{
    // The format comes from the item's current preset while the quality is the caller's, so the
    // preset that was measured must still be set when this is called.
    const std::string format = GetTrimmedPreset().GetExtension();
    const Touch l(*this);
    m_measuredImageFormat = format;
    m_measuredImageQuality = quality;
    m_measuredImageSize = bytes;
}

EffectChain DataItem::GetVideoChain(bool withInactive) const
{
    const Touch l(*this);
    return ChainEntries(m_videoChain, withInactive);
}

EffectChain DataItem::GetAudioChain(bool withInactive) const
{
    const Touch l(*this);
    return ChainEntries(m_audioChain, withInactive);
}

void DataItem::SetVideoChain(EffectChain chain)
{
    const Touch l(*this);
    m_videoChain = std::move(chain);
    // Recounted after the move, since the chain just stored decides whether the item has effects.
    EffectsChangedLocked();
}
void DataItem::SetAudioChain(EffectChain chain)
{
    const Touch l(*this);
    m_audioChain = std::move(chain);
    EffectsChangedLocked();
}
bool DataItem::HasVideoEffects() const
{
    const Touch l(*this);
    return HasVideoEffectsLocked();
}
bool DataItem::HasAudioEffects() const
{
    const Touch l(*this);
    return HasAudioEffectsLocked();
}
bool DataItem::HasVideoEffectsLocked() const
{
    // The trim is tested here and in the audio counterpart because it shortens both kinds of
    // stream.
    return ChainHasEffects(m_videoChain) || ChainHasEffects(m_videoSettings) || m_trimEnd > m_trimStart;
}
bool DataItem::HasAudioEffectsLocked() const
{
    return ChainHasEffects(m_audioChain) || ChainHasEffects(m_audioSettings) || m_trimEnd > m_trimStart;
}
// Marks the result as out of date after an edit: a finished item becomes ready with progress 0,
// and an item in any other status is left as it is.
void DataItem::EditedLocked()
{
    if (m_status == DIS_FINISHED) {
        m_status = DIS_READY;
        m_progress = 0;
    }
}
// Brings the item's flag and the shared counter in line with its current effects, and must run
// after the change. The counter counts items, not effects, and moves only when the flag flips:
// adding two effects and removing both gives one +1 and one -1, so extra calls do no harm.
void DataItem::EffectsChangedLocked()
{
    const bool has = HasVideoEffectsLocked() || HasAudioEffectsLocked();
    if (has == m_hasEffects)
        return;
    m_hasEffects = has;
    if (m_effectsCounter)
        *m_effectsCounter += has ? 1 : -1;
}
// Moves the item to another counter. It is first taken out of the old one, then added to the new
// one, so the totals stay right even when both are the same counter. Passing null detaches the
// item.
void DataItem::CountEffectsIn(std::shared_ptr<std::atomic<long>> counter)
{
    const Touch l(*this);
    if (m_effectsCounter && m_hasEffects)
        --*m_effectsCounter;
    m_effectsCounter = std::move(counter);
    if (m_effectsCounter && m_hasEffects)
        ++*m_effectsCounter;
}

Proc::EffectSettingsChain DataItem::GetVideoSettingsChain() const
{
    const Touch l(*this);
    // The caller gets its own settings objects, and changing them does not reach the item.
    // SetVideoSettingsChain or EditVideoSettings brings changes back.
    return m_videoSettings.Clone();
}
Proc::EffectSettingsChain DataItem::GetAudioSettingsChain() const
{
    const Touch l(*this);
    return m_audioSettings.Clone();
}
void DataItem::SetVideoSettingsChain(const Proc::EffectSettingsChain& chain)
{
    // Cloned before the Touch is taken, so the caller's objects are not shared and the item is
    // held only for the compare and the swap.
    Proc::EffectSettingsChain copy = chain.Clone();
    const Touch l(*this);
    // Must come before the move. Storing an equal chain leaves a finished item finished.
    if (!(m_videoSettings == copy))
        EditedLocked();
    m_videoSettings = std::move(copy);
    EffectsChangedLocked();
}
void DataItem::SetAudioSettingsChain(const Proc::EffectSettingsChain& chain)
{
    Proc::EffectSettingsChain copy = chain.Clone();
    const Touch l(*this);
    if (!(m_audioSettings == copy))
        EditedLocked();
    m_audioSettings = std::move(copy);
    EffectsChangedLocked();
}
void DataItem::SetVideoEffect(const Proc::Settings& settings, const std::string& tag)
{
    // The item keeps a clone, so the caller may go on changing `settings`.
    std::shared_ptr<Proc::Settings> copy = settings.Clone();
    const Touch l(*this);
    m_videoSettings.Set(std::move(copy), tag);
    // Not compared with what was there: setting the same effect again also reopens a finished
    // item.
    EditedLocked();
    EffectsChangedLocked();
}
void DataItem::SetAudioEffect(const Proc::Settings& settings, const std::string& tag)
{
    std::shared_ptr<Proc::Settings> copy = settings.Clone();
    const Touch l(*this);
    m_audioSettings.Set(std::move(copy), tag);
    EditedLocked();
    EffectsChangedLocked();
}
bool DataItem::RemoveVideoEffect(const std::string& classId, const std::string& tag)
{
    const Touch l(*this);
    const bool removed = m_videoSettings.Remove(classId, tag);
    // Only a real removal makes the finished result out of date; asking for an effect that is
    // absent does not.
    if (removed)
        EditedLocked();
    EffectsChangedLocked();
    return removed;
}
bool DataItem::RemoveAudioEffect(const std::string& classId, const std::string& tag)
{
    const Touch l(*this);
    const bool removed = m_audioSettings.Remove(classId, tag);
    if (removed)
        EditedLocked();
    EffectsChangedLocked();
    return removed;
}
// Lets `edit` change the item's live settings under the Touch, without the round trip of getting a
// clone and setting it back.
void DataItem::EditVideoSettings(const std::function<void(Proc::EffectSettingsChain&)>& edit)
{
    const Touch l(*this);
    // A clone rather than a plain copy of the chain: `edit` may change settings objects in place,
    // and shared objects would then compare equal afterwards.
    const Proc::EffectSettingsChain before = m_videoSettings.Clone();
    edit(m_videoSettings);
    if (!(m_videoSettings == before))
        EditedLocked();
    EffectsChangedLocked();
}
void DataItem::EditAudioSettings(const std::function<void(Proc::EffectSettingsChain&)>& edit)
{
    const Touch l(*this);
    // A deep clone for the same reason as in EditVideoSettings.
    const Proc::EffectSettingsChain before = m_audioSettings.Clone();
    edit(m_audioSettings);
    if (!(m_audioSettings == before))
        EditedLocked();
    EffectsChangedLocked();
}
std::string DataItem::GetLastUsedEffect() const
{
    const Touch l(*this);
    return m_lastEffect;
}
void DataItem::SetLastUsedEffect(const std::string& id)
{
    const Touch l(*this);
    m_lastEffect = id;
}
std::string DataItem::GetInitialEffectId() const
{
    const Touch l(*this);
    return m_initialEffect;
}
void DataItem::SetInitialEffectId(const std::string& id)
{
    const Touch l(*this);
    m_initialEffect = id;
}

DataItem::EffectsAvailability DataItem::GetEffectsAvailabilitySettings() const
{
    const Touch l(*this);
    EffectsAvailability flags;
    flags.hasVideo = !StreamsOf(*m_media, ModelStreamInfo::Video).empty();
    flags.hasAudio = !StreamsOf(*m_media, ModelStreamInfo::Audio).empty();
    flags.picturePreset = m_preset->IsImagePreset();
    flags.image = m_media->stillImage;
    return flags;
}

// Makes this item's effects of the given classes match the source's; an empty list means all
// classes. Effects of a listed class that the source lacks are removed here. The trim is not
// copied.
void DataItem::ApplyEffectsFrom(const DataItem& source, const std::vector<std::string>& classIds)
{
    // Applying an item to itself would change nothing.
    if (&source == this)
        return;
    // Everything is read from the source before this item's Touch is taken, so the two items are
    // not held at the same time.
    EffectChain video = source.GetVideoChain(true);
    EffectChain audio = source.GetAudioChain(true);
    const Proc::EffectSettingsChain videoSettings = source.GetVideoSettingsChain();
    const Proc::EffectSettingsChain audioSettings = source.GetAudioSettingsChain();
    const TrimmedPreset sourcePreset = source.GetTrimmedPreset();
    auto wanted = [&](const EffectEntry& e) {
        return classIds.empty() || std::find(classIds.begin(), classIds.end(), e.classId) != classIds.end();
    };
    const Touch l(*this);
    MergeEntries(m_videoChain, video, wanted);
    MergeEntries(m_audioChain, audio, wanted);
    auto mergeSettings = [&](Proc::EffectSettingsChain& target, const Proc::EffectSettingsChain& from) {
        // The keys to remove are collected first, because removing entries while looping over the
        // same chain would upset the loop.
        std::vector<std::pair<std::string, std::string>> drop;
        for (const auto& e : target.Entries())
            if (e.settings
                && (classIds.empty()
                    || std::find(classIds.begin(), classIds.end(), e.settings->GetClassId())
                        != classIds.end()))
                drop.emplace_back(e.settings->GetClassId(), e.tag);
        for (const auto& [classId, tag] : drop)
            target.Remove(classId, tag);
        for (const auto& e : from.Entries())
            if (e.settings
                && (classIds.empty()
                    || std::find(classIds.begin(), classIds.end(), e.settings->GetClassId())
                        != classIds.end()))
                target.Set(std::shared_ptr<Proc::Settings>(e.settings->Clone()), e.tag);
    };
    // Both settings chains are merged before the recount below, so the counter sees only the final
    // state and not the moment when the old effects were gone.
    mergeSettings(m_videoSettings, videoSettings);
    mergeSettings(m_audioSettings, audioSettings);
    EffectsChangedLocked();
    // Stream metadata is taken over whichever classes were asked for.
    ChangePresetLocked([&](TrimmedPreset& p) { p.CopyStreamMetadataFrom(sourcePreset); });
}

// Applies single effects named by class and tag. Settings are matched by both, but the entries of
// the effect chains by class alone, so one pair replaces all chain entries of its class. An empty
// list leaves the effects as they are and still copies the stream metadata.
void DataItem::ApplyEffectsFrom(const DataItem& source,
                                const std::vector<std::pair<std::string, std::string>>& classAndTags)
{
    if (&source == this)
        return;
    std::vector<std::string> classIds;
    // Several pairs may share a class with different tags; each class is listed once.
    for (const auto& pair : classAndTags)
        if (std::find(classIds.begin(), classIds.end(), pair.first) == classIds.end())
            classIds.push_back(pair.first);
    const EffectChain video = source.GetVideoChain(true);
    const EffectChain audio = source.GetAudioChain(true);
    const Proc::EffectSettingsChain videoSettings = source.GetVideoSettingsChain();
    const Proc::EffectSettingsChain audioSettings = source.GetAudioSettingsChain();
    const TrimmedPreset sourcePreset = source.GetTrimmedPreset();
    auto wanted = [&](const EffectEntry& e) {
        return std::find(classIds.begin(), classIds.end(), e.classId) != classIds.end();
    };
    const Touch l(*this);
    MergeEntries(m_videoChain, video, wanted);
    MergeEntries(m_audioChain, audio, wanted);
    // Makes one pair equal in both chains: it is copied when the source has it and removed from
    // the target when not.
    auto copyPair = [](Proc::EffectSettingsChain& target, const Proc::EffectSettingsChain& from,
                       const std::string& classId, const std::string& tag) {
        if (const auto found = from.Find(classId, tag))
            target.Set(std::shared_ptr<Proc::Settings>(found->Clone()), tag);
        else
            target.Remove(classId, tag);
    };
    // A pair does not say whether it belongs to video or audio, so both chains are brought in line
    // with their counterpart in the source.
    for (const auto& [classId, tag] : classAndTags) {
        copyPair(m_videoSettings, videoSettings, classId, tag);
        copyPair(m_audioSettings, audioSettings, classId, tag);
    }
    EffectsChangedLocked();
    ChangePresetLocked([&](TrimmedPreset& p) { p.CopyStreamMetadataFrom(sourcePreset); });
}

// Returns a pointer into the item, valid only while the item lives. A choice made through it
// reaches the fields used for conversion when UpdateSubtitlesSettings is called.
SubtitlesManager* DataItem::GetSubtitlesManager()
{
    return &m_subtitles;
}
const SubtitlesManager* DataItem::GetSubtitlesManager() const
{
    return &m_subtitles;
}

// Takes the manager's current choice over into the conversion fields. At most one kind is set:
// stream 2 gives 2 and an empty path, an external file gives -1 and its path, and any other choice
// gives -1 and an empty path.
void DataItem::UpdateSubtitlesSettings()
{
    const Touch l(*this);
    const auto& sel = m_subtitles.GetSelectors()[m_subtitles.GetCurrentIndexChecked()];
    const int stream = sel.kind == SubtitlesManager::Kind::Stream ? sel.streamIndex : -1;
    const bool isExternal = sel.kind == SubtitlesManager::Kind::External;
    const std::string external = isExternal ? sel.path : std::string();
    const Media::ExpectedInput identity = isExternal ? sel.identity : Media::ExpectedInput{};
    // The identity is compared as well as the path, so a different file chosen under the same path
    // also counts as an edit.
    if (stream != m_subtitleStream || external != m_externalSubtitles
        || identity != m_externalSubtitlesIdentity)
        EditedLocked();
    m_subtitleStream = stream;
    m_externalSubtitles = external;
    m_externalSubtitlesIdentity = identity;
}

int DataItem::GetSubtitleStreamForConversion() const
{
    const Touch l(*this);
    return m_subtitleStream;
}
std::string DataItem::GetExternalSubtitlesPath() const
{
    const Touch l(*this);
    return m_externalSubtitles;
}

std::vector<DataItemPtr> DataItem::GetJoinParts() const
{
    const Touch l(*this);
    // The list is copied but the parts are shared, so changing a part through it changes the
    // joined item's part.
    return m_joinParts;
}
void DataItem::SetJoinParts(std::vector<DataItemPtr> parts)
{
    const Touch l(*this);
    m_joinParts = std::move(parts);
    // Set even for an empty list; such an item has a duration of 0.
    m_joined = true;
}
bool DataItem::IsJoinedItem() const
{
    const Touch l(*this);
    return m_joined;
}
bool DataItem::IsLosslessAllowed() const
{
    const Touch l(*this);
    return m_lossless;
}
void DataItem::SetLosslessAllowed(bool allowed)
{
    const Touch l(*this);
    // A permission only: PredictBitrates counts streams as copied when it is set and the preset is
    // not customised.
    m_lossless = allowed;
}

} // namespace Velmora
