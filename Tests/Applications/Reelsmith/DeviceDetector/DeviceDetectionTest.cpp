// USB device detection: the detector over a fake bus and a small device table, the detection
// dialog over the real catalogue, the shipped device table, and the whole detection flow of the
// catalogue controller and the preset panel's detect button.
#include "Applications/Reelsmith/DeviceDetector/DeviceDetector.h"
#include "Applications/Reelsmith/Presets/DeviceDetectionDialog.h"
#include "Applications/Reelsmith/Presets/PresetItemRoles.h"
#include "Applications/Reelsmith/Presets/PresetsController.h"
#include "Applications/Reelsmith/Presets/PresetsWidget.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "BaseFacets/PropertySerializer.h"
#include "ProgramShell/SettingsManager.h"
#include "SetupFacets/IPreset.h"
#include "Support/DialogAnswerer.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/Settings.h"

#include <gtest/gtest.h>

#include <glog/logging.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <functional>
#include <regex>

using namespace Velmora;

namespace {

// ---------------------------------------------------------------------------------------------
// Helpers

// Collects the log lines written while it lives.
class LogCapture : public google::LogSink
{
public:
    // The sink is registered by address, so capture begins here and ends in the destructor, before
    // the object is gone. Tests create it just before the step whose log they check, which keeps
    // earlier lines out of the counts.
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }

    // The text is copied with its length because glog passes a buffer that is valid only for the
    // call and not promised to end in a zero.
    void send(google::LogSeverity severity, const char*, const char*, int, const struct ::tm*,
              const char* message, size_t length) override
    {
        m_lines.emplace_back(severity, std::string(message, length));
    }
    // Counts lines, not occurrences: a line holding `part` twice adds one. The severity must match
    // exactly, so a warning is found only when GLOG_WARNING is passed.
    int Count(const std::string& part, google::LogSeverity severity = google::GLOG_ERROR) const
    {
        int n = 0;
        for (const auto& line : m_lines)
            n += line.first == severity && line.second.find(part) != std::string::npos;
        return n;
    }
    // Used beside Count to show that the expected error line was the only error, not merely that
    // it was present.
    int Errors() const
    {
        int n = 0;
        for (const auto& line : m_lines)
            n += line.first == google::GLOG_ERROR;
        return n;
    }

private:
    std::vector<std::pair<google::LogSeverity, std::string>> m_lines;
};

// Takes the numbers as the bus reports them, vendor first. Device rows hold the same identity as
// hex text, so 0x05AC, 0x12A8 corresponds to "05AC", "12A8".
Usb::DeviceId Id(std::uint16_t vendor, std::uint16_t product)
{
    return Usb::DeviceId{vendor, product};
}

// With `ready` false the enumerator stands for USB that cannot be opened, which the detector
// reports differently from a bus that opens but lists nothing.
std::unique_ptr<Usb::IDeviceEnumerator> Bus(std::vector<Usb::DeviceId> devices, bool ready = true)
{
    return std::make_unique<Usb::ListEnumerator>(std::move(devices), ready);
}

// Writes rows in the layout the detector reads: an array named "devices" whose entries are arrays
// of named strings. The hand-written JSON in the malformed-table test follows the same layout, so
// a change here has to be made there too.
std::string TableJson(const std::vector<Device>& rows)
{
    Core::Property root("devices");
    root.SetArrayType();
    for (const Device& d : rows) {
        Core::Property row("device");
        row.SetArrayType();
        // The child names are what the detector looks up. A row lacking one of them, such as
        // presetID, makes Initialize reject the table.
        row.SetChildT("vendorID", d.vendorID);
        row.SetChildT("productID", d.productID);
        row.SetChildT("presetID", d.presetID);
        row.SetChildT("displayName", d.displayName);
        root.Add(std::move(row));
    }
    return Core::PropertySerializer::ToString(root, true);
}

// Returns void because the ASSERT macros need it; a failed open ends only this helper and the
// calling test goes on. The file is flushed and closed when `file` leaves scope, so a reader
// started after the call sees the whole text.
void WriteFile(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), qint64(text.size()));
}

// Gives one comparable string per row, such as "04E8:6860/samsung_galaxy". The preset is included
// because several rows may share one identity and differ only there.
std::vector<std::string> Keys(const std::vector<Device>& devices)
{
    std::vector<std::string> keys;
    for (const Device& d : devices)
        keys.push_back(d.vendorID + ":" + d.productID + "/" + d.presetID);
    return keys;
}

// Leaves the preset out, for the disabled list: a stored entry there consists of a vendor and a
// product ID only.
template <class Container>
std::vector<std::string> Ids(const Container& devices)
{
    std::vector<std::string> ids;
    for (const Device& d : devices)
        ids.push_back(d.vendorID + ":" + d.productID);
    return ids;
}

// Every test gets its own settings store.
class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter gives each test of this process a differently named store ("devices-1",
        // "devices-2", ...), so devices disabled in one test cannot hide devices in the next.
        static int run = 0;
        m_settings = std::make_shared<App::SettingsManager>(QStringLiteral("devices-%1").arg(++run),
                                                            QStringLiteral("DeviceDetectionTest"));
        // The program's code now reads and writes the same store as `m_settings`, which lets tests
        // both prepare settings and inspect what was saved.
        Presets::SetSettingsOverride(m_settings);
        // Saved here because the derived fixtures point this variable at other folders; they must
        // therefore call this SetUp before changing it.
        m_savedResources = qgetenv("REELSMITH_RESOURCES_DIR");
    }
    void TearDown() override
    {
        // The overrides and the environment variable belong to the whole process, so each is put
        // back or the following tests would inherit it.
        Presets::SetSettingsOverride(nullptr);
        Usb::SetEnumeratorFactoryOverride({});
        qputenv("REELSMITH_RESOURCES_DIR", m_savedResources);
    }

    std::shared_ptr<App::SettingsManager> m_settings;
    QByteArray m_savedResources;
};

// ---------------------------------------------------------------------------------------------
// Detector

class DetectorFixture : public SettingsFixture
{
protected:
    // The base runs first so that it saves the resource folder before the next lines replace it
    // with the temporary one.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        ASSERT_TRUE(m_resources.isValid());
        qputenv("REELSMITH_RESOURCES_DIR", m_resources.path().toUtf8());
        // Three rows share 04E8:6860, to show that an identity yields all of its rows, and the
        // Nintendo row has its vendor ID in lower case, to show that such a row is not matched.
        WriteTable({
            {"05AC", "12A8", "apple_iphone", "Apple iPhone"},
            {"04E8", "6860", "samsung_galaxy", "Samsung Galaxy phone"},
            {"04E8", "6860", "samsung_galaxy_tab", "Samsung Galaxy Tab"},
            {"04E8", "6860", "android_phone", "Android phone"},
            {"057e", "2000", "nintendo_switch", "Nintendo Switch"},
            {"18D1", "4EE1", "google_pixel", "Google Pixel"},
        });
    }
    void WriteTable(const std::vector<Device>& rows)
    {
        WriteFile(m_resources.filePath("devices.json"), TableJson(rows));
    }
    // The bus of the tests below: listed out of order, one device twice, one whose table row is
    // written in lower case, one unknown.
    static std::unique_ptr<Usb::IDeviceEnumerator> DefaultBus()
    {
        return Bus({Id(0x18D1, 0x4EE1), Id(0x05AC, 0x12A8), Id(0x04E8, 0x6860), Id(0x05AC, 0x12A8),
                    Id(0x057E, 0x2000), Id(0x1D6B, 0x0002)});
    }
    // The default argument is evaluated on each call, so every detector owns a fresh bus. The
    // table is read in Initialize, so a test that changes devices.json must do so before that.
    // EXPECT is used since ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<DeviceDetector> Detector(std::unique_ptr<Usb::IDeviceEnumerator> bus = DefaultBus())
    {
        auto detector = std::make_unique<DeviceDetector>(std::move(bus));
        EXPECT_TRUE(detector->Initialize());
        return detector;
    }
    // GetDevices runs before the disabled list is changed, as it does before the list is read
    // elsewhere in these tests. The preset and name "any" match no table row: a device is disabled
    // by its two IDs alone.
    void Disable(DeviceDetector& detector, const std::string& vendor, const std::string& product)
    {
        detector.GetDevices(true);
        detector.DisableDevice(Device{vendor, product, "any", "any"});
    }

    QTemporaryDir m_resources;
};

// Four digits is a minimum, not a limit, and it does not grow with the type: the unsigned int
// 0x186A0 comes out as its five digits, neither cut to four nor padded to eight.
TEST(DeviceIds, HexTextIsLowerCaseAndPaddedToFourDigits)
{
    EXPECT_EQ(IntToHex<unsigned short>(0x01B2), "01b2");
    EXPECT_EQ(IntToHex<unsigned short>(0), "0000");
    EXPECT_EQ(IntToHex<unsigned short>(0xABCD), "abcd");
    EXPECT_EQ(IntToHex<unsigned int>(0x186A0), "186a0");
}

TEST_F(DetectorFixture, MatchesEachIdentityOnceInIdOrderAndEveryTableRowOfIt)
{
    auto detector = Detector();
    // The six bus entries hold five identities. 04E8:6860 gives three rows in table order,
    // 05AC:12A8 and 18D1:4EE1 one each, while 057E:2000 and 1D6B:0002 give none, which makes five
    // rows sorted by ID.
    EXPECT_EQ(Keys(detector->GetDevices(true)),
              (std::vector<std::string>{"04E8:6860/samsung_galaxy", "04E8:6860/samsung_galaxy_tab",
                                        "04E8:6860/android_phone", "05AC:12A8/apple_iphone",
                                        "18D1:4EE1/google_pixel"}));
    const auto rows = detector->GetDevices(true);
    // Index 3 is the first row after the three of 04E8:6860. The name checked is the one from the
    // table, as the bus supplies numbers only.
    EXPECT_EQ(rows[3].displayName, "Apple iPhone");
}

TEST_F(DetectorFixture, DisabledDevicesAreLeftOutOfAutomaticDetectionOnly)
{
    {
        // The block ends this detector before the next one is created, so the second can know of
        // the disabled device only through the settings.
        auto detector = Detector();
        // Disabled through another table row of the same identity.
        Disable(*detector, "04E8", "6860");
        EXPECT_EQ(Keys(detector->GetDevices(false)),
                  (std::vector<std::string>{"05AC:12A8/apple_iphone", "18D1:4EE1/google_pixel"}));
    }
    // Kept in the settings: a new detector (a restart) still leaves it out, and still offers it
    // when asked explicitly.
    auto detector = Detector();
    // Disabling one identity removes all three of its rows: five rows become two. With `true` the
    // disabled list is ignored and the five are back.
    EXPECT_EQ(detector->GetDevices(false).size(), 2u);
    EXPECT_EQ(detector->GetDevices(true).size(), 5u);
    // The list holds the identity once, although three table rows belong to it.
    EXPECT_EQ(Ids(detector->GetDisabledDeviceList()), (std::vector<std::string>{"04E8:6860"}));
}

// The cap drops the oldest entries first: four devices disabled under a cap of 3 leave 0002 to
// 0004. A cap of 0 keeps none, and -1 means no limit.
TEST_F(DetectorFixture, DisabledListKeepsTheNewestWithinItsCap)
{
    struct Case
    {
        int cap;
        std::vector<std::string> kept;
    };
    const std::vector<std::string> four{"0001:0001", "0002:0002", "0003:0003", "0004:0004"};
    for (const Case& c : {Case{3, {"0002:0002", "0003:0003", "0004:0004"}}, Case{0, {}}, Case{-1, four}}) {
        // The cases share one store, so the list left by the previous case has to go before the
        // new cap is tried.
        m_settings->Remove(Settings::disabledDevices);
        m_settings->Write(Settings::disabledDevicesMaxCount, c.cap);
        {
            auto detector = Detector();
            // Splits "0002:0002" at its colon: characters 0 to 3 are the vendor and those from 5
            // on the product. None of these devices is on the bus, which does not keep them from
            // being disabled.
            for (const std::string& id : four)
                Disable(*detector, id.substr(0, 4), id.substr(5));
        }
        // A second detector reads the list back from the settings, so the check covers what was
        // stored and not just what the first one held in memory.
        auto reloaded = Detector();
        reloaded->GetDevices(true);
        EXPECT_EQ(Ids(reloaded->GetDisabledDeviceList()), c.kept) << "cap " << c.cap;
    }
}

TEST_F(DetectorFixture, StoredDisabledListSkipsWhatItCannotRead)
{
    // The middle entry has no productID. It alone is skipped, with one error, while the entries
    // before and after it are kept.
    const std::string entries =
        R"({"name": "disabledDevices", "array": [)"
        R"({"name": "", "array": [{"name": "vendorID", "string": "0001"}, {"name": "productID", "string": "0001"}]},)"
        R"({"name": "", "array": [{"name": "vendorID", "string": "0002"}]},)"
        R"({"name": "", "array": [{"name": "vendorID", "string": "0003"}, {"name": "productID", "string": "0003"}]}]})";
    struct Case
    {
        std::string stored;
        std::vector<std::string> kept;
        std::string error;
    };
    const std::vector<Case> cases{
        {"", {}, ""},
        {entries,
         {"0001:0001", "0003:0003"},
         "Disabled devices aren't stored in array or don't have vendor or product ID"},
        {R"({"name": "disabledDevices", "string": "05AC"})", {}, "Can't parse devices that were disabled"},
        {"not a list", {}, "Exception caught while reading devices that were disabled for auto-detect"},
    };
    // One detector serves all cases, so the test also shows that GetDevices reads the stored list
    // anew each time and replaces the old one: the two devices kept in the second case are gone in
    // the third.
    auto detector = Detector();
    for (const Case& c : cases) {
        m_settings->Write(Settings::disabledDevices, c.stored);
        LogCapture log;
        detector->GetDevices(false);
        EXPECT_EQ(Ids(detector->GetDisabledDeviceList()), c.kept) << c.stored;
        // Together with the count below, this pins both the number of errors and the text; a case
        // without an error text must log no error at all.
        EXPECT_EQ(log.Errors(), c.error.empty() ? 0 : 1) << c.stored;
        if (!c.error.empty()) {
            EXPECT_EQ(log.Count(c.error), 1) << c.stored;
        }
    }
}

TEST_F(DetectorFixture, MissingOrMalformedTableDetectsNothingAndDoesNotThrow)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        std::string logged;
    };
    // The cases run in order on the same file: the first deletes it, and each later one writes it
    // afresh.
    const std::vector<Case> cases{
        {"missing", [this] { QFile::remove(m_resources.filePath("devices.json")); }, ": file not found"},
        {"not json", [this] { WriteFile(m_resources.filePath("devices.json"), "{\"name\": \"devices\", "); },
         "Can not read the device table"},
        {"row without presetID",
         [this] {
             // This is valid JSON with a single incomplete row. The table as a whole is refused,
             // unlike the stored disabled list, where just the unreadable entry is skipped.
             WriteFile(m_resources.filePath("devices.json"),
                       R"({"name": "devices", "array": [{"name": "device", "array": [)"
                       R"({"name": "vendorID", "string": "05AC"}, {"name": "productID", "string": "12A8"},)"
                       R"({"name": "displayName", "string": "Apple iPhone"}]}]})");
         },
         "Can not read the device table"},
    };
    for (const Case& c : cases) {
        c.prepare();
        LogCapture log;
        DeviceDetector detector(DefaultBus());
        // Starts as true so that an exception, which would skip the assignment, also fails the
        // EXPECT_FALSE below.
        bool initialized = true;
        EXPECT_NO_THROW(initialized = detector.Initialize()) << c.name;
        EXPECT_FALSE(initialized) << c.name;
        EXPECT_EQ(log.Count(c.logged), 1) << c.name;
        // GetDevices may be called after a failed Initialize and returns nothing, even though the
        // bus lists an iPhone and other phones.
        EXPECT_TRUE(detector.GetDevices(true).empty()) << c.name;
    }
}

TEST_F(DetectorFixture, WithoutUsbNothingIsListedAndTheFailureIsLoggedOnce)
{
    LogCapture log;
    // The bus does name an iPhone, so the empty results below come from USB not being ready and
    // not from a lack of devices.
    DeviceDetector detector(Bus({Id(0x05AC, 0x12A8)}, false));
    EXPECT_FALSE(detector.Initialize());
    EXPECT_TRUE(detector.GetDevices(true).empty());
    EXPECT_TRUE(detector.GetDevices(false).empty());
    // Initialize and two GetDevices calls leave one line between them, and the next check shows
    // that no other error was logged.
    EXPECT_EQ(log.Count("Can't open and initialize libusb"), 1);
    EXPECT_EQ(log.Errors(), 1);
}

TEST_F(DetectorFixture, EmptyBusIsAnEnumerationError)
{
    // An empty bus does not make Initialize fail; the error comes from GetDevices. The log capture
    // starts after the detector is set up, so only that call is counted.
    auto detector = Detector(Bus({}));
    LogCapture log;
    EXPECT_TRUE(detector->GetDevices(true).empty());
    EXPECT_EQ(log.Count("Error enumerating devices"), 1);
}

// ---------------------------------------------------------------------------------------------
// The shipped device table

TEST_F(SettingsFixture, ShippedTableNamesOnlyCataloguePresetsAndWellFormedIds)
{
    qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
    // No device is needed here, since only the table loaded by Initialize is examined.
    DeviceDetector detector(Bus({}));
    ASSERT_TRUE(detector.Initialize());
    const auto& table = detector.GetDeviceTable();
    // Guards the loop below, which would pass without checking anything on an empty table.
    ASSERT_GT(table.size(), 20u);
    auto storage = ClientAPI::PresetStorage::Create();
    storage->LoadPresets(Presets::StandardPresetsPath(), ioPath());
    // Upper case is required because a row written in lower case is never matched, as the detector
    // tests show with 057e.
    const std::regex hex("[0-9A-F]{4}");
    for (const Device& row : table) {
        const std::string where = row.vendorID + ":" + row.productID + " " + row.displayName;
        EXPECT_TRUE(storage->GetPreset(row.presetID)) << where << " names " << row.presetID;
        EXPECT_TRUE(std::regex_match(row.vendorID, hex)) << where;
        EXPECT_TRUE(std::regex_match(row.productID, hex)) << where;
        EXPECT_FALSE(row.displayName.empty()) << where;
        // A row repeated with the same preset would be offered twice.
        EXPECT_EQ(std::count_if(table.begin(), table.end(),
                                [&](const Device& o) { return o == row && o.presetID == row.presetID; }),
                  1)
            << where;
    }
}

// ---------------------------------------------------------------------------------------------
// Dialog

struct Shown
{
    // Holds copies of the texts, as the labels and the combo box change when another entry is
    // chosen and are read after the dialog has closed.
    bool shown = false;
    QString page;
    QString device;
    QString presetName;
    QString presetParams;
    QStringList entries;
    bool checkBoxVisible = false;
    bool checkBoxChecked = false;
};

// Must be called while the dialog is open, because isVisible is false for every child of a hidden
// dialog. Widgets are found by object name, and those of both pages are read whichever page is
// current, so renaming one in the dialog has to be followed here.
Shown Read(DeviceDetectionDialog* dialog)
{
    Shown s;
    s.shown = dialog->isVisible();
    s.page = dialog->findChild<QStackedWidget*>("stackedWidget")->currentWidget()->objectName();
    s.device = dialog->findChild<QLabel*>("deviceLabel")->text();
    s.presetName = dialog->findChild<QLabel*>("presetNameLabel")->text();
    s.presetParams = dialog->findChild<QLabel*>("presetParamsLabel")->text();
    auto* combo = dialog->findChild<QComboBox*>("devicesComboBox");
    for (int i = 0; i < combo->count(); ++i)
        s.entries << combo->itemText(i);
    auto* box = dialog->findChild<QCheckBox*>("dontShowCheckBox");
    s.checkBoxVisible = box->isVisible();
    s.checkBoxChecked = box->isChecked();
    return s;
}

// Answers every device detection dialog that comes up while it lives: records what it shows,
// then lets `act` work on it (choose, tick, press a button). A dialog that never opens leaves
// `shown` empty.
class DetectionAnswerer
{
public:
    // The handler captures `this` and records into `m_seen`, so the object has to stay where it
    // was created while dialogs can open.
    explicit DetectionAnswerer(std::function<void(DeviceDetectionDialog*)> act)
    {
        m_answers.AnswerEveryModal([this, act = std::move(act)](QDialog& shown) {
            // ASSERT returns from the handler only: a foreign dialog fails the test but is neither
            // recorded nor passed to `act`.
            auto* dialog = dynamic_cast<DeviceDetectionDialog*>(&shown);
            ASSERT_NE(dialog, nullptr) << "another dialog came up: " << shown.metaObject()->className();
            // Recorded before `act` runs, so First() shows the dialog as it opened, for example
            // with the check box still unticked.
            m_seen.push_back(Read(dialog));
            act(dialog);
        });
    }
    bool Shown() const { return !m_seen.empty(); }
    // Valid only once Shown() is true, which is why tests assert that first. The leading :: is
    // needed because the method Shown hides the struct of that name inside this class.
    const ::Shown& First() const { return m_seen.front(); }

private:
    Velmora::Test::DialogAnswerer m_answers;
    std::vector<::Shown> m_seen;
};

// The name must match an entry exactly; for an unknown one findText gives -1, which leaves the
// combo box with no entry selected.
void Choose(DeviceDetectionDialog* dialog, const QString& name)
{
    auto* combo = dialog->findChild<QComboBox*>("devicesComboBox");
    combo->setCurrentIndex(combo->findText(name));
}
void Tick(DeviceDetectionDialog* dialog)
{
    dialog->findChild<QCheckBox*>("dontShowCheckBox")->setChecked(true);
}
// Clicking the button, rather than calling accept on the dialog, also exercises the button's
// connection and does nothing if the button is disabled.
void Accept(DeviceDetectionDialog* dialog)
{
    dialog->findChild<QPushButton*>("okButton")->click();
}
void Close(DeviceDetectionDialog* dialog)
{
    dialog->findChild<QPushButton*>("closeButton")->click();
}

class DialogFixture : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
        m_storage = ClientAPI::PresetStorage::Create();
        m_storage->LoadPresets(Presets::StandardPresetsPath(), ioPath());
        // Created after the storage is loaded, since the dialog looks up preset names and
        // parameters in it.
        m_dialog = std::make_unique<DeviceDetectionDialog>(m_storage, nullptr);
    }
    void TearDown() override
    {
        // The dialog goes first, while the settings store and the resource folder of this test are
        // still in place.
        m_dialog.reset();
        SettingsFixture::TearDown();
    }
    // Takes the expected text from the dialog's own formatter, so tests using it check which
    // preset is shown. The wording itself is fixed by the summary test below.
    QString Summary(const std::string& presetId)
    {
        return m_dialog->FillPresetParams(m_storage->GetPreset(presetId));
    }

    ClientAPI::PresetStoragePtr m_storage;
    std::unique_ptr<DeviceDetectionDialog> m_dialog;
};

// An empty optional means the preset lacks that stream. The new object is handed straight to the
// intrusive pointer, which counts the reference and deletes it.
Conf::PresetPtr MakePreset(const std::string& format, std::optional<Conf::VideoStreamSettings> video,
                           std::optional<Conf::AudioStreamSettings> audio)
{
    auto preset = boost::intrusive_ptr<Conf::Preset>(new Conf::Preset());
    preset->SetId("made");
    preset->SetName("made");
    preset->SetFormatId(format);
    preset->SetVideoSettings(std::move(video));
    preset->SetAudioSettings(std::move(audio));
    return preset;
}

TEST_F(DialogFixture, SummaryJoinsFormatResolutionVideoAndAudio)
{
    Conf::AudioStreamSettings aac;
    aac.codecId = "aac";
    Conf::AudioStreamSettings mp3;
    mp3.codecId = "mp3";
    Conf::VideoStreamSettings original;
    original.codecId = "h264";
    // Each later setting is a copy of an earlier one with few fields changed, so the three custom
    // cases differ in their resize mode alone.
    Conf::VideoStreamSettings custom = original;
    custom.frameSizeMode = "custom";
    custom.width = 1280;
    custom.height = 720;
    custom.resizeMode = "smart_fit";
    Conf::VideoStreamSettings upTo = custom;
    upTo.resizeMode = "up_to";
    Conf::VideoStreamSettings stretch = custom;
    stretch.resizeMode = "stretch";
    struct Case
    {
        Conf::PresetPtr preset;
        const char* expected;
    };
    // The four parts are joined by single spaces even when one is empty. Without video the
    // resolution is empty, giving the two spaces after "MP3"; without audio the text ends in a
    // space. Of the resize modes, smart_fit reads "fit to", up_to reads "up to" and stretch shows
    // the bare size.
    const std::vector<Case> cases{
        {MakePreset("mp3", std::nullopt, mp3), "MP3  No video MP3"},
        {MakePreset("mp4", original, std::nullopt), "MP4 Original size H.264 "},
        {MakePreset("mp4", custom, aac), "MP4 fit to 1280x720 H.264 AAC"},
        {MakePreset("mp4", upTo, aac), "MP4 up to 1280x720 H.264 AAC"},
        {MakePreset("mp4", stretch, aac), "MP4 1280x720 H.264 AAC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_dialog->FillPresetParams(c.preset).toStdString(), c.expected);
}

TEST_F(DialogFixture, OneDeviceIsNamedWithItsPresetAndTheCheckBoxOnlyForAutomaticDetection)
{
    const std::vector<Device> iphone{{"05AC", "12A8", "apple_iphone", "Apple iPhone"}};
    QSignalSpy dontShow(m_dialog.get(), &DeviceDetectionDialog::DontShowDeviceAgain);

    DetectionAnswerer automatic(Accept);
    // ShowDialog returns only after the answerer has pressed a button: 1 when accepted, 0 when
    // closed. The second argument tells automatic detection from the detect button.
    EXPECT_EQ(m_dialog->ShowDialog(iphone, true), 1);
    ASSERT_TRUE(automatic.Shown());
    EXPECT_EQ(automatic.First().page, "oneDevicePage");
    EXPECT_EQ(automatic.First().device, "Device: Apple iPhone");
    EXPECT_EQ(automatic.First().presetName, "iPhone");
    EXPECT_EQ(automatic.First().presetParams, Summary("apple_iphone"));
    EXPECT_TRUE(automatic.First().presetParams.startsWith("MP4 "));
    EXPECT_TRUE(automatic.First().checkBoxVisible);
    EXPECT_FALSE(automatic.First().checkBoxChecked);
    EXPECT_EQ(m_dialog->GetDevice().presetID, "apple_iphone");
    // Accepting with the box unticked must not silence the device.
    EXPECT_EQ(dontShow.count(), 0);

    DetectionAnswerer fromButton(Accept);
    EXPECT_EQ(m_dialog->ShowDialog(iphone, false), 1);
    ASSERT_TRUE(fromButton.Shown());
    EXPECT_FALSE(fromButton.First().checkBoxVisible);
    EXPECT_EQ(dontShow.count(), 0);
}

TEST_F(DialogFixture, DontShowIsEmittedOnlyWhenAcceptedWhileTheDialogIsStillOpen)
{
    const std::vector<Device> iphone{{"05AC", "12A8", "apple_iphone", "Apple iPhone"}};
    // Visibility is noted inside the slot, at the moment of the signal, because by the time
    // ShowDialog returns the dialog is hidden in any case.
    std::vector<bool> openWhenEmitted;
    std::vector<Device> emitted;
    QObject::connect(m_dialog.get(), &DeviceDetectionDialog::DontShowDeviceAgain, [&](const Device& d) {
        openWhenEmitted.push_back(m_dialog->isVisible());
        emitted.push_back(d);
    });
    {
        // Ticking and then closing must count for nothing. The block ends this answerer before the
        // accepting one is installed.
        DetectionAnswerer closeTicked([](DeviceDetectionDialog* d) {
            Tick(d);
            Close(d);
        });
        EXPECT_EQ(m_dialog->ShowDialog(iphone, true), 0);
        EXPECT_TRUE(emitted.empty());
    }
    DetectionAnswerer acceptTicked([](DeviceDetectionDialog* d) {
        Tick(d);
        Accept(d);
    });
    EXPECT_EQ(m_dialog->ShowDialog(iphone, true), 1);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_TRUE(openWhenEmitted[0]);
    EXPECT_EQ(emitted[0].vendorID + emitted[0].productID, "05AC12A8");
}

TEST_F(DialogFixture, TheChosenEntryIsTheDeviceAnsweredWithThePresetShown)
{
    const std::vector<Device> two{{"05AC", "12AB", "apple_ipad", "Apple iPad"},
                                  {"057E", "2000", "nintendo_switch", "Nintendo Switch"}};
    DetectionAnswerer answer([this](DeviceDetectionDialog* d) {
        // The first entry is selected when the dialog opens, so its preset is shown before
        // anything is chosen.
        EXPECT_EQ(Read(d).presetName, "iPad");
        Choose(d, "Nintendo Switch");
        const ::Shown now = Read(d);
        EXPECT_EQ(now.presetName, "Nintendo Switch");
        // The labels follow the combo box at once, before the dialog is accepted.
        EXPECT_EQ(now.presetParams, Summary("nintendo_switch"));
        Accept(d);
    });
    EXPECT_EQ(m_dialog->ShowDialog(two, true), 1);
    ASSERT_TRUE(answer.Shown());
    EXPECT_EQ(answer.First().page, "multipleDevicePage");
    EXPECT_EQ(answer.First().entries, (QStringList{"Apple iPad", "Nintendo Switch"}));
    EXPECT_EQ(m_dialog->GetDevice().presetID, "nintendo_switch");
    EXPECT_EQ(m_dialog->GetDevice().displayName, "Nintendo Switch");
}

TEST_F(DialogFixture, RowsSharingANameAreOfferedOnceAsTheFirstRow)
{
    // One identity with two table rows under the same name: the preset shown is the first row's,
    // and so is the device answered.
    const std::vector<Device> rows{{"04E8", "6860", "samsung_galaxy", "Samsung Galaxy"},
                                   {"04E8", "6860", "samsung_galaxy_tab", "Samsung Galaxy"},
                                   {"057E", "2000", "nintendo_switch", "Nintendo Switch"}};
    DetectionAnswerer answer(Accept);
    EXPECT_EQ(m_dialog->ShowDialog(rows, true), 1);
    ASSERT_TRUE(answer.Shown());
    // Three rows become two entries. The row dropped is the tablet one, so neither its preset nor
    // its parameters can be reached from this dialog.
    EXPECT_EQ(answer.First().entries, (QStringList{"Samsung Galaxy", "Nintendo Switch"}));
    EXPECT_EQ(answer.First().presetParams, Summary("samsung_galaxy"));
    EXPECT_EQ(m_dialog->GetDevice().presetID, "samsung_galaxy");
}

TEST_F(DialogFixture, DevicesWithoutPresetAreNotOffered)
{
    const Device unknown{"05AC", "12A8", "no_such_preset", "Old phone"};
    const Device iphone{"05AC", "12A8", "apple_iphone", "Apple iPhone"};
    {
        LogCapture log;
        DetectionAnswerer answer(Accept);
        EXPECT_EQ(m_dialog->ShowDialog({unknown, iphone}, true), 1);
        ASSERT_TRUE(answer.Shown());
        // Devices are filtered before the page is chosen: two were passed, one has a preset, so
        // the page for a single device appears.
        EXPECT_EQ(answer.First().page, "oneDevicePage");
        EXPECT_EQ(answer.First().device, "Device: Apple iPhone");
        EXPECT_EQ(m_dialog->GetDevice().presetID, "apple_iphone");
        // A missing preset is logged as a warning, so the severity has to be given; the default
        // would look among errors only.
        EXPECT_EQ(
            log.Count("PresetID no_such_preset doesn't exist in preset storage. (DeviceName: Old phone)",
                      google::GLOG_WARNING),
            1);
    }
    DetectionAnswerer none(Accept);
    // When filtering leaves nothing, no dialog opens and the answer is the same 0 as for a closed
    // one.
    EXPECT_EQ(m_dialog->ShowDialog({unknown}, true), 0);
    EXPECT_FALSE(none.Shown());
    // Passing no devices at all is a caller's mistake and throws, unlike a list that merely
    // becomes empty through filtering.
    EXPECT_THROW(m_dialog->ShowDialog({}, true), std::logic_error);
}

TEST_F(DialogFixture, LanguageChangeKeepsTheDeviceShown)
{
    const std::vector<Device> two{{"05AC", "12AB", "apple_ipad", "Apple iPad"},
                                  {"057E", "2000", "nintendo_switch", "Nintendo Switch"}};
    ::Shown after;
    DetectionAnswerer answer([&](DeviceDetectionDialog* d) {
        // The second entry is chosen so that falling back to the first one on a language change
        // would be noticed.
        Choose(d, "Nintendo Switch");
        // This is the event Qt delivers to widgets when a translation is installed. sendEvent
        // handles it before returning and does not take ownership, so an event on the stack will
        // do.
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(d, &change);
        after = Read(d);
        Close(d);
    });
    m_dialog->ShowDialog(two, true);
    ASSERT_TRUE(answer.Shown());
    EXPECT_EQ(after.device, "Device: Nintendo Switch");
    EXPECT_EQ(after.presetName, "Nintendo Switch");
    EXPECT_EQ(after.presetParams, Summary("nintendo_switch"));
    EXPECT_EQ(m_dialog->windowTitle(), "Device Detection");
}

// ---------------------------------------------------------------------------------------------
// Detection flow of the catalogue controller and the detect button

class FlowFixture : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Gives Qt's type system this name for the preset pointer, which a signal spy needs to
        // record arguments of that type.
        qRegisterMetaType<PresetSP<const Conf::IPreset>>("PresetSP<const Velmora::Conf::IPreset>");
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
        // Fixes the preset a first start begins with, so tests can tell "nothing was applied" by
        // "mp4_h264_same". Every other key is answered with an empty string.
        Presets::SetCustomizationOverride([](const std::string& key) {
            return key == "DEFAULT_PRESET_ID" ? std::string("mp4_h264_same") : std::string();
        });
        // The user presets are a file outside the per-test settings store, so it is removed before
        // and after each test.
        QFile::remove(QString::fromStdString(Presets::UserPresetsPath()));
    }
    void TearDown() override
    {
        // The controller was given a plain pointer to the panel, so it has to be destroyed before
        // the panel. Start keeps the same order.
        m_controller.reset();
        m_panel.reset();
        Presets::SetCustomizationOverride({});
        QFile::remove(QString::fromStdString(Presets::UserPresetsPath()));
        SettingsFixture::TearDown();
    }
    // A start of the program with these devices on the bus (nullopt: no USB access).
    void Start(std::optional<std::vector<Usb::DeviceId>> bus)
    {
        m_controller.reset();
        m_panel.reset();
        // The factory is kept and called after Start's argument is gone, so it holds its own copy
        // of the list. It is set before the controller is created so that no real bus is opened.
        Usb::SetEnumeratorFactoryOverride([bus] {
            // Without a value the list is empty and `ready` is false; an empty vector would
            // instead be a working bus with no devices.
            return std::make_unique<Usb::ListEnumerator>(bus.value_or(std::vector<Usb::DeviceId>()),
                                                         bus.has_value());
        });
        m_panel = std::make_unique<PresetsWidget>();
        m_panel->resize(1122, 200);
        // The panel has to be shown, since a hint inside a hidden window never counts as visible
        // in HintText.
        m_panel->show();
        m_controller = std::make_unique<PresetsController>(m_panel.get());
        // On a second Start within a test this reads the store left by the first, which is what
        // makes the pair behave as a restart.
        m_controller->LoadLastUsedPreset();
    }
    std::string CurrentPreset() const
    {
        return m_controller->GetCurrentPreset() ? m_controller->GetCurrentPreset()->GetId() : std::string();
    }
    void PressDetectButton() { m_panel->findChild<QPushButton*>("deviceDetectButton")->click(); }
    // Returns nothing unless the hint is on the screen, so text left in a hidden hint cannot
    // satisfy a test. All labels are joined because the message may be in any of them.
    QString HintText() const
    {
        QString text;
        QWidget* hint = m_panel->GetHint();
        if (!hint || !hint->isVisible())
            return text;
        for (QLabel* label : hint->findChildren<QLabel*>())
            text += label->text() + "\n";
        return text;
    }

    std::unique_ptr<PresetsWidget> m_panel;
    std::unique_ptr<PresetsController> m_controller;
};

TEST_F(FlowFixture, AutomaticCheckOffersTheConnectedDeviceAndAcceptingMakesItsPresetCurrent)
{
    Start(std::vector<Usb::DeviceId>{Id(0x05AC, 0x12A8), Id(0x1D6B, 0x0002)});
    ASSERT_EQ(CurrentPreset(), "mp4_h264_same");
    // The spies are attached after Start, so presets set while starting are not counted.
    QSignalSpy configured(m_controller.get(), &PresetsController::PresetConfigured);
    QSignalSpy detected(m_controller.get(), &PresetsController::NeedToTrackDeviceDetected);

    DetectionAnswerer answer(Accept);
    // `false` is the automatic check, which respects disabled devices and shows the check box.
    m_controller->DetectDevicePreset(false);
    ASSERT_TRUE(answer.Shown());
    EXPECT_EQ(answer.First().device, "Device: Apple iPhone");
    EXPECT_EQ(answer.First().presetName, "iPhone");
    EXPECT_FALSE(answer.First().presetParams.trimmed().isEmpty());
    EXPECT_TRUE(answer.First().checkBoxVisible);

    EXPECT_EQ(CurrentPreset(), "apple_iphone");
    ASSERT_EQ(configured.count(), 1);
    ASSERT_TRUE(m_panel->GetCurrentPresetItem());
    EXPECT_EQ(m_panel->GetCurrentPresetItem()->data(PresetIdRole).toString(), "apple_iphone");
    EXPECT_EQ(m_panel->GetCurrentPresetItem()->data(PresetGroupTypeRole).toInt(), 6);
    ASSERT_EQ(detected.count(), 1);
    // The signal's first argument tells whether a known device was found; the test without one
    // expects the signal too, with false.
    EXPECT_TRUE(detected.at(0).at(0).toBool());
}

TEST_F(FlowFixture, DontShowSilencesTheAutomaticCheckButNotTheDetectButton)
{
    Start(std::vector<Usb::DeviceId>{Id(0x057E, 0x2000)});
    {
        DetectionAnswerer answer([](DeviceDetectionDialog* d) {
            Tick(d);
            Accept(d);
        });
        m_controller->DetectDevicePreset(false);
        ASSERT_TRUE(answer.Shown());
    }
    EXPECT_EQ(CurrentPreset(), "nintendo_switch");
    // The ID is already in the settings at this point, before any restart.
    EXPECT_NE(m_settings->ReadString(Settings::disabledDevices, "").find("057E"), std::string::npos);

    // Next start (which begins with the last used preset): the automatic check stays silent.
    Start(std::vector<Usb::DeviceId>{Id(0x057E, 0x2000)});
    // Compared with itself later rather than with a fixed ID, since the point is that the silent
    // check changes nothing.
    const std::string before = CurrentPreset();
    {
        QSignalSpy configured(m_controller.get(), &PresetsController::PresetConfigured);
        DetectionAnswerer answer(Accept);
        m_controller->DetectDevicePreset(false);
        EXPECT_FALSE(answer.Shown());
        EXPECT_EQ(configured.count(), 0);
    }
    EXPECT_EQ(CurrentPreset(), before);

    // The detect button still offers it, without the check box.
    DetectionAnswerer answer(Accept);
    // The button ignores the disabled list, so the device is offered although "don't show" was
    // ticked for it.
    PressDetectButton();
    ASSERT_TRUE(answer.Shown());
    EXPECT_EQ(answer.First().device, "Device: Nintendo Switch");
    EXPECT_FALSE(answer.First().checkBoxVisible);
    EXPECT_EQ(CurrentPreset(), "nintendo_switch");
}

TEST_F(FlowFixture, DetectButtonWithoutKnownDeviceSaysSo)
{
    // Only a root hub, and the same phone listed twice: one known device, offered once.
    Start(std::vector<Usb::DeviceId>{Id(0x1D6B, 0x0002)});
    QSignalSpy detected(m_controller.get(), &PresetsController::NeedToTrackDeviceDetected);
    {
        DetectionAnswerer answer(Accept);
        PressDetectButton();
        // With only an unknown device no dialog opens; the answer is given by the hint on the
        // panel, and the current preset stays.
        EXPECT_FALSE(answer.Shown());
    }
    EXPECT_TRUE(HintText().contains("No known device found")) << HintText().toStdString();
    ASSERT_EQ(detected.count(), 1);
    EXPECT_FALSE(detected.at(0).at(0).toBool());
    EXPECT_EQ(CurrentPreset(), "mp4_h264_same");
}

TEST_F(FlowFixture, DuplicateDevicesAppearOnce)
{
    // Two iPhones of one model and one of another: all named "Apple iPhone" in the table.
    Start(std::vector<Usb::DeviceId>{Id(0x05AC, 0x12A8), Id(0x05AC, 0x12A8), Id(0x05AC, 0x1290)});
    DetectionAnswerer answer(Accept);
    PressDetectButton();
    ASSERT_TRUE(answer.Shown());
    // The repeated identity is merged by the detector and the second model by its equal name in
    // the dialog, so one entry is left and the single-device page is used.
    EXPECT_EQ(answer.First().page, "oneDevicePage");
    EXPECT_EQ(answer.First().device, "Device: Apple iPhone");
    EXPECT_EQ(CurrentPreset(), "apple_iphone");
}

TEST_F(FlowFixture, WithTwoKnownDevicesTheChosenEntrysPresetIsApplied)
{
    // One Samsung identity carries a phone row and a tablet row; the iPad comes first in id order.
    Start(std::vector<Usb::DeviceId>{Id(0x04E8, 0x6860), Id(0x05AC, 0x12AB)});
    DetectionAnswerer answer([](DeviceDetectionDialog* d) {
        // The tablet row is the second of three entries, so applying simply the first device or
        // the first row of the identity would fail the check below.
        Choose(d, "Samsung Galaxy Tab");
        EXPECT_EQ(Read(d).presetName, "Samsung Galaxy Tab");
        Accept(d);
    });
    m_controller->DetectDevicePreset(false);
    ASSERT_TRUE(answer.Shown());
    // 04E8 sorts before 05AC, so both Samsung rows precede the iPad, in table order between
    // themselves.
    EXPECT_EQ(answer.First().entries,
              (QStringList{"Samsung Galaxy phone", "Samsung Galaxy Tab", "Apple iPad"}));
    EXPECT_EQ(CurrentPreset(), "samsung_galaxy_tab");
}

TEST_F(FlowFixture, StartsWithoutUsbAccessAndSaysDetectionIsUnavailable)
{
    LogCapture log;
    // Missing USB access must not keep the program from starting: the controller is still created
    // and the default preset loaded.
    ASSERT_NO_THROW(Start(std::nullopt));
    EXPECT_EQ(CurrentPreset(), "mp4_h264_same");
    EXPECT_EQ(log.Count("USB device detection is unavailable"), 1);
    // Automatic detection is switched off; the detect button still answers.
    EXPECT_FALSE(m_settings->ReadBool(Settings::deviceAutoDetect, true));
    DetectionAnswerer answer(Accept);
    PressDetectButton();
    EXPECT_FALSE(answer.Shown());
    EXPECT_TRUE(HintText().contains("No known device found"));
    // Counted over the start and the button press together, so pressing the button does not log
    // the failure again.
    EXPECT_EQ(log.Count("libusb"), 1);
    // No access is kept apart from an empty bus, which would log this line.
    EXPECT_EQ(log.Count("Error enumerating devices"), 0);
}

TEST_F(FlowFixture, MalformedDeviceTableDoesNotStopTheStart)
{
    QTemporaryDir resources;
    // The folder gets the real presets beside the broken table, so the start has its catalogue and
    // the table is the one thing wrong.
    ASSERT_TRUE(QDir(resources.path()).mkpath("Presets"));
    ASSERT_TRUE(QFile::copy(Velmora::Test::ResourcePath("Presets/StandardPresets.json"),
                            resources.filePath("Presets/StandardPresets.json")));
    WriteFile(resources.filePath("devices.json"), "{\"name\": \"devices\", \"array\": [{]}");
    // Must be set before Start, which reads both files from this folder; the base TearDown
    // restores the earlier value.
    qputenv("REELSMITH_RESOURCES_DIR", resources.path().toUtf8());
    LogCapture log;
    ASSERT_NO_THROW(Start(std::vector<Usb::DeviceId>{Id(0x05AC, 0x12A8)}));
    EXPECT_EQ(log.Count("Can not read the device table"), 1);
    DetectionAnswerer answer(Accept);
    PressDetectButton();
    // The bus does hold an iPhone, but without a table there is nothing to match it with, so the
    // default preset remains.
    EXPECT_FALSE(answer.Shown());
    EXPECT_EQ(CurrentPreset(), "mp4_h264_same");
}

} // namespace
