#pragma once
// What the effect editors' tests share: an item source, media made with the ffmpeg command
// line, and what an item's effects do to its pictures and sound, next to what the command line
// does with the filters they stand for.

#include "../Player/PlayerTestSupport.h"
#include "Support/TestSupport.h"

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/EffectRender.h"
#include "MediaEngine/PlaybackReader.h"
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/WatermarkMixer.h"
#include "TuningSets/EffectSetup.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Velmora::Test {

// Runs the ffmpeg command line; its standard output, empty on failure (reported to the test).
inline QByteArray Ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + args);
    const bool finished = p.waitForFinished(180000);
    EXPECT_TRUE(finished && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    return finished && p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// A file of the run folder made by the command line from lavfi sources (`inputs` each a
// "-f lavfi -i" source) and `codec` arguments; made once per run.
inline std::string MadeMedia(const QString& name, const QStringList& inputs, const QStringList& codec)
{
    const QString path = QDir(RunFolder()).filePath(name);
    if (!QFileInfo::exists(path)) {
        QStringList args;
        for (const QString& in : inputs)
            args << "-f"
                 << "lavfi"
                 << "-i" << in;
        Ffmpeg(args + codec + QStringList{path});
    }
    return path.toStdString();
}

// A 3 s clip of the test pattern with a tone.
inline std::string Clip(int width, int height)
{
    const QString size = QString("%1x%2").arg(width).arg(height);
    return MadeMedia(
        "clip" + size + ".mp4",
        {"testsrc2=size=" + size + ":rate=25:duration=3", "sine=frequency=440:sample_rate=48000:duration=3"},
        {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// The item's video effects as the conversion compiles them for a `width` x `height` source.
inline Media::CompiledEffects ItemVideoEffects(DataItem& item, int width, int height)
{
    Media::VideoEffectSetup setup = Proc::MakeVideoEffectSetup(item.GetVideoSettingsChain());
    Proc::AddWatermarkOverlays(item.GetVideoSettingsChain(), setup);
    return Media::CompileVideoEffects(setup, {width, height});
}

// Frame checksums of the item's video effects over `path`.
inline std::vector<std::string> OurFrames(DataItem& item, const std::string& path, int width, int height)
{
    return Media::RenderVideoEffects(path, Velmora::Media::ExpectedInput::Unchecked(),
                                     ItemVideoEffects(item, width, height), "yuv420p")
        .frameMd5;
}

// The picture the item's video effects make of `path` at `us`.
inline QImage OurPicture(DataItem& item, const std::string& path, int width, int height, int64_t us)
{
    const Media::CompiledEffects fx = ItemVideoEffects(item, width, height);
    Media::PlaybackStream stream;
    stream.path = path;
    stream.expected = Media::ExpectedInput::Unchecked();
    stream.filter = fx.description;
    stream.stills = fx.stills;
    Media::PlaybackReader reader(stream, 48000, 2, 1);
    reader.Seek(us);
    Media::PlaybackFrame frame;
    return reader.Next(frame) ? frame.picture.convertToFormat(QImage::Format_RGB32) : QImage();
}

// Frame checksums of the command line running `filters` (a -vf chain) over `path`.
inline std::vector<std::string> CliFrames(const std::string& path, const QString& filters)
{
    std::vector<std::string> sums;
    const QByteArray out =
        Ffmpeg({"-i", QString::fromStdString(path), "-an", "-vf", filters, "-fps_mode", "passthrough",
                "-sws_flags", "bicubic", "-pix_fmt", "yuv420p", "-f", "framemd5", "-"});
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            sums.push_back(line.split(',').last().trimmed().toStdString());
    return sums;
}

// The item's audio effects over `path`.
inline Media::RenderedAudio OurSound(DataItem& item, const std::string& path)
{
    return Media::RenderAudioEffects(
        path, Velmora::Media::ExpectedInput::Unchecked(),
        Media::CompileAudioEffects(Proc::MakeAudioEffectSetup(item.GetAudioSettingsChain())));
}

// An item whose video is `width` x `height`.
inline DataItemPtr SizedItem(FakeItemSource& source, unsigned uid, int width, int height,
                             const std::string& path = {})
{
    DataItemPtr item = source.Add(uid, path);
    MediaDescription media = item->GetMediaDescription();
    for (ModelStreamInfo& s : media.streams)
        if (s.kind == ModelStreamInfo::Video) {
            s.width = width;
            s.height = height;
        }
    item->SetMediaDescription(media);
    return item;
}

// One editor over a fake item source; Open(uid) opens it on an item as the effect controller
// does (the page left, the item announced, the page opened).
template <class Editor, class Form>
struct EditorFixture
{
    FakeItemSource source;
    Editor editor;
    Form& ui = *editor.Form();
    EditorFixture() { editor.SetItemSource(&source); }
    void Open(unsigned uid)
    {
        editor.SetEditorInactive();
        editor.OnActiveItemChanged(uid);
        editor.SetEditorActive();
    }
};

// The last value a signal carried (bool signals).
inline bool LastBool(const QSignalSpy& spy)
{
    EXPECT_FALSE(spy.isEmpty());
    return !spy.isEmpty() && spy.last().at(0).toBool();
}

} // namespace Velmora::Test
