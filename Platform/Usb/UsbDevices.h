#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Usb {

// The identity of a connected device, as its device descriptor gives it.
struct DeviceId
{
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;

    bool operator==(const DeviceId& o) const { return vendor == o.vendor && product == o.product; }
    bool operator<(const DeviceId& o) const
    {
        return vendor != o.vendor ? vendor < o.vendor : product < o.product;
    }
};

// Lists the devices connected to the computer. GUI thread only.
class IDeviceEnumerator
{
public:
    virtual ~IDeviceEnumerator() = default;

    // False when the USB library could not be started: no listing is possible then.
    virtual bool IsReady() const = 0;
    // The connected devices in the order the bus reports them, repeats included. False when the
    // listing failed (or the enumerator is not ready); `devices` is then empty.
    virtual bool List(std::vector<DeviceId>& devices) = 0;
};

// Over libusb-1.0 on its default context: started by the constructor, stopped by the destructor.
// A device whose descriptor cannot be read is skipped (and logged). Without the kernel's USB device
// folder (a container, a sandbox) libusb could start but would never see a device: the enumerator
// is then not ready and libusb is not started.
class LibusbEnumerator final : public IDeviceEnumerator
{
public:
    static constexpr const char* kDeviceFolder = "/dev/bus/usb";

    explicit LibusbEnumerator(const std::string& deviceFolder = kDeviceFolder);
    ~LibusbEnumerator() override;
    LibusbEnumerator(const LibusbEnumerator&) = delete;
    LibusbEnumerator& operator=(const LibusbEnumerator&) = delete;

    bool IsReady() const override { return m_ready; }
    bool List(std::vector<DeviceId>& devices) override;

private:
    bool m_ready = false;
};

// A fixed list of devices, read from JSON text: an array of objects whose "vendorID" and
// "productID" are hexadecimal texts ("05AC") or numbers. Text that is not such an array makes an
// enumerator that is not ready, as a machine without USB access would be.
class ListEnumerator final : public IDeviceEnumerator
{
public:
    explicit ListEnumerator(std::vector<DeviceId> devices, bool ready = true);
    static std::unique_ptr<ListEnumerator> FromJson(const std::string& json);
    static std::unique_ptr<ListEnumerator> FromFile(const std::string& path);

    bool IsReady() const override { return m_ready; }
    bool List(std::vector<DeviceId>& devices) override;

private:
    std::vector<DeviceId> m_devices;
    bool m_ready;
};

// The enumerator the program uses: libusb, unless a test installed a factory or the environment
// variable REELSMITH_TEST_USB_DEVICES names a JSON list file (a ListEnumerator over it).
std::unique_ptr<IDeviceEnumerator> CreateDeviceEnumerator();

using EnumeratorFactory = std::function<std::unique_ptr<IDeviceEnumerator>()>;
// Replaces the factory of CreateDeviceEnumerator (tests); an empty function restores libusb.
void SetEnumeratorFactoryOverride(EnumeratorFactory factory);

} // namespace Velmora::Usb
