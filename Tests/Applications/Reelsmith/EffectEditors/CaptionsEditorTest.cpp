// The captions editor and the watermark page: the tree the overlay gets, the caption picture
// (made in the temporary folder and removed), the item's own caption and frame on opening, and
// caption pixels only inside the caption's frame.

#include "EditorTestSupport.h"
#include "Support/DialogAnswerer.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/Overlay/EffectPresenters.h"
#include "Applications/Reelsmith/Effect/Overlay/PlayerEffectCoordinator.h"
#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameItem.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CaptionsSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkWidget.h"
#include "ui_CaptionsSettingsWidget.h"

#include "BaseFacets/RefCount.h"
#include "TranscodeBase/CaptionsGenerator.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/WatermarkMixer.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using namespace Velmora;
using namespace Velmora::Proc;
namespace VT = Velmora::Test;

namespace {

class PictureWatcher : public IEffectParameterChangeHandler
{
public:
    explicit PictureWatcher(const QString& folder)
        : folder(folder)
    {
    }
    void OnEffectParameterChanged(std::string, const Core::Property& t) override
    {
        tree = t;
        // Whatever is in the folder while the overlay is told.
        seen += QDir(folder).entryList(QDir::Files);
    }
    void OnFrameChanged(std::string, const SelectionFrameSettings&) override {}
    QString folder;
    Core::Property tree;
    QStringList seen;
};

// The temporary folder outlives the editor, and so whatever the editor's worker still makes.
struct CaptionsFolder
{
    QTemporaryDir temp;
};

struct CaptionsFixture : CaptionsFolder, VT::EditorFixture<CaptionsSettingsWidget, Ui::CaptionsSettingsWidget>
{
    PictureWatcher handler{temp.path()};
    CaptionsFixture()
    {
        editor.SetTemporaryFolder(temp.path());
        editor.SetEffectParameterChangeHandler(&handler);
    }
    // No message box is expected: one fails the test.
    Velmora::Test::DialogAnswerer dialogs;
    // Waits until every change has reached the overlay and the item.
    void Settle()
    {
        ASSERT_TRUE(VT::WaitFor([this] { return editor.IsUpToDate(); }));
    }
    std::shared_ptr<SettingsWatermarkMixer> Mixer(unsigned uid)
    {
        return std::dynamic_pointer_cast<SettingsWatermarkMixer>(ItemEffects::Find(
            *source.GetItemByUid(uid), SettingsWatermarkMixer::CLASS_ID, GUI_EFFECT_CAPTIONS));
    }
};

class NoRenderer : public RefCounted<Player::IVideoRenderer>
{
public:
    void DisplayImage(Proc::DataVideoPtr) override {}
    void DisplayOverlayImage(Proc::DataVideoPtr, AlignmentFlag) override {}
    void PrepareForRender(unsigned int, unsigned int) override {}
};

// Counts what reaches the overlay and passes it on.
class CountingHandler : public IEffectParameterChangeHandler
{
public:
    explicit CountingHandler(IEffectParameterChangeHandler& next)
        : next(next)
    {
    }
    void OnEffectParameterChanged(std::string id, const Core::Property& tree) override
    {
        ++told;
        next.OnEffectParameterChanged(id, tree);
    }
    void OnFrameChanged(std::string id, const SelectionFrameSettings& frame) override
    {
        next.OnFrameChanged(id, frame);
    }
    IEffectParameterChangeHandler& next;
    int told = 0;
};

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(CaptionsEditor, TextTransparencyAndPictureReachTheOverlayAndTheItem)
{
    CaptionsFixture f;
    VT::SizedItem(f.source, 1, 640, 360);
    f.Open(1);
    EXPECT_TRUE(f.editor.HasDefaultSettings());
    EXPECT_FALSE(f.ui.transparencySlider->isEnabled());

    f.ui.captionsTextEdit->setPlainText("Hello");
    f.Settle();
    EXPECT_TRUE(f.ui.transparencySlider->isEnabled());
    ASSERT_TRUE(f.Mixer(1));
    EXPECT_EQ(f.Mixer(1)->GetOpacity(), 255);
    const QRect frame(64, 270, 512, 54); // the default frame of a 640 x 360 picture
    EXPECT_EQ(f.Mixer(1)->x, frame.x());
    EXPECT_EQ(f.Mixer(1)->y, frame.y());
    EXPECT_EQ(f.Mixer(1)->GetImage().size(), frame.size());
    // The picture was made inside the temporary folder and is gone once read.
    EXPECT_TRUE(f.editor.CaptionPicturePath().startsWith(f.temp.path() + "/"));
    EXPECT_TRUE(QDir(f.temp.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(f.temp.path() + "/..").entryList({"*caption*"}, QDir::Files).isEmpty());

    // Slider 0..255 and counter in percent follow each other.
    f.ui.transparencySlider->setValue(128);
    f.Settle();
    EXPECT_EQ(f.ui.transparencyCounter->value(), 50);
    EXPECT_EQ(f.Mixer(1)->GetOpacity(), 127);
    f.ui.transparencyCounter->setValue(100);
    f.Settle();
    EXPECT_EQ(f.ui.transparencySlider->value(), 255);
    EXPECT_EQ(f.handler.tree.GetChild(GUI_EFFECT_CAPTIONS_TRANSPARENCY)->GetInt64(), 255);
    EXPECT_EQ(Util::DeserializeFromString<QColor>(
                  f.handler.tree.GetChild(GUI_EFFECT_CAPTIONS_FILL_COLOR)->GetString())
                  .alpha(),
              0);
    f.ui.transparencySlider->setValue(0);
    f.Settle();
    EXPECT_EQ(Util::DeserializeFromString<QColor>(
                  f.handler.tree.GetChild(GUI_EFFECT_CAPTIONS_FILL_COLOR)->GetString())
                  .alpha(),
              255);
    EXPECT_EQ(f.handler.tree.GetChild(GUI_EFFECT_CAPTIONS_TEXT)->GetString(), "Hello");

    // An empty caption takes the captions away.
    f.ui.captionsTextEdit->clear();
    f.Settle();
    EXPECT_FALSE(f.Mixer(1));
    EXPECT_TRUE(f.editor.HasDefaultSettings());
}

// Reopened, the item's caption comes back with its font, colours, transparency and frame.
TEST(CaptionsEditor, OpeningShowsTheItemsOwnCaptionAndFrame)
{
    CaptionsFixture f;
    VT::SizedItem(f.source, 1, 640, 360);
    VT::SizedItem(f.source, 2, 640, 360);
    f.Open(1);
    f.ui.captionsTextEdit->setPlainText("Title");
    f.Settle();
    QFont font("Serif", 20);
    font.setItalic(true);
    f.editor.FontSelected(font);
    f.Settle();
    f.editor.TextColorSelected(Qt::yellow);
    f.Settle();
    f.ui.transparencySlider->setValue(51);
    f.Settle();
    f.editor.SettingsChanged(SelectionFrameSettings(0.5, 0.1, 0.25, 0.2)); // dragged on the player
    f.Settle();
    EXPECT_EQ(f.Mixer(1)->x, 320);

    f.Open(2);
    EXPECT_TRUE(f.ui.captionsTextEdit->toPlainText().isEmpty());
    EXPECT_EQ(f.ui.transparencySlider->value(), 0);
    EXPECT_NE(f.editor.CaptionFont(), font);

    f.Open(1);
    EXPECT_EQ(f.ui.captionsTextEdit->toPlainText(), "Title");
    EXPECT_EQ(f.editor.CaptionFont(), font);
    EXPECT_EQ(f.ui.transparencySlider->value(), 51);
    EXPECT_EQ(f.ui.transparencyCounter->value(), 20);
    EXPECT_NEAR(f.editor.Frame().x(), 0.5, 1.0 / 640);
    EXPECT_NEAR(f.editor.Frame().y(), 0.1, 1.0 / 360);
    EXPECT_NEAR(f.editor.Frame().width(), 0.25, 1.0 / 640);
    // Resending puts the frame where it was, not back at the default.
    f.editor.ResendEffectSettings();
    EXPECT_NEAR(f.handler.tree.GetChild(GUI_EFFECT_SELECTION_FRAME_X)->GetDouble(), 0.5, 1.0 / 640);
    EXPECT_EQ(f.Mixer(1)->x, 320);
}

// Another user of the shared temporary folder cannot make the caption picture land in a file of
// ours: the picture goes into a folder only we may enter, and a name already there is never
// written through.
TEST(CaptionsEditor, PictureIsMadeInAPrivateFolderAndFollowsNoLink)
{
    CaptionsFixture f;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    // Planted where a fixed name in the shared folder would be.
    ASSERT_TRUE(QFile::link(victim, f.temp.filePath("caption-1.png")));
    VT::SizedItem(f.source, 1, 640, 360);
    f.Open(1);
    f.ui.captionsTextEdit->setPlainText("Hello");
    f.Settle();
    ASSERT_TRUE(f.Mixer(1));
    EXPECT_EQ(Contents(victim), "mine");

    const QFileInfo picture(f.editor.CaptionPicturePath());
    const QFileInfo folder(picture.absolutePath());
    EXPECT_NE(folder.absoluteFilePath(), QFileInfo(f.temp.path()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(folder.absolutePath()).absoluteFilePath(),
              QFileInfo(f.temp.path()).absoluteFilePath());
    EXPECT_EQ(folder.permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_EQ(folder.ownerId(), QFileInfo(f.temp.path()).ownerId());

    // Even a link inside the private folder is replaced, not followed.
    ASSERT_TRUE(QFile::link(victim, picture.absoluteFilePath()));
    f.ui.captionsTextEdit->setPlainText("Hello again");
    f.Settle();
    EXPECT_EQ(Contents(victim), "mine");
    EXPECT_EQ(f.Mixer(1)->GetWatermarkSettings()
                  ? std::dynamic_pointer_cast<CaptionsSettings>(f.Mixer(1)->GetWatermarkSettings())->text
                  : std::string(),
              "Hello again");
    EXPECT_FALSE(QFileInfo::exists(picture.absoluteFilePath()));

    // The picture file itself is created exclusively.
    CaptionsGenerator generator;
    generator.style.text = "x";
    ASSERT_TRUE(QFile::link(victim, elsewhere.filePath("link.png")));
    EXPECT_FALSE(generator.GenerateImage(elsewhere.filePath("link.png")));
    EXPECT_EQ(Contents(victim), "mine");
    EXPECT_TRUE(generator.GenerateImage(elsewhere.filePath("new.png")));
}

// Typing a long caption with the overlay on the player: the keys of one turn of the event loop
// reach the overlay and the item together (at most once a turn, not once a key), the pictures
// are made on a worker (the overlay's and the item's), and both end with the whole text. How long
// the GUI thread's turns take while typing is measured by bench_gui_turns.
TEST(CaptionsEditor, TypingALongCaptionUpdatesOncePerTurnNotPerKey)
{
    QWindow window;
    window.resize(1280, 720);
    boost::intrusive_ptr<NoRenderer> renderer(new NoRenderer);
    PlayerEffectCoordinator coordinator;
    coordinator.SetLinkToPlayer(&window, nullptr, renderer);
    coordinator.SetPlayerModeSource([] { return true; });

    CaptionsFixture f;
    CountingHandler overlay(coordinator);
    f.editor.SetEffectParameterChangeHandler(&overlay);
    coordinator.RegisterListener(GUI_EFFECT_CAPTIONS, &f.editor);
    VT::SizedItem(f.source, 1, 1920, 1080);
    coordinator.HandleImageSizeChange(QRect(0, 0, 1280, 720));
    f.Open(1);
    coordinator.SetCurrentEffect(GUI_EFFECT_CAPTIONS);
    ASSERT_TRUE(coordinator.GetPresenter());
    QSignalSpy itemChanges(&f.editor, &CaptionsSettingsWidget::ItemChanged);

    // A fast typist: several keys arrive between two turns of the event loop.
    constexpr int kTurns = 12;
    constexpr int kKeysPerTurn = 50;
    QString typed;
    for (int turn = 0; turn < kTurns; ++turn) {
        for (int key = 0; key < kKeysPerTurn; ++key) {
            const char c = char('a' + typed.size() % 26);
            QTest::keyClick(f.ui.captionsTextEdit, c);
            typed += QChar(c);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    ASSERT_TRUE(VT::WaitFor(
        [&] { return f.editor.IsUpToDate() && coordinator.GetPresenter()->Item().CaptionReady(); }));
    EXPECT_GE(overlay.told, 1);
    EXPECT_LE(overlay.told, kTurns + 1) << "the overlay heard of keys one by one";
    EXPECT_LE(itemChanges.count(), overlay.told) << "more pictures reached the item than changes were made";
    EXPECT_EQ(coordinator.GetPresenter()->Item().GetText(), typed);
    ASSERT_TRUE(f.Mixer(1));
    EXPECT_EQ(std::dynamic_pointer_cast<CaptionsSettings>(f.Mixer(1)->GetWatermarkSettings())->text,
              typed.toStdString());
}

TEST(WatermarkPage, ShowsOneEditorAtATimeAndForwardsAppliedStates)
{
    auto* captions = new CaptionsSettingsWidget;
    WatermarkWidget page(nullptr, captions);
    EXPECT_EQ(page.GetCaptionsWidget(), captions);
    auto* image = page.findChild<QToolButton*>("image");
    auto* text = page.findChild<QToolButton*>("captions");
    ASSERT_TRUE(image && text);
    EXPECT_TRUE(text->isChecked());

    std::vector<std::pair<std::string, bool>> applied;
    QObject::connect(&page, &WatermarkWidget::AppliedChanged,
                     [&](const std::string& id, bool state) { applied.emplace_back(id, state); });
    QSignalSpy imageOn(&page, &WatermarkWidget::ImageWatermarkActivated);
    image->click();
    EXPECT_TRUE(image->isChecked());
    EXPECT_FALSE(text->isChecked());
    EXPECT_EQ(imageOn.count(), 0); // neither editor is active
    image->click();
    EXPECT_TRUE(image->isChecked()); // clicking the checked one keeps it

    emit captions->ChangeAppliedState(true);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.back(), std::make_pair(GUI_EFFECT_CAPTIONS, true));
    emit page.GetWatermarkWidget()->ChangeAppliedState(false);
    EXPECT_EQ(applied.back(), std::make_pair(GUI_EFFECT_WATERMARK, false));

    WatermarkWidget imageOnly;
    EXPECT_FALSE(imageOnly.findChild<QToolButton*>("captions")->isEnabled());
}

// Caption pixels lie only inside the caption's frame.
TEST(CaptionsEditorConversion, CaptionPixelsStayInsideTheirFrame)
{
    const std::string clip =
        VT::MadeMedia("dark.mp4", {"color=c=black:size=320x240:rate=25:duration=3"},
                      {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    CaptionsFixture f;
    auto item = VT::SizedItem(f.source, 1, 320, 240, clip);
    const QImage plain = VT::OurPicture(*item, clip, 320, 240, 1000000);
    f.Open(1);
    f.ui.captionsTextEdit->setPlainText("WWWW");
    f.Settle();
    f.editor.SettingsChanged(SelectionFrameSettings(0.25, 0.5, 0.5, 0.25)); // 80,120 160x60
    f.Settle();
    const QImage captioned = VT::OurPicture(*item, clip, 320, 240, 1000000);
    ASSERT_FALSE(captioned.isNull());
    const QRect frame(80, 120, 160, 60);
    int inside = 0, outside = 0;
    for (int y = 0; y < captioned.height(); ++y)
        for (int x = 0; x < captioned.width(); ++x) {
            const bool changed = std::abs(qGray(captioned.pixel(x, y)) - qGray(plain.pixel(x, y))) > 24;
            (frame.adjusted(-1, -1, 1, 1).contains(x, y) ? inside : outside) += changed;
        }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
}
