/*
 * Stands in for device detection with fixed answers: no devices are listed, disabling one has no
 * effect, and the dialog returns 0 without opening.
 */
#include "Applications/Reelsmith/Presets/DeviceDetector.h"

namespace Velmora {

std::vector<Device> DeviceDetector::GetDevices(bool) const
{
    return {};
}

void DeviceDetector::DisableDevice(const Device&)
{
}

DeviceDetectionDialog::DeviceDetectionDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DeviceDetectionDialog"));
}

int DeviceDetectionDialog::ShowDialog(const std::vector<Device>& devices, bool)
{
    if (devices.empty())
        return 0;
    // GetDevice() returns this device even though the answer is 0.
    m_device = devices.front();
    return 0;
}

} // namespace Velmora
