#pragma once

#include "BaseFacets/ioPath.h"
#include "Usb/UsbDevices.h"

#include <QMetaType>

#include <deque>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A connected USB device (only the two identifiers filled) or a row of the device table (all
// four). Identifiers are four upper-case hexadecimal digits ("05AC").
struct Device
{
    std::string vendorID;
    std::string productID;
    std::string presetID;
    std::string displayName;

    // Same USB identity: vendor and product compared as text; preset and name play no part.
    bool operator==(const Device& o) const { return vendorID == o.vendorID && productID == o.productID; }
    bool operator!=(const Device& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(Device)

// Lower-case hexadecimal text of a value, zero-padded to four digits.
template <class T>
std::string IntToHex(T value)
{
    std::ostringstream stream;
    stream << std::hex << std::setfill('0') << std::setw(4) << value;
    return stream.str();
}

// Finds which known phones, tablets and players are connected: lists the USB devices, matches
// them with the device table "devices.json" of the resources folder and leaves out the devices
// the user asked never to be offered again (kept in the settings, capped in length).
// Detection runs only when asked; GUI thread only.
class DeviceDetector
{
public:
    // Lists devices through the program's USB enumerator (libusb).
    DeviceDetector();
    explicit DeviceDetector(std::unique_ptr<Velmora::Usb::IDeviceEnumerator> enumerator);
    ~DeviceDetector();
    DeviceDetector(const DeviceDetector&) = delete;
    DeviceDetector& operator=(const DeviceDetector&) = delete;

    // Loads the device table. False when USB is not available or the table is missing or
    // unreadable (nothing is detected then).
    bool Initialize();
    // The table rows that match the connected devices, by device (ordered by vendor, then
    // product) and then in table order. With `detectAnyway` false the disabled devices are left
    // out.
    std::vector<Device> GetDevices(bool detectAnyway);
    // Never offer this device again in automatic detection.
    void DisableDevice(const Device& device);

    const std::vector<Device>& GetDeviceTable() const { return m_table; }
    const std::deque<Device>& GetDisabledDeviceList() const { return m_disabled; }

private:
    Velmora::ioPath GetDevicesFilePath();
    std::vector<Device> FindDevices();
    void GetDisabledDevices();
    void SetDisabledDevices();

    std::vector<Device> m_table;
    std::deque<Device> m_disabled;
    bool m_libusbReady = false;
    std::unique_ptr<Velmora::Usb::IDeviceEnumerator> m_usb;
};
