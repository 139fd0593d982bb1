/*
 * Builds the form for a custom preset and turns its fields back into a preset that can be stored.
 * A static table of containers and codecs drives the choices: picking a container refills both
 * codec boxes, leaving out codecs whose encoder the media core doesn't have. The fields start from
 * a source preset if one was given, and BuildPreset later overlays them on that preset's stream
 * settings, so details the form doesn't show survive while the codec stays the same. Accepting
 * runs name check, build, validation and storing in that order, and a failure in one of these
 * steps shows a message and keeps the dialog open.
 */
#include "Applications/Reelsmith/Presets/PresetDialog.h"

#include "LoomToolbox/AlertBox.h"
#include "MediaEngine/MediaCore.h"
#include "PipelineFacets/FilterIds.h"
#include "SetupFacets/FormatInfo.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <glog/logging.h>

#include <vector>

namespace Velmora::Gui {
namespace {

// The id goes into a preset's codecId and is what the boxes search by, the encoder is what gets
// tested for existence and stored beside it, and the name is only shown. Id and encoder can
// differ, as with "h264" and "libx264".
struct Codec
{
    const char* id;
    const char* encoder;
    const char* name;
};

// The order of the codecs matters: the first one whose encoder exists becomes the choice when the
// previous codec can't be kept.
struct Container
{
    const char* formatId;
    std::vector<Codec> video; // empty: audio only
    std::vector<Codec> audio;
};

const Codec kH264{"h264", "libx264", "H.264"};
const Codec kHevc{"hevc", "libx265", "H.265"};
const Codec kMpeg4{"mpeg4", "mpeg4", "MPEG-4"};
const Codec kVp8{"vp8", "libvpx", "VP8"};
const Codec kVp9{"vp9", "libvpx-vp9", "VP9"};
const Codec kAac{"aac", "aac", "AAC"};
const Codec kMp3{"mp3", "libmp3lame", "MP3"};
const Codec kAc3{"ac3", "ac3", "AC3"};
const Codec kOpus{"opus", "libopus", "Opus"};
const Codec kVorbis{"vorbis", "libvorbis", "Vorbis"};
const Codec kFlac{"flac", "flac", "FLAC"};
const Codec kPcm{"pcm_s16le", "pcm_s16le", "PCM"};

// Built on the first call and kept until the program ends, so pointers into it, such as those from
// FindContainer, stay valid. The first entry, mp4, is also the fallback for a source preset whose
// format is not listed.
const std::vector<Container>& Containers()
{
    static const std::vector<Container> containers = {
        {"mp4", {kH264, kHevc, kMpeg4}, {kAac, kMp3, kAc3}},
        {"mkv", {kH264, kHevc, kVp9, kMpeg4}, {kAac, kMp3, kOpus, kVorbis, kFlac, kAc3}},
        {"mov", {kH264, kMpeg4}, {kAac, kPcm}},
        {"avi", {kMpeg4, kH264}, {kMp3, kAc3, kPcm}},
        {"webm", {kVp9, kVp8}, {kOpus, kVorbis}},
        {"mp3", {}, {kMp3}},
        {"m4a", {}, {kAac}},
        {"flac", {}, {kFlac}},
        {"ogg", {}, {kVorbis, kOpus}},
        {"wav", {}, {kPcm}},
    };
    return containers;
}

// Compares the text of the identifiers, case-sensitively; an unknown or empty id gives null, so
// callers have to check.
const Container* FindContainer(const std::string& formatId)
{
    for (const Container& c : Containers()) {
        if (formatId == c.formatId)
            return &c;
    }
    return nullptr;
}

// Refills the box and selects the codec with the id in keep if it is still on offer. Going from
// mp4 to mkv with "hevc" chosen keeps H.265; going to webm finds no match and takes index 0, which
// is VP9 if its encoder exists. With an empty list, or no encoder present, the box ends up empty
// and disabled.
void FillCodecs(QComboBox* box, const std::vector<Codec>& codecs, const std::string& keep)
{
    box->clear();
    int keepIndex = -1;
    for (const Codec& codec : codecs) {
        if (!Media::EncoderExists(codec.encoder))
            continue;
        // The index is taken before the item is added, when count() equals the position the item
        // will get.
        if (keep == codec.id)
            keepIndex = box->count();
        box->addItem(QString::fromLatin1(codec.name), QString::fromLatin1(codec.id));
        // The encoder travels in a second data role, so BuildPreset can read id and encoder from
        // the same selected entry.
        box->setItemData(box->count() - 1, QString::fromLatin1(codec.encoder), Qt::UserRole + 1);
    }
    box->setCurrentIndex(keepIndex >= 0 ? keepIndex : 0);
    box->setEnabled(box->count() > 0);
}

} // namespace

PresetDialog::PresetDialog(std::shared_ptr<App::ISettingsManager> settings,
                           boost::intrusive_ptr<ClientAPI::PresetStorage> storage, Conf::PresetList presets,
                           boost::intrusive_ptr<const Conf::IPreset> presetToEdit, bool, QWidget* parent)
    : QDialog(parent)
    , m_settings(std::move(settings))
    , m_storage(std::move(storage))
    , m_presets(std::move(presets))
    , m_source(std::move(presetToEdit))
{
    setObjectName(QStringLiteral("PresetDialog"));
    setWindowTitle(tr("Custom preset"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("presetName"));
    form->addRow(tr("Name:"), m_name);
    m_container = new QComboBox(this);
    m_container->setObjectName(QStringLiteral("container"));
    // The format id is kept as item data and used for every lookup, so the visible name can change
    // freely. If no format record is found, the id itself is shown.
    for (const Container& c : Containers()) {
        const Conf::FormatRecord* record = Conf::FindFormat(c.formatId);
        m_container->addItem(QString::fromLatin1(record ? record->name : c.formatId),
                             QString::fromLatin1(c.formatId));
    }
    form->addRow(tr("Container:"), m_container);
    m_videoCodec = new QComboBox(this);
    m_videoCodec->setObjectName(QStringLiteral("videoCodec"));
    form->addRow(tr("Video codec:"), m_videoCodec);
    m_width = new QSpinBox(this);
    m_width->setObjectName(QStringLiteral("width"));
    m_width->setRange(0, 7680);
    // Qt shows the special text when a spin box is at its minimum, so 0 reads as "Same as input"
    // here and as "Automatic" in the bitrate boxes. BuildPreset relies on 0 having that meaning.
    m_width->setSpecialValueText(tr("Same as input"));
    form->addRow(tr("Frame width:"), m_width);
    m_height = new QSpinBox(this);
    m_height->setObjectName(QStringLiteral("height"));
    m_height->setRange(0, 4320);
    m_height->setSpecialValueText(tr("Same as input"));
    form->addRow(tr("Frame height:"), m_height);
    m_videoBitrate = new QSpinBox(this);
    m_videoBitrate->setObjectName(QStringLiteral("videoBitrate"));
    m_videoBitrate->setRange(0, 100000);
    m_videoBitrate->setSuffix(QStringLiteral(" kbps"));
    m_videoBitrate->setSpecialValueText(tr("Automatic"));
    form->addRow(tr("Video bitrate:"), m_videoBitrate);
    m_audioCodec = new QComboBox(this);
    m_audioCodec->setObjectName(QStringLiteral("audioCodec"));
    form->addRow(tr("Audio codec:"), m_audioCodec);
    m_audioBitrate = new QSpinBox(this);
    m_audioBitrate->setObjectName(QStringLiteral("audioBitrate"));
    m_audioBitrate->setRange(0, 640);
    m_audioBitrate->setSuffix(QStringLiteral(" kbps"));
    m_audioBitrate->setSpecialValueText(tr("Automatic"));
    form->addRow(tr("Audio bitrate:"), m_audioBitrate);
    m_sampleRate = new QComboBox(this);
    m_sampleRate->setObjectName(QStringLiteral("sampleRate"));
    // The data -1 is written to the preset as its sample rate, and the preset rows show that value
    // as "Same as input" too.
    m_sampleRate->addItem(tr("Same as input"), -1);
    for (int rate : {22050, 32000, 44100, 48000})
        m_sampleRate->addItem(QString::number(rate), rate);
    form->addRow(tr("Sample rate:"), m_sampleRate);
    m_channels = new QComboBox(this);
    m_channels->setObjectName(QStringLiteral("channels"));
    m_channels->addItem(tr("Same as input"),
                        QString::fromLatin1(Conf::IFormatCodecAudio::TAG_CH_LAYOUT_UNKNOWN));
    m_channels->addItem(tr("Mono"), QStringLiteral("mono"));
    m_channels->addItem(tr("Stereo"), QStringLiteral("stereo"));
    form->addRow(tr("Channels:"), m_channels);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PresetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PresetDialog::reject);
    // Connected only after the form is complete: adding the first container already changes the
    // current index, and the handler uses the codec boxes and spin boxes, which didn't exist at
    // that point.
    connect(m_container, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { OnContainerChanged(); });

    // Both paths end in OnContainerChanged, because the first container was selected before the
    // signal was connected and the codec boxes are still empty.
    if (m_source)
        LoadFrom(*m_source);
    else
        OnContainerChanged();
}

PresetDialog::~PresetDialog() = default;

void PresetDialog::SetTagList(std::list<std::string> tags)
{
    m_tags = std::move(tags);
}

// Container first, then the codecs: the codec boxes hold only what the selected container offers,
// so searching them earlier would find nothing or the wrong list. A codec that is not on offer
// leaves the default that FillCodecs chose.
void PresetDialog::LoadFrom(const Conf::IPreset& preset)
{
    m_name->setText(tr("%1 (custom)").arg(QString::fromStdString(preset.GetName())));
    int index = m_container->findData(QString::fromStdString(preset.GetFormatId()));
    // Signals are blocked and the handler is called by hand, so it runs exactly once. Without the
    // call, a source whose container is already at index 0 would cause no signal and leave the
    // codec boxes empty.
    m_container->blockSignals(true);
    m_container->setCurrentIndex(index >= 0 ? index : 0);
    m_container->blockSignals(false);
    OnContainerChanged();
    if (const auto& video = preset.GetVideoSettings()) {
        const int i = m_videoCodec->findData(QString::fromStdString(video->codecId));
        if (i >= 0)
            m_videoCodec->setCurrentIndex(i);
        // For other size modes the fields stay at 0, which stands for the input size.
        if (video->frameSizeMode == Proc::IResize::FRAME_SIZE_CUSTOM) {
            m_width->setValue(int(video->width));
            m_height->setValue(int(video->height));
        }
        // Only a constant bitrate is shown; otherwise the field stays on "Automatic" and
        // BuildPreset leaves the source's rate settings alone. The division drops the remainder,
        // so 128500 is shown as 128.
        if (video->bitrateMode == Conf::IFormatCodec::TAG_BITRATE_MODE_CBR && video->bitrate > 0)
            m_videoBitrate->setValue(int(video->bitrate / 1000));
    }
    if (const auto& audio = preset.GetAudioSettings()) {
        const int i = m_audioCodec->findData(QString::fromStdString(audio->codecId));
        if (i >= 0)
            m_audioCodec->setCurrentIndex(i);
        if (audio->bitrate > 0)
            m_audioBitrate->setValue(int(audio->bitrate / 1000));
        const int rate = m_sampleRate->findData(int(audio->sampleRate));
        // A rate that is not in the list selects the first entry, "Same as input"; the channel
        // layout below works the same way.
        m_sampleRate->setCurrentIndex(rate >= 0 ? rate : 0);
        const int layout = m_channels->findData(QString::fromStdString(audio->layout));
        m_channels->setCurrentIndex(layout >= 0 ? layout : 0);
    }
}

// The current codec ids are read as arguments before FillCodecs clears the boxes. An audio-only
// container empties the video box, so the video codec choice is lost on the way back, but the size
// and bitrate values are only disabled and return unchanged.
void PresetDialog::OnContainerChanged()
{
    const Container* container = FindContainer(m_container->currentData().toString().toStdString());
    if (!container)
        return;
    FillCodecs(m_videoCodec, container->video, m_videoCodec->currentData().toString().toStdString());
    FillCodecs(m_audioCodec, container->audio, m_audioCodec->currentData().toString().toStdString());
    const bool video = !container->video.empty();
    for (QWidget* w : {static_cast<QWidget*>(m_width), static_cast<QWidget*>(m_height),
                       static_cast<QWidget*>(m_videoBitrate)})
        w->setEnabled(video);
}

// Works on a new preset and leaves the source untouched, so it can be called at any time. The
// result has no identifier yet.
Conf::MutablePresetPtr PresetDialog::BuildPreset() const
{
    Conf::MutablePresetPtr preset(new Conf::Preset());
    const std::string formatId = m_container->currentData().toString().toStdString();
    preset->SetName(m_name->text().trimmed().toStdString());
    preset->SetFormatId(formatId);
    // The source's icon fits only as long as the container is the same; after a change, or without
    // a source icon key, the format id serves as the key.
    preset->SetIconKey(m_source && m_source->GetFormatId() == formatId && !m_source->GetIconKey().empty()
                           ? m_source->GetIconKey()
                           : formatId);
    preset->SetUserPreset(true);
    preset->SetTags({Conf::IPreset::USER_PRESETS_TAG});

    const Container* container = FindContainer(formatId);
    if (container && !container->video.empty() && m_videoCodec->count() > 0) {
        Conf::VideoStreamSettings video;
        if (m_source && m_source->GetVideoSettings())
            video = *m_source->GetVideoSettings();
        const std::string codec = m_videoCodec->currentData().toString().toStdString();
        // Settings copied from the source belong to its codec, so another codec starts from fresh
        // settings at 2000000 bits per second. This also covers a source without video settings
        // whose default codec id doesn't match.
        if (codec != video.codecId) {
            video = Conf::VideoStreamSettings();
            video.bitrateMode = Conf::IFormatCodec::TAG_BITRATE_MODE_CBR;
            video.bitrate = 2000000;
        }
        video.codecId = codec;
        video.encoder = m_videoCodec->currentData(Qt::UserRole + 1).toString().toStdString();
        // The field counts in thousands: 2500 becomes 2500000. A value here also replaces the
        // source's bitrate mode and quality, while 0 keeps whatever was copied or set above.
        if (m_videoBitrate->value() > 0) {
            video.bitrateMode = Conf::IFormatCodec::TAG_BITRATE_MODE_CBR;
            video.bitrate = std::int64_t(m_videoBitrate->value()) * 1000;
            video.quality = -1;
        }
        // Both sides are needed for a custom size; 1280 by 0 counts as the original size. Clearing
        // the lowest bit rounds down, so 1281 becomes 1280.
        if (m_width->value() > 0 && m_height->value() > 0) {
            // Even sizes: most encoders refuse odd ones.
            video.frameSizeMode = Proc::IResize::FRAME_SIZE_CUSTOM;
            video.width = m_width->value() & ~1;
            video.height = m_height->value() & ~1;
            video.resizeMode = Proc::IResize::MODE_SMART_FIT;
        } else {
            video.frameSizeMode = Proc::IResize::FRAME_SIZE_ORIGINAL;
            video.width = video.height = 0;
        }
        preset->SetVideoSettings(video);
    }
    if (m_audioCodec->count() > 0) {
        Conf::AudioStreamSettings audio;
        if (m_source && m_source->GetAudioSettings())
            audio = *m_source->GetAudioSettings();
        const std::string codec = m_audioCodec->currentData().toString().toStdString();
        // As with video, a changed codec drops the copied settings. FLAC and PCM start with a
        // bitrate of 0, the others with 128000, and for those two the bitrate field is ignored
        // further down.
        if (codec != audio.codecId) {
            audio = Conf::AudioStreamSettings();
            audio.bitrate = codec == "flac" || codec == "pcm_s16le" ? 0 : 128000;
        }
        audio.codecId = codec;
        audio.encoder = m_audioCodec->currentData(Qt::UserRole + 1).toString().toStdString();
        audio.bitrateMode = Conf::IFormatCodec::TAG_BITRATE_MODE_CBR;
        if (m_audioBitrate->value() > 0 && codec != "flac" && codec != "pcm_s16le")
            audio.bitrate = std::int64_t(m_audioBitrate->value()) * 1000;
        audio.sampleRate = m_sampleRate->currentData().toInt();
        audio.layout = m_channels->currentData().toString().toStdString();
        preset->SetAudioSettings(audio);
    }
    return preset;
}

// Closes the dialog only when the preset has been stored; every early return leaves the fields as
// the user typed them.
void PresetDialog::accept()
{
    if (m_name->text().trimmed().isEmpty()) {
        Util::AlertBox::Exec(Util::AlertBox::Error, QString(), tr("Please enter a name for the preset."),
                             QMessageBox::Ok, this);
        return;
    }
    const Conf::MutablePresetPtr preset = BuildPreset();
    // The catalogue gives the new preset its identifier; check the rest.
    Conf::Preset checked(*preset);
    // The temporary id is set on a copy, so it never reaches AddUserPreset with the real preset.
    checked.SetId("user_preset");
    const std::vector<std::string> problems = ClientAPI::PresetStorage::Validate(checked);
    if (!problems.empty()) {
        QString text;
        for (const std::string& p : problems)
            text += QString::fromStdString(p) + QLatin1Char('\n');
        Util::AlertBox::Exec(Util::AlertBox::Error, QString(), tr("The preset can't be saved:\n%1").arg(text),
                             QMessageBox::Ok, this);
        return;
    }
    // Storing can throw, and an exception must not escape from a slot into Qt's event loop.
    // m_result is assigned only on success, so it stays null after a failed first attempt.
    try {
        m_result = m_storage->AddUserPreset(*preset);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can not add user preset: " << e.what();
        Util::AlertBox::Exec(Util::AlertBox::Error, QString(),
                             tr("The preset can't be saved: %1").arg(QString::fromUtf8(e.what())),
                             QMessageBox::Ok, this);
        return;
    }
    QDialog::accept();
}

} // namespace Velmora::Gui
