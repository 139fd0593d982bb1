#pragma once
// The object behind the item data roles of one file-list row: one helper per item uid (and one
// for the joined output item in join mode). Turns the item's state into role values, caches the
// stream labels, and carries out the writable roles. GUI thread only.

#include "MediaFileModelRoles.h"

#include "ConsumerFacade/PresetStorage.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QPixmap>
#include <QStringList>
#include <QVariant>

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>

namespace Velmora {

// Localized display name of a channel layout ("stereo" -> "Stereo").
QString FormatLayout(const std::string& layoutName);

class MediaFileDataHelper
{
public:
    MediaFileDataHelper(unsigned int uid, TranscoderModel& model,
                        boost::intrusive_ptr<const ClientAPI::PresetStorage> storage);

    // Fetches the item again (the caches are kept).
    void Update();

    QVariant GetData(int role) const;
    bool SetData(int role, QVariant value);

    // Builds the video and audio stream labels once (again after a language change).
    void FillStreamsInfo();

    // Corrects the item's audio-stream choice to fit the output format: enables every stream
    // when they all fit and the user made no choice, or only the first when more are enabled
    // than the format takes. Run when the preset or the choice changes; reading never does it.
    void FitAudioStreamsToFormat();
    // The item's stream choice counts as the user's (a duplicate keeps the choice it copied).
    void KeepStreamChoice() { m_userChoice = true; }

    unsigned int GetUid() const { return m_uid; }
    const DataItemPtr& GetItem() const { return m_item; }

    QVariant GetTitle() const;
    QVariant GetDuration() const;
    QVariant GetInputSize() const;
    QVariant GetPreviewType() const;
    QVariant GetPreview() const;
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
    QVariant HasCompatibleStreamsCount() const;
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
    // Audio-stream limit of a format id; 0 = no audio in the output.
    static long long AudioLimitOf(const std::string& formatId);
    // True when the item's audio streams fit its output format (no change to the item): all of
    // them, or the ones chosen, unless the format's limit has just cleared the choice.
    bool AudioStreamsFit() const;
    bool IsJoinedItem() const;

    unsigned int m_uid;
    TranscoderModel& m_model;
    DataItemPtr m_item;
    boost::intrusive_ptr<const ClientAPI::PresetStorage> m_storage;
    bool m_labelsBuilt = false;
    bool m_userChoice = false;
    // The output format whose track limit cleared the chosen audio tracks (the row then asks the
    // user to choose again); empty while the choice stands.
    std::string m_choiceClearedFor;
    QStringList m_videoLabels;
    QStringList m_audioLabels;
};

} // namespace Velmora
