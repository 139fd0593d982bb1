/*
 * Checks that ioPath splits paths into the expected parts and carries their bytes unchanged
 * through QString, the file system and QVariant. The central rule is that a path is a byte string:
 * ToQString followed by FromQString must give back the same bytes even when they are not valid
 * UTF-8.
 */
#include "BaseFacets/ioPath.h"

#include <QVariant>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Support/TestSupport.h"

namespace {

using Velmora::ioPath;

TEST(IoPath, Parts)
{
    struct Case
    {
        const char* path;
        const char* parent;
        const char* root;
        const char* filename;
        const char* stem;
        const char* extension;
    };
    // A trailing slash means an empty file name, so the parent of "/home/u/" is "/home/u", not
    // "/home". The root is its own parent. Only the last dot starts the extension, and a leading
    // dot does not.
    const Case cases[] = {
        {"/home/u/movie.final.mp4", "/home/u", "/", "movie.final.mp4", "movie.final", ".mp4"},
        {"/home/u/", "/home/u", "/", "", "", ""},
        {"relative/clip", "relative", "", "clip", "clip", ""},
        {"/", "/", "/", "", "", ""},
        {"/d/.hidden", "/d", "/", ".hidden", ".hidden", ""},
        {"/d/\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.mkv", "/d", "/",
         "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.mkv",
         "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", ".mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ioPath p(c.path);
        EXPECT_EQ(p.parent_path().utf8(), c.parent);
        EXPECT_EQ(p.root_path().utf8(), c.root);
        EXPECT_EQ(p.filename().utf8(), c.filename);
        EXPECT_EQ(p.stem().utf8(), c.stem);
        EXPECT_EQ(p.extension().utf8(), c.extension);
        EXPECT_EQ(ioPath::FromQString(p.ToQString()), p);
    }
    EXPECT_EQ((ioPath("/a") / ioPath("b.txt")).utf8(), "/a/b.txt");
    EXPECT_TRUE(ioPath("rel").absolute().is_absolute());
}

TEST(IoPath, UnicodeMatchesQtAndNonUtf8BytesSurviveQStringRoundTrip)
{
    // The last character lies outside the 16-bit range, so QString stores it as a surrogate pair
    // that must become a single four-byte UTF-8 sequence.
    const QString text = QString::fromUtf8(u8"/tmp/\u00e9t\u00e9 \U0001F3AC.mp4");
    EXPECT_EQ(ioPath::innerFrom<QString>(text).utf8(), text.toStdString());
    EXPECT_EQ(ioPath(text.toStdString()).ToQString(), text);

    // An ordinary UTF-8 decode replaces such bytes with U+FFFD, and the resulting path would no
    // longer name the file on disk.
    const std::string raw[] = {
        std::string("/tmp/latin1-\xe9t\xe9.mp4"),   // ISO-8859-1 bytes
        std::string("/tmp/trunc-\xe2\x82"),         // cut multi-byte sequence
        std::string("/tmp/overlong-\xc0\xaf"),      // overlong '/'
        std::string("/tmp/surrogate-\xed\xa0\x80"), // encoded surrogate
        std::string("/tmp/mixed-\xff\xd0\xbf\xfe"),
    };
    for (const std::string& bytes : raw) {
        SCOPED_TRACE(bytes);
        const ioPath p(bytes);
        EXPECT_EQ(p.utf8(), bytes);
        EXPECT_EQ(ioPath::FromQString(p.ToQString()).utf8(), bytes);
        EXPECT_EQ(p.parent_path().utf8(), "/tmp");
    }
}

TEST(IoPath, NonUtf8AndLongNamesWorkOnDisk)
{
    const ioPath folder = ioPath::FromQString(Velmora::Test::RunFolder()) / ioPath("iopath-disk");
    std::filesystem::create_directories(folder.fs());
    const ioPath names[] = {
        folder / ioPath(std::string("caf\xe9-latin1.txt")),
        folder / ioPath(std::string(251, 'n') + ".txt"), // 255 bytes: the longest name allowed
    };
    for (const ioPath& p : names) {
        {
            std::ofstream(p.fs()) << "x";
        }
        const ioPath back = ioPath::FromQString(p.ToQString());
        // The file was created through the original path and is looked up through the converted
        // one, so a single changed byte would miss it.
        EXPECT_TRUE(std::filesystem::exists(back.fs())) << p.utf8();
        EXPECT_EQ(back.filename(), p.filename());
    }
}

TEST(IoPath, TravelsInQVariant)
{
    Velmora::RegisterPathMetaTypes();
    // The second path is not valid UTF-8, so a detour through text inside the variant would show
    // as a difference.
    const Velmora::PathList list{ioPath("/a"), ioPath(std::string("/b\xff"))};
    const QVariant v = QVariant::fromValue(list);
    EXPECT_EQ(v.value<Velmora::PathList>(), list);
}

} // namespace
