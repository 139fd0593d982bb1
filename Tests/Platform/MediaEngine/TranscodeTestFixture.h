#pragma once
// The fixture the conversion tests share: a test folder, the fixture files and a long clip.

#include "MediaEngine/TranscodeSetup.h"
#include "TranscodeTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

namespace Velmora::Test {

inline std::string Fixture(const char* name)
{
    return FixturePath(name).toStdString();
}

inline Media::ConversionSetup SetupFor(const std::string& input, const std::string& output)
{
    Media::ConversionSetup setup;
    Media::InputSetup in;
    in.path = input;
    in.expected = Media::ExpectedInput::Unchecked();
    setup.inputs.push_back(in);
    setup.output.path = output;
    return setup;
}

class TranscodeTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    std::string Out(const QString& name) const { return (m_dir.path() + "/" + name).toStdString(); }

    // A 10 s clip, long enough to stop or pause in the middle; made once per run.
    static std::string LongClip()
    {
        static const std::string path =
            MakeClip(RunFolder() + "/transcode-long.mp4", 10, "320x240",
                     {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-shortest"});
        return path;
    }

    QTemporaryDir m_dir;
};

} // namespace Velmora::Test
