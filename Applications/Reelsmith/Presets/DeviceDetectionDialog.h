#pragma once

#include "Applications/Reelsmith/DeviceDetector/DeviceDetector.h"
#include "ConsumerFacade/PresetStorage.h"
#include "SetupFacets/IPreset.h"

#include <QDialog>
#include <QString>

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <vector>

class Ui_DeviceDetectionDialog;

// Offers the preset of a detected device: names the device (or lets the user choose among
// several), shows the recommended preset with a one-line summary and asks whether to use it.
// Each choice of the device list stands for one device, so the device answered is always the one
// whose preset was shown; devices whose preset the catalogue does not hold are not offered.
class DeviceDetectionDialog : public QDialog
{
    Q_OBJECT

public:
    DeviceDetectionDialog(boost::intrusive_ptr<Velmora::ClientAPI::PresetStorage> storage, QWidget* parent);
    ~DeviceDetectionDialog() override;

    // Runs the dialog modally: 1 when the user chose "Use these settings", 0 otherwise, and 0
    // without showing anything when no device of the list has a preset. `showDontShowAgain` shows
    // the check box that disables the device for automatic detection. Throws std::logic_error for
    // an empty list.
    int ShowDialog(std::vector<Device> devices, bool showDontShowAgain);
    // The device the user accepted.
    Device GetDevice() const { return m_chosen; }

    // One-line summary of a preset: format, resolution, video codec and audio codec.
    QString FillPresetParams(const Velmora::Conf::PresetPtr& preset) const;

signals:
    // The user accepted with "Don't show when I connect this device" ticked.
    void DontShowDeviceAgain(Device device);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void CurrentDeviceChanged(int index);
    void Apply();

private:
    void FillDevicesComboBox();
    void ShowOffered(int index);
    void SetDeviceName(const std::string& name);
    void SetPresetParams(const QString& text);
    void SetPresetName(const std::string& text);
    Velmora::Conf::PresetPtr GetDevicePreset(const Device& device) const;

    std::unique_ptr<Ui_DeviceDetectionDialog> m_ui;
    boost::intrusive_ptr<Velmora::ClientAPI::PresetStorage> m_storage;
    std::vector<Device> m_devices;
    // The devices of m_devices that have a preset, one per display name, in list order; the
    // device list's rows stand for them in this order.
    std::vector<Device> m_offered;
    int m_shown = -1;
    Device m_chosen;
    QString m_deviceName;
};
