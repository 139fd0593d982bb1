/*
 * Exercises reading and writing of bytes, first on strings in memory and then on files, and ends
 * with a property tree saved and loaded again. The file tests work in a folder emptied beforehand,
 * so they can judge a write by what the disk then holds. The rule they pin down is that a target
 * changes at Commit and not before.
 */
#include "VelmoraStreams/DataStreams.h"
#include "BaseFacets/PropertySerializer.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace Velmora::Core;
using Velmora::ioPath;
namespace fs = std::filesystem;

ioPath Folder(const std::string& name)
{
    // Leftovers of an earlier run go first, or EntryCount would count them.
    const ioPath folder = ioPath::FromQString(Velmora::Test::RunFolder()) / ioPath(name);
    fs::remove_all(folder.fs());
    fs::create_directories(folder.fs());
    return folder;
}

std::string Contents(const ioPath& p)
{
    std::ifstream in(p.fs(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t EntryCount(const ioPath& folder)
{
    return std::size_t(std::distance(fs::directory_iterator(folder.fs()), fs::directory_iterator()));
}

TEST(DataInputString, ReadsInChunksThenReportsTheEnd)
{
    // The length is given because a plain literal would end at the zero byte. Seven bytes read by
    // fours give 4, 3 and then 0, which marks the end.
    auto in = DataInputString::Create(std::string("abc\0def", 7));
    char buffer[4];
    EXPECT_EQ(in->Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), std::string("abc\0", 4));
    EXPECT_EQ(in->Read(buffer, 4), 3u);
    EXPECT_EQ(in->Read(buffer, 4), 0u);
    EXPECT_EQ(DataInputString::Create("x")->ReadAll(), "x");
    // Eight bytes against a limit of 3: the read throws rather than cutting the text short.
    EXPECT_THROW(DataInputString::Create("too long")->ReadAll(3), IOException);
}

TEST(DataOutputString, CollectsBytes)
{
    auto out = DataOutputString::Create();
    out->Write("ab");
    out->Write(std::string("\0c", 2));
    EXPECT_EQ(out->GetString(), std::string("ab\0c", 4));
}

TEST(DataFiles, CommitReplacesTheTargetAndAbandonedWritesLeaveItAlone)
{
    const ioPath folder = Folder("streams-commit");
    // The byte 0xFF is never valid UTF-8, so the name survives only if the path keeps raw bytes.
    const ioPath target = folder / ioPath(std::string("tree-\xff.json"));
    {
        auto out = DataOutputFile::Create(target);
        out->Write("first");
        EXPECT_FALSE(fs::exists(target.fs())) << "nothing reaches the target before Commit";
        out->Commit();
    }
    EXPECT_EQ(Contents(target), "first");
    {
        auto out = DataOutputFile::Create(target);
        out->Write("second, never committed");
    }
    EXPECT_EQ(Contents(target), "first");
    // One entry is the target itself; a second would be the abandoned write's.
    EXPECT_EQ(EntryCount(folder), 1u) << "the temporary file was left behind";

    auto in = DataInputFile::Create(target);
    EXPECT_EQ(in->ReadAll(), "first");
}

TEST(DataFiles, OpenFailuresThrowIOException)
{
    const ioPath folder = Folder("streams-fail");
    EXPECT_THROW(DataInputFile::Create(folder / ioPath("missing.json")), IOException);
    EXPECT_THROW(DataInputFile::Create(folder), IOException);
    EXPECT_THROW(DataOutputFile::Create(folder / ioPath("no/such/dir/x.json")), IOException);
    EXPECT_THROW(DataOutputFile::Create(ioPath()), IOException);
}

TEST(DataFiles, PropertyTreeRoundTripsThroughAFile)
{
    const ioPath target = Folder("streams-tree") / ioPath("devices.json");
    Property root("ROOT");
    root.SetArrayType();
    Property device("");
    device.SetArrayType();
    device.SetChildT<std::string>("vendorID", "05ac");
    device.SetChildT<std::string>("productID", "12a8");
    root.Add(device);

    auto out = DataOutputFile::Create(target);
    PropertySerializer::Serialize(root, out, true);
    // `out` is still alive when the file is read below, so Commit alone must put the whole text in
    // place.
    out->Commit();

    Property read("ROOT");
    PropertySerializer::Deserialize(read, DataInputFile::Create(target), true);
    EXPECT_EQ(read, root);
}

} // namespace
