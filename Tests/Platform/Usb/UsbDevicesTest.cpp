// The USB layer: the fixed device list that stands in for the bus, the enumerator factory, and
// the libusb enumerator on whatever this machine has.
#include "Usb/UsbDevices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace Velmora::Usb;

namespace {

std::vector<DeviceId> Listed(IDeviceEnumerator& enumerator)
{
    std::vector<DeviceId> devices{{1, 1}};
    EXPECT_TRUE(enumerator.List(devices));
    return devices;
}

} // namespace

TEST(UsbListEnumerator, ReadsHexTextsAndNumbersAndSkipsBadEntries)
{
    auto enumerator = ListEnumerator::FromJson(R"([
        {"vendorID": "05AC", "productID": "12a8"},
        {"vendorID": 1452, "productID": 4768},
        {"vendorID": "05AC"},
        {"vendorID": "10000", "productID": "0001"},
        {"vendorID": "XYZ1", "productID": "0001"},
        {"vendorID": -1, "productID": 1},
        {"vendorID": "05ac", "productID": "12A8"}
    ])");
    ASSERT_TRUE(enumerator->IsReady());
    const std::vector<DeviceId> expected{{0x05AC, 0x12A8}, {0x05AC, 0x12A0}, {0x05AC, 0x12A8}};
    EXPECT_EQ(Listed(*enumerator), expected);
}

TEST(UsbListEnumerator, TextThatIsNoListActsLikeAMachineWithoutUsb)
{
    for (const char* text : {"", "{}", "[1, 2", "\"05AC\""}) {
        auto enumerator = ListEnumerator::FromJson(text);
        EXPECT_FALSE(enumerator->IsReady()) << text;
        std::vector<DeviceId> devices{{1, 1}};
        EXPECT_FALSE(enumerator->List(devices)) << text;
        EXPECT_TRUE(devices.empty()) << text;
    }
    EXPECT_FALSE(ListEnumerator::FromFile("/nonexistent/usb.json")->IsReady());
}

TEST(UsbEnumeratorFactory, OverrideThenEnvironmentListThenLibusb)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("usb.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"vendorID": "057E", "productID": "2000"}])");
    file.close();

    const QByteArray saved = qgetenv("REELSMITH_TEST_USB_DEVICES");
    qputenv("REELSMITH_TEST_USB_DEVICES", path.toUtf8());
    {
        auto fromEnvironment = CreateDeviceEnumerator();
        EXPECT_EQ(Listed(*fromEnvironment), (std::vector<DeviceId>{{0x057E, 0x2000}}));
    }
    SetEnumeratorFactoryOverride([] {
        return std::make_unique<ListEnumerator>(std::vector<DeviceId>{{0x18D1, 0x4EE1}});
    });
    {
        auto overridden = CreateDeviceEnumerator();
        EXPECT_EQ(Listed(*overridden), (std::vector<DeviceId>{{0x18D1, 0x4EE1}}));
    }
    SetEnumeratorFactoryOverride({});
    qunsetenv("REELSMITH_TEST_USB_DEVICES");
    {
        auto real = CreateDeviceEnumerator();
        EXPECT_NE(dynamic_cast<LibusbEnumerator*>(real.get()), nullptr);
    }
    qputenv("REELSMITH_TEST_USB_DEVICES", saved);
}

// Whatever the machine has (no bus at all in a container, hubs on a desktop): a ready enumerator
// lists without failing, a not-ready one answers an empty failed listing, and both can be made
// and dropped twice in a row (libusb started and stopped in pairs).
TEST(UsbLibusbEnumerator, ListsOrFailsCleanlyOnThisMachine)
{
    for (int round = 0; round < 2; ++round) {
        LibusbEnumerator enumerator;
        std::vector<DeviceId> devices{{1, 1}};
        const bool listed = enumerator.List(devices);
        if (enumerator.IsReady()) {
            EXPECT_TRUE(listed);
        } else {
            EXPECT_FALSE(listed);
            EXPECT_TRUE(devices.empty());
        }
    }
}

TEST(UsbLibusbEnumerator, WithoutTheDeviceFolderIsNotReadyAndListsNothing)
{
    QTemporaryDir dir;
    LibusbEnumerator enumerator(dir.filePath("no-bus").toStdString());
    std::vector<DeviceId> devices{{1, 1}};
    EXPECT_FALSE(enumerator.IsReady());
    EXPECT_FALSE(enumerator.List(devices));
    EXPECT_TRUE(devices.empty());
}
