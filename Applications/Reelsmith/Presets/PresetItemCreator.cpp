/*
 * Turns presets and preset groups into list items whose data roles carry everything a row shows:
 * texts, pictures and acceleration type. Stream descriptions are read as property trees, their
 * media-core ids are mapped to display names and translated, and unreadable ones are logged while
 * the item is still made. Pictures are searched from the most specific to the most general, ending
 * in a default tile. The tag tests at the end sort groups by prefix, and the icon search uses two
 * of them to find a group picture.
 */
#include "Applications/Reelsmith/Presets/PresetItemCreator.h"

#include "Applications/Reelsmith/Presets/AccelerationCapabilitiesHandler.h"
#include "BaseTranslation/LocalizationManager.h"
#include "PipelineFacets/FilterIds.h"
#include "SetupFacets/FormatConstants.h"
#include "Velmora/Core/Interfaces/Exceptions.h"
#include "Velmora/Exception.h"

#include <QCoreApplication>
#include <QListWidgetItem>
#include <QPixmap>

#include <glog/logging.h>

#include <map>
#include <stdexcept>

// The pictures live in the program's icon resources, in this static library; register them
// before first use.
static void InitPresetIconResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(Icons);
        return true;
    }();
    (void)done;
}

namespace Velmora {
namespace {

const char* const kPresetIconPattern = ":/PresetsWidget/PresetIcons/Presets/%1.png";
const char* const kGroupIconPattern = ":/PresetsWidget/PresetIcons/Groups/%1.png";
const char* const kDeviceDefaultIcon = ":/PresetsWidget/PresetIcons/Groups/device_default.png";
const char* const kFormatDefaultIcon = ":/PresetsWidget/PresetIcons/Groups/format_default.png";
const char* const kUserDefaultIcon = ":/PresetsWidget/PresetIcons/Presets/user_default.png";

// All texts share one fixed context, so the free functions here can translate without a QObject,
// and the translation files must use the same context name.
QString Tr(const char* text)
{
    return QCoreApplication::translate("PresetItemCreator", text);
}

QIcon IconOf(const QPixmap& pixmap)
{
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    return icon;
}

// Display names of the media-core identifiers the preset rows show.
const std::map<std::string, std::string>& CoreNames()
{
    static const std::map<std::string, std::string> names = {
        {"h264", "H.264"},
        {"hevc", "H.265"},
        {"vp8", "VP8"},
        {"vp9", "VP9"},
        {"flv1", "FLV1"},
        {"h263", "H.263"},
        {"mpeg4", "MPEG-4"},
        {"mpeg1video", "MPEG-1"},
        {"mpeg2video", "MPEG-2"},
        {"theora", "Theora"},
        {"wmv2", "WMV"},
        {"prores", "ProRes"},
        {"mjpeg", "JPEG"},
        {"png", "PNG"},
        {"gif", "GIF"},
        {"webp", "WebP"},
        {"tiff", "TIFF"},
        {"bmp", "BMP"},
        {"aac", "AAC"},
        {"mp3", "MP3"},
        {"ac3", "AC3"},
        {"amr_nb", "AMR"},
        {"opus", "Opus"},
        {"vorbis", "Vorbis"},
        {"flac", "FLAC"},
        {"alac", "ALAC"},
        {"wmav2", "WMA"},
        {"mp2", "MP2"},
        {"pcm_s16le", "PCM"},
        {"pcm_s16be", "PCM"},
        {"mono", "Mono"},
        {"stereo", "Stereo"},
        {"5.1", "5.1"},
        {"frame_size_original", "Original size"},
        {"custom", "Custom size"},
    };
    return names;
}

} // namespace

// The display name, not the id, is what gets translated: "hevc" becomes "H.265" and that is looked
// up. An id missing from the table is passed on as it is, so a new codec still shows something
// readable.
QString LocalizeCoreId(const std::string& id)
{
    const auto it = CoreNames().find(id);
    const std::string text = it != CoreNames().end() ? it->second : id;
    return QString::fromStdString(Core::LocalizationManager::Instance().Translate("core", text, "core"));
}

PresetItemCreator::PresetItemCreator()
    : m_resourcesReady((InitPresetIconResources(), true))
    , m_swiftpassIcon(QStringLiteral(":/presets/lossless_ready.png"))
    , m_intelIcon(QStringLiteral(":/presets/intel_hw_ready.png"))
    , m_nvidiaIcon(QStringLiteral(":/presets/nvenc_ready.png"))
    , m_amdIcon(QStringLiteral(":/presets/amf_ready.png"))
{
}

PresetItemCreator::~PresetItemCreator() = default;

void PresetItemCreator::SetAccelerationHandler(std::shared_ptr<AccelerationCapabilitiesHandler> handler)
{
    m_accelerationHandler = std::move(handler);
}

// The item has no list yet, so the caller owns it until it is added to a QListWidget.
QListWidgetItem* PresetItemCreator::CreatePresetGroupItem(const std::string& groupTag,
                                                          const std::string& displayName)
{
    // Fetched before the item is allocated, because an empty tag makes PresetGroupIcon throw and
    // the item would otherwise leak.
    const QIcon icon = PresetGroupIcon(groupTag);
    auto* item = new QListWidgetItem(nullptr, 0);
    item->setData(Qt::DisplayRole, QString::fromStdString(displayName));
    item->setData(Qt::DecorationRole, icon);
    item->setData(PresetGroupTagRole, QString::fromStdString(groupTag));
    return item;
}

// Throws for a null preset; otherwise the caller gets an item that belongs to no list yet. The
// name role repeats the display text because InGroupItem reads its label from there.
QListWidgetItem* PresetItemCreator::CreatePresetItem(boost::intrusive_ptr<const Conf::IPreset> preset,
                                                     const std::string& localizedName, PresetGroupType group)
{
    if (!preset)
        VELMORA_THROW(std::invalid_argument("Preset can't be NULL"));

    const QString name = QString::fromStdString(localizedName);
    const QString format = QString::fromStdString(preset->GetFormatName());
    QString audioCodec, sampleRate, channels, videoCodec, resolution;
    try {
        Core::Property video;
        Core::Property audio;
        bool hasVideo = false;
        bool hasAudio = false;
        // Streams of other types are skipped, and if several share a type the last one wins: with
        // two audio streams, the row describes the second.
        for (std::size_t i = 0; i < preset->GetStreamDescriptionCount(); ++i) {
            Core::Property description = preset->GetStreamDescription(i);
            const std::string type = description[Conf::IPreset::KEY_TYPE_ID].GetString();
            if (type == Conf::IPreset::STREAM_TYPE_VIDEO) {
                video = description;
                hasVideo = true;
            } else if (type == Conf::IPreset::STREAM_TYPE_AUDIO) {
                audio = description;
                hasAudio = true;
            }
        }
        if (hasAudio)
            FillAudioStreamDescription(audio, audioCodec, sampleRate, channels);
        if (hasVideo)
            FillVideoStreamDescription(video, videoCodec, resolution);
    } catch (const Core::PropertyException& e) {
        LOG(ERROR) << "Exception has been caught while processing preset with name " << preset->GetName()
                   << ". Details: " << e.what();
    }
    // An empty video codec gets a visible text, whereas an empty audio codec is stored as it is
    // and makes InGroupItem hide its label.
    if (videoCodec.isEmpty())
        videoCodec = Tr("No video");

    auto* item = new QListWidgetItem(nullptr, 0);
    item->setData(Qt::DisplayRole, name);
    item->setData(Qt::DecorationRole, PresetIcon(preset, std::string()));
    item->setData(PresetIdRole, QString::fromStdString(preset->GetId()));
    item->setData(PresetNameRole, name);
    item->setData(PresetIconRole, PresetIcon(preset, std::string()));
    item->setData(PresetGroupTypeRole, int(group));
    item->setData(PresetFormatRole, format.toUpper());
    item->setData(PresetResolutionRole, resolution);
    item->setData(PresetVideoCodecRole, videoCodec);
    item->setData(PresetAudioCodecRole, audioCodec);
    // Each icon is stored under its own role, and AccelerationIconRole holds the number of the
    // role that applies. It starts as "none" so that the row has a valid type even without a
    // handler.
    item->setData(SwiftpassIconRole, m_swiftpassIcon);
    item->setData(IntelIconRole, m_intelIcon);
    item->setData(NvidiaIconRole, m_nvidiaIcon);
    item->setData(AmdIconRole, m_amdIcon);
    item->setData(AccelerationIconRole, int(NoAccelerationIconRole));
    // Comes last, when the other roles are already filled and the default type is set, so the
    // handler's result is not overwritten.
    if (m_accelerationHandler)
        m_accelerationHandler->UpdateAdditionalIconRoleForItem(item);
    return item;
}

// Tries the preset's id, then its icon key, then a group picture, then a default. A user preset
// with the key "mp4" and no picture for its own id, for instance, uses
// ":/PresetsWidget/PresetIcons/Presets/mp4.png".
QIcon PresetItemCreator::PresetIcon(boost::intrusive_ptr<const Conf::IPreset> preset,
                                    const std::string& groupTag) const
{
    if (!preset)
        VELMORA_THROW(std::invalid_argument("Preset can't be NULL"));

    QPixmap pixmap(QString::fromLatin1(kPresetIconPattern).arg(QString::fromStdString(preset->GetId())));
    if (pixmap.isNull() && !preset->GetIconKey().empty())
        pixmap = QPixmap(
            QString::fromLatin1(kPresetIconPattern).arg(QString::fromStdString(preset->GetIconKey())));
    // A group named by the caller comes before the preset's own tags. CreatePresetItem passes an
    // empty tag, so there the first format or device tag decides, in the order GetTags returns
    // them.
    if (pixmap.isNull()) {
        if (!groupTag.empty())
            return PresetGroupIcon(groupTag);
        for (const std::string& tag : preset->GetTags()) {
            if (IsFormatGroup(tag) || IsDeviceGroup(tag))
                return PresetGroupIcon(tag);
        }
        // A preset the user made or edited by hand may have no picture and no group: it still
        // gets a tile rather than stopping the browser.
        LOG(WARNING) << "Preset without icon and group, default icon used: " << preset->GetId();
        pixmap = QPixmap(QString::fromLatin1(preset->IsUserPreset() ? kUserDefaultIcon : kFormatDefaultIcon));
    }
    return IconOf(pixmap);
}

// Throws for an empty tag. A tag without a picture of its own gets the device tile if it has the
// device prefix, and the format tile in all other cases.
QIcon PresetItemCreator::PresetGroupIcon(const std::string& groupTag) const
{
    if (groupTag.empty())
        VELMORA_THROW(std::invalid_argument("Preset group name can't be empty"));
    QPixmap pixmap(QString::fromLatin1(kGroupIconPattern).arg(QString::fromStdString(groupTag)));
    if (pixmap.isNull())
        pixmap =
            QPixmap(QString::fromLatin1(IsDeviceGroup(groupTag) ? kDeviceDefaultIcon : kFormatDefaultIcon));
    return IconOf(pixmap);
}

// Sets the three strings one after another, so an exception part way leaves the later ones
// untouched; CreatePresetItem catches it.
void PresetItemCreator::FillAudioStreamDescription(const Core::Property& stream, QString& codec,
                                                   QString& sampleRate, QString& channels)
{
    codec = LocalizeCoreId(
        stream[Conf::IPreset::KEY_FILTER_AUDIO_CODEC][Conf::IFormatCodec::TAG_CODEC_ID].GetString());
    const Core::Property& resample = stream[Proc::IFilterResample::CLASS_ID][Proc::IResample::CLASS_ID];
    const long long rate = resample[Conf::IFormatCodecAudio::TAG_SAMPLE_RATE].GetInt64();
    // -1 is the value PresetDialog stores for "Same as input"; any other rate is shown as a plain
    // number, such as 44100.
    sampleRate = rate == -1 ? Tr("Same as input") : QStringLiteral("%1").arg(rate);
    const std::string layout = resample[Conf::IFormatCodecAudio::TAG_LAYOUT].GetString();
    channels = layout == Conf::IFormatCodecAudio::TAG_CH_LAYOUT_UNKNOWN ? Tr("Same as input")
                                                                        : LocalizeCoreId(layout);
}

void PresetItemCreator::FillVideoStreamDescription(const Core::Property& stream, QString& codec,
                                                   QString& resolution)
{
    codec = LocalizeCoreId(
        stream[Conf::IPreset::KEY_FILTER_VIDEO_CODEC][Conf::IFormatCodec::TAG_CODEC_ID].GetString());
    const Core::Property& resize = stream[Proc::IFilterResize::CLASS_ID][Proc::IResize::CLASS_ID];
    const std::string mode = resize[Proc::IResize::FRAME_SIZE_MODE].GetString();
    // Only the custom mode has numbers to show. Other modes are shown by name, so
    // "frame_size_original" reads "Original size" before translation.
    if (mode != Proc::IResize::FRAME_SIZE_CUSTOM) {
        resolution = LocalizeCoreId(mode);
        return;
    }
    // Caught here rather than in the caller, so a missing width or height costs only the numbers:
    // the codec is kept and the size reads "Custom size".
    try {
        const long long w = resize[Conf::IFormatCodecVideo::TAG_WIDTH].GetInt64();
        const long long h = resize[Conf::IFormatCodecVideo::TAG_HEIGHT].GetInt64();
        const std::string fit = resize[Proc::IResize::MODE].GetString();
        // Fit modes other than these two show the bare size. With 1280 by 720, smart fit gives
        // "fit to 1280x720" and an unlisted mode gives "1280x720".
        QString prefix;
        if (fit == Proc::IResize::MODE_SMART_FIT)
            prefix = Tr("fit to");
        else if (fit == Proc::IResize::MODE_UP_TO)
            prefix = Tr("up to");
        resolution = prefix.isEmpty() ? QStringLiteral("%1x%2").arg(w).arg(h)
                                      : QStringLiteral("%1 %2x%3").arg(prefix).arg(w).arg(h);
    } catch (const Core::PropertyException& e) {
        LOG(ERROR) << "Exception has been caught while getting frame sizes with custom resolution. Details: "
                   << e.what();
        resolution = LocalizeCoreId(Proc::IResize::FRAME_SIZE_CUSTOM);
    }
}

// A case-sensitive prefix test, so the tag must begin with the device prefix exactly as written;
// an empty tag can't match a non-empty prefix.
bool IsDeviceGroup(std::string tag)
{
    return QString::fromStdString(tag).startsWith(QLatin1String(Conf::IPreset::DEVICE_TAG_PREFIX),
                                                  Qt::CaseSensitive);
}

bool IsFormatGroup(std::string tag)
{
    return QString::fromStdString(tag).startsWith(QLatin1String(Conf::IPreset::FORMAT_TAG_PREFIX),
                                                  Qt::CaseSensitive);
}

namespace {
// Matches beginnings, not whole tags: with the prefix "format_mp4", a longer tag such as
// "format_mp4_x" counts as well.
bool StartsWithAny(const std::string& tag, std::initializer_list<const char*> prefixes)
{
    const QString text = QString::fromStdString(tag);
    for (const char* prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix), Qt::CaseSensitive))
            return true;
    }
    return false;
}
} // namespace

// None of these prefixes is the beginning of one in isAudioFormat, or the other way round, so no
// tag counts as both. Keep that in mind when adding one: "format_ogv" is video while "format_ogg"
// is audio.
bool isVideoFormat(const std::string& tag)
{
    return StartsWithAny(tag,
                         {"format_general_video",
                          "format_dvd_video",
                          "format_hd_video",
                          "format_4k_video",
                          "format_upscale",
                          "format_html5_video",
                          "format_online_video",
                          "format_web_compatible_video",
                          "format_3gpp__gsm",
                          "format_3gpp2__cdma",
                          "format_avi",
                          "format_flv__flash_video",
                          "format_m2ts__mpeg2_ts",
                          "format_mkv",
                          "format_mov__quicktime",
                          "format_mp4",
                          "format_hevc",
                          "format_mpg",
                          "format_ogv",
                          "format_swf",
                          "format_m4v",
                          "format_mxf",
                          "format_webm_vp8",
                          "format_wmv"});
}

// Short prefixes reach further than they seem to: "format_au" also matches every tag that begins
// with "format_audio". A tag in neither list is neither video nor audio, so a false result here
// doesn't mean video.
bool isAudioFormat(const std::string& tag)
{
    return StartsWithAny(tag,
                         {"format_general_audio", "format_aac", "format_audio_apple", "format_flac",
                          "format_mp3", "format_ogg", "format_wav", "format_aiff", "format_ac3", "format_au",
                          "format_f4a", "format_mka", "format_wma"});
}

} // namespace Velmora
