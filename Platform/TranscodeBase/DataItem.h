#pragma once
// One media item of the transcoder model: an input file (or DVD title) with what probing found,
// its output preset and destination, the user's stream and subtitle choices and its conversion
// state.
//
// Threads: one at a time, and no lock. An item the model lists belongs to the model (BindOwner):
// only the model's own threads touch it, while they hold the model's lock; every other thread
// (the GUI too) reads an immutable ItemState (TranscodeBase/ItemState.h) or works on
// `Clone(true)`, a private copy nobody else touches, and hands changes back through the model by
// uid. With ownership checks on (the tests: see TranscodeBase/ItemOwner.h) a touch from any other
// thread ends the process.

#include "TranscodeBase/PreviewPicture.h"
#include "TranscodeBase/SubtitlesManager.h"
#include "TranscodeBase/TranscoderTypes.h"
#include "TranscodeBase/TrimmedPreset.h"

#include "MediaEngine/FileIdentity.h"
#include "PipelineFacets/ProcessingError.h"
#include "TuningSets/EffectSettingsChain.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Velmora {

namespace Proc {
struct ViewStreams;
enum PlayMode : int;
} // namespace Proc

class DataItem;
using DataItemPtr = std::shared_ptr<DataItem>;
struct ItemState;
using ItemStatePtr = std::shared_ptr<const ItemState>;

// One entry of an item's video or audio effect chain.
struct EffectEntry
{
    std::string classId;           // settings class id (e.g. a cut controller, a volume filter)
    std::string effectId;          // GUI effect id it was applied as, may be empty
    std::vector<std::string> tags; // empty: the entry changes nothing
};
using EffectChain = std::vector<EffectEntry>;

// What probing found about the input, kept by the item.
struct MediaDescription
{
    std::string formatName; // demuxer name
    int64_t durationUs = 0; // 0 when unknown
    uint64_t size = 0;      // bytes of all source files
    int64_t bitrate = 0;    // overall bit/s, 0 when unknown
    bool stillImage = false;
    bool dvd = false;
    // The files read (a DVD title's VOBs, or the file itself), each as it was analysed.
    std::vector<Media::FileToRead> sourceFiles;
    ModelStreamInfoList streams; // file order
};

class DataItem
{
public:
    DataItem(unsigned int uid, std::string inputPath, const TrimmedPreset& preset);
    // Sharing `preset` (never null) with other items until one of them changes it.
    DataItem(unsigned int uid, std::string inputPath, std::shared_ptr<const TrimmedPreset> preset);
    ~DataItem();

    DataItem(const DataItem&) = delete;
    DataItem& operator=(const DataItem&) = delete;

    // A copy with the same uid. `deep` copies everything including the preview frame and the
    // join parts (themselves cloned); otherwise the preview frame is left out.
    DataItemPtr Clone(bool deep) const;

    // An immutable snapshot of the item as it is now (shares the probe's findings and the
    // preview picture with the item).
    ItemStatePtr State() const;

    // The owner whose threads may touch the item (TranscodeBase/ItemOwner.h); null: any thread
    // (a private copy). The model binds the items it lists.
    void BindOwner(const void* owner) { m_owner.store(owner, std::memory_order_release); }
    const void* GetOwner() const { return m_owner.load(std::memory_order_acquire); }

    unsigned int GetUid() const { return m_uid; }
    const std::string& GetInputPath() const { return m_inputPath; } // UTF-8
    std::string GetTitle() const;                                   // file name, UTF-8
    void SetTitle(const std::string& title);

    DataItemStatus GetStatus() const;
    void SetStatus(DataItemStatus status);
    int GetProgress() const; // percent
    void SetProgress(int percent);
    // Damaged packets and frames of the input the last conversion skipped (0 when none).
    int GetDamagedFrames() const;
    void SetDamagedFrames(int count);
    TranscodingFeatures GetTranscodingFeatures() const; // used by the conversion
    void SetTranscodingFeatures(TranscodingFeatures features);
    TranscodingFeatures GetFeaturesCapability() const; // what could be used
    void SetFeaturesCapability(TranscodingFeatures features, bool flag);
    Proc::ProcessingError GetProcessingError() const;
    void SetProcessingError(const Proc::ProcessingError& error);
    bool IsDVD() const;
    bool IsAutoConvert() const;
    void SetAutoConvert(bool autoConvert);
    // A file taken from a folder others may write (the watch folder's): what the input file and
    // the output folder must still be when a conversion reaches them; unset: whatever their
    // paths name (MediaEngine/FileIdentity.h).
    Media::ExpectedInput GetExpectedInput() const;
    void SetExpectedInput(const Media::ExpectedInput& input);
    Media::ExpectedFolder GetExpectedOutputFolder() const;
    void SetExpectedOutputFolder(const Media::ExpectedFolder& folder);
    // The file the list analysed at the input path (through the user's links, if any); unset
    // until a file is analysed, and for a DVD folder.
    Media::ExpectedInput GetAnalysedInput() const;
    void SetAnalysedInput(const Media::ExpectedInput& input);
    // What a conversion of the item must find at its input path: the file taken (the expected
    // input) when one is set, else the file analysed; unset for an item read from other files
    // (a DVD title's parts: GetSourceFilesToRead) and for one not analysed.
    Media::ExpectedInput GetInputToRead() const;
    // The files a reader of a DVD title reads, each as analysed; empty for a plain file.
    std::vector<Media::FileToRead> GetSourceFilesToRead() const;
    // The subtitle file added to the item and chosen (its path and what it was when added);
    // an empty path when none is.
    Media::FileToRead GetExternalSubtitles() const;

    // Input facts.
    MediaDescription GetMediaDescription() const;
    void SetMediaDescription(MediaDescription description);
    int64_t GetDuration() const; // input, µs
    uint64_t GetSize() const;    // input, bytes
    bool HasVideo() const;
    bool HasAudio() const;
    bool IsStillImage() const;

    // Preview frame: Format_RGBA8888, null until probing made one. The item keeps it compressed
    // (TranscodeBase/PreviewPicture.h): reading it decodes it, setting it compresses it.
    QImage GetPreviewFrame() const;
    bool HasPreviewFrame() const;
    void SetPreviewFrame(const QImage& frame);
    // The kept picture itself, to hand on without decoding it.
    PreviewPicture GetPreviewPicture() const;
    void SetPreviewPicture(PreviewPicture picture);

    // A file whose audio is very quiet (the GUI offers to boost it).
    bool IsLowVolume() const;
    void SetLowVolume(bool lowVolume);

    // Streams. Enabled streams are the ones the conversion takes.
    ModelStreamInfoList GetVideoStreamsInfo() const;
    ModelStreamInfoList GetAudioStreamsInfo() const;
    ModelStreamInfoList GetEnabledAudioStreamsInfo() const;
    ModelStreamInfoList GetSubtitleStreamsInfo() const;
    bool IsStreamEnabled(unsigned int streamId) const;
    void EnableStream(unsigned int streamId, bool enable = true);
    void DisableAllAudioStreams();

    // Output.
    TrimmedPreset GetTrimmedPreset() const;
    void SetTrimmedPreset(const TrimmedPreset& preset);
    PresetPtr GetPreset() const;
    std::string GetOutputFormatId() const;
    // Replaces the preset; the user's bitrate choices are dropped, stream metadata kept.
    void UpdatePreset(const TrimmedPreset& preset);
    void UpdatePreset(const PresetPtr& preset);
    std::string GetDestinationPath() const; // UTF-8, empty: none
    void SetDestinationPath(const std::string& path, bool setByUser);
    bool IsOutputPathSet() const; // chosen by the user

    // Duration of the output in µs: the input duration, or the kept part when trimmed.
    // `withEffects` false ignores the trim. Images report 0; a join the sum of its parts.
    int64_t GetDestinationDuration(bool withEffects) const;
    void SetTrim(int64_t startUs, int64_t endUs); // end <= start: no trim
    std::pair<int64_t, int64_t> GetTrim() const;
    bool IsTrimmed() const;

    // Expected output bitrate (lower, upper) in bit/s for `preset`: of all streams, or of the
    // main stream only (the video; the first audio track of an audio preset). The upper value
    // of a constant bitrate is the target itself. The input's rate counts only where the
    // stream is copied: lossless conversion on and no bitrate chosen by the user.
    std::pair<uint64_t, uint64_t> PredictBitrates(const TrimmedPreset& preset, bool mainStreamOnly) const;
    // Expected output size (lower, upper) in bytes with the item's own preset. For a picture
    // output (a picture preset, or a still picture made a GIF), the size measured by the image
    // size predictor when it was measured for the preset's current format and image quality.
    std::pair<uint64_t, uint64_t> PredictSize() const;
    // True when the output is one picture that the image size predictor measures.
    bool IsOutputMeasured() const;
    // The measured size of the output picture at image quality `quality` (percent), in the
    // format of the item's preset as it is now.
    void SetPredictedImageSize(int64_t quality, uint64_t bytes);

    // Effects.
    EffectChain GetVideoChain(bool withInactive) const;
    EffectChain GetAudioChain(bool withInactive) const;
    void SetVideoChain(EffectChain chain);
    void SetAudioChain(EffectChain chain);
    bool HasVideoEffects() const;
    bool HasAudioEffects() const;
    // The model counts the items it holds that have effects (video or audio, a trim included):
    // while the item has some it counts itself in `counter`, and it keeps that count right as its
    // effects change, whoever changes them. An empty pointer takes the item out of the count.
    void CountEffectsIn(std::shared_ptr<std::atomic<long>> counter);
    std::string GetLastUsedEffect() const;
    void SetLastUsedEffect(const std::string& effectId);
    // The effect whose editor opens first when the item's editing window opens next.
    std::string GetInitialEffectId() const;
    void SetInitialEffectId(const std::string& effectId);
    // Which effects make sense for the item: one flag byte each, non-zero when set.
    struct EffectsAvailability
    {
        uint8_t hasVideo = 0;
        uint8_t hasAudio = 0;
        uint8_t picturePreset = 0; // the item's preset makes pictures
        uint8_t image = 0;         // the input is a still image
    };
    EffectsAvailability GetEffectsAvailabilitySettings() const;
    // Copies effects, trim and stream metadata of `source` (apply to all).
    void ApplyEffectsFrom(const DataItem& source, const std::vector<std::string>& classIds);
    // Copies the effect settings of the given (settings class id, effect tag) pairs of `source`
    // (deep copies); a pair `source` does not hold is removed here. Also copies the entries of
    // those classes of the plain chains above, and stream metadata.
    void ApplyEffectsFrom(const DataItem& source,
                          const std::vector<std::pair<std::string, std::string>>& classAndTags);

    // Effect settings the conversion compiles: cut, crop, colour, stabiliser, watermark and
    // captions (video); volume, noise gate (audio). Getters return deep copies (nothing is
    // shared with the item): change the copy and set it back. Setters take a deep copy.
    Proc::EffectSettingsChain GetVideoSettingsChain() const;
    Proc::EffectSettingsChain GetAudioSettingsChain() const;
    void SetVideoSettingsChain(const Proc::EffectSettingsChain& chain);
    void SetAudioSettingsChain(const Proc::EffectSettingsChain& chain);
    // One entry: replaces the entry of the same class and tag (a copy of `settings` is kept).
    void SetVideoEffect(const Proc::Settings& settings, const std::string& tag = {});
    void SetAudioEffect(const Proc::Settings& settings, const std::string& tag = {});
    bool RemoveVideoEffect(const std::string& classId, const std::string& tag = {});
    bool RemoveAudioEffect(const std::string& classId, const std::string& tag = {});
    // Works on the item's own chain (editors of a working copy that keep the settings objects
    // they set). `edit` must not call back into the item.
    void EditVideoSettings(const std::function<void(Proc::EffectSettingsChain&)>& edit);
    void EditAudioSettings(const std::function<void(Proc::EffectSettingsChain&)>& edit);

    // Subtitles (owned by the item; the pointer stays valid for the item's life).
    SubtitlesManager* GetSubtitlesManager();
    const SubtitlesManager* GetSubtitlesManager() const;
    // Applies the manager's current choice to the conversion settings.
    void UpdateSubtitlesSettings();
    int GetSubtitleStreamForConversion() const; // stream id or -1
    std::string GetExternalSubtitlesPath() const;

    // Join: the output item of a join holds clones of its parts in order.
    std::vector<DataItemPtr> GetJoinParts() const;
    void SetJoinParts(std::vector<DataItemPtr> parts);
    bool IsJoinedItem() const;

    // What the player shows of the item in `mode` (TranscodeBase/ViewStreams.h).
    Proc::ViewStreams GetViewStreams(Proc::PlayMode mode, const std::string& excludedEffectId) const;

    // Lossless (stream copy) was allowed for this item when it was last updated.
    bool IsLosslessAllowed() const;
    void SetLosslessAllowed(bool allowed);

private:
    // Checks that the calling thread may touch the item.
    class Touch;
    void CheckOwner() const;
    void CopyFrom(const DataItem& other, bool deep);
    bool HasVideoEffectsLocked() const;
    bool HasAudioEffectsLocked() const;
    // After every change of effects: keeps m_hasEffects and the model's count in step.
    void EffectsChangedLocked();
    // A change to what the output would be: a finished item is ready again (its output no
    // longer matches).
    void EditedLocked();
    int64_t DestinationDurationLocked(bool withEffects) const;
    // Replaces the preset with a copy that `change` changed (states and copies keep theirs).
    void ChangePresetLocked(const std::function<void(TrimmedPreset&)>& change);

    const unsigned int m_uid;
    const std::string m_inputPath;
    std::atomic<const void*> m_owner{nullptr};
    std::string m_title;
    DataItemStatus m_status = DIS_ANALYSING;
    int m_progress = 0;
    int m_damagedFrames = 0;
    TranscodingFeatures m_features = TF_NONE;
    TranscodingFeatures m_capability = TF_NONE;
    bool m_capabilityFlag = false;
    Proc::ProcessingError m_error;
    bool m_autoConvert = false;
    Media::ExpectedInput m_expectedInput;
    Media::ExpectedFolder m_expectedOutputFolder;
    Media::ExpectedInput m_analysedInput;
    std::shared_ptr<const MediaDescription> m_media; // never null; shared with the item's states
    PreviewPicture m_preview;
    bool m_lowVolume = false;
    std::set<unsigned int> m_enabledStreams;
    // Shared with the item's states and copies: replaced, never changed in place.
    std::shared_ptr<const TrimmedPreset> m_preset; // never null
    std::string m_destination;
    bool m_outputPathSet = false;
    int64_t m_trimStart = 0;
    int64_t m_trimEnd = 0;
    EffectChain m_videoChain;
    EffectChain m_audioChain;
    Proc::EffectSettingsChain m_videoSettings;
    Proc::EffectSettingsChain m_audioSettings;
    bool m_hasEffects = false;
    std::shared_ptr<std::atomic<long>> m_effectsCounter;
    std::string m_lastEffect;
    std::string m_initialEffect;
    SubtitlesManager m_subtitles;
    int m_subtitleStream = -1;
    std::string m_externalSubtitles;
    Media::ExpectedInput m_externalSubtitlesIdentity;
    std::vector<DataItemPtr> m_joinParts;
    bool m_joined = false;
    bool m_lossless = false;
    int64_t m_measuredImageQuality = -1;
    uint64_t m_measuredImageSize = 0;
    std::string m_measuredImageFormat; // extension of the measured picture
};

} // namespace Velmora
