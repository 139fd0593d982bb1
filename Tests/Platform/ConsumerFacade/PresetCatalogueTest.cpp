// Checks the shipped preset catalogue and device table against this machine's FFmpeg and the
// preset browser's rules.
#include "BaseFacets/PropertySerializer.h"
#include "ConsumerFacade/PresetStorage.h"
#include "SetupFacets/FormatInfo.h"
#include "Support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace Velmora;
using namespace Velmora::ClientAPI;

namespace {

// The catalogue must keep a preset with this id, or GroupsDefaultsNamesAndIcons fails.
const char* const kDefaultPresetId = "mp4_h264_same";

// The prefixes of the Video and Audio lists' tag filters.
const char* const kVideoPrefixes[] = {"format_general_video",
                                      "format_dvd_video",
                                      "format_hd_video",
                                      "format_4k_video",
                                      "format_upscale",
                                      "format_html5_video",
                                      "format_online_video",
                                      "format_web_compatible_video",
                                      "format_3gpp__gsm",
                                      "format_3gpp2__cdma",
                                      "format_avi",
                                      "format_flv__flash_video",
                                      "format_m2ts__mpeg2_ts",
                                      "format_mkv",
                                      "format_mov__quicktime",
                                      "format_mp4",
                                      "format_hevc",
                                      "format_mpg",
                                      "format_ogv",
                                      "format_swf",
                                      "format_m4v",
                                      "format_mxf",
                                      "format_webm_vp8",
                                      "format_wmv"};
// A new format group needs its prefix here or in the video list: the tests compare the catalogue's
// format groups with the two arrays together, 24 video and 13 audio entries.
const char* const kAudioPrefixes[] = {
    "format_general_audio", "format_aac", "format_audio_apple", "format_flac", "format_mp3",
    "format_ogg",           "format_wav", "format_aiff",        "format_ac3",  "format_au",
    "format_f4a",           "format_mka", "format_wma"};

bool Starts(const std::string& tag, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so "my_format_mp4" does not
    // pass for "format_mp4".
    return tag.rfind(prefix, 0) == 0;
}
// Takes the array by reference so that N is deduced from it; a plain pointer would lose the length
// the loop needs.
template <size_t N>
bool AnyPrefix(const std::string& tag, const char* const (&prefixes)[N])
{
    for (const char* p : prefixes)
        if (Starts(tag, p))
            return true;
    return false;
}

// Names listed by `ffmpeg -encoders` or `-muxers` (second column).
std::set<std::string> FfmpegList(const char* what)
{
    // Runs the command line tool and collects names from its table. The result is empty if the
    // tool cannot be started or does not finish in time, which the caller takes as a reason to
    // skip.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", what});
    if (!ffmpeg.waitForFinished(Velmora::Test::kGenerousMs))
        return {};
    std::set<std::string> names;
    const QStringList lines = QString::fromUtf8(ffmpeg.readAllStandardOutput()).split('\n');
    // The tool prints a legend first and closes it with a line of dashes. Without this flag a
    // legend row such as "V..... = Video" would add "=" as a name.
    bool body = false;
    for (const QString& line : lines) {
        if (line.trimmed().startsWith("--")) {
            body = true;
            continue;
        }
        if (!body)
            continue;
        // simplified() collapses the padding, so "V....D libx264  H.264 encoder" splits into the
        // flags in column 0 and the name in column 1. A name column "a,b" gives two entries.
        const QStringList cols = line.simplified().split(' ');
        if (cols.size() >= 2)
            for (const QString& name : cols[1].split(','))
                names.insert(name.toStdString());
    }
    return names;
}

// Gives each test its own storage, filled from the shipped catalogue alone: no user file is named,
// so the tests can expect that no user presets exist.
class PresetCatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storage = PresetStorage::Create();
        const QString path = Velmora::Test::ResourcePath("Presets/StandardPresets.json");
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // loaded catalogue.
        ASSERT_NO_THROW(storage->LoadPresets(ioPath::FromQString(path), ioPath()));
    }
    PresetStoragePtr storage;
};

} // namespace

TEST_F(PresetCatalogueTest, EncodersAndMuxersExistInFfmpeg)
{
    const std::set<std::string> encoders = FfmpegList("-encoders");
    const std::set<std::string> muxers = FfmpegList("-muxers");
    // Without the tool there is nothing to compare with, and each preset would be reported as
    // broken.
    if (encoders.empty() || muxers.empty())
        GTEST_SKIP() << "ffmpeg command line not available";
    const auto presets = storage->GetPresets();
    // Guards against a nearly empty catalogue, with which the loop below would pass while checking
    // next to nothing.
    ASSERT_GT(presets.size(), 50u);
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset->GetId());
        EXPECT_TRUE(muxers.count(preset->GetMuxer())) << preset->GetMuxer();
        // Either kind of settings can be absent, as video is in an audio-only preset; only those
        // present name an encoder to look up.
        if (const auto& v = preset->GetVideoSettings()) {
            EXPECT_TRUE(encoders.count(v->encoder)) << v->encoder;
        }
        if (const auto& a = preset->GetAudioSettings()) {
            EXPECT_TRUE(encoders.count(a->encoder)) << a->encoder;
        }
    }
}

// Sorts each tag into the format, device or image family and applies that family's rule, then
// checks the reverse direction: each prefix of the two lists must have been met at least once.
TEST_F(PresetCatalogueTest, EveryTagFallsInExactlyOneList)
{
    std::set<std::string> seenPrefixes;
    for (const auto& preset : storage->GetPresets()) {
        SCOPED_TRACE(preset->GetId());
        EXPECT_TRUE(PresetStorage::Validate(*preset).empty());
        bool hasGroup = false;
        for (const std::string& tag : preset->GetTags()) {
            SCOPED_TRACE(tag);
            const bool video = AnyPrefix(tag, kVideoPrefixes);
            const bool audio = AnyPrefix(tag, kAudioPrefixes);
            if (Starts(tag, Conf::IPreset::FORMAT_TAG_PREFIX)) {
                // On two bools this is an exclusive or. "format_mp3" gives video false and audio
                // true and passes; a tag found in neither list or in both fails.
                EXPECT_NE(video, audio) << "a format tag must pass exactly one filter";
                // Audio-list tags hold audio-only presets; video-list tags hold video presets.
                EXPECT_EQ(audio, Conf::IsAudioOnlyPreset(preset));
                for (const char* p : kVideoPrefixes)
                    if (Starts(tag, p))
                        seenPrefixes.insert(p);
                for (const char* p : kAudioPrefixes)
                    if (Starts(tag, p))
                        seenPrefixes.insert(p);
                hasGroup = true;
            } else if (Starts(tag, Conf::IPreset::DEVICE_TAG_PREFIX)) {
                hasGroup = true;
            } else if (Starts(tag, Conf::IPreset::IMAGE_TAG_PREFIX)) {
                // GIF is accepted by name next to the image containers, so an animated GIF preset
                // may sit in an image group.
                EXPECT_TRUE(Conf::IsImageContainer(preset->GetFormatId())
                            || preset->GetFormatId() == Conf::IFormatFile::FORMAT_GIF);
                hasGroup = true;
            } else {
                // The default marker is the one tag allowed outside the three families. It leaves
                // hasGroup false, so a preset tagged only as default still fails below.
                EXPECT_EQ(tag, Conf::IPreset::KEY_DEFAULT_PRESET) << "tag of no list";
            }
        }
        EXPECT_TRUE(hasGroup) << "preset in no group";
    }
    // Only strings from the two arrays enter the set and repeats collapse, so the size reaches 24
    // + 13 = 37 only when no prefix was left out.
    EXPECT_EQ(seenPrefixes.size(), std::size(kVideoPrefixes) + std::size(kAudioPrefixes))
        << "some format group has no preset";
}

TEST_F(PresetCatalogueTest, GroupsDefaultsNamesAndIcons)
{
    EXPECT_TRUE(storage->GetPreset(kDefaultPresetId));
    EXPECT_GE(storage->GetPresetsByTag(Conf::IPreset::KEY_DEFAULT_PRESET).size(), 5u);
    EXPECT_GE(storage->GetGroupTags(PresetStorage::PresetGroupDevice).size(), 5u);
    // One group per prefix. A format tag with extra text after its prefix would form a further
    // group and break this count, although the prefix check accepts it.
    EXPECT_EQ(storage->GetGroupTags(PresetStorage::PresetGroupFormat).size(),
              std::size(kVideoPrefixes) + std::size(kAudioPrefixes));
    EXPECT_GE(storage->GetGroupTags(PresetStorage::PresetGroupImages).size(), 5u);
    EXPECT_TRUE(storage->GetGroupTags(PresetStorage::PresetGroupCustom).empty());
    EXPECT_FALSE(storage->GetPresetsByTag("image_gif").empty());

    for (auto set : {PresetStorage::PresetGroupDevice, PresetStorage::PresetGroupFormat,
                     PresetStorage::PresetGroupImages})
        for (const std::string& tag : storage->GetGroupTags(set)) {
            // LocalizedName hands back an unknown key unchanged, so a name equal to the tag means
            // the group has no display name.
            EXPECT_NE(storage->LocalizedName(tag), tag);
            EXPECT_EQ(storage->GetGroupIcon(tag), tag);
        }
    std::set<std::string> names;
    for (const auto& preset : storage->GetPresets()) {
        const std::string name = storage->LocalizedName(preset);
        EXPECT_FALSE(name.empty());
        // insert() reports false in second when the name is already in the set, which catches two
        // presets a user could not tell apart.
        EXPECT_TRUE(names.insert(name).second) << "name used twice: " << name;
        EXPECT_FALSE(preset->GetIconKey().empty()) << preset->GetId();
        EXPECT_FALSE(preset->IsUserPreset());
    }
}

// Checks the device table against the catalogue: each row needs two well-formed ids, a display
// name and the id of a preset that belongs to a device group.
TEST_F(PresetCatalogueTest, DeviceTableRowsNameKnownPresets)
{
    Core::Property root("devices");
    const std::string path = Velmora::Test::ResourcePath("devices.json").toStdString();
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_NO_THROW(Core::PropertySerializer::FromString(root, file.readAll().toStdString(), true));
    EXPECT_EQ(root.GetName(), "devices");
    ASSERT_GT(root.Count(), 10u);
    // Exactly four digits, upper case: "0A1F" matches, while "0a1f", "A1F" and "0x0A1F" do not.
    const QRegularExpression hex4("^[0-9A-F]{4}$");
    for (std::size_t i = 0; i < root.Count(); ++i) {
        const Core::Property& row = root[i];
        SCOPED_TRACE(row.GetChildString("displayName"));
        EXPECT_TRUE(hex4.match(QString::fromStdString(row["vendorID"].GetString())).hasMatch());
        EXPECT_TRUE(hex4.match(QString::fromStdString(row["productID"].GetString())).hasMatch());
        EXPECT_FALSE(row["displayName"].GetString().empty());
        const auto preset = storage->GetPreset(row["presetID"].GetString());
        // Fatal, because the next check reads the preset's tags through this pointer.
        ASSERT_TRUE(preset) << row["presetID"].GetString();
        EXPECT_TRUE(std::any_of(preset->GetTags().begin(), preset->GetTags().end(),
                                [](const std::string& t) { return Starts(t, "device_"); }));
    }
}
