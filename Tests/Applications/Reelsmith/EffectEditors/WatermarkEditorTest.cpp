// The image watermark editor: the tree the overlay gets, the mixer written into the item, the
// item's own values on opening, a picture that cannot be read, and the blend in the picture.

#include "EditorTestSupport.h"
#include "Support/DialogAnswerer.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkSettingsWidget.h"
#include "ui_WatermarkSettingsWidget.h"

#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/WatermarkMixer.h"

#include <QFile>
#include <QImage>

#include <atomic>
#include <thread>

using namespace Velmora;
using namespace Velmora::Proc;
namespace VT = Velmora::Test;

namespace {

class TreeRecorder : public IEffectParameterChangeHandler
{
public:
    void OnEffectParameterChanged(std::string id, const Core::Property& tree) override
    {
        if (refuse)
            throw std::logic_error("Incorrect watermark file");
        ids.push_back(id);
        trees.push_back(tree);
    }
    void OnFrameChanged(std::string, const SelectionFrameSettings&) override {}
    long long Transparency() const
    {
        return trees.back().GetChild(GUI_EFFECT_WATERMARK_TRANSPARENCY)->GetInt64();
    }
    std::vector<std::string> ids;
    std::vector<Core::Property> trees;
    bool refuse = false;
};

struct WatermarkFixture : VT::EditorFixture<WatermarkSettingsWidget, Ui::WatermarkSettingsWidget>
{
    TreeRecorder handler;
    // Message boxes are queued by each test.
    Velmora::Test::DialogAnswerer alerts;
    WatermarkFixture() { editor.SetEffectParameterChangeHandler(&handler); }
    std::shared_ptr<SettingsWatermarkMixer> Mixer(unsigned uid)
    {
        return std::dynamic_pointer_cast<SettingsWatermarkMixer>(ItemEffects::Find(
            *source.GetItemByUid(uid), SettingsWatermarkMixer::CLASS_ID, GUI_EFFECT_WATERMARK));
    }
};

QString Picture(const char* name, QColor colour, int w = 64, int h = 48)
{
    const QString path = QDir(VT::RunFolder()).filePath(name);
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path));
    return path;
}

} // namespace

TEST(WatermarkEditor, TransparencyReachesTheOverlayAndTheMixer)
{
    WatermarkFixture f;
    VT::SizedItem(f.source, 1, 640, 480);
    f.Open(1);
    EXPECT_TRUE(f.editor.HasDefaultSettings());
    EXPECT_FALSE(f.ui.transparencySlider->isEnabled());
    ASSERT_TRUE(f.editor.ChooseFile(Picture("white.png", Qt::white)));
    EXPECT_TRUE(f.ui.transparencySlider->isEnabled());
    // Before the overlay reports a place, the item holds the overlay's default one: centred, at
    // most half the picture, with the size of the picture it was placed on.
    ASSERT_TRUE(f.Mixer(1));
    EXPECT_EQ(f.Mixer(1)->x, 288);
    EXPECT_EQ(f.Mixer(1)->y, 216);
    EXPECT_EQ(f.Mixer(1)->GetFrameInfo().width, 64);
    EXPECT_EQ(f.Mixer(1)->GetFrameInfo().height, 48);
    EXPECT_EQ(f.Mixer(1)->referenceWidth, 640);
    EXPECT_EQ(f.Mixer(1)->referenceHeight, 480);
    f.editor.SettingsChanged(SelectionFrameSettings(0.25, 0.5, 0.1, 0.1)); // placed on the player
    ASSERT_TRUE(f.Mixer(1));
    EXPECT_EQ(f.Mixer(1)->x, 160);
    EXPECT_EQ(f.Mixer(1)->y, 240);
    EXPECT_EQ(f.Mixer(1)->GetFrameInfo().width, 64);
    EXPECT_EQ(f.Mixer(1)->GetFrameInfo().height, 48);

    const struct
    {
        int percent;
        long long tree;
        int opacity;
    } cases[] = {{50, 127, 128}, {0, 0, 255}, {100, 255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        f.ui.transparencySlider->setValue(c.percent);
        EXPECT_EQ(f.ui.transparencyCounter->value(), c.percent);
        EXPECT_EQ(f.handler.ids.back(), GUI_EFFECT_WATERMARK);
        EXPECT_EQ(f.handler.Transparency(), c.tree);
        EXPECT_EQ(f.Mixer(1)->GetOpacity(), c.opacity);
    }
    f.ui.keepAspectRatioCheckbox->setChecked(false);
    EXPECT_FALSE(f.handler.trees.back().GetChild(GUI_EFFECT_WATERMARK_KEEP_ASPECT_RATIO)->GetBool());
    auto source = std::dynamic_pointer_cast<ImageWatermarkSettings>(f.Mixer(1)->GetWatermarkSettings());
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->keepAspect);
    EXPECT_EQ(QString::fromStdString(source->path), QDir(VT::RunFolder()).filePath("white.png"));
}

// Each item shows its own watermark; a picture that cannot be read, or that the overlay refuses,
// is told to the user and nothing of the item is lost.
TEST(WatermarkEditor, OpeningShowsTheItemsOwnWatermarkAndBadFilesAreTold)
{
    WatermarkFixture f;
    VT::SizedItem(f.source, 1, 640, 480);
    VT::SizedItem(f.source, 2, 640, 480);
    f.Open(1);
    ASSERT_TRUE(f.editor.ChooseFile(Picture("red.png", Qt::red)));
    f.editor.SettingsChanged(SelectionFrameSettings(0.5, 0.25, 0.2, 0.2));
    f.ui.transparencySlider->setValue(30);
    f.ui.keepAspectRatioCheckbox->setChecked(false);

    f.Open(2);
    EXPECT_TRUE(f.ui.filePathEdit->text().isEmpty());
    EXPECT_EQ(f.ui.transparencySlider->value(), 0);
    EXPECT_TRUE(f.ui.keepAspectRatioCheckbox->isChecked());
    EXPECT_FALSE(f.ui.transparencySlider->isEnabled());
    f.ui.transparencySlider->setValue(10); // disabled in use; nothing reaches the other item
    EXPECT_EQ(f.Mixer(1)->GetOpacity(), 255 - 30 * 255 / 100);
    EXPECT_FALSE(f.Mixer(2));

    QSignalSpy applied(&f.editor, &Converter::AbstractItemEditor::ChangeAppliedState);
    f.Open(1);
    EXPECT_TRUE(VT::LastBool(applied));
    EXPECT_EQ(f.ui.filePathEdit->text(), QDir(VT::RunFolder()).filePath("red.png"));
    EXPECT_EQ(f.ui.transparencySlider->value(), 30);
    EXPECT_FALSE(f.ui.keepAspectRatioCheckbox->isChecked());
    EXPECT_NEAR(f.editor.Frame().x(), 0.5, 1e-9);
    EXPECT_NEAR(f.editor.Frame().width(), 0.2, 1e-9);

    // Not a picture.
    const QString fake = QDir(VT::RunFolder()).filePath("fake.png");
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    f.alerts.Button(QMessageBox::Ok);
    EXPECT_FALSE(f.editor.ChooseFile(fake));
    ASSERT_EQ(f.alerts.Messages().size(), 1u);
    EXPECT_EQ(f.alerts.Messages()[0].title, "Invalid watermark image");
    EXPECT_EQ(f.Mixer(1)->GetOpacity(), 255 - 30 * 255 / 100);
    EXPECT_TRUE(f.ui.transparencySlider->isEnabled());

    // A FIFO in a picture's place is told as not a picture; nothing waits on it. (A reader that
    // does is found, and let go, by the watcher.)
    const QString pipe = QDir(VT::RunFolder()).filePath("pipe.png");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("image.png"), pipe));
    Velmora::Test::FifoInPlace fifo(pipe);
    ASSERT_TRUE(fifo.Made());
    std::atomic<bool> chosen{false}, held{false};
    std::thread watcher([&] {
        while (!chosen.load())
            if (fifo.HasReader())
                held = true;
    });
    f.alerts.Button(QMessageBox::Ok);
    EXPECT_FALSE(f.editor.ChooseFile(pipe));
    chosen = true;
    watcher.join();
    EXPECT_FALSE(held.load()) << "the editor waited on the FIFO";
    ASSERT_EQ(f.alerts.Messages().size(), 2u);
    EXPECT_EQ(f.alerts.Messages()[1].title, "Invalid watermark image");
    QFile::remove(pipe);

    // The overlay refusing the parameters is told too; the editor goes on.
    f.handler.refuse = true;
    f.alerts.Button(QMessageBox::Ok);
    f.ui.transparencySlider->setValue(40);
    EXPECT_EQ(f.alerts.Messages().size(), 3u);
    f.handler.refuse = false;
    f.ui.transparencySlider->setValue(45);
    EXPECT_EQ(f.handler.Transparency(), 45 * 255 / 100);

    f.editor.ResetEffects({});
    EXPECT_FALSE(f.Mixer(1));
    EXPECT_TRUE(f.handler.trees.back().GetChild(GUI_EFFECT_WATERMARK_IMAGE_PATH)->GetString().empty());
    EXPECT_EQ(f.handler.Transparency(), 0);
}

// A 50 % white watermark over flat grey blends halfway at its place and nowhere else.
TEST(WatermarkEditorConversion, HalfTransparentWatermarkBlendsAtItsPlace)
{
    const std::string clip =
        VT::MadeMedia("grey.mp4", {"color=c=0x808080:size=320x240:rate=25:duration=3"},
                      {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv444p"});
    WatermarkFixture f;
    auto item = VT::SizedItem(f.source, 1, 320, 240, clip);
    f.Open(1);
    ASSERT_TRUE(f.editor.ChooseFile(Picture("white64.png", Qt::white)));
    f.editor.SettingsChanged(SelectionFrameSettings(0.25, 0.25, 0.2, 0.2)); // 80,60 64x48
    const QImage opaque = VT::OurPicture(*item, clip, 320, 240, 1000000);
    f.ui.transparencySlider->setValue(50);
    const QImage half = VT::OurPicture(*item, clip, 320, 240, 1000000);
    ASSERT_FALSE(half.isNull());
    const int grey = qGray(half.pixel(20, 20));
    const int white = qGray(opaque.pixel(110, 80));
    EXPECT_GT(white, 240);
    const int expected = (white * 128 + grey * 127) / 255;
    EXPECT_NEAR(qGray(half.pixel(110, 80)), expected, 2);
    EXPECT_NEAR(qGray(half.pixel(79 - 2, 80)), grey, 2); // left of it
    EXPECT_NEAR(qGray(half.pixel(110, 110)), grey, 2);   // below it
}
