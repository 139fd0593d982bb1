// Why the Join box cannot be ticked: the reason for each kind of list, and how the box tells it.
#include "Applications/Reelsmith/MainWindow/JoinReason.h"
#include "LoomToolbox/AlertBox.h"
#include "Support/DialogAnswerer.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Velmora;

namespace {

enum class Kind {
    Video,
    AudioOnly,
    Picture,
    Analysing,
    Broken
};

// Every call gives a new item with its own uid, so two entries of one kind are still two different
// items although they share a path. The stream ids do not depend on the kind: an audio-only item
// has the single stream 1, not 0.
ItemStatePtr Item(Kind kind)
{
    static unsigned int uid = 0;
    auto item = std::make_shared<DataItem>(++uid, "/media/in/file", TrimmedPreset());
    MediaDescription media;
    media.durationUs = 5000000;
    ModelStreamInfo video;
    video.kind = ModelStreamInfo::Video;
    video.streamId = 0;
    video.width = 64;
    video.height = 48;
    ModelStreamInfo audio;
    audio.kind = ModelStreamInfo::Audio;
    audio.streamId = 1;
    if (kind == Kind::AudioOnly)
        media.streams = {audio};
    else
        media.streams = {video, audio};
    media.stillImage = kind == Kind::Picture;
    // Replaces the two streams set above. A picture is a lone video stream, and only the
    // stillImage flag tells it from a silent video.
    if (kind == Kind::Picture)
        media.streams = {video};
    item->SetMediaDescription(media);
    // Analysing and broken items carry the same description as a good video, so the reason given
    // for them can only come from this status.
    item->SetStatus(kind == Kind::Analysing    ? DIS_ANALYSING
                        : kind == Kind::Broken ? DIS_CANNOT_OPEN
                                               : DIS_READY);
    return item->State();
}

} // namespace

TEST(JoinReason, EachListSaysWhyItCannotBeJoined)
{
    struct Case
    {
        std::vector<Kind> list;
        const char* reasonStart; // "" when the files can be joined
    };
    const std::vector<Case> cases{
        {{Kind::Video}, "Add two or more files"},
        {{Kind::Video, Kind::Video}, ""},
        {{Kind::AudioOnly, Kind::AudioOnly}, ""},
        {{Kind::Video, Kind::AudioOnly}, "Audio files and video files cannot be joined"},
        {{Kind::Video, Kind::Picture}, "Pictures cannot be joined"},
        {{Kind::Video, Kind::Broken}, "Some files cannot be opened"},
        {{Kind::Video, Kind::Analysing}, "Files can be joined once every file has been analyzed"},
    };
    for (const Case& c : cases) {
        std::vector<ItemStatePtr> items;
        for (Kind kind : c.list)
            items.push_back(Item(kind));
        const QString reason = JoinBlockedReason(items, TrimmedPreset());
        SCOPED_TRACE(reason.toStdString());
        // The empty start needs a check of its own: every string starts with "", so startsWith
        // would accept any reason for files that can be joined.
        if (*c.reasonStart == 0)
            EXPECT_TRUE(reason.isEmpty());
        else
            EXPECT_TRUE(reason.startsWith(c.reasonStart));
    }
}

TEST(JoinReason, TheDisabledBoxExplainsItselfOnAClickAndOnlyWhenDisabled)
{
    // The model has no items, which is why the text expected below is the one for fewer than two
    // files.
    TranscoderModel model;
    QWidget window;
    auto* box = new QCheckBox(&window);
    auto* label = new QLabel("Join:", &window);
    new JoinBoxExplainer(model, box, label);
    box->setEnabled(false);
    window.show();
    Velmora::Test::DialogAnswerer alerts(QMessageBox::Ok);
    // The click goes to the label because Qt gives no mouse clicks to a disabled widget such as
    // the box.
    QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.Messages().size() == 1; }, Velmora::Test::kGenerousMs));
    EXPECT_EQ(alerts.Messages()[0].text, "Add two or more files to join them.");

    box->setEnabled(true);
    QTest::mouseClick(label, Qt::LeftButton);
    // A message that must not come cannot be waited for. Two rounds let the click's posted events
    // run, and those they post in turn, before the count is compared.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.Messages().size(), 1u) << "an enabled box needs no explaining";
}
