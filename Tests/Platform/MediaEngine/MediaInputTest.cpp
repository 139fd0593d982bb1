#include "MediaEngine/MediaInput.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Velmora::Media;

namespace {
std::string Fixture(const char* name)
{
    return Velmora::Test::FixturePath(name).toStdString();
}
} // namespace

TEST(MediaInput, OpensAndReadsEveryPacket)
{
    MediaInput input(Fixture("video_tone.mp4"));
    EXPECT_EQ(input.Context()->nb_streams, 2u);
    PacketPtr packet = MakePacket();
    int packets = 0;
    while (input.Read(packet.get())) {
        ++packets;
        av_packet_unref(packet.get());
    }
    EXPECT_GT(packets, 25);
}

TEST(MediaInput, BrokenFilesThrowWithKind)
{
    struct Case
    {
        const char* file;
        MediaErrorKind kind;
    };
    const Case cases[] = {
        {"does_not_exist.mp4", MediaErrorKind::CannotOpen},
        {"empty.mp4", MediaErrorKind::InvalidData},
        {"text.mp4", MediaErrorKind::InvalidData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            MediaInput input(Fixture(c.file));
            ADD_FAILURE() << "opened";
        } catch (const MediaError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
        }
    }
}

TEST(MediaInput, StopFlagInterruptsOpen)
{
    JobControl control;
    control.Stop();
    try {
        MediaInput input(Fixture("video_tone.mp4"), &control);
        // Small local files may open before the callback is ever asked; reading must stop.
        PacketPtr packet = MakePacket();
        input.Read(packet.get());
        ADD_FAILURE() << "not stopped";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.Kind(), MediaErrorKind::Stopped) << e.what();
    }
}
