/*
 * Matches connected USB devices against a JSON table of known devices to find the preset for each.
 * Initialize loads the table once, and GetDevices then enumerates the bus, drops the devices the
 * user has disabled and returns the table rows that match the rest. The disabled list lives in the
 * settings as a serialized string; GetDevices reloads it into memory, and DisableDevice extends
 * that copy and writes it back whole. Call GetDevices before DisableDevice, or the write replaces
 * the stored list with just the new entry.
 */
#include "Applications/Reelsmith/DeviceDetector/DeviceDetector.h"

#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "BaseFacets/FileUtils.h"
#include "BaseFacets/PropertySerializer.h"
#include "ProgramShell/Paths.h"
#include "TranscodeBase/Settings.h"
#include "Velmora/Core/Interfaces/Property.h"
#include "Velmora/Exception.h"
#include "VelmoraStreams/DataStreams.h"

#include <glog/logging.h>

#include <algorithm>
#include <locale>

using namespace Velmora;

namespace {

const char* const ROOT_ID = "devices";
const char* const DEVICES_BASE_FILE = "devices.json";
const char* const VENDOR_ID = "vendorID";
const char* const PRODUCT_ID = "productID";
const char* const PRESET_ID = "presetID";
const char* const DISPLAY_NAME = "displayName";

// Takes one copy of the global locale up front and converts the text one char at a time.
std::string ToUpper(std::string text)
{
    const std::locale locale;
    for (char& c : text)
        c = std::toupper(c, locale);
    return text;
}

} // namespace

DeviceDetector::DeviceDetector()
    : DeviceDetector(Usb::CreateDeviceEnumerator())
{
}

DeviceDetector::DeviceDetector(std::unique_ptr<Usb::IDeviceEnumerator> enumerator)
    : m_usb(std::move(enumerator))
{
    // The null check comes first, so a true flag also guarantees that m_usb can be dereferenced
    // later.
    m_libusbReady = m_usb && m_usb->IsReady();
    if (!m_libusbReady)
        LOG(ERROR) << "Can't open and initialize libusb: USB device detection is unavailable";
}

DeviceDetector::~DeviceDetector() = default;

// Call it once: rows are appended to m_table, so a second successful call would make GetDevices
// return each match twice.
bool DeviceDetector::Initialize()
{
    if (!m_libusbReady)
        return false;
    const ioPath path = GetDevicesFilePath();
    if (!Core::FileExists(path)) {
        LOG(ERROR) << "Can not read standard presets from file " << path.string() << ": file not found";
        return false;
    }
    // A broken table must not stop the start-up: it only means that nothing is detected.
    try {
        Core::Property root(ROOT_ID);
        Core::PropertySerializer::Deserialize(root, Core::DataInputFile::Create(path), true);
        // Rows are gathered locally, so an exception halfway through the file leaves m_table as it
        // was.
        std::vector<Device> rows;
        for (std::size_t i = 0; i < root.Count(); ++i) {
            const Core::Property& row = root[i];
            rows.push_back(Device{row[VENDOR_ID].GetString(), row[PRODUCT_ID].GetString(),
                                  row[PRESET_ID].GetString(), row[DISPLAY_NAME].GetString()});
        }
        m_table.insert(m_table.end(), rows.begin(), rows.end());
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can not read the device table " << path.string()
                   << ", devices will not be detected. Details: " << DiagnosticText(e);
        return false;
    }
    return true;
}

ioPath DeviceDetector::GetDevicesFilePath()
{
    ioPath path = (App::GetPathToResources() / ioPath(DEVICES_BASE_FILE)).absolute();
    path.make_preferred();
    return path;
}

std::vector<Device> DeviceDetector::FindDevices()
{
    // Not started: already logged once by the constructor.
    if (!m_libusbReady)
        return {};
    std::vector<Usb::DeviceId> ids;
    // An empty list is handled like a failed enumeration: it is logged and yields no devices.
    if (!m_usb->List(ids) || ids.empty()) {
        LOG(ERROR) << "Error enumerating devices";
        return {};
    }
    // std::unique removes only adjacent duplicates, hence the sort. Two identical sticks with IDs
    // A, B, A become A, A, B and then A, B, so the model is reported once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<Device> devices;
    devices.reserve(ids.size());
    for (const Usb::DeviceId& id : ids)
        devices.push_back(Device{ToUpper(IntToHex(id.vendor)), ToUpper(IntToHex(id.product)), {}, {}});
    return devices;
}

std::vector<Device> DeviceDetector::GetDevices(bool detectAnyway)
{
    std::vector<Device> found = FindDevices();
    // Reloaded even when detectAnyway is true, which keeps m_disabled current for a later
    // DisableDevice.
    GetDisabledDevices();
    if (!detectAnyway) {
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [this](const Device& d) {
                                       return std::find(m_disabled.begin(), m_disabled.end(), d)
                                           != m_disabled.end();
                                   }),
                    found.end());
    }
    std::vector<Device> result;
    for (const Device& device : found) {
        for (const Device& row : m_table) {
            if (device == row)
                result.push_back(row);
        }
    }
    return result;
}

void DeviceDetector::GetDisabledDevices()
{
    // Cleared first, so an empty or unreadable setting leaves no stale entries. If an exception
    // interrupts the loop, the entries read before it stay.
    m_disabled.clear();
    const std::string stored = Presets::GetSettings()->ReadString(Settings::disabledDevices, std::string());
    if (stored.empty())
        return;
    try {
        Core::Property root;
        Core::PropertySerializer::Deserialize(root, Core::DataInputString::Create(stored), true);
        if (!root.IsArray()) {
            LOG(ERROR) << "Can't parse devices that were disabled in auto-detection dialog\n";
            return;
        }
        for (std::size_t i = 0; i < root.Count(); ++i) {
            const Core::Property& entry = root[i];
            if (!entry.IsArray() || !entry.ChildExists(VENDOR_ID) || !entry.ChildExists(PRODUCT_ID)) {
                LOG(ERROR) << "Disabled devices aren't stored in array or don't have vendor or product ID\n";
                // One malformed entry is skipped without losing the others.
                continue;
            }
            m_disabled.push_back(Device{entry[VENDOR_ID].GetString(), entry[PRODUCT_ID].GetString(), {}, {}});
        }
    } catch (const std::exception& e) {
        LOG(ERROR) << "Exception caught while reading devices that were disabled for auto-detect. Details: "
                   << DiagnosticText(e) << "\n";
    }
}

void DeviceDetector::DisableDevice(const Device& device)
{
    m_disabled.push_back(device);
    const int maxCount = Presets::GetSettings()->ReadInt(Settings::disabledDevicesMaxCount,
                                                         Settings::disabledDevicesMaxCountDefault);
    // A negative cap widens to a huge size and so never trims.
    const auto cap = static_cast<std::size_t>(static_cast<long long>(maxCount));
    // The oldest entries go first: with a cap of 2, adding C to A, B leaves B, C. A cap of 0
    // empties the list, including the device just added.
    while (m_disabled.size() > cap)
        m_disabled.pop_front();
    SetDisabledDevices();
}

void DeviceDetector::SetDisabledDevices()
{
    Core::Property root(Settings::disabledDevices);
    root.SetArrayType();
    for (const Device& device : m_disabled) {
        Core::Property entry;
        // GetDisabledDevices rejects entries that are not arrays, so this type must be set for the
        // data to be read back. Only the two IDs are stored.
        entry.SetArrayType();
        entry.SetChildT(VENDOR_ID, device.vendorID);
        entry.SetChildT(PRODUCT_ID, device.productID);
        root.Add(std::move(entry));
    }
    auto output = Core::DataOutputString::Create();
    Core::PropertySerializer::Serialize(root, output, true);
    Presets::GetSettings()->Write(Settings::disabledDevices, output->GetString());
}
