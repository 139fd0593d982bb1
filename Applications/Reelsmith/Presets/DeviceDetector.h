#pragma once

#include <QDialog>

#include <string>
#include <vector>

namespace Velmora {

// A connected USB device, or a row of the device table.
struct Device
{
    std::string vendorID;
    std::string productID;
    std::string presetID;
    std::string displayName;
};

// Lists the connected phones and tablets that have a preset. Detection is not available yet:
// Initialize succeeds and no device is ever found.
class DeviceDetector
{
public:
    DeviceDetector() = default;
    bool Initialize() { return true; }
    // With `includeDisabled` false the devices the user disabled are left out.
    std::vector<Device> GetDevices(bool includeDisabled) const;
    void DisableDevice(const Device& device);
};

// Offers the preset of a detected device. Without device detection it is never shown.
class DeviceDetectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeviceDetectionDialog(QWidget* parent);
    // 1 when the user accepted the device's preset.
    int ShowDialog(const std::vector<Device>& devices, bool showDontShowAgain);
    Device GetDevice() const { return m_device; }

signals:
    void DontShowDeviceAgain(const Device& device);

private:
    Device m_device;
};

} // namespace Velmora
