/*
 * Exercises PresetStorage on small JSON files in a temporary folder: a standard catalogue the
 * storage must only read, and a user file it loads, saves and sets aside when broken. A restart is
 * played by building a new storage on the same two files, so whatever survives must have gone
 * through the disk. Event handlers save and reload from inside the notification, which requires
 * the storage to be consistent before it notifies. A bad standard catalogue makes loading throw,
 * while a bad user file costs only the user presets that cannot be read.
 */
#include "ConsumerFacade/PresetStorage.h"
#include "Support/TestSupport.h"
#include "Velmora/Core/Interfaces/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::ClientAPI;

namespace {

// The tests count on these details: three presets in this order, two sharing format_mp4, a
// device_x tag without a group entry, and no muxer given. Changing them shifts the expected
// counts, such as 3 standard + 2 added = 5 after a restart.
const char* const kStandard = R"json({"version": 1,
 "groups": [{"tag": "format_mp4", "name": "MP4", "icon": "format_mp4"},
            {"tag": "format_mp3", "name": "MP3"}],
 "presets": [
  {"id": "mp4_a", "name": "MP4 A", "format": "mp4", "icon": "mp4", "tags": ["format_mp4", "default_preset"],
   "video": {"codec": "h264", "encoder": "libx264", "bitrateMode": "VBR", "quality": 20},
   "audio": {"codec": "aac", "encoder": "aac", "bitrate": 128000}},
  {"id": "mp3_a", "name": "MP3 A", "format": "mp3", "tags": ["format_mp3"],
   "translations": {"de": "MP3 A (de)"},
   "audio": {"codec": "mp3", "encoder": "libmp3lame", "bitrate": 320000, "sampleRate": 44100, "layout": "stereo"}},
  {"id": "mp4_b", "name": "MP4 B", "format": "mp4", "tags": ["format_mp4", "device_x"],
   "video": {"codec": "h264", "encoder": "libx264", "bitrate": 2000000, "frameSize": "custom",
             "width": 1280, "height": 720, "resize": "up_to", "allowedBitrates": [1000000, 2000000]}}
 ]})json";

// Notes the id of each added or deleted preset and then runs an optional callback, so a test can
// act on the storage while it is still inside the event.
class Recorder : public IPresetStorageEvent
{
public:
    void OnNewPreset(const boost::intrusive_ptr<const Conf::IPreset>& p) override
    {
        // The id is copied before the callback runs, so it is on record whatever the callback does
        // to the storage.
        added.push_back(p->GetId());
        if (onEvent)
            onEvent();
    }
    void OnDeleteUserPreset(const boost::intrusive_ptr<const Conf::IPreset>& p) override
    {
        deleted.push_back(p->GetId());
        if (onEvent)
            onEvent();
    }
    std::vector<std::string> added, deleted;
    std::function<void()> onEvent;
};

// Each test gets a fresh temporary folder, removed with the fixture, holding a valid standard
// catalogue and no user file.
class PresetStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        standard = ioPath::FromQString(dir.filePath("standard.json"));
        // The sub folder does not exist yet. The first save in UserPresetsSurviveARestart
        // therefore also proves that saving creates it.
        user = ioPath::FromQString(dir.filePath("sub/user.json"));
        Write(standard, kStandard);
    }
    static void Write(const ioPath& path, const QByteArray& text)
    {
        // Needed for the user file, whose folder is missing until something is first written
        // there.
        QDir().mkpath(path.parent_path().ToQString());
        QFile f(path.ToQString());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Each call builds a new storage from what is on disk now; nothing carries over in memory from
    // an earlier one.
    PresetStoragePtr Load()
    {
        PresetStoragePtr s = PresetStorage::Create();
        s->LoadPresets(standard, user);
        return s;
    }
    // A complete video preset with no tags, so the user preset tag seen later must have been added
    // by the storage.
    static Conf::Preset UserPreset(const std::string& id, const std::string& name)
    {
        Conf::Preset p;
        p.SetId(id);
        p.SetName(name);
        p.SetFormatId("mkv");
        Conf::VideoStreamSettings v;
        v.codecId = "vp9";
        v.encoder = "libvpx-vp9";
        v.bitrate = 3000000;
        p.SetVideoSettings(v);
        p.SetIconKey("mkv");
        return p;
    }

    QTemporaryDir dir;
    ioPath standard, user;
};

} // namespace

TEST_F(PresetStorageTest, LoadsCatalogueInOrder)
{
    auto s = Load(); // no user file yet: first run
    const auto presets = s->GetPresets();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0]->GetId(), "mp4_a");
    EXPECT_EQ(presets[0]->GetMuxer(), "mp4"); // from the format table
    EXPECT_FALSE(s->GetPreset("nope"));
    Conf::PresetList byTag{s->GetPreset("mp3_a")};
    // The vector starts with mp3_a in it; appending would give three entries where two are
    // expected.
    s->GetPresetsByTag("format_mp4", byTag); // the vector is refilled, not appended to
    ASSERT_EQ(byTag.size(), 2u);
    EXPECT_EQ(byTag[1]->GetId(), "mp4_b");
    EXPECT_EQ(s->GetGroupTags(PresetStorage::PresetGroupFormat),
              (std::vector<std::string>{"format_mp4", "format_mp3"}));
    // The catalogue has no group entry for device_x; the group comes from the tag on mp4_b alone.
    EXPECT_EQ(s->GetGroupTags(PresetStorage::PresetGroupDevice), (std::vector<std::string>{"device_x"}));
    EXPECT_EQ(s->LocalizedName("format_mp4"), "MP4");
    EXPECT_EQ(s->LocalizedName("mkv"), "MKV"); // a format id
    // With no name to be found, the key itself comes back instead of an empty text.
    EXPECT_EQ(s->LocalizedName("unknown_tag"), "unknown_tag");
    EXPECT_EQ(s->LocalizedName(s->GetPreset("mp4_a")), "MP4 A");
    const auto& v = s->GetPreset("mp4_b")->GetVideoSettings();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->width, 1280);
    EXPECT_EQ(v->resizeMode, "up_to");
    EXPECT_EQ(s->GetPreset("mp4_b")->GetAllowedBitrates().size(), 2u);

    // An orderer moves the listed presets first.
    Write(ioPath::FromQString(dir.filePath("order.json")), R"({"order": ["mp4_b", "gone"]})");
    // The order file also lists "gone", an id without a preset, which must not disturb the rest.
    // The new order shows at once, without another load, in the full list and in the lists by tag.
    s->SetPresetOrderer(PresetOrderer::Create(ioPath::FromQString(dir.filePath("order.json"))));
    EXPECT_EQ(s->GetPresets()[0]->GetId(), "mp4_b");
    EXPECT_EQ(s->GetPresetsByTag("format_mp4")[0]->GetId(), "mp4_b");
}

// Covers four failures in turn: no file, text that is not JSON, an unknown format and a repeated
// id. All must surface as the same exception type, so a caller needs one handler.
TEST_F(PresetStorageTest, MissingOrBrokenStandardCatalogueThrowsIOException)
{
    PresetStoragePtr s = PresetStorage::Create();
    EXPECT_THROW(s->LoadPresets(ioPath::FromQString(dir.filePath("none.json")), user), Core::IOException);
    Write(standard, "{ not json");
    EXPECT_THROW(s->LoadPresets(standard, user), Core::IOException);
    Write(
        standard,
        R"({"presets": [{"id": "x", "name": "X", "format": "nonsense", "audio": {"codec": "aac", "encoder": "aac"}}]})");
    EXPECT_THROW(s->LoadPresets(standard, user), Core::IOException);
    Write(
        standard,
        R"({"presets": [{"id": "x", "name": "X", "format": "mp3", "audio": {"codec": "mp3", "encoder": "libmp3lame"}},
                                    {"id": "x", "name": "Y", "format": "mp3", "audio": {"codec": "mp3", "encoder": "libmp3lame"}}]})");
    // The two presets differ in name, so the shared id "x" is the only reason to refuse the file.
    EXPECT_THROW(s->LoadPresets(standard, user), Core::IOException);
}

TEST_F(PresetStorageTest, UserPresetsSurviveARestart)
{
    auto s = Load();
    Recorder recorder;
    s->GetEventPublisher().RegisterEventHandler(&recorder);
    // The handler saves and reloads inside the event, as the preset controller does.
    recorder.onEvent = [&] {
        // Runs inside AddUserPreset. The new preset must already be in the storage when the event
        // fires, or this save would miss it and the reload would drop it.
        s->SavePresets(ioPath(), user);
        s->LoadPresets(standard, user);
    };
    const auto added = s->AddUserPreset(UserPreset("mine", "My VP9"));
    const auto clash = s->AddUserPreset(UserPreset("mp4_a", "Clashing id"));
    // The event for the clashing preset carries its replacement id, so the id is settled before
    // handlers run.
    EXPECT_EQ(recorder.added, (std::vector<std::string>{"mine", clash->GetId()}));
    EXPECT_NE(clash->GetId(), "mp4_a");
    EXPECT_EQ(s->GetPreset("mp4_a")->GetName(), "MP4 A"); // the standard one is untouched
    EXPECT_TRUE(added->IsUserPreset());
    EXPECT_TRUE(added->HasTag(Conf::IPreset::USER_PRESETS_TAG));
    EXPECT_FALSE(s->DeletePreset(s->GetPreset("mp4_a"))); // standard presets stay
    // The recorder was registered by address and is destroyed before the storage, so it has to be
    // taken out first.
    s->GetEventPublisher().UnregisterEventHandler(&recorder);

    auto restarted = Load();
    // Three standard presets plus the two added. The test saved them only in the handler, so this
    // also proves that each save held the preset just added.
    ASSERT_EQ(restarted->GetPresets().size(), 5u);
    const auto mine = restarted->GetPreset("mine");
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->IsUserPreset());
    EXPECT_EQ(mine->GetVideoSettings()->encoder, "libvpx-vp9");
    EXPECT_EQ(mine->GetVideoSettings()->bitrate, 3000000);
    EXPECT_EQ(restarted->GetGroupTags(PresetStorage::PresetGroupCustom),
              (std::vector<std::string>{Conf::IPreset::USER_PRESETS_TAG}));
    EXPECT_EQ(restarted->LocalizedName(Conf::IPreset::USER_PRESETS_TAG), "My presets");

    // Delete across another restart; the deleted preset stays valid for the handler.
    Recorder second;
    second.onEvent = [&] {
        restarted->SavePresets(ioPath(), user);
        restarted->LoadPresets(standard, user);
    };
    restarted->GetEventPublisher().RegisterEventHandler(&second);
    // The handler saves and reloads during this call, replacing the storage's contents; the
    // reference held in mine must keep the deleted preset readable afterwards.
    EXPECT_TRUE(restarted->DeletePreset(mine));
    EXPECT_EQ(second.deleted, (std::vector<std::string>{"mine"}));
    EXPECT_EQ(mine->GetName(), "My VP9");
    restarted->GetEventPublisher().UnregisterEventHandler(&second);
    auto third = Load();
    EXPECT_FALSE(third->GetPreset("mine"));
    // 5 - 1 = 4: the preset with the replaced id is still there, so only the requested one was
    // removed.
    EXPECT_EQ(third->GetPresets().size(), 4u);
    // The standard file was never rewritten.
    QFile f(standard.ToQString());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(kStandard));
}

TEST_F(PresetStorageTest, BrokenUserFileIsKeptAside)
{
    Write(user, "{\"presets\": [ truncated");
    // Loading does not throw here, unlike with a broken standard catalogue: the three standard
    // presets stay usable.
    auto s = Load();
    EXPECT_EQ(s->GetPresets().size(), 3u);
    // The file is moved, not copied, so a later save cannot overwrite the only copy of the user's
    // data.
    EXPECT_FALSE(QFile::exists(user.ToQString()));
    QFile aside(user.ToQString() + ".broken");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{\"presets\": [ truncated"));

    // A second broken file does not overwrite the first one kept aside.
    Write(user, "[]");
    // "[]" is valid JSON but an array instead of an object, and counts as broken too. As .broken
    // is taken, the copy gets the next suffix, .broken.1.
    Load();
    EXPECT_TRUE(QFile::exists(user.ToQString() + ".broken.1"));

    // Saving afterwards writes a fresh, readable file.
    s->AddUserPreset(UserPreset("fresh", "Fresh"));
    s->SavePresets(ioPath(), user);
    EXPECT_TRUE(Load()->GetPreset("fresh"));
}

// One bad entry must not cost the user the others: entries with small gaps are completed, those
// that cannot describe a preset are left out.
TEST_F(PresetStorageTest, BadUserPresetsAreRepairedOrSkipped)
{
    // Of seven entries three survive: no_icon, the one with the taken id and the one without an
    // id. Dropped are an unknown format, a preset without streams, a text where the bitrate needs
    // a number, and a bare string.
    Write(user, R"({"presets": [
      {"id": "no_icon", "name": "No icon", "format": "mp3", "tags": ["something"],
       "audio": {"codec": "mp3", "encoder": "libmp3lame", "bitrate": 128000}},
      {"id": "bad_format", "name": "Bad", "format": "xyz", "audio": {"codec": "mp3", "encoder": "libmp3lame"}},
      {"id": "no_streams", "name": "Empty", "format": "mp3"},
      {"id": "wrong_type", "name": "Wrong", "format": "mp3", "audio": {"bitrate": "high"}},
      "not an object",
      {"id": "mp3_a", "name": "Taken id", "format": "mp3", "icon": "mp3",
       "audio": {"codec": "mp3", "encoder": "libmp3lame"}},
      {"name": "No id", "format": "wav", "tags": ["format_wav"],
       "audio": {"codec": "pcm_s16le", "encoder": "pcm_s16le"}}
    ]})");
    auto s = Load();
    // No entry in the file carries this tag, so loading must add it to each user preset.
    const auto users = s->GetPresetsByTag(Conf::IPreset::USER_PRESETS_TAG);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0]->GetId(), "no_icon");
    // Its only tag, "something", names no format group an icon could come from, so the default
    // icon is filled in.
    EXPECT_EQ(users[0]->GetIconKey(), PresetStorage::DEFAULT_USER_PRESET_ICON);
    EXPECT_NE(users[1]->GetId(), "mp3_a");
    EXPECT_EQ(users[1]->GetName(), "Taken id");
    EXPECT_FALSE(users[2]->GetId().empty());
    EXPECT_TRUE(users[2]->GetIconKey().empty()); // its format tag gives the icon
    EXPECT_EQ(s->GetPreset("mp3_a")->GetName(), "MP3 A");
    EXPECT_TRUE(QFile::exists(user.ToQString())); // readable file: left in place

    // Saving writes only what was read; what was not is kept in a copy, made once.
    QFile original(user.ToQString());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Read before the save below replaces the file, to compare with the copy later.
    const QByteArray text = original.readAll();
    Load();
    // The storage holds only the three surviving presets, so this save drops the other four
    // entries from the user file; the copy is then the one place that still has them.
    s->SavePresets(ioPath(), user);
    QFile kept(user.ToQString() + ".broken");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), text);
    // The file was loaded twice before it was saved, yet a single copy exists.
    EXPECT_FALSE(QFile::exists(user.ToQString() + ".broken.1"));
    EXPECT_EQ(Load()->GetPresetsByTag(Conf::IPreset::USER_PRESETS_TAG).size(), 3u);
}
