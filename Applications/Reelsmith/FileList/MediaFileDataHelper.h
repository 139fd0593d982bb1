#pragma once
// The object behind the item data roles of one file-list row: one helper per item uid (and one
// for the joined output item in join mode). Turns the item's state into role values, and carries
// out the writable roles.
//
// Threads: the list's helpers live on the GUI thread and answer the roles from the row's values
// (RowValues), read off the GUI thread by the model's event thread and handed over with the
// item's event: drawing, paging and the model's events never read the item, whose lock a worker
// may hold. Only the writable roles (a user's edit) touch the item on the GUI thread, and read
// the row's values again after writing. ReadRowValues uses a helper of its own on any thread.

#include "Applications/Reelsmith/Common/MediaFileModelRoles.h"

#include "ConsumerFacade/PresetStorage.h"
#include "TranscodeBase/SubtitlesManager.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QPixmap>
#include <QStringList>
#include <QVariant>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Velmora {

// What one row shows of its item, read in one go. A value: copies share nothing with the item.
class MediaFileDataHelper;

struct RowValues
{
    static constexpr int kFirstRole = MFMR_FIRST;
    static constexpr int kLastRole = MFMR_PREVIEW_PICTURE;

    bool listed = false; // false: no such item
    // The value of each role kFirstRole..kLastRole that is read off the item (others invalid).
    std::vector<QVariant> roles = std::vector<QVariant>(size_t(kLastRole - kFirstRole + 1));
    // What the GUI side decides the audio choice and the picture measure from.
    DataItemStatus status = DIS_ANALYSING;
    size_t audioCount = 0;
    size_t audioEnabled = 0;
    long long audioLimit = 0;
    bool audioOnlyPreset = false;
    std::string formatId;
    bool outputMeasured = false; // the output's size is measured by making it (pictures)
    std::string imageFormat;     // the measured output's extension
    int64_t imageQuality = 0;
    bool joined = false;                   // the joined output of join mode
    DataItem::EffectsAvailability effects; // what the effect tools can do with the item
    // A copy of the item's subtitle choice (null: the output takes none).
    std::shared_ptr<const SubtitlesManager> subtitles;

    QVariant Role(int role) const
    {
        return role >= kFirstRole && role <= kLastRole ? roles[size_t(role - kFirstRole)] : QVariant();
    }
};
using RowValuesPtr = std::shared_ptr<const RowValues>;

// Reads the values of item `uid`'s row (of the joined output when `uid` is the joined item's).
// Any thread; takes the item's and the model's locks, so the GUI thread leaves it to a worker.
RowValuesPtr ReadRowValues(unsigned int uid, TranscoderModel& model,
                           const boost::intrusive_ptr<const ClientAPI::PresetStorage>& storage);
// ReadRowValues' part read off the item (`reader`'s), with the model's lock held.
void ReadItemValues(MediaFileDataHelper& reader, RowValues& values);

// Localized display name of a channel layout ("stereo" -> "Stereo").
QString FormatLayout(const std::string& layoutName);

class MediaFileDataHelper
{
public:
    MediaFileDataHelper(unsigned int uid, TranscoderModel& model,
                        boost::intrusive_ptr<const ClientAPI::PresetStorage> storage);

    // The row's values, read by a worker (the next Update() keeps them). Returns the values they
    // replace, for the caller to release where they were made.
    [[nodiscard]] RowValuesPtr SetValues(RowValuesPtr values);
    // Keeps the values handed over since the last update (without any, the last ones stand).
    void Update();
    // Asks for the row's values again: the model announces the item anew, and its event brings
    // them (read on the model's thread).
    void Refresh();
    const RowValuesPtr& GetValues() const { return m_values; }
    // While a batch start is on its way the row shows its item as waiting: `Shown` until told
    // otherwise, `UntilValues` until the item's next values come (the batch took the item over
    // and its changes tell the rest).
    enum class Starting {
        No,
        Shown,
        UntilValues
    };
    void SetStarting(Starting starting) { m_starting = starting; }

    QVariant GetData(int role) const;
    bool SetData(int role, QVariant value);

    // Builds the video and audio stream labels once (again after a language change).
    void FillStreamsInfo();

    // Corrects the item's audio-stream choice to fit the output format: enables every stream
    // when they all fit and the user made no choice, or only the first when more are enabled
    // than the format takes. Run when the preset or the choice changes; reading never does it.
    // Decided from the row's values: a change is handed to the model's thread only when the
    // choice must change, and it decides again there on the item as it is then.
    void FitAudioStreamsToFormat();
    // The item's stream choice counts as the user's (a duplicate keeps the choice it copied).
    void KeepStreamChoice() { m_userChoice = true; }

    unsigned int GetUid() const { return m_uid; }
    // The row's own subtitle choice, which its picker edits (null: the output takes none); it
    // follows the item's with each of its values, and an edit goes back to the item whole
    // (MFMR_UPDATE_SUBTITLES). Lives as long as the row.
    SubtitlesManager* GetSubtitles() const
    {
        return m_values && m_values->subtitles ? m_subtitles.get() : nullptr;
    }
    QVariant GetTitle() const;
    QVariant GetDuration() const;
    QVariant GetInputSize() const;
    QVariant GetPreviewType() const;
    QVariant HasVideoEffects() const;
    QVariant HasAudioEffects() const;
    QVariant GetStatus() const;
    QVariant GetProgress() const;
    QVariant GetAcceleration() const;
    QVariant GetOutputFileName() const;
    QVariant GetOutputSize() const;
    QVariant GetAutoConversion() const;
    QVariant IsOutputSizeAdjustable() const;
    QVariant GetBitrateQuality() const;
    QVariant GetSelection() const;
    QVariant GetPresetName() const;
    QVariant GetErrorMessage() const;
    QVariant GetVideoStreamList() const;
    QVariant GetAudioStreamList() const;
    QVariant GetSelectedAudioStreams() const;
    QVariant GetLimitOfAudioStreamsForCurrentPreset() const;
    QVariant GetSubtitleManager() const;
    QVariant GetProcessingError() const;
    QVariant HasLowVolume() const;

    bool SetOutputFileName(QVariant value);
    bool SetSelectedAudioStreams(QVariant value);
    bool FlushLocaleCaches();
    bool UpdateSubtitlesSettings();
    bool ApplySubtitlesToAllItems(const QVariant& value);
    bool ApplyBitrateToAllItems(const QVariant& value);
    bool SetLastUsedEffect(QVariant value);

    static void FillStreamsPresentationVideo(const ModelStreamInfoList& streams, QStringList& out,
                                             const QString& noneText);
    static void FillStreamsPresentationAudio(const ModelStreamInfoList& streams, QStringList& out,
                                             const QString& noneText);
    static QString GetLabelForVideoStream(const ModelStreamInfo& stream);
    static QString GetLabelForAudioStream(const ModelStreamInfo& stream);

private:
    friend RowValuesPtr ReadRowValues(unsigned int, TranscoderModel&,
                                      const boost::intrusive_ptr<const ClientAPI::PresetStorage>&);
    friend void ReadItemValues(MediaFileDataHelper& reader, RowValues& values);
    // The role's value read off the item now (on a thread of the model that holds its lock).
    QVariant ReadRole(int role) const;
    // Audio-stream limit of a format id; 0 = no audio in the output.
    static long long AudioLimitOf(const std::string& formatId);
    // True when the item's audio streams fit its output format (no change to the item): all of
    // them, or the ones chosen, unless the format's limit has just cleared the choice.
    bool AudioStreamsFit() const;
    bool IsJoinedItem() const;
    // Where the changes of the audio choice made on the model's thread leave word of what they
    // did (made when first needed).
    std::shared_ptr<std::atomic<int>> FitNewsChannel();

    unsigned int m_uid;
    TranscoderModel& m_model;
    // The listed item while ReadRowValues reads it on the model's event thread; never set on
    // the GUI side.
    DataItemPtr m_item;
    std::unique_ptr<SubtitlesManager> m_subtitles;
    boost::intrusive_ptr<const ClientAPI::PresetStorage> m_storage;
    bool m_labelsBuilt = false;
    bool m_userChoice = false;
    // The output format whose track limit cleared the chosen audio tracks (the row then asks the
    // user to choose again); empty while the choice stands. Follows the word the changes leave
    // in m_fitNews, taken with the values that come after them.
    std::string m_choiceClearedFor;
    std::shared_ptr<std::atomic<int>> m_fitNews;
    QStringList m_videoLabels;
    QStringList m_audioLabels;
    RowValuesPtr m_values;
    bool m_valuesHanded = false; // SetValues ran since the last Update
    Starting m_starting = Starting::No;
};

} // namespace Velmora
