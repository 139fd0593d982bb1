/*
 * Narrows a list of detected devices to those whose preset can be looked up, shows one of them and
 * remembers which one the user accepted. ShowDialog() builds the offered list, and the combo box
 * and Apply() address it by index, so its order must match the rows. ShowOffered() is the single
 * place that moves the current index and fills the labels from device and preset. The chosen
 * device is cleared at the start of each run that has devices and set only in Apply().
 */
#include "Applications/Reelsmith/Presets/DeviceDetectionDialog.h"

#include "ui_DeviceDetectionDialog.h"

#include "Applications/Reelsmith/Presets/PresetItemCreator.h"
#include "LoomToolbox/DialogService.h"
#include "PipelineFacets/FilterIds.h"
#include "SetupFacets/FormatConstants.h"
#include "Velmora/Core/Interfaces/Exceptions.h"
#include "Velmora/Exception.h"

#include <QCoreApplication>
#include <QEvent>

#include <glog/logging.h>

#include <algorithm>
#include <stdexcept>

using namespace Velmora;

namespace {

QString TrItem(const char* text)
{
    return QCoreApplication::translate("PresetItemCreator", text);
}

} // namespace

DeviceDetectionDialog::DeviceDetectionDialog(boost::intrusive_ptr<ClientAPI::PresetStorage> storage,
                                             QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_DeviceDetectionDialog>())
    , m_storage(std::move(storage))
{
    // Queued connections need the type registered under the name used in the signal's signature.
    qRegisterMetaType<Device>("Device");
    m_ui->setupUi(this);
    connect(m_ui->devicesComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceDetectionDialog::CurrentDeviceChanged);
    connect(m_ui->okButton, &QPushButton::clicked, this, &DeviceDetectionDialog::Apply);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &DeviceDetectionDialog::reject);
}

DeviceDetectionDialog::~DeviceDetectionDialog() = default;

int DeviceDetectionDialog::ShowDialog(std::vector<Device> devices, bool showDontShowAgain)
{
    if (devices.empty())
        VELMORA_THROW(std::logic_error("The list of devices is empty"));
    // A run that ends without acceptance thus leaves an empty device in GetDevice(), not the one
    // from an earlier run.
    m_chosen = Device();
    m_devices = std::move(devices);

    // Only devices with a preset are offered, and a name once: the first device carrying it.
    m_offered.clear();
    // For example, "Phone" with preset A, "Phone" with preset B and "Tablet" with an unknown
    // preset leave one entry, the first "Phone", and so the single-device page.
    for (const Device& device : m_devices) {
        if (!GetDevicePreset(device))
            continue;
        const bool named = std::any_of(m_offered.begin(), m_offered.end(),
                                       [&](const Device& o) { return o.displayName == device.displayName; });
        if (!named)
            m_offered.push_back(device);
    }
    if (m_offered.empty())
        return 0;

    if (m_offered.size() == 1) {
        m_ui->stackedWidget->setCurrentWidget(m_ui->oneDevicePage);
    } else {
        m_ui->stackedWidget->setCurrentWidget(m_ui->multipleDevicePage);
        FillDevicesComboBox();
    }
    // Needed on both pages: the single-device page has no selection event, and the combo box was
    // filled with its signals blocked.
    ShowOffered(0);
    m_ui->dontShowCheckBox->setVisible(showDontShowAgain);
    // The tick applies to one run only and must not carry over to the next devices.
    m_ui->dontShowCheckBox->setChecked(false);
    return Util::ExecDialog(*this);
}

void DeviceDetectionDialog::FillDevicesComboBox()
{
    // Clearing the box and adding the first row both change the current index; unblocked, each
    // change would call CurrentDeviceChanged() on a half-filled box.
    const QSignalBlocker blocker(m_ui->devicesComboBox);
    m_ui->devicesComboBox->clear();
    for (const Device& device : m_offered)
        m_ui->devicesComboBox->addItem(QString::fromStdString(device.displayName));
    m_ui->devicesComboBox->setCurrentIndex(0);
}

void DeviceDetectionDialog::CurrentDeviceChanged(int index)
{
    // A combo box reports -1 when it has no selection, which must not be used as an index.
    if (index >= 0 && index < int(m_offered.size()))
        ShowOffered(index);
}

void DeviceDetectionDialog::ShowOffered(int index)
{
    m_shown = index;
    const Device& device = m_offered[std::size_t(index)];
    SetDeviceName(device.displayName);
    const Conf::PresetPtr preset = GetDevicePreset(device);
    SetPresetParams(preset ? FillPresetParams(preset) : QString());
    SetPresetName(preset ? preset->GetName() : std::string());
}

void DeviceDetectionDialog::SetDeviceName(const std::string& name)
{
    m_deviceName = QString::fromStdString(name);
    m_ui->deviceLabel->setText(tr("Device: %1").arg(m_deviceName));
}

void DeviceDetectionDialog::SetPresetParams(const QString& text)
{
    m_ui->presetParamsLabel->setText(text);
}

void DeviceDetectionDialog::SetPresetName(const std::string& text)
{
    m_ui->presetNameLabel->setText(QString::fromStdString(text));
}

Conf::PresetPtr DeviceDetectionDialog::GetDevicePreset(const Device& device) const
{
    // Without a storage every lookup comes back empty, so ShowDialog() offers nothing and returns
    // 0. Each failed lookup is logged.
    Conf::PresetPtr preset = m_storage ? m_storage->GetPreset(device.presetID) : Conf::PresetPtr();
    if (!preset)
        LOG(WARNING) << "PresetID " << device.presetID
                     << " doesn't exist in preset storage. (DeviceName: " << device.displayName << ")";
    return preset;
}

QString DeviceDetectionDialog::FillPresetParams(const Conf::PresetPtr& preset) const
{
    const QString format = QString::fromStdString(preset->GetFormatName());
    QString resolution, video, audio;
    Core::Property videoStream, audioStream;
    bool hasVideo = false, hasAudio = false;
    // If a preset has several streams of one kind, the last one wins: with two audio streams the
    // summary names the codec of the second.
    for (std::size_t i = 0; i < preset->GetStreamDescriptionCount(); ++i) {
        Core::Property description = preset->GetStreamDescription(i);
        const std::string type = description.GetChildString(Conf::IPreset::KEY_TYPE_ID);
        if (type == Conf::IPreset::STREAM_TYPE_VIDEO) {
            videoStream = std::move(description);
            hasVideo = true;
        } else if (type == Conf::IPreset::STREAM_TYPE_AUDIO) {
            audioStream = std::move(description);
            hasAudio = true;
        }
    }
    if (hasAudio)
        audio = LocalizeCoreId(
            audioStream[Conf::IPreset::KEY_FILTER_AUDIO_CODEC][Conf::IFormatCodec::TAG_CODEC_ID].GetString());
    if (hasVideo) {
        video = LocalizeCoreId(
            videoStream[Conf::IPreset::KEY_FILTER_VIDEO_CODEC][Conf::IFormatCodec::TAG_CODEC_ID].GetString());
        const Core::Property& resize = videoStream[Proc::IFilterResize::CLASS_ID][Proc::IResize::CLASS_ID];
        const std::string mode = resize[Proc::IResize::FRAME_SIZE_MODE].GetString();
        // Only this mode has its own width and height; for other modes the mode's id is itself
        // translated as the resolution.
        if (mode == Proc::IResize::FRAME_SIZE_CUSTOM) {
            try {
                const long long width = resize[Conf::IFormatCodecVideo::TAG_WIDTH].GetInt64();
                const long long height = resize[Conf::IFormatCodecVideo::TAG_HEIGHT].GetInt64();
                const std::string fit = resize[Proc::IResize::MODE].GetString();
                QString prefix;
                if (fit == Proc::IResize::MODE_SMART_FIT)
                    prefix = TrItem("fit to");
                else if (fit == Proc::IResize::MODE_UP_TO)
                    prefix = TrItem("up to");
                // 1280 by 720 becomes "up to 1280x720" in the up-to mode, "fit to 1280x720" in the
                // smart-fit mode and plain "1280x720" in others.
                resolution = prefix.isEmpty() ? QStringLiteral("%1x%2").arg(width).arg(height)
                                              : QStringLiteral("%1 %2x%3").arg(prefix).arg(width).arg(height);
            } catch (const Core::PropertyException& e) {
                LOG(ERROR) << "Exception has been caught while getting frame sizes with custom resolution. "
                              "Details: "
                           << DiagnosticText(e) << "\n";
                // Unreadable sizes cost only the numbers: the summary falls back to the name of
                // the custom mode and the remaining parts are still shown.
                resolution = LocalizeCoreId(Proc::IResize::FRAME_SIZE_CUSTOM);
            }
        } else {
            resolution = LocalizeCoreId(mode);
        }
    }
    // A preset without video has an empty resolution but still names the missing video, as in
    // "MP3", "No video", "MP3".
    if (video.isEmpty())
        video = TrItem("No video");
    return format + " " + resolution + " " + video + " " + audio;
}

void DeviceDetectionDialog::Apply()
{
    if (m_shown >= 0 && m_shown < int(m_offered.size()))
        m_chosen = m_offered[std::size_t(m_shown)];
    // The signal carries m_chosen, so it has to come after the assignment above. Directly
    // connected slots run while the dialog is still open.
    if (m_ui->dontShowCheckBox->isChecked())
        emit DontShowDeviceAgain(m_chosen);
    accept();
}

void DeviceDetectionDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This overwrites the labels with the form's texts, so the shown device has to be filled
        // in afterwards.
        m_ui->retranslateUi(this);
        // The form's texts are fixed ones; give the device's labels back.
        if (m_shown >= 0 && m_shown < int(m_offered.size()))
            ShowOffered(m_shown);
    }
    QDialog::changeEvent(event);
}
