/*
 * Checks how a DVD folder is recognised, scanned for title sets and probed, on a small fixture
 * disc and on folders built on the spot. MakeDvd lays out a folder from copies of one fixture VOB,
 * so the expected sizes are multiples of that file's size. The scan's choice of main title is then
 * compared with what the probe reports and what the preview decodes. Failures are told apart by
 * error kind through KindOfScan.
 */
#include "MediaEngine/DvdFolder.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/PreviewFrame.h"
#include "MediaTestFiles.h"

#include <gtest/gtest.h>

using namespace Velmora::Media;
using Velmora::Test::Fixture;
using Velmora::Test::FreshFolder;
namespace fs = std::filesystem;

namespace {

const fs::path kVob = fs::path(Velmora::Test::Fixture("dvd")) / "VIDEO_TS" / "VTS_01_1.VOB";

// A VIDEO_TS folder under `root` with VIDEO_TS.IFO and the given files (copies of the fixture
// VOB, cut to `bytes` when not 0).
fs::path MakeDvd(const fs::path& root, const std::vector<std::pair<std::string, size_t>>& files,
                 const std::string& videoTs = "VIDEO_TS")
{
    const fs::path folder = root / videoTs;
    fs::create_directories(folder);
    Velmora::Test::WriteBytes(folder / "VIDEO_TS.IFO", "DVDVIDEO-VMG");
    for (const auto& [name, bytes] : files) {
        // IFO entries get a short text instead of video, and their size is ignored. Just the
        // all-upper and all-lower spellings are matched; another spelling would be filled with the
        // VOB.
        if (name.find(".IFO") != std::string::npos || name.find(".ifo") != std::string::npos) {
            Velmora::Test::WriteBytes(folder / name, "DVDVIDEO-VTS");
            continue;
        }
        // copy_file throws when the target exists, so a name may appear once per folder.
        fs::copy_file(kVob, folder / name);
        if (bytes)
            fs::resize_file(folder / name, bytes);
    }
    return folder;
}

// Unknown is also the result when the probe succeeds, so a test expecting Unknown is a test that
// nothing was thrown.
MediaErrorKind KindOfScan(const std::string& path)
{
    try {
        ProbeDvd(path);
    } catch (const MediaError& e) {
        return e.Kind();
    }
    return MediaErrorKind::Unknown;
}

} // namespace

TEST(DvdFolder, RecognisesTheFolderOrItsParent)
{
    const std::string videoTs = (fs::path(Fixture("dvd")) / "VIDEO_TS").string();
    EXPECT_EQ(FindVideoTsFolder(Fixture("dvd")), videoTs);
    EXPECT_EQ(FindVideoTsFolder(videoTs), videoTs);
    EXPECT_EQ(FindVideoTsFolder(videoTs + "/"), videoTs);
    EXPECT_TRUE(IsDvdFolder(Fixture("dvd_broken"))); // recognised; its title set is missing
    EXPECT_FALSE(IsDvdFolder(Velmora::Test::FixturePath("").toStdString()));
    EXPECT_FALSE(IsDvdFolder(kVob.string()));
    EXPECT_FALSE(IsDvdFolder("/no/such/folder"));

    // A VIDEO_TS folder without VIDEO_TS.IFO is not a DVD.
    const fs::path bare = FreshFolder() / "VIDEO_TS";
    // No VIDEO_TS.IFO is written here, which is why MakeDvd is not used.
    fs::create_directories(bare);
    fs::copy_file(kVob, bare / "VTS_01_1.VOB");
    EXPECT_FALSE(IsDvdFolder(bare.parent_path().string()));
}

TEST(DvdFolder, ProbesTheMainTitle)
{
    const MediaInfo info = ProbeDvd(Fixture("dvd"));
    EXPECT_EQ(info.path, (fs::path(Fixture("dvd")) / "VIDEO_TS").string());
    ASSERT_EQ(info.sourceFiles.size(), 1u);
    EXPECT_EQ(info.sourceFiles[0], kVob.string());
    EXPECT_NE(info.formatName.find("mpeg"), std::string::npos);
    ASSERT_TRUE(info.HasVideo());
    EXPECT_EQ(info.MainVideo()->codecName, "mpeg2video");
    EXPECT_EQ(info.MainVideo()->width, 64);
    ASSERT_TRUE(info.HasAudio());
    EXPECT_EQ(info.MainAudio()->codecName, "mp2");
    EXPECT_GT(info.durationUs, 500000);
}

TEST(DvdFolder, ChoosesTheLargestTitleSetAndJoinsItsParts)
{
    const fs::path root = FreshFolder();
    const size_t vobBytes = fs::file_size(kVob);
    // Title 1: one short part. Title 2: three parts (main). Title 3: parts 1 and 3 (gap).
    MakeDvd(root,
            {{"VTS_01_0.IFO", 0},
             {"VTS_01_1.VOB", 8192},
             {"VTS_02_0.IFO", 0},
             {"vts_02_1.vob", 0},
             {"VTS_02_2.VOB", 0},
             {"VTS_02_3.VOB", 0},
             {"VTS_02_0.VOB", 0}, // menu, not a part
             {"VTS_03_1.VOB", 0},
             {"VTS_03_3.VOB", 0},
             {"VTS_04_0.IFO", 0}},
            "video_ts");
    // The folder was made as "video_ts", so finding it at all shows that its case does not matter.
    const DvdFolder dvd = ScanDvdFolder(root.string());
    ASSERT_EQ(dvd.titleSets.size(), 3u) << "title set 4 has no VOB";
    const DvdTitleSet& main = MainTitleSet(dvd);
    // Set 2 holds three whole VOBs, against 8192 bytes in set 1 and one counted VOB in set 3.
    EXPECT_EQ(main.number, 2);
    ASSERT_EQ(main.vobPaths.size(), 3u);
    EXPECT_EQ(fs::path(main.vobPaths[0]).filename(), "vts_02_1.vob");
    EXPECT_EQ(fs::path(main.vobPaths[2]).filename(), "VTS_02_3.VOB");
    // Four VOBs of set 2 are on disk; the menu, part 0, must stay out of the sum.
    EXPECT_EQ(main.totalBytes, int64_t(3 * vobBytes));
    EXPECT_FALSE(main.ifoPath.empty());
    // Index 2 is title set 3. Its part 2 is absent, so part 3 is dropped although the file exists.
    EXPECT_EQ(dvd.titleSets[2].vobPaths.size(), 1u) << "a missing part ends the title";

    const MediaInfo info = ProbeDvd(root.string());
    EXPECT_EQ(info.sourceFiles, main.vobPaths);
    EXPECT_EQ(info.fileSize, int64_t(3 * vobBytes));
    ASSERT_TRUE(info.HasVideo());
    EXPECT_EQ(info.MainVideo()->codecName, "mpeg2video");

    // The 64-wide picture is halved to fit the box, which leaves 24 rows: the preview keeps its
    // shape and is not padded to 32x32.
    const QImage preview = PreviewFrameOfParts(OpenDvdMainTitle(root.string()).parts, QSize(32, 32));
    EXPECT_EQ(preview.size(), QSize(32, 24));
}

TEST(DvdFolder, MissingPartsAreCannotOpen)
{
    EXPECT_EQ(KindOfScan(Fixture("dvd_broken")), MediaErrorKind::CannotOpen);
    EXPECT_EQ(KindOfScan(Fixture("video_tone.mp4")), MediaErrorKind::CannotOpen);
    EXPECT_EQ(KindOfScan(FreshFolder().string()), MediaErrorKind::CannotOpen);

    // Empty VOBs count as missing.
    const fs::path root = FreshFolder();
    MakeDvd(root, {{"VTS_01_0.IFO", 0}});
    // Written by hand because a size of 0 given to MakeDvd means a whole copy, not an empty file.
    Velmora::Test::WriteBytes(root / "VIDEO_TS" / "VTS_01_1.VOB", "");
    EXPECT_EQ(KindOfScan(root.string()), MediaErrorKind::CannotOpen);

    // The parts are read through their descriptors, back to back: a name is only a name, a '|'
    // in it too.
    const fs::path pipe = FreshFolder() / "a|b";
    MakeDvd(pipe, {{"VTS_01_1.VOB", 0}, {"VTS_01_2.VOB", 0}});
    // Unknown here means that ProbeDvd returned normally.
    EXPECT_EQ(KindOfScan(pipe.string()), MediaErrorKind::Unknown);
    EXPECT_EQ(ProbeDvd(pipe.string()).sourceFiles.size(), 2u);
}
