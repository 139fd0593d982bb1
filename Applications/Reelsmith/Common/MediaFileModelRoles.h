#pragma once
// Item data roles of the file list, the row kinds and preview kinds, and the value types the
// roles carry. The row widget and the delegate read every value through these roles.

#include "PipelineFacets/ProcessingError.h"
#include "TranscodeBase/PreviewPicture.h"
#include "TranscodeBase/SubtitlesManager.h"
#include "TranscodeBase/TranscoderTypes.h"

#include <QMetaType>
#include <QPair>
#include <QVector>

#include <boost/optional.hpp>

#include <string>

// Kind of a file-list row (role MFMR_ROW_KIND).
enum MediaFileItemStates : int {
    MFIS_NORMAL = 1,      // ordinary file row, join mode off
    MFIS_JOIN_HEADER = 2, // row 0 while join mode is on
    MFIS_JOIN_MEMBER = 3, // file row while join mode is on
};

// Preview kind of a row (role MFMR_PREVIEW_TYPE).
enum MediaFileItemPreviewType : int {
    MFIPT_NONE = 0,
    MFIPT_VIDEO = 1,
    MFIPT_AUDIO = 2,
    MFIPT_OTHER = 3,
    MFIPT_PREVIEW = 4,
};

namespace Velmora {

enum MediaFileModelRoles : int {
    MFMR_UID = Qt::UserRole + 1,   // 257 int
    MFMR_ROW_KIND,                 // 258 MediaFileItemStates
    MFMR_TITLE,                    // 259 QString
    MFMR_DURATION,                 // 260 qlonglong, µs
    MFMR_INPUT_SIZE,               // 261 qlonglong, bytes
    MFMR_PREVIEW_TYPE,             // 262 MediaFileItemPreviewType
    MFMR_PREVIEW,                  // 263 QPixmap
    MFMR_HAS_VIDEO_EFFECTS,        // 264 bool
    MFMR_HAS_AUDIO_EFFECTS,        // 265 bool
    MFMR_STATUS,                   // 266 DataItemStatus
    MFMR_PROGRESS,                 // 267 int, percent
    MFMR_ACCELERATION,             // 268 TranscodingFeatures
    MFMR_OUTPUT_SIZE,              // 269 SizePair
    MFMR_OUTPUT_SIZE_ADJUSTABLE,   // 270 bool
    MFMR_IN_SUMS,                  // 271 bool
    MFMR_QUALITY,                  // 272 int, Converter::Quality
    MFMR_PRESET_NAME,              // 273 QString, localized output format name
    MFMR_RESERVED_274,             // 274 nothing
    MFMR_SELECTION,                // 275 int, header row only
    MFMR_VIDEO_STREAMS,            // 276 QStringList
    MFMR_AUDIO_STREAMS,            // 277 QStringList
    MFMR_ERROR_MESSAGE,            // 278 QString (rich text)
    MFMR_AUTO_CONVERT,             // 279 bool
    MFMR_RESERVED_280,             // 280 nothing
    MFMR_PROCESSING_ERROR,         // 281 Proc::ProcessingError
    MFMR_LOW_VOLUME,               // 282 bool
    MFMR_SUBTITLES_MANAGER,        // 283 SubtitlesManager*
    MFMR_OUTPUT_FILE_NAME,         // 284 QString; write: new destination
    MFMR_SELECTED_AUDIO_STREAMS,   // 285 QVariantList of int; write: AudioChoice
    MFMR_AUDIO_STREAMS_LIMIT,      // 286 qlonglong
    MFMR_COMPATIBLE_STREAMS_COUNT, // 287 bool
    MFMR_FLUSH_LOCALE_CACHES,      // 288 write only
    MFMR_UPDATE_SUBTITLES,         // 289 write only
    MFMR_APPLY_SUBTITLES,          // 290 write only: SubtitlesChoice
    MFMR_APPLY_BITRATE,            // 291 write only: BitrateChoice
};

constexpr int MFMR_FIRST = MFMR_UID;
constexpr int MFMR_LAST = MFMR_APPLY_BITRATE;

// The output format id of a row ("mp4", "gif"), beside the localized name of MFMR_PRESET_NAME:
// format tests compare ids, so the rows behave alike in every language.
constexpr int MFMR_OUTPUT_FORMAT_ID = MFMR_LAST + 1; // 292 QString
// The row's item converts in a batch that is paused (its status stays converting).
constexpr int MFMR_CONVERSION_PAUSED = MFMR_LAST + 2; // 293 bool
// The preview picture as the item keeps it (compressed; MFMR_PREVIEW decodes it): rows decode it
// at the size they show it, also on a worker for rows about to come into sight.
constexpr int MFMR_PREVIEW_PICTURE = MFMR_LAST + 3; // 294 PreviewPicture

// Expected output size (lower, upper) in bytes.
using SizePair = QPair<quint64, quint64>;
// Audio choice of a row: (number of audio streams the chooser saw, chosen positions).
using AudioChoice = QPair<unsigned long, QVector<int>>;
// Subtitle choice of another row: (checked index, number of subtitle streams).
using SubtitlesChoice = QPair<unsigned long, unsigned long>;
// Bitrate choice of another row: ((bitrate mode, bitrate or quality), image quality).
using BitrateChoice = QPair<QPair<std::string, boost::optional<long long>>, boost::optional<long long>>;

// Registers the value types with Qt's meta-type system (harmless to repeat).
void RegisterMediaFileMetaTypes();

} // namespace Velmora

Q_DECLARE_METATYPE(MediaFileItemStates)
Q_DECLARE_METATYPE(MediaFileItemPreviewType)
Q_DECLARE_METATYPE(Velmora::DataItemStatus)
Q_DECLARE_METATYPE(Velmora::TranscodingFeatures)
Q_DECLARE_METATYPE(Velmora::SubtitlesManager*)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(boost::optional<long long>)
Q_DECLARE_METATYPE(Velmora::AudioChoice)
Q_DECLARE_METATYPE(Velmora::BitrateChoice)
Q_DECLARE_METATYPE(Velmora::Proc::ProcessingError)
Q_DECLARE_METATYPE(Velmora::PreviewPicture)
