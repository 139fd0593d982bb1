/*
 * Checks how a taken file name gets a counter, how a folder suffix is added or removed, and how
 * files are picked per folder and looked up. The tests on the fixture work on the disk: SetUp
 * gives each an empty folder named after it, and the call under test is judged both by its return
 * value and by the path it rewrites in place. FreeFileName needs no disk, since a predicate tells
 * it which names are taken. The remaining helpers are pure path functions, apart from the
 * existence checks at the end.
 */
#include "BaseFacets/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "Support/TestSupport.h"

namespace {

using Velmora::ioPath;
namespace fs = std::filesystem;

class FileUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder =
            ioPath::FromQString(Velmora::Test::RunFolder()) / ioPath(std::string("files-") + info->name());
        // A folder left by an earlier run would make free names look taken, so it is emptied
        // before it is created; remove_all accepts a path that does not exist.
        fs::remove_all(m_folder.fs());
        fs::create_directories(m_folder.fs());
    }
    ioPath Touch(const std::string& name)
    {
        const ioPath p = m_folder / ioPath(name);
        // The temporary stream closes at the end of the statement, so the file is on disk when the
        // path is returned.
        std::ofstream(p.fs()) << "x";
        return p;
    }
    ioPath At(const std::string& name) const { return m_folder / ioPath(name); }

    ioPath m_folder;
};

TEST_F(FileUtilsTest, FreePathIsLeftAlone)
{
    ioPath p = At("movie.mp4");
    // False means the path was free and is unchanged; true means it was rewritten.
    EXPECT_FALSE(Velmora::Core::UpdateFilePathIfExist(nullptr, false, "mp4", p));
    EXPECT_EQ(p, At("movie.mp4"));
}

TEST_F(FileUtilsTest, TakenNamesGetTheNextFreeCounter)
{
    struct Case
    {
        std::vector<std::string> existing;
        std::string path;
        std::string extension;
        std::string expected;
    };
    // The extension argument decides where the counter goes: "a.b.tar.gz" becomes "a.b (1).tar.gz"
    // with "tar.gz", but "a.b.tar (1).gz" with none given. It works with or without the leading
    // dot, and when it does not fit the name, as "mp4" for "clip.mkv", the name's own extension is
    // kept. A number in brackets is counted on, (3) to (4), while "(x)" is ordinary text.
    const Case cases[] = {
        {{"movie.mp4"}, "movie.mp4", "mp4", "movie (1).mp4"},
        {{"movie.mp4", "movie (1).mp4", "movie (2).mp4"}, "movie.mp4", ".mp4", "movie (3).mp4"},
        {{"movie (3).mp4"}, "movie (3).mp4", "mp4", "movie (4).mp4"},
        {{"a.b.tar.gz"}, "a.b.tar.gz", "tar.gz", "a.b (1).tar.gz"},
        {{"a.b.tar.gz"}, "a.b.tar.gz", "", "a.b.tar (1).gz"},
        {{"noext"}, "noext", "", "noext (1)"},
        {{"CLIP.MP4"}, "CLIP.MP4", "mp4", "CLIP (1).MP4"},
        {{"odd (x).mp4"}, "odd (x).mp4", "mp4", "odd (x) (1).mp4"},
        {{"clip.mkv"}, "clip.mkv", "mp4", "clip (1).mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.extension);
        // Files left from the row before could shift the counter of the next one.
        fs::remove_all(m_folder.fs());
        fs::create_directories(m_folder.fs());
        for (const auto& name : c.existing)
            Touch(name);
        ioPath p = At(c.path);
        EXPECT_TRUE(Velmora::Core::UpdateFilePathIfExist(nullptr, false, c.extension, p));
        EXPECT_EQ(p.filename().utf8(), c.expected);
        EXPECT_EQ(p.parent_path(), m_folder);
    }
}

TEST(FreeFileName, AsksOnlyThePredicateAndKeepsTheFolderAsWritten)
{
    struct Case
    {
        std::set<std::string> taken;
        std::string wanted;
        bool continueCounter;
        std::string expected;
    };
    // With continueCounter false, "clip (2).mkv" is an ordinary name and gets " (1)" appended;
    // with true its number goes up to 3. The "a/../" prefix must come back unnormalized, because
    // the predicate compares plain strings. A leading dot starts no extension, so ".hidden" gets
    // its counter at the end.
    const Case cases[] = {
        {{}, "out/clip.mp4", false, "out/clip.mp4"},
        {{"out/clip.mp4"}, "out/clip.mp4", false, "out/clip (1).mp4"},
        {{"clip.mp4", "clip (1).mp4"}, "clip.mp4", false, "clip (2).mp4"},
        {{"a/../clip (2).mkv"}, "a/../clip (2).mkv", false, "a/../clip (2) (1).mkv"},
        {{"a/../clip (2).mkv"}, "a/../clip (2).mkv", true, "a/../clip (3).mkv"},
        {{"/x/.hidden"}, "/x/.hidden", false, "/x/.hidden (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        const auto taken = [&](const std::string& path) { return c.taken.count(path) > 0; };
        EXPECT_EQ(Velmora::Core::FreeFileName(c.wanted, taken, std::string(), c.continueCounter), c.expected);
    }
    // The search has to be bounded: with a predicate that is true for every name it would
    // otherwise never return. The empty string is the sign of failure that callers must check.
    EXPECT_EQ(Velmora::Core::FreeFileName("x.mp4", [](const std::string&) { return true; }), "")
        << "gives up when every name is taken";
}

TEST_F(FileUtilsTest, ReservedPathsFoldersAndDanglingLinksCountAsTaken)
{
    fs::create_directory(At("dir.mkv").fs());
    ioPath p = At("dir.mkv");
    Velmora::Core::UpdateFilePathIfExist(nullptr, false, "mkv", p);
    EXPECT_EQ(p.filename().utf8(), "dir (1).mkv");

    // The link's target is never created. A check that follows links would call this name free,
    // and writing to it would then create a file at the target.
    fs::create_symlink(At("nowhere").fs(), At("link.mkv").fs());
    p = At("link.mkv");
    Velmora::Core::UpdateFilePathIfExist(nullptr, false, "mkv", p);
    EXPECT_EQ(p.filename().utf8(), "link (1).mkv");

    // Neither name exists on disk, so only the reserved set can push the counter to 2. This is how
    // outputs that are planned but not yet written keep apart.
    const std::set<ioPath> reserved{At("out.mkv"), At("out (1).mkv")};
    p = At("out.mkv");
    EXPECT_TRUE(Velmora::Core::UpdateFilePathIfExist(reserved, false, "mkv", p));
    EXPECT_EQ(p.filename().utf8(), "out (2).mkv");
}

TEST_F(FileUtilsTest, EmptyPathOrFlagDoesNothing)
{
    Touch("x.mp4");
    ioPath p = At("x.mp4");
    // The file does exist here, so it is the flag alone that stops the renaming.
    EXPECT_FALSE(Velmora::Core::UpdateFilePathIfExist(nullptr, true, "mp4", p));
    EXPECT_EQ(p, At("x.mp4"));
    ioPath empty;
    EXPECT_FALSE(Velmora::Core::UpdateFilePathIfExist(nullptr, false, "mp4", empty));
    EXPECT_TRUE(empty.empty());
}

TEST_F(FileUtilsTest, LongNamesAreShortenedAtACharacterBoundary)
{
    // 84 three-byte characters plus ".mp4": 256 bytes would be too long, so use 83 (253 bytes).
    std::string stem;
    // The name is 83 * 3 + 4 = 253 bytes and fits the 255 allowed, but " (1)" would make it 257.
    // Dropping one whole character gives 82 * 3 + 8 = 254.
    for (int i = 0; i < 83; ++i)
        stem += "\xe2\x82\xac";
    const std::string name = stem + ".mp4";
    ASSERT_LE(name.size(), 255u);
    Touch(name);
    ioPath p = At(name);
    ASSERT_TRUE(Velmora::Core::UpdateFilePathIfExist(nullptr, false, "mp4", p));
    const std::string result = p.filename().utf8();
    EXPECT_LE(result.size(), 255u);
    // The counter and the extension must survive whole; only the stem may lose characters.
    EXPECT_EQ(result.substr(result.size() - 8), " (1).mp4");
    EXPECT_EQ(result.rfind("\xe2\x82\xac", 0), 0u);
    EXPECT_EQ(ioPath::FromQString(p.ToQString()), p) << "cut inside a character";
    std::ofstream file(p.fs());
    EXPECT_TRUE(file.good()) << "the shortened name can be created";
}

TEST(FileHelpers, DirectorySuffix)
{
    using Velmora::Core::AddDirectorySuffixIfRequired;
    using Velmora::Core::RemoveDirectorySuffixIfRequired;
    // A trailing slash does not double the separator. The suffix is recognized in any case, so
    // "video_ts/" only loses its slash, but it must be the whole last component: "VIDEO_TS_BACKUP"
    // still gets one. An empty path stays empty instead of turning into a relative "VIDEO_TS".
    const std::pair<const char*, const char*> cases[] = {
        {"/media/DVD", "/media/DVD/VIDEO_TS"},
        {"/media/DVD/", "/media/DVD/VIDEO_TS"},
        {"/media/DVD/VIDEO_TS", "/media/DVD/VIDEO_TS"},
        {"/media/DVD/video_ts/", "/media/DVD/video_ts"},
        {"/media/VIDEO_TS_BACKUP", "/media/VIDEO_TS_BACKUP/VIDEO_TS"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(AddDirectorySuffixIfRequired(ioPath(in), "VIDEO_TS").utf8(), out);
        // The QString overload has to agree with the ioPath one on every row.
        EXPECT_EQ(AddDirectorySuffixIfRequired(QString::fromUtf8(in), "VIDEO_TS"), QString::fromUtf8(out));
    }
    EXPECT_EQ(RemoveDirectorySuffixIfRequired(ioPath("/media/DVD/VIDEO_TS/"), "VIDEO_TS").utf8(),
              "/media/DVD");
    EXPECT_EQ(RemoveDirectorySuffixIfRequired(ioPath("/media/DVD"), "VIDEO_TS").utf8(), "/media/DVD");
}

TEST(FileHelpers, FirstFileInEachFolderInTheOrderOfTheFolders)
{
    const Velmora::PathList files{ioPath("/b/2.mp4"), ioPath("/a/1.mp4"), ioPath(""),
                                  ioPath("/b/1.mp4"), ioPath("/b/2.mp4"), ioPath("/a/b/3.mp4"),
                                  ioPath("4.mp4")};
    // The result is sorted by folder, but within a folder the first file in the input wins:
    // "/b/2.mp4" comes before "/b/1.mp4" in the list and is kept. The empty path is skipped, while
    // "4.mp4" counts as a file in the empty folder.
    EXPECT_EQ(
        Velmora::Core::FirstFileInEachFolder(files),
        (Velmora::PathList{ioPath("4.mp4"), ioPath("/a/1.mp4"), ioPath("/a/b/3.mp4"), ioPath("/b/2.mp4")}));
    EXPECT_TRUE(Velmora::Core::FirstFileInEachFolder({}).empty());
}

TEST(FileHelpers, FileExists)
{
    const ioPath folder = ioPath::FromQString(Velmora::Test::RunFolder());
    // A folder counts as existing too, so FileExists alone does not prove that a path is a regular
    // file.
    EXPECT_TRUE(Velmora::Core::FileExists(folder));
    EXPECT_TRUE(Velmora::Core::DirectoryExists(folder));
    EXPECT_FALSE(Velmora::Core::FileExists(folder / ioPath("missing")));
    EXPECT_FALSE(Velmora::Core::FileExists(ioPath()));
}

} // namespace
