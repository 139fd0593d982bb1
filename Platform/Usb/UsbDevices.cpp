/*
 * Lists connected USB devices as vendor and product pairs, either from libusb or from a fixed
 * list. Both enumerators settle in construction whether they are ready, and List then clears the
 * caller's vector and fails at once if they are not. CreateDeviceEnumerator picks the source: an
 * installed factory first, then the list file named by the environment, then libusb. The factory
 * is process-wide state guarded by its own mutex.
 */
#include "Usb/UsbDevices.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <glog/logging.h>
#include <libusb.h>

#include <mutex>

namespace Velmora::Usb {

// ---------------------------------------------------------------------------------------------
// libusb

LibusbEnumerator::LibusbEnumerator(const std::string& deviceFolder)
{
    if (!QFileInfo(QString::fromStdString(deviceFolder)).isDir()) {
        LOG(ERROR) << "libusb not started: no USB device folder " << deviceFolder;
        return;
    }
    const int result = libusb_init(nullptr);
    if (result < 0)
        LOG(ERROR) << "libusb_init failed: " << libusb_error_name(result);
    // Also decides whether the destructor calls libusb_exit, which must only follow a successful
    // libusb_init on the default context.
    m_ready = result >= 0;
}

LibusbEnumerator::~LibusbEnumerator()
{
    if (m_ready)
        libusb_exit(nullptr);
}

bool LibusbEnumerator::List(std::vector<DeviceId>& devices)
{
    devices.clear();
    if (!m_ready)
        return false;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &list);
    // libusb returns the count or a negative error code in the same value, and on an error there
    // is no list to free.
    if (count < 0) {
        LOG(ERROR) << "libusb_get_device_list failed: " << libusb_error_name(static_cast<int>(count));
        return false;
    }
    devices.reserve(static_cast<std::size_t>(count));
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        const int result = libusb_get_device_descriptor(list[i], &descriptor);
        if (result < 0) {
            LOG(WARNING) << "Device descriptor can't be read, device skipped: " << libusb_error_name(result);
            // One unreadable device does not fail the listing, so the result can be shorter than
            // count.
            continue;
        }
        devices.push_back(DeviceId{descriptor.idVendor, descriptor.idProduct});
    }
    // The 1 also drops the reference libusb took on each device. Only the plain ids were copied
    // out, so nothing points into the list afterwards.
    libusb_free_device_list(list, 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Fixed list

namespace {

// Takes an id as a JSON number or as hexadecimal text and leaves `id` untouched on failure. The
// number 1452 and the text "05AC" give the same id.
bool ReadId(const QJsonValue& value, std::uint16_t& id)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The range is tested before the cast, since converting a double that does not fit an int
        // is undefined. The last test refuses fractions: 1452.5 becomes 1452 and no longer
        // compares equal.
        if (d < 0 || d > 0xFFFF || d != static_cast<double>(static_cast<int>(d)))
            return false;
        id = static_cast<std::uint16_t>(d);
        return true;
    }
    if (!value.isString())
        return false;
    bool ok = false;
    const QString text = value.toString();
    const uint parsed = text.toUInt(&ok, 16);
    // At most four characters are taken, so "005AC" is refused although its value would fit.
    if (!ok || text.isEmpty() || text.size() > 4 || parsed > 0xFFFF)
        return false;
    id = static_cast<std::uint16_t>(parsed);
    return true;
}

} // namespace

ListEnumerator::ListEnumerator(std::vector<DeviceId> devices, bool ready)
    : m_devices(std::move(devices))
    , m_ready(ready)
{
}

std::unique_ptr<ListEnumerator> ListEnumerator::FromJson(const std::string& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        LOG(ERROR) << "USB device list is not a JSON array";
        return std::make_unique<ListEnumerator>(std::vector<DeviceId>(), false);
    }
    std::vector<DeviceId> devices;
    for (const QJsonValue& entry : document.array()) {
        // An entry that is not an object becomes an empty one here; its ids are then undefined
        // values, which ReadId refuses, so it is skipped like any other bad entry.
        const QJsonObject object = entry.toObject();
        DeviceId id;
        if (!ReadId(object.value(QStringLiteral("vendorID")), id.vendor)
            || !ReadId(object.value(QStringLiteral("productID")), id.product)) {
            LOG(ERROR) << "USB device list entry without valid vendorID and productID skipped";
            continue;
        }
        devices.push_back(id);
    }
    // Ready even if every entry was skipped or the array was empty: List then succeeds with no
    // devices.
    return std::make_unique<ListEnumerator>(std::move(devices), true);
}

std::unique_ptr<ListEnumerator> ListEnumerator::FromFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        LOG(ERROR) << "USB device list can't be read: " << path;
        return std::make_unique<ListEnumerator>(std::vector<DeviceId>(), false);
    }
    return FromJson(file.readAll().toStdString());
}

bool ListEnumerator::List(std::vector<DeviceId>& devices)
{
    devices.clear();
    if (!m_ready)
        return false;
    devices = m_devices;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Factory

namespace {

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

EnumeratorFactory& Factory()
{
    static EnumeratorFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<IDeviceEnumerator> CreateDeviceEnumerator()
{
    EnumeratorFactory factory;
    {
        std::lock_guard<std::mutex> lock(FactoryMutex());
        // Copied under the lock and called after it is released, so a factory may itself call
        // SetEnumeratorFactoryOverride without a deadlock.
        factory = Factory();
    }
    if (factory)
        return factory();
    const QString listFile = qEnvironmentVariable("REELSMITH_TEST_USB_DEVICES");
    if (!listFile.isEmpty())
        return ListEnumerator::FromFile(listFile.toStdString());
    return std::make_unique<LibusbEnumerator>();
}

void SetEnumeratorFactoryOverride(EnumeratorFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = std::move(factory);
}

} // namespace Velmora::Usb
