// The preset browser: list items and their roles, the recent-preset history, list filling and
// search, the preset panel, the catalogue controller with its start-up choice, and the custom
// preset dialog, whose preset is converted for real and probed.
#include "Applications/Reelsmith/Presets/AccelerationCapabilitiesHandler.h"
#include "Applications/Reelsmith/Presets/InGroupItem.h"
#include "Applications/Reelsmith/Presets/PresetDialog.h"
#include "Applications/Reelsmith/Presets/PresetItemCreator.h"
#include "Applications/Reelsmith/Presets/PresetItemDelegate.h"
#include "Applications/Reelsmith/Presets/PresetsController.h"
#include "Applications/Reelsmith/Presets/PresetsFiller.h"
#include "Applications/Reelsmith/Presets/PresetsHistoryManager.h"
#include "Applications/Reelsmith/Presets/PresetsWidget.h"
#include "Applications/Reelsmith/Presets/ProfilePanelsSettings.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "BaseFacets/PropertySerializer.h"
#include "LoomToolbox/AlertBox.h"
#include "MediaEngine/Probe.h"
#include "PipelineFacets/FilterIds.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/DialogAnswerer.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/Transcoder.h"
#include "TranscodeBase/TranscoderModel.h"

#include <gtest/gtest.h>

#include <glog/logging.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

using namespace Velmora;
namespace fs = std::filesystem;

namespace {

// The enum values are built from plain numbers, and the tests compare raw integers against the
// same numbers. kVideo is 2, so a row made for that group must carry 2 in PresetGroupTypeRole, and
// the video page of the panel is display mode 2 as well. Renumbering the enum would therefore
// break checks far away from these lines.
constexpr auto kFeatured = static_cast<PresetGroupType>(0);
constexpr auto kDevices = static_cast<PresetGroupType>(1);
constexpr auto kVideo = static_cast<PresetGroupType>(2);
constexpr auto kAudio = static_cast<PresetGroupType>(3);
constexpr auto kImages = static_cast<PresetGroupType>(4);
constexpr auto kUsers = static_cast<PresetGroupType>(5);
constexpr auto kOther = static_cast<PresetGroupType>(6);

// Every test gets its own settings file and an empty user preset file; a "restart" is a new
// controller over the same settings.
class PresetsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // PresetConfigured carries this pointer type. QSignalSpy stores signal arguments as
        // QVariant, which works only for types known to the meta-object system, and
        // LastConfigured() later reads the preset back out of that variant.
        qRegisterMetaType<PresetSP<const Conf::IPreset>>("PresetSP<const Velmora::Conf::IPreset>");
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
        // The counter lives as long as the process, so the first test gets "presets-1", the next
        // "presets-2". History or a last used preset written by one test is then not found by a
        // later one in the same run.
        static int run = 0;
        m_settings = std::make_shared<App::SettingsManager>(QStringLiteral("presets-%1").arg(++run),
                                                            QStringLiteral("PresetsTest"));
        Presets::SetSettingsOverride(m_settings);
        // The default preset is the one customization key that gets an answer; other keys read as
        // empty. The start-up tests rely on "mp4_h264_same" being chosen when the settings hold
        // nothing yet.
        Presets::SetCustomizationOverride([](const std::string& key) {
            return key == "DEFAULT_PRESET_ID" ? std::string("mp4_h264_same") : std::string();
        });
        QFile::remove(QString::fromStdString(Presets::UserPresetsPath()));
    }

    void TearDown() override
    {
        // The overrides are set outside the fixture object and would outlast it, so they are taken
        // back here. Whatever still uses the settings has to be gone by now, which is why
        // ControllerFixture stops its controller before it calls this method.
        Presets::SetSettingsOverride(nullptr);
        Presets::SetCustomizationOverride({});
        QFile::remove(QString::fromStdString(Presets::UserPresetsPath()));
    }

    static ClientAPI::PresetStoragePtr Catalogue()
    {
        // A fresh storage is filled on each call from the standard presets, without the user
        // preset file. A test can compare the result with what a filler or creator produced
        // without sharing state with other tests.
        auto storage = ClientAPI::PresetStorage::Create();
        storage->LoadPresets(Presets::StandardPresetsPath(), ioPath());
        return storage;
    }

    static std::vector<std::string> Ids(QListWidget* list)
    {
        // Rows come in list order, and hidden rows are included, so index i of the result is row i
        // of the list. The search test depends on that when it looks up an id by row. A row
        // without a preset id gives an empty string.
        std::vector<std::string> ids;
        for (int i = 0; i < list->count(); ++i)
            ids.push_back(list->item(i)->data(PresetIdRole).toString().toStdString());
        return ids;
    }

    std::shared_ptr<App::SettingsManager> m_settings;
};

Conf::MutablePresetPtr MakePreset(const std::string& id, std::vector<std::string> tags)
{
    // The id doubles as the display name and the container is fixed to mp4. No video or audio
    // settings are set, so a test that needs a stream adds it itself; without one the matching
    // codec text of the row has nothing to show.
    auto preset = boost::intrusive_ptr<Conf::Preset>(new Conf::Preset());
    preset->SetId(id);
    preset->SetName(id);
    preset->SetFormatId("mp4");
    preset->SetTags(std::move(tags));
    return preset;
}

// ---------------------------------------------------------------------------------------------
// Items

struct ResolutionCase
{
    const char* frameSizeMode;
    const char* resizeMode;
    const char* expected;
};

TEST_F(PresetsFixture, ItemResolutionTextFollowsFrameSizeMode)
{
    // Width and height are 640 and 480 in each case, so the text differs by mode alone. A custom
    // size reads "up to", "fit to" or, when stretched, just the numbers. The last case keeps the
    // numbers set but must ignore them, because the original frame size wins over the resize mode.
    const ResolutionCase cases[] = {
        {Proc::IResize::FRAME_SIZE_CUSTOM, Proc::IResize::MODE_UP_TO, "up to 640x480"},
        {Proc::IResize::FRAME_SIZE_CUSTOM, Proc::IResize::MODE_SMART_FIT, "fit to 640x480"},
        {Proc::IResize::FRAME_SIZE_CUSTOM, Proc::IResize::MODE_STRETCH, "640x480"},
        {Proc::IResize::FRAME_SIZE_ORIGINAL, Proc::IResize::MODE_UP_TO, "Original size"},
    };
    PresetItemCreator creator;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto preset = MakePreset("p", {"format_mp4"});
        Conf::VideoStreamSettings video;
        video.codecId = "h264";
        video.encoder = "libx264";
        video.frameSizeMode = c.frameSizeMode;
        video.resizeMode = c.resizeMode;
        video.width = 640;
        video.height = 480;
        preset->SetVideoSettings(video);
        // The creator returns a bare pointer. A QListWidget would own the item once it is
        // inserted, but this one joins no list, so the test has to take ownership.
        std::unique_ptr<QListWidgetItem> item(creator.CreatePresetItem(preset, "Name", kVideo));
        EXPECT_EQ(item->data(PresetResolutionRole).toString(), QString::fromLatin1(c.expected));
        EXPECT_EQ(item->data(PresetVideoCodecRole).toString(), QStringLiteral("H.264"));
        // A preset without audio settings gives an empty text here, whereas a preset without video
        // reads "No video" in the catalogue test below. InGroupItem hides its audio label on the
        // empty text, so the two cases are not interchangeable.
        EXPECT_EQ(item->data(PresetAudioCodecRole).toString(), QString());
        EXPECT_EQ(item->data(PresetGroupTypeRole).toInt(), 2);
        // 266 is the value for "no badge". The creator has no acceleration handler here, so there
        // is no report to take another value from.
        EXPECT_EQ(item->data(AccelerationIconRole).toInt(), 266);
    }
}

TEST_F(PresetsFixture, ItemOfCataloguePresetsCarriesRolesAndIcons)
{
    const auto storage = Catalogue();
    PresetItemCreator creator;
    std::unique_ptr<QListWidgetItem> audio(
        creator.CreatePresetItem(storage->GetPreset("mp3_320"), "MP3", kAudio));
    EXPECT_EQ(audio->data(PresetIdRole).toString(), QStringLiteral("mp3_320"));
    EXPECT_EQ(audio->data(PresetVideoCodecRole).toString(), QStringLiteral("No video"));
    EXPECT_TRUE(audio->data(PresetResolutionRole).toString().isEmpty());
    EXPECT_EQ(audio->data(PresetAudioCodecRole).toString(), QStringLiteral("MP3"));
    EXPECT_EQ(audio->data(PresetFormatRole).toString(), QStringLiteral("MP3"));
    EXPECT_FALSE(audio->data(Qt::DecorationRole).value<QIcon>().isNull());
    // The group tag role marks group tiles. It must stay unset on preset rows, since the panel
    // tests read it to find the presets that belong to a tile.
    EXPECT_FALSE(audio->data(PresetGroupTagRole).isValid());

    // Every preset and every group of the catalogue has a picture.
    for (const auto& preset : storage->GetPresets()) {
        SCOPED_TRACE(preset->GetId());
        EXPECT_FALSE(creator.PresetIcon(preset, std::string()).isNull());
    }
    for (auto set : {ClientAPI::PresetStorage::PresetGroupDevice, ClientAPI::PresetStorage::PresetGroupFormat,
                     ClientAPI::PresetStorage::PresetGroupImages}) {
        for (const auto& tag : storage->GetGroupTags(set)) {
            SCOPED_TRACE(tag);
            std::unique_ptr<QListWidgetItem> group(creator.CreatePresetGroupItem(tag, "G"));
            EXPECT_EQ(group->data(PresetGroupTagRole).toString().toStdString(), tag);
            EXPECT_FALSE(group->data(Qt::DecorationRole).value<QIcon>().isNull());
        }
    }
}

TEST_F(PresetsFixture, PresetWithoutIconOrGroupGetsDefaultIconInsteadOfFailing)
{
    PresetItemCreator creator;
    auto preset = MakePreset("no_such_icon", {"user_presets"});
    preset->SetUserPreset(true);
    // The call sits inside a macro that wraps it in a block of its own, so an owner declared there
    // would delete the item at once. The bare pointer carries it out, and the unique_ptr takes
    // over straight after.
    QListWidgetItem* raw = nullptr;
    EXPECT_NO_THROW(raw = creator.CreatePresetItem(preset, "Mine", kUsers));
    std::unique_ptr<QListWidgetItem> item(raw);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->data(Qt::DecorationRole).value<QIcon>().isNull());
    // A device tag without a picture of its own falls back to the device picture.
    const QIcon device = creator.PresetGroupIcon("device_unknown_maker");
    // QIcon has no equality operator, so both icons are rendered at the same 16 pixel size and
    // compared as images. Comparing the icons only for being non-null would not show which picture
    // was chosen.
    EXPECT_EQ(device.pixmap(16).toImage(),
              QIcon(":/PresetsWidget/PresetIcons/Groups/device_default.png").pixmap(16).toImage());
    // A missing picture is tolerated, but a missing argument is not: a null preset and an empty
    // group tag are treated as errors of the caller and raise std::invalid_argument.
    EXPECT_THROW(creator.CreatePresetItem(nullptr, "x", kFeatured), std::invalid_argument);
    EXPECT_THROW(creator.PresetGroupIcon(""), std::invalid_argument);
}

TEST(PresetTagFilters, SplitFormatTagsBetweenVideoAndAudio)
{
    struct Case
    {
        const char* tag;
        bool video;
        bool audio;
    };
    // Matching is case-sensitive, so "Format_avi" belongs to neither side, and neither does a tag
    // with another prefix. "format_general_audio" shows that audio is also recognised when the
    // word comes later in the tag, and "format_au" that the short form counts.
    const Case cases[] = {
        {"format_mp4", true, false},           {"format_mp4_extra", true, false},
        {"format_audio_apple", false, true},   {"format_au", false, true},
        {"Format_avi", false, false},          {"image_png", false, false},
        {"format_general_audio", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(isVideoFormat(c.tag), c.video);
        EXPECT_EQ(isAudioFormat(c.tag), c.audio);
    }
    EXPECT_TRUE(IsDeviceGroup("device_apple"));
    EXPECT_FALSE(IsDeviceGroup("Device_apple"));
    EXPECT_TRUE(IsFormatGroup("format_mkv"));
}

// ---------------------------------------------------------------------------------------------
// History

TEST_F(PresetsFixture, HistoryKeepsNewestLastWithinItsLength)
{
    m_settings->Write(Settings::featuredPresetsHistoryLength, 3);
    PresetsHistoryManager history;
    // With a length of 3 the list is full after a, b, c. Adding d pushes out a, the oldest, and
    // leaves b, c, d. Adding c again moves it to the end without duplicating it, which gives b, d,
    // c and drops nothing.
    for (const char* id : {"a", "b", "c"})
        history.AddPresetToLastUsedHistory(id);
    history.AddPresetToLastUsedHistory("d");
    EXPECT_EQ(history.GetHistory(), (std::deque<std::string>{"b", "c", "d"}));
    history.AddPresetToLastUsedHistory("c");
    EXPECT_EQ(history.GetHistory(), (std::deque<std::string>{"b", "d", "c"}));

    // The second manager shares nothing with the first but the settings, so equal histories show
    // that the additions were stored as they were made and that the order survives the round trip.
    PresetsHistoryManager reloaded;
    reloaded.LoadLastUsed();
    EXPECT_EQ(reloaded.GetHistory(), history.GetHistory());

    // The length is taken up at the next addition, not fixed when the manager is made. The history
    // b, d, c plus x is cut to the newest single entry, x.
    m_settings->Write(Settings::featuredPresetsHistoryLength, 1);
    reloaded.AddPresetToLastUsedHistory("x");
    EXPECT_EQ(reloaded.GetHistory(), (std::deque<std::string>{"x"}));

    // Deleting what is not there writes nothing.
    m_settings->Write(Gui::Settings::lastUsedPresetsHistory, std::string("sentinel"));
    reloaded.DeleteFromLastUsed("nothere");
    EXPECT_EQ(m_settings->ReadString(Gui::Settings::lastUsedPresetsHistory, ""), "sentinel");
}

TEST_F(PresetsFixture, HistoryLoadSkipsNonStringsAndSurvivesGarbage)
{
    // The stored form is an array property with unnamed elements. The number 5 in the middle has
    // to be passed over without losing the strings after it, and the second "a" must not yield
    // another row.
    Core::Property root{std::string("h")};
    root.SetArrayType();
    root.Add(Core::Property(std::string(), std::string("a")));
    root.Add(Core::Property(std::string(), 5LL));
    root.Add(Core::Property(std::string(), std::string("a")));
    root.Add(Core::Property(std::string(), std::string("b")));
    m_settings->Write(Gui::Settings::lastUsedPresetsHistory, Core::PropertySerializer::ToString(root, true));
    PresetsHistoryManager history;
    history.LoadLastUsed();
    // A repeat is one entry, at its newest place.
    EXPECT_EQ(history.GetHistory(), (std::deque<std::string>{"a", "b"}));
    history.DeleteFromLastUsed("a");
    EXPECT_EQ(history.GetHistory(), (std::deque<std::string>{"b"}));

    // The first text does not parse at all. The second is valid JSON but holds a single string
    // where an array is expected. Both must end in an empty history, because the history is loaded
    // during start-up and an exception there would spoil it.
    for (const char* bad : {"{not json", "{\"name\": \"h\", \"string\": \"x\"}"}) {
        SCOPED_TRACE(bad);
        m_settings->Write(Gui::Settings::lastUsedPresetsHistory, std::string(bad));
        PresetsHistoryManager broken;
        EXPECT_NO_THROW(broken.LoadLastUsed());
        EXPECT_TRUE(broken.GetHistory().empty());
    }
}

// Counts the warnings glog writes while alive that contain `text`.
struct WarningCount : google::LogSink
{
    explicit WarningCount(std::string text)
        : text(std::move(text))
    {
        // glog keeps the bare address of the sink, so the object must stay where it is while
        // registered and must be unregistered before it goes. The destructor does that, which
        // limits the counting to the scope of the variable.
        google::AddLogSink(this);
    }
    ~WarningCount() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity severity, const char*, const char*, int, const struct ::tm*,
              const char* message, size_t length) override
    {
        // The message comes as a pointer with a length and need not end in a null character, so
        // the string is built from both. A warning adds one to the count when it contains the
        // text, however often the text occurs in it.
        count +=
            severity == google::GLOG_WARNING && std::string(message, length).find(text) != std::string::npos;
    }
    std::string text;
    int count = 0;
};

TEST_F(PresetsFixture, HugeHistoryIsReadDeduplicatedAndCapped)
{
    // 200,000 entries (ids the catalogue no longer holds, each used three times), then the newest
    // uses, with repeats.
    Core::Property root{std::string("h")};
    root.SetArrayType();
    for (int i = 0; i < 200000; ++i)
        root.Add(Core::Property(std::string(), "gone_" + std::to_string(i / 3)));
    for (const char* id : {"mp3_320", "gone_7", "mp4_h264_same", "mp3_320", "gif_480"})
        root.Add(Core::Property(std::string(), std::string(id)));
    m_settings->Write(Gui::Settings::lastUsedPresetsHistory, Core::PropertySerializer::ToString(root, true));
    m_settings->Write(Settings::featuredPresetsHistoryLength, 8);
    PresetsHistoryManager history;
    history.LoadLastUsed();
    // The cap of 8 counts distinct ids from the newest end. The five last uses give four ids,
    // since mp3_320 repeats and keeps its later place. The other four come from the end of the
    // bulk: 199999 / 3 is 66666, so gone_66663 to gone_66666 remain. gone_7 stands where it was
    // last used, not at its early position.
    EXPECT_EQ(history.GetHistory(),
              (std::deque<std::string>{"gone_66663", "gone_66664", "gone_66665", "gone_66666", "gone_7",
                                       "mp4_h264_same", "mp3_320", "gif_480"}));
    // The list checks only what the capped history holds: each unknown id once (it took 36 to
    // 41 s when every stored entry was checked).
    WarningCount unknown("Can not load one of last used presets by id");
    PresetsFiller filler(Catalogue());
    QListWidget list;
    filler.FillFeaturedList(&list, {});
    // Five of the eight kept ids are not in the catalogue: the four from the bulk and gone_7. One
    // warning for each gives 5; a larger count would mean that entries beyond the cap or repeats
    // were looked up as well.
    EXPECT_EQ(unknown.count, 5);
    EXPECT_EQ(Ids(&list).front(), "gif_480");
}

// ---------------------------------------------------------------------------------------------
// Filling

TEST_F(PresetsFixture, PopularListShowsHistoryNewestFirstThenDefaults)
{
    const auto storage = Catalogue();
    Conf::PresetList defaults = storage->GetPresetsByTag(Conf::IPreset::KEY_DEFAULT_PRESET);
    // The expected list below indexes defaults[0] to defaults[3], so a catalogue with fewer
    // default presets has to stop the test here.
    ASSERT_GE(defaults.size(), 4u);
    m_settings->Write(Settings::featuredPresetsHistoryLength, 5);
    PresetsFiller filler(storage);
    // History: a non-default preset, a default one, an unknown id.
    filler.GetHistoryManager()->AddPresetToLastUsedHistory("mkv_h264_same");
    filler.GetHistoryManager()->AddPresetToLastUsedHistory(defaults[1]->GetId());
    filler.GetHistoryManager()->AddPresetToLastUsedHistory("gone");
    QListWidget list;
    filler.FillFeaturedList(&list, {});
    // The unknown "gone" is the newest entry but takes no row. Two known presets follow, newest
    // first, and the remaining three of the five places go to the defaults in catalogue order.
    // defaults[1] is already shown through the history, so it is skipped there and not listed
    // twice.
    const std::vector<std::string> expected = {defaults[1]->GetId(), "mkv_h264_same", defaults[0]->GetId(),
                                               defaults[2]->GetId(), defaults[3]->GetId()};
    EXPECT_EQ(Ids(&list), expected);

    // With a length of 0 no defaults are added, and the two rows left match the two known presets
    // of the history. The count also shows that filling replaces the earlier rows: appending would
    // have given seven.
    m_settings->Write(Settings::featuredPresetsHistoryLength, 0);
    filler.FillFeaturedList(&list, {});
    EXPECT_EQ(list.count(), 2);
}

TEST_F(PresetsFixture, GroupListsHoldOneRowPerAcceptedTag)
{
    const auto storage = Catalogue();
    PresetsFiller filler(storage);
    QListWidget list;
    PresetsGroupMap groups;
    // The predicate decides which group tags become rows, and the map receives the preset ids of
    // each accepted tag under that tag. Rows and map entries must agree in number, because a tile
    // finds its presets through its tag.
    filler.FillPresets(&list, groups, kVideo, isVideoFormat);
    ASSERT_GT(list.count(), 0);
    EXPECT_EQ(std::size_t(list.count()), groups.size());
    for (int i = 0; i < list.count(); ++i) {
        const std::string tag = list.item(i)->data(PresetGroupTagRole).toString().toStdString();
        EXPECT_TRUE(isVideoFormat(tag)) << tag;
        Conf::PresetList presets = storage->GetPresetsByTag(tag);
        // The sizes are asserted before front() is read. Looking up a tag that the map lacks would
        // create an empty entry, and the comparison with the catalogue would then stop the test.
        ASSERT_EQ(groups[tag].size(), presets.size());
        EXPECT_EQ(groups[tag].front(), presets.front()->GetId());
    }
    // Users: no user tags leaves the list empty and the map untouched.
    PresetsGroupMap users{{"keep", {"x"}}};
    // No predicate is passed for the Users group. The video rows from before must disappear even
    // though there is nothing to put in their place, while the entry already in the map has to
    // stay.
    filler.FillPresets(&list, users, kUsers);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(users.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Panel

TEST(PresetsPanel, ExtraTileSpacing)
{
    struct Case
    {
        int width;
        int spacing;
    };
    // The values fit tiles 128 pixels wide, with the leftover shared out in whole pixels. 1000
    // holds 7 tiles and leaves 104, and 104 / 7 is 14. 300 holds 2 and leaves 44, so 22 each. 1024
    // is exactly 8 tiles. 127 and 0 hold no tile, and the result has to be 0 there instead of a
    // division by zero.
    for (const Case& c : {Case{1000, 14}, Case{1024, 0}, Case{127, 0}, Case{0, 0}, Case{300, 22}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(PresetsWidget::PresetItemSpacingFor(c.width), c.spacing);
    }
    PresetItemDelegate delegate;
    delegate.m_spacing = 14;
    // The extra spacing becomes part of the tile width: 128 plus 14 gives 142.
    EXPECT_EQ(delegate.sizeHint({}, {}), QSize(142, 144));
}

// A tile shows its name whole on up to three lines; what still does not fit ends in an ellipsis.
TEST(PresetsPanel, TileNamesWrapAtSpaces)
{
    const PresetItemDelegate delegate;
    const QString ellipsis(QChar(0x2026));
    struct Case
    {
        QString name;
        int lines; // 0: any number up to three
        bool whole;
    } cases[] = {
        {"MP3", 1, true},
        {"MP4 H.264 - Same as source", 0, true},
        {"Social video - Vertical 1080x1920", 0, true},
        {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen", 3, false},
        {"Averyveryverylongnamewithoutanyspaceatallthatcannotwrap", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QStringList lines = delegate.NameLines(c.name);
        // The last line is read further down, so an empty result must end the test first.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), 3);
        if (c.lines > 0)
            EXPECT_EQ(lines.size(), c.lines) << lines.join(" | ").toStdString();
        // Names are broken at spaces, so joining the lines with a single space gives the original
        // name exactly when nothing was cut. The name without spaces cannot wrap; it stays on one
        // line and is shortened there. An ellipsis on a name that is shown whole would be as wrong
        // as a cut name without one.
        EXPECT_EQ(lines.join(' ') == c.name, c.whole) << lines.join(" | ").toStdString();
        EXPECT_EQ(lines.back().endsWith(ellipsis), !c.whole);
    }
}

TEST(PresetsPanel, UsersPageFallsBackToPopularWhenEmpty)
{
    PresetsWidget panel;
    // The panel rejects a null argument but remains usable, and the calls below run on a panel
    // that was never initialised.
    EXPECT_THROW(panel.Initialize(nullptr), std::invalid_argument);
    panel.UpdateUserPresetsTab();
    panel.SetDisplayMode(PresetsWidget::Users);
    EXPECT_EQ(panel.GetCurrentDisplayMode(), 0);
    EXPECT_TRUE(panel.GetForm()->featuredTabButton->isChecked());
    // The panel is not shown in this test, so isVisible() would be false for its children whatever
    // their state. isHidden() tells whether the button itself was hidden. The same holds for the
    // row widgets in the next test.
    EXPECT_TRUE(panel.GetForm()->usersTabButton->isHidden());
    // Nothing to do without a current preset.
    panel.ShowAllFormats();
    panel.RetranslateCurrentPreset();
    panel.UpdateSelectedPreset();
    EXPECT_EQ(panel.GetCurrentPresetItem(), nullptr);
}

TEST(PresetsRow, RowShowsItemTextsAndHidesEmptyAudio)
{
    QListWidgetItem item;
    InGroupItem row(nullptr);
    row.SetPresetName("unchanged");
    row.SetGroupItem(&item); // no preset id: nothing changes
    EXPECT_EQ(row.findChild<QLabel*>("presetName")->text(), QStringLiteral("unchanged"));
    item.setData(PresetIdRole, "id");
    item.setData(PresetNameRole, "Name");
    item.setData(PresetFormatRole, "MP4");
    item.setData(PresetAudioCodecRole, QString());
    // 266 stands for no badge, so the row has nothing to explain: its tooltip button is hidden and
    // the tooltip text is empty.
    item.setData(AccelerationIconRole, 266);
    row.SetGroupItem(&item);
    EXPECT_EQ(row.findChild<QLabel*>("presetName")->text(), QStringLiteral("Name"));
    EXPECT_EQ(row.findChild<QLabel*>("format")->text(), QStringLiteral("MP4"));
    EXPECT_TRUE(row.findChild<QLabel*>("audioCodec")->isHidden());
    EXPECT_TRUE(row.findChild<QPushButton*>("tooltipButton")->isHidden());
    EXPECT_TRUE(row.TooltipText().isEmpty());

    InGroupItemDelegate narrow(false, nullptr), wide(true, nullptr);
    // The flag makes a row 16 pixels wider and leaves the height at 80. The popup height checked
    // in the controller tests is built from that 80.
    EXPECT_EQ(narrow.sizeHint({}, {}), QSize(460, 80));
    EXPECT_EQ(wide.sizeHint({}, {}), QSize(476, 80));
    // A row without a badge must not get a picture, whereas 269, one of the badge values, has one
    // for the hovered state.
    EXPECT_TRUE(narrow.GetAdditionalIcon(266, QStyle::State_None).isNull());
    EXPECT_FALSE(narrow.GetAdditionalIcon(269, QStyle::State_MouseOver).isNull());
}

// ---------------------------------------------------------------------------------------------
// Acceleration badges

TranscodingFeatures Feature(int value)
{
    // Going through a plain number lets the tests feed values such as 9, for which there is no
    // badge.
    return static_cast<TranscodingFeatures>(value);
}

QListWidgetItem* AddPresetItem(QListWidget& list, const QString& id)
{
    // Passing the list to the constructor inserts the item and hands it over, so the returned
    // pointer is valid as long as the list keeps the item. The badge starts at 266, as on rows
    // made by PresetItemCreator, so that a write which changes nothing can be told from a real
    // change.
    auto* item = new QListWidgetItem(id, &list);
    item->setData(PresetIdRole, id);
    item->setData(AccelerationIconRole, int(NoAccelerationIconRole));
    return item;
}

TEST(AccelerationBadges, FeatureChoosesBadgeRoleAndOnlyChangedBadgesAreWritten)
{
    struct Case
    {
        const char* id;
        int feature; // -1: not in the report
        int role;
    };
    // Feature and badge do not run in step. 1 and 2 give 267 and 268, 3 gives no badge, and 4 and
    // 5 go on with 269 and 270. A value outside the known ones and an id absent from the report
    // both end at 266.
    const Case cases[] = {
        {"none", 0, 266},   {"swiftpass", 1, 267}, {"intel", 2, 268},   {"intel_second", 3, 266},
        {"nvidia", 4, 269}, {"amd", 5, 270},       {"unknown", 9, 266}, {"missing", -1, 266},
    };
    QListWidget list;
    std::map<std::string, TranscodingFeatures> report;
    for (const auto& c : cases) {
        AddPresetItem(list, QString::fromLatin1(c.id));
        if (c.feature >= 0)
            report[c.id] = Feature(c.feature);
    }
    // Matched through UTF-8 bytes.
    const QString wide = QStringLiteral("h264_\u00e9t\u00e9_\u043a\u0438\u043d\u043e");
    AddPresetItem(list, wide);
    report[wide.toUtf8().toStdString()] = Feature(4);
    auto* group = new QListWidgetItem(QStringLiteral("group"), &list); // no preset id

    AccelerationCapabilitiesHandler handler;
    // The null entry has to be passed over, as callers may hand in a list pointer that is not set.
    handler.SetUpdateList({&list, nullptr});
    // The spy is attached after the rows are set up. Their initial setData calls would otherwise
    // be counted together with the writes of the handler.
    QSignalSpy changed(&list, &QListWidget::itemChanged);
    handler.SetPresetsCapabilities(report);
    for (int row = 0; row < int(std::size(cases)); ++row)
        EXPECT_EQ(list.item(row)->data(AccelerationIconRole).toInt(), cases[row].role) << cases[row].id;
    EXPECT_EQ(list.item(int(std::size(cases)))->data(AccelerationIconRole).toInt(), 269);
    // An item without a preset id is left alone. Even a write of 266 would show here, because the
    // role was never set on it.
    EXPECT_FALSE(group->data(AccelerationIconRole).isValid());
    // Only the five items whose badge moved away from 266 were written.
    EXPECT_EQ(changed.count(), 5);

    // Another report that keeps those badges and drops the rest rewrites only what moved back.
    changed.clear();
    handler.SetPresetsCapabilities({{"swiftpass", Feature(1)}});
    // intel, nvidia, amd and the id with non-ASCII letters go back to 266, which makes four
    // writes. swiftpass has the same value in both reports and is not written again.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(list.item(1)->data(AccelerationIconRole).toInt(), 267);
    EXPECT_EQ(list.item(2)->data(AccelerationIconRole).toInt(), 266);
}

TEST(AccelerationBadges, SignalOnlyWhenTheReportChanges)
{
    QListWidget list;
    QListWidgetItem* item = AddPresetItem(list, QStringLiteral("p"));
    AccelerationCapabilitiesHandler handler;
    handler.SetUpdateList({&list});
    QSignalSpy update(&handler, &AccelerationCapabilitiesHandler::UpdateCurrentPresetAcceleration);
    QSignalSpy changed(&list, &QListWidget::itemChanged);

    handler.SetPresetsCapabilities({}); // empty over empty
    EXPECT_EQ(update.count(), 0);
    handler.SetPresetsCapabilities({{"p", Feature(1)}});
    EXPECT_EQ(update.count(), 1);
    handler.SetPresetsCapabilities({{"p", Feature(1)}}); // identical
    EXPECT_EQ(update.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    // A changed map signals even when no badge moves (3 and 0 both show none).
    handler.SetPresetsCapabilities({{"p", Feature(1)}, {"q", Feature(3)}});
    EXPECT_EQ(update.count(), 2);
    EXPECT_EQ(changed.count(), 1);
    handler.SetPresetsCapabilities({{"p", Feature(2)}, {"q", Feature(3)}});
    EXPECT_EQ(update.count(), 3);
    EXPECT_EQ(item->data(AccelerationIconRole).toInt(), 268);

    // Item capabilities do not concern preset rows.
    handler.SetItemCapabilities(1, Feature(1), true);
    EXPECT_EQ(update.count(), 3);
    EXPECT_EQ(item->data(AccelerationIconRole).toInt(), 268);

    // A list that goes away is skipped.
    {
        QListWidget gone;
        AddPresetItem(gone, QStringLiteral("p"));
        // The short-lived list stands first and holds a row for the same preset. A handler that
        // stopped at the destroyed list would leave the row in the second one at 268, and the last
        // check would notice.
        handler.SetUpdateList({&gone, &list});
    }
    handler.SetPresetsCapabilities({});
    EXPECT_EQ(update.count(), 4);
    EXPECT_EQ(item->data(AccelerationIconRole).toInt(), 266);
}

// ---------------------------------------------------------------------------------------------
// Controller

class ControllerFixture : public PresetsFixture
{
protected:
    void SetUp() override
    {
        // The base class has to run first: the controller made in Restart() reads the settings,
        // the resource directory and the user preset file that are prepared there.
        PresetsFixture::SetUp();
        Restart();
    }
    void TearDown() override
    {
        Stop();
        PresetsFixture::TearDown();
    }
    void Stop()
    {
        // The controller was given a bare pointer to the panel, so it goes first and the panel
        // after it. Calling Stop() twice does no harm, which lets a test stop the controller
        // itself and still pass through TearDown().
        m_controller.reset();
        m_panel.reset();
    }
    void Restart()
    {
        Stop();
        m_panel = std::make_unique<PresetsWidget>();
        m_panel->resize(1122, 200);
        // Without a shown panel, isVisible() would stay false for child widgets such as the search
        // list, and the checks on opening and closing would mean nothing.
        m_panel->show();
        m_controller = std::make_unique<PresetsController>(m_panel.get());
        // The spy has to be in place between construction and LoadLastUsedPreset(). The start-up
        // choice emits PresetConfigured from that call, and a spy made later would miss it. Each
        // restart brings a new spy, so LastConfigured() does not report a choice from the previous
        // run.
        m_spy = std::make_unique<QSignalSpy>(m_controller.get(), &PresetsController::PresetConfigured);
        m_controller->LoadLastUsedPreset();
    }
    std::string LastConfigured() const
    {
        // An empty string means that no preset was configured since the spy was made or last
        // cleared. Tests clear the spy before an action to tie the result to that action.
        if (m_spy->isEmpty())
            return {};
        return m_spy->last().at(0).value<PresetSP<const Conf::IPreset>>()->GetId();
    }
    QListWidget* List(PresetGroupType g) { return m_panel->GetListWidgetByGroup(g); }

    std::unique_ptr<PresetsWidget> m_panel;
    std::unique_ptr<PresetsController> m_controller;
    std::unique_ptr<QSignalSpy> m_spy;
};

TEST_F(ControllerFixture, FirstStartShowsPopularAndChoosesDefaultPreset)
{
    EXPECT_EQ(m_panel->GetCurrentDisplayMode(), 0);
    ASSERT_GT(List(kFeatured)->count(), 0);
    EXPECT_EQ(Ids(List(kFeatured)).front(), "mp4_h264_same");
    EXPECT_EQ(LastConfigured(), "mp4_h264_same");
    ASSERT_TRUE(m_panel->GetCurrentPresetItem());
    // The tile shows the localised name from the storage, which need not equal the id or the name
    // in the preset file.
    EXPECT_EQ(m_panel->GetCurrentPresetItem()->data(Qt::DisplayRole).toString().toStdString(),
              m_controller->GetPresetStorage()->LocalizedName(m_controller->GetCurrentPreset()));
    for (auto g : {kDevices, kVideo, kAudio, kImages})
        EXPECT_GT(List(g)->count(), 0) << int(g);
    EXPECT_EQ(List(kUsers)->count(), 0);
    // The search list is filled with the whole catalogue at start-up. Searching afterwards only
    // hides and shows its rows.
    EXPECT_EQ(m_panel->GetSearchList()->count(), int(m_controller->GetPresetStorage()->GetPresets().size()));
}

TEST_F(ControllerFixture, EveryGroupOpensItsPresetsAndChoosingOneConfiguresIt)
{
    // The numbers serve both as tab index and as group type: 1 devices, 2 video, 3 audio, 4
    // images. That is why the stored last used type can be compared with the page at the end of
    // the loop.
    for (int page : {1, 2, 3, 4}) {
        SCOPED_TRACE(page);
        m_panel->OnTabGroupClicked(page);
        EXPECT_EQ(m_controller->GetCurrentTab(), page);
        QListWidget* list = m_panel->GetCurrentListWidget();
        ASSERT_GT(list->count(), 0);
        QListWidgetItem* group = list->item(0);
        m_panel->OnGroupItemActivated(group);
        QListWidget* popup = m_panel->GetPopupList();
        EXPECT_TRUE(popup->isVisible());
        const auto expected = m_controller->GetPresetStorage()->GetPresetsByTag(
            group->data(PresetGroupTagRole).toString().toStdString());
        ASSERT_EQ(std::size_t(popup->count()), expected.size());
        // Reverse catalogue order: the first preset ends next to the tile.
        EXPECT_EQ(Ids(popup).back(), expected.front()->GetId());
        const int rows = std::min(popup->count(), 5);
        // Up to five rows the popup grows by 80 pixels a row plus 2, so three rows give 242. From
        // there on it stays at 402, which is 5 * 80 + 2, and the rest is reached by scrolling.
        EXPECT_EQ(popup->height(), popup->count() <= 5 ? 80 * rows + 2 : 402);

        m_spy->clear();
        // The last popup row is the first preset of the group in the catalogue, because the popup
        // lists them in reverse.
        m_panel->OnPresetItemActivated(popup->item(popup->count() - 1));
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(LastConfigured(), expected.front()->GetId());
        EXPECT_EQ(m_settings->ReadInt(Gui::Settings::lastUsedPresetType, -1), page);
    }
}

TEST_F(ControllerFixture, SearchNarrowsToMatchingNameOrFormat)
{
    QListWidget* search = m_panel->GetSearchList();
    m_panel->GetForm()->search->setText("mp4");
    m_panel->OnSearchButtonClicked();
    EXPECT_TRUE(search->isVisible());
    int shown = 0;
    for (int i = 0; i < search->count(); ++i) {
        QListWidgetItem* item = search->item(i);
        const bool match = item->data(PresetNameRole).toString().contains("mp4", Qt::CaseInsensitive)
            || item->data(PresetFormatRole).toString().contains("mp4", Qt::CaseInsensitive);
        // The row index is valid for Ids() because filtered rows stay in the list and are merely
        // hidden. The expected match is worked out from the same two roles a user sees, name and
        // format, without regard to case.
        EXPECT_EQ(!item->isHidden(), match) << Ids(search)[i];
        shown += match ? 1 : 0;
    }
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, search->count());

    // A search row chosen becomes current with group 6, and the list closes.
    int row = 0;
    // This needs at least one visible row, which the counts above establish.
    while (search->item(row)->isHidden())
        ++row;
    m_panel->OnPresetItemActivated(search->item(row));
    EXPECT_FALSE(search->isVisible());
    EXPECT_EQ(LastConfigured(), Ids(search)[row]);

    // A text that matches nothing closes the list just as an empty one does, so no empty popup is
    // left over the panel.
    m_panel->GetForm()->search->setText("no-such-preset-anywhere");
    m_panel->OnSearchButtonClicked();
    EXPECT_FALSE(search->isVisible());
    m_panel->GetForm()->search->clear();
    m_panel->OnSearchButtonClicked();
    EXPECT_FALSE(search->isVisible());
}

TEST_F(ControllerFixture, EscapeClosesTheGroupAndSearchPopups)
{
    m_panel->OnTabGroupClicked(2);
    m_panel->OnGroupItemActivated(List(kVideo)->item(0));
    QListWidget* popup = m_panel->GetPopupList();
    ASSERT_TRUE(popup->isVisible());
    // The key is sent straight to the popup, so the test does not depend on which widget has the
    // focus or on the window being active.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());

    QListWidget* search = m_panel->GetSearchList();
    m_panel->GetForm()->search->setText("mp4");
    m_panel->OnSearchButtonClicked();
    ASSERT_TRUE(search->isVisible());
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(search->isVisible());
}

TEST_F(ControllerFixture, UsedPresetMovesToFrontAndIsKeptAcrossRestarts)
{
    m_panel->OnTabGroupClicked(2);
    m_panel->OnGroupItemActivated(List(kVideo)->item(0));
    QListWidget* popup = m_panel->GetPopupList();
    m_panel->OnPresetItemActivated(popup->item(0));
    const std::string chosen = LastConfigured();
    ASSERT_FALSE(chosen.empty());
    // The choice enters the history through this call. The popular list is rebuilt along with it,
    // which brings the preset to the front without a restart.
    m_controller->SaveCurrentPresetToHistory();
    EXPECT_EQ(Ids(List(kFeatured)).front(), chosen);

    Restart();
    // The new controller learns the choice from the settings alone. The preset has to be current
    // and announced again, and the popular list has to be rebuilt from the stored history.
    EXPECT_EQ(LastConfigured(), chosen);
    EXPECT_EQ(m_controller->GetCurrentPreset()->GetId(), chosen);
    EXPECT_EQ(Ids(List(kFeatured)).front(), chosen);

    // Removing it from the popular list.
    m_controller->OnRemoveFromFeaturedClicked(chosen);
    EXPECT_NE(Ids(List(kFeatured)).front(), chosen);
}

TEST_F(ControllerFixture, ReportFromWorkerThreadReachesPanelBadgesOnGuiThread)
{
    const auto handler = m_panel->GetAccelerationHandler();
    ASSERT_TRUE(handler);
    handler->SetUpdateList(m_panel->GetListsToUpdate());
    QListWidget* popular = List(kFeatured);
    ASSERT_GT(popular->count(), 0);
    const QString id = popular->item(0)->data(PresetIdRole).toString();
    QListWidgetItem* found = nullptr;
    // The same preset has a row in the popular list and another in the search list. Both are
    // watched, since a report must reach each of the lists the panel hands to the handler.
    for (int i = 0; i < m_panel->GetSearchList()->count(); ++i)
        if (m_panel->GetSearchList()->item(i)->data(PresetIdRole).toString() == id)
            found = m_panel->GetSearchList()->item(i);
    ASSERT_TRUE(found);
    EXPECT_EQ(popular->item(0)->data(AccelerationIconRole).toInt(), 266);

    bool onGuiThread = false;
    // The lambda is connected without a receiver object, so it runs in whichever thread emits the
    // signal. The flag therefore tells where the handler does its work and not merely where the
    // signal arrives.
    QObject::connect(handler.get(), &AccelerationCapabilitiesHandler::UpdateCurrentPresetAcceleration,
                     [&] { onGuiThread = QThread::currentThread() == qApp->thread(); });
    QSignalSpy update(handler.get(), &AccelerationCapabilitiesHandler::UpdateCurrentPresetAcceleration);
    std::thread worker([&] {
        // The adapter is the entry for other threads. It must not touch the list items itself,
        // since Qt widgets may be used from the GUI thread only; it passes the report on to the
        // handler's thread.
        handler->GetFeaturesAdapter()->SetPresetsCapabilities({{id.toStdString(), Feature(1)}});
    });
    worker.join();
    EXPECT_EQ(popular->item(0)->data(AccelerationIconRole).toInt(), 266); // not yet: GUI thread
    // Until now the GUI thread has not run its event loop, so the report is still queued although
    // the worker has finished. wait() runs the loop, and the badge changes during it.
    ASSERT_TRUE(update.wait(Velmora::Test::kGenerousMs));
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(popular->item(0)->data(AccelerationIconRole).toInt(), 267);
    EXPECT_EQ(found->data(AccelerationIconRole).toInt(), 267);
    // Rows built afterwards take the badge from the stored report.
    PresetItemCreator creator;
    creator.SetAccelerationHandler(handler);
    // This item belongs to no list, so the handler could not have updated it. The badge must come
    // from the creator asking the handler for the stored feature.
    std::unique_ptr<QListWidgetItem> later(
        creator.CreatePresetItem(m_controller->GetPresetStorage()->GetPreset(id.toStdString()), "", kVideo));
    EXPECT_EQ(later->data(AccelerationIconRole).toInt(), 267);
}

TEST_F(ControllerFixture, UnknownPresetIdKeepsCurrentPreset)
{
    // The pointer is kept and compared below, so the check is for the very same preset object and
    // not just for an equal id.
    const auto before = m_controller->GetCurrentPreset();
    ASSERT_TRUE(before);
    m_spy->clear();
    QListWidgetItem stale;
    stale.setData(PresetIdRole, "deleted_long_ago");
    stale.setData(PresetGroupTypeRole, 5);
    m_controller->OnCurrentPresetChanged(&stale);
    EXPECT_TRUE(m_spy->isEmpty());
    EXPECT_EQ(m_controller->GetCurrentPreset(), before);
    // An item without a preset id, as a group tile is, must be ignored in the same way as an
    // outdated one.
    QListWidgetItem noId;
    m_controller->OnCurrentPresetChanged(&noId);
    EXPECT_TRUE(m_spy->isEmpty());
}

TEST_F(ControllerFixture, StartupFallsBackToPopularWhenStoredAndDefaultAreUnknown)
{
    Stop();
    m_settings->Write(Gui::Settings::lastUsedPresetId, std::string("vanished"));
    // Both sources for the start-up choice now fail: the stored id is not in the catalogue and no
    // default id is configured. The first row of the popular list is what remains.
    Presets::SetCustomizationOverride([](const std::string&) { return std::string(); });
    Restart();
    const std::string first = Ids(List(kFeatured)).front();
    EXPECT_EQ(LastConfigured(), first);
    PresetsHistoryManager history;
    history.LoadLastUsed();
    ASSERT_FALSE(history.GetHistory().empty());
    // The fallback is treated like a used preset: a separate manager finds it in the stored
    // history, as the newest entry.
    EXPECT_EQ(history.GetHistory().back(), first);
}

TEST_F(ControllerFixture, SwitchPresetsTabIsExact)
{
    m_panel->SetDisplayMode(PresetsWidget::Video);
    // Tab names are matched with their case. "videotab" is unknown and leaves the panel on page 2,
    // where SetDisplayMode() put it.
    m_controller->SwitchPresetsTab("videotab");
    EXPECT_EQ(m_panel->GetCurrentDisplayMode(), 2);
    m_controller->SwitchPresetsTab("VideoTab");
    // Page 0 is expected here although the video page was open; "AudioTab" and "PhotoTab" lead to
    // pages 3 and 4.
    EXPECT_EQ(m_panel->GetCurrentDisplayMode(), 0);
    m_controller->SwitchPresetsTab("AudioTab");
    EXPECT_EQ(m_panel->GetCurrentDisplayMode(), 3);
    m_controller->SwitchPresetsTab("PhotoTab");
    EXPECT_EQ(m_panel->GetCurrentDisplayMode(), 4);
}

TEST_F(ControllerFixture, DetectionWithoutDevicesShowsHints)
{
    QSignalSpy detected(m_controller.get(), &PresetsController::NeedToTrackDeviceDetected);
    // The argument marks a search started by the user. It reports its outcome through the signal
    // even when no device is found, here with false, and shows the hint.
    m_controller->DetectDevicePreset(true);
    ASSERT_EQ(detected.count(), 1);
    EXPECT_FALSE(detected.at(0).at(0).toBool());
    EXPECT_TRUE(m_panel->GetHint()->isVisible());
    // Automatic run on a later launch: the hint once, then never again.
    m_controller->DetectDevicePreset(false);
    EXPECT_TRUE(m_settings->ReadBool(Settings::autoDetectTooltipWasShown, false));
    // The automatic run adds no signal when it finds nothing. It only records that the hint was
    // shown.
    EXPECT_EQ(detected.count(), 1);
}

TEST_F(ControllerFixture, MissingStandardCatalogueAlertsAndFails)
{
    // The running controller is shut down before the resource directory is exchanged for an empty
    // one. The next SetUp() sets the variable back to the test resources.
    Stop();
    QTemporaryDir empty;
    qputenv("REELSMITH_RESOURCES_DIR", empty.path().toUtf8());
    Velmora::Test::DialogAnswerer answers;
    // The alert is modal and would block the constructor, so the answer has to be arranged
    // beforehand. The constructor shows the message first and then throws.
    answers.Button(QMessageBox::Ok);
    PresetsWidget panel;
    EXPECT_THROW(PresetsController controller(&panel), Core::IOException);
    ASSERT_EQ(answers.Messages().size(), 1u);
    EXPECT_TRUE(answers.Messages()[0].text.contains("StandardPresets.json"));
    EXPECT_EQ(answers.Messages()[0].level, 1);
}

TEST_F(ControllerFixture, ConfigureWithoutCurrentPresetDoesNothing)
{
    // A panel whose start-up choice has not run yet has no current preset.
    Velmora::Test::DialogAnswerer answers(QMessageBox::Ok);
    PresetsWidget panel;
    PresetsController fresh(&panel);
    QSignalSpy configured(&fresh, &PresetsController::PresetConfigured);
    EXPECT_NO_THROW(fresh.OnConfigurePresetClicked());
    EXPECT_NO_THROW(fresh.SaveCurrentPresetToHistory());
    EXPECT_TRUE(configured.isEmpty());
    EXPECT_TRUE(answers.Messages().empty());
}

// ---------------------------------------------------------------------------------------------
// Custom preset: made in the dialog, converted, kept, deleted

struct Converted
{
    bool success = false;
    std::string path;
};

Converted Convert(const std::string& source, const Conf::PresetPtr& preset, const std::string& outDir)
{
    TranscoderModel model;
    model.SetDestinationDirectoryPath(outDir, true);
    model.SetLosslessConversionEnabled(false);
    const unsigned int uid = model.AddItem(source, preset);
    // The destination names are worked out only once the model has finished its background work on
    // the new item. The check is an EXPECT because ASSERT macros return without a value and cannot
    // be used in a function that returns one; failures reach the caller as success == false.
    EXPECT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    // The names must be set before the items are copied, since the conversion works on the copies
    // and takes its output path from them.
    model.UpdateDestFilePathForItems();
    // A copy with the names, as a conversion start takes it.
    const std::vector<DataItemPtr> items = model.CopySelectedItemsForConversion();
    if (items.size() != 1 || items.front()->GetUid() != uid)
        return {};
    const DataItemPtr& item = items.front();
    Transcoder transcoder; // as the program's, its jobs hand their changes of the item to the model
    // The updater refers to the model by reference. The model is declared earlier and so is
    // destroyed after the transcoder.
    transcoder.SetItemUpdater(
        [&model](unsigned int id, auto apply, auto then) { model.UpdateItem(id, apply, then); });
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Transcoder::TranscondingResult> result;
    transcoder.SetTranscondingResultCallback([&](const Transcoder::TranscondingResult& r) {
        // The result may be delivered from a thread of the transcoder, so it is written under the
        // mutex that the waiting side holds when it looks at it.
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        cv.notify_all();
    });
    transcoder.Start({item});
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before the first wait, so a result that came in before this line is
    // not missed, and a spurious wake-up does not end the wait. After 120 seconds without a result
    // the optional is still empty and the function reports failure.
    cv.wait_for(lock, std::chrono::seconds(120), [&] { return result.has_value(); });
    if (!result || !result->success || result->paths.empty())
        return {};
    return {true, result->paths.front().utf8()};
}

TEST_F(ControllerFixture, CustomPresetFromDialogConvertsSurvivesRestartAndCanBeDeleted)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ASSERT_EQ(LastConfigured(), "mp4_h264_same");
    // The dialog is modal: filled in as it comes up.
    bool filled = false;
    m_spy->clear();
    Velmora::Test::DialogAnswerer answers; // a message box fails the test
    answers.Modal([&](QDialog& shown) {
        auto* dialog = qobject_cast<Gui::PresetDialog*>(&shown);
        // A failed ASSERT leaves only this lambda, not the test. filled then stays false, and the
        // assertion after the dialog call ends the test.
        ASSERT_NE(dialog, nullptr);
        dialog->NameEdit()->setText("Small MKV");
        // Entries are found by their data value and not by the text shown, so translated or
        // reworded labels do not matter. The values chosen here come back in the probe of the
        // converted file: 32x24, h264, aac, 22050 Hz, and "mono" as one channel.
        dialog->ContainerBox()->setCurrentIndex(dialog->ContainerBox()->findData("mkv"));
        dialog->VideoCodecBox()->setCurrentIndex(dialog->VideoCodecBox()->findData("h264"));
        dialog->WidthBox()->setValue(32);
        dialog->HeightBox()->setValue(24);
        dialog->VideoBitrateBox()->setValue(300);
        dialog->AudioCodecBox()->setCurrentIndex(dialog->AudioCodecBox()->findData("aac"));
        dialog->SampleRateBox()->setCurrentIndex(dialog->SampleRateBox()->findData(22050));
        dialog->ChannelsBox()->setCurrentIndex(dialog->ChannelsBox()->findData("mono"));
        filled = true;
        // Accepting ends the modal loop, which lets OnConfigurePresetClicked() return with the
        // preset stored and made current.
        dialog->accept();
    });
    m_controller->OnConfigurePresetClicked();
    ASSERT_TRUE(filled);
    ASSERT_FALSE(m_spy->isEmpty());
    // The shared pointer keeps the preset alive past the restart and the deletion, so its id can
    // still be compared afterwards.
    const auto custom = m_controller->GetCurrentPreset();
    ASSERT_TRUE(custom);
    EXPECT_TRUE(custom->IsUserPreset());
    EXPECT_EQ(LastConfigured(), custom->GetId());
    EXPECT_EQ(m_panel->GetCurrentDisplayMode(), 5);
    EXPECT_EQ(Ids(List(kUsers)), std::vector<std::string>{custom->GetId()});
    EXPECT_FALSE(m_panel->GetForm()->usersTabButton->isHidden());

    const Converted converted =
        Convert(Velmora::Test::FixturePath("video_tone.mp4").toStdString(), custom, out.path().toStdString());
    ASSERT_TRUE(converted.success);
    EXPECT_EQ(fs::path(converted.path).extension(), ".mkv");
    const Media::MediaInfo info = Media::Probe(converted.path, Media::ExpectedInput::Unchecked());
    // The pointer is asserted before it is used; a file without a video stream would otherwise
    // crash the test instead of failing it.
    ASSERT_TRUE(info.MainVideo());
    EXPECT_EQ(info.MainVideo()->codecName, "h264");
    EXPECT_EQ(info.MainVideo()->width, 32);
    EXPECT_EQ(info.MainVideo()->height, 24);
    ASSERT_TRUE(info.MainAudio());
    EXPECT_EQ(info.MainAudio()->codecName, "aac");
    EXPECT_EQ(info.MainAudio()->sampleRate, 22050);
    EXPECT_EQ(info.MainAudio()->channels, 1);

    Restart();
    // The preset must return by two ways at once: from the user preset file into the Users list,
    // and from the stored last used id as the current preset.
    EXPECT_EQ(m_controller->GetCurrentPreset()->GetId(), custom->GetId());
    ASSERT_EQ(Ids(List(kUsers)), std::vector<std::string>{custom->GetId()});

    // Delete through the panel's Users list.
    m_panel->SetDisplayMode(PresetsWidget::Users);
    List(kUsers)->setCurrentRow(0);
    m_panel->OnDeletePresetClicked();
    EXPECT_EQ(List(kUsers)->count(), 0);
    EXPECT_FALSE(m_controller->GetPresetStorage()->GetPreset(custom->GetId()));
    // With its last preset gone the Users page has nothing to show, so the panel moves to the
    // popular page and hides the tab button.
    EXPECT_EQ(m_panel->GetCurrentDisplayMode(), 0);
    EXPECT_TRUE(m_panel->GetForm()->usersTabButton->isHidden());
    Restart();
    // The second restart shows that the deletion reached the user preset file and not just the
    // lists in memory. The stored last used id must not bring the preset back either.
    EXPECT_EQ(List(kUsers)->count(), 0);
    EXPECT_NE(m_controller->GetCurrentPreset()->GetId(), custom->GetId());
}

TEST_F(ControllerFixture, HandWrittenUserPresetWithoutIconOrGroupDoesNotStopStartup)
{
    Stop();
    QFile file(QString::fromStdString(Presets::UserPresetsPath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The entry has the user tag and a video stream but names neither an icon nor a group.
    // Creating its row must fall back to a default picture, since an exception there would end the
    // start-up.
    file.write(R"({"version": 1, "presets": [{"id": "mine", "name": "Mine", "format": "mp4",
        "tags": ["user_presets"], "video": {"codec": "h264", "encoder": "libx264", "bitrate": 1000000}}]})");
    // Closing flushes the text to disk before the new controller reads the file.
    file.close();
    ASSERT_NO_THROW(Restart());
    ASSERT_EQ(Ids(List(kUsers)), std::vector<std::string>{"mine"});
    EXPECT_FALSE(List(kUsers)->item(0)->data(Qt::DecorationRole).value<QIcon>().isNull());
}

// ---------------------------------------------------------------------------------------------
// Screenshots of every page, with the group popup and the search list

TEST_F(ControllerFixture, ScreenshotsOfEveryPage)
{
    const QString dir = Velmora::Test::ArtefactFolder();
    QDir().mkpath(dir);
    const char* names[] = {"popular", "devices", "video", "audio", "images", "users"};
    // The loop ends before the Users page. Without user presets the panel would fall back to the
    // popular page there, and the picture would show that page under the wrong name.
    for (int page = 0; page < 5; ++page) {
        m_panel->OnTabGroupClicked(page);
        // Switching the page leaves layout and repaint requests in the event queue. Handling them
        // first makes the grabbed picture show the finished page.
        QApplication::processEvents();
        const QImage image = m_panel->grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + QStringLiteral("/presets_%1.png").arg(names[page])));
    }
    m_panel->OnTabGroupClicked(2);
    m_panel->OnGroupItemActivated(List(kVideo)->item(0));
    QApplication::processEvents();
    EXPECT_TRUE(m_panel->GetPopupList()->grab().toImage().save(dir + "/presets_group_popup.png"));
    // The group popup is closed before the search list opens, so that it does not stay on screen
    // during the next picture.
    m_panel->GetPopupList()->hide();
    m_panel->GetForm()->search->setText("mp4");
    m_panel->OnSearchButtonClicked();
    QApplication::processEvents();
    EXPECT_TRUE(m_panel->GetSearchList()->grab().toImage().save(dir + "/presets_search.png"));
}

} // namespace
