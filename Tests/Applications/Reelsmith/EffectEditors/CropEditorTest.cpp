// The crop editor: typed sizes and aspect locks, frames dragged on the player, what is written
// into the item (always inside the picture), reopening, and the conversion of a crop.

#include "EditorTestSupport.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameItem.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CropSettingsWidget.h"
#include "ui_CropSettingsWidget.h"

#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

using namespace Velmora;
using namespace Velmora::Proc;
namespace VT = Velmora::Test;

namespace {

// Keeps a copy of what the editor sends to the player's frame, so a test can look at it after the
// call that caused it. Parameter changes are ignored; the tests here only look at frames.
class RecordingHandler : public IEffectParameterChangeHandler
{
public:
    void OnEffectParameterChanged(std::string, const Core::Property&) override {}
    void OnFrameChanged(std::string id, const SelectionFrameSettings& settings) override
    {
        ids.push_back(id);
        // The cast is to a reference, so a frame that is not a CropFrameSettings throws
        // std::bad_cast and fails the test instead of being recorded without its ratio fields.
        frames.push_back(dynamic_cast<const CropFrameSettings&>(settings));
    }
    // Filled together with frames: the same index in both belongs to one call.
    std::vector<std::string> ids;
    std::vector<CropFrameSettings> frames;
};

// The handler is attached in the constructor, before a test can call Open, so the frame sent on
// opening is recorded too.
struct CropFixture : VT::EditorFixture<CropSettingsWidget, Ui::CropSettingsWidget>
{
    RecordingHandler handler;
    CropFixture() { editor.SetEffectParameterChangeHandler(&handler); }
    // On a combo box that is not editable, setCurrentText ignores a text missing from the list, so
    // a misspelt ratio would leave the previous one chosen.
    void Choose(const char* ratio) { ui.aspectRatioCombo->setCurrentText(ratio); }
    // Reads the crop from the item, not from the editor's fields. The result is null when the item
    // has no crop, so check it before dereferencing.
    std::shared_ptr<SettingsEffectCrop> Stored(unsigned uid)
    {
        return std::dynamic_pointer_cast<SettingsEffectCrop>(
            ItemEffects::Find(*source.GetItemByUid(uid), SettingsEffectCrop::CLASS_ID, {}));
    }
};

} // namespace

// The steps build on each other: the height of 718 expected at the end was left there by the 9:16
// step.
TEST(CropEditor, LockedAspectRatiosTieWidthAndHeight)
{
    CropFixture f;
    VT::SizedItem(f.source, 1, 1920, 1080);
    VT::SizedItem(f.source, 2, 1440, 1080);
    f.Open(1);
    EXPECT_EQ(f.ui.originalSizeLabel->text(), "Original size: 1920x1080");
    EXPECT_DOUBLE_EQ(f.editor.AspectRatio(), 1920.0 / 1080); // "Original": the picture's own

    f.Choose("16:9");
    f.ui.widthSpinner->setValue(1280);
    EXPECT_EQ(f.ui.heightSpinner->value(), 720);
    f.ui.heightSpinner->setValue(540);
    EXPECT_EQ(f.ui.widthSpinner->value(), 960);
    f.Choose("9:16");
    f.ui.widthSpinner->setValue(405);
    // 405 becomes 404, and 404 x 16 / 9 = 718.2 gives 718; the typed 405 would have given 720.
    EXPECT_EQ(f.ui.heightSpinner->value(), 718); // from the even width
    ASSERT_FALSE(f.handler.frames.empty());
    EXPECT_EQ(f.handler.ids.back(), GUI_EFFECT_CROP);
    EXPECT_TRUE(f.handler.frames.back().keepAspectRatio);
    EXPECT_DOUBLE_EQ(f.handler.frames.back().aspectRatio, 0.5625);
    EXPECT_EQ(f.Stored(1)->width, 404u); // even
    EXPECT_EQ(f.Stored(1)->height, 718u);

    // Unlocked: the list is off and the frame is sent again without a size change.
    const size_t sent = f.handler.frames.size();
    f.ui.keepAspectRatio->setChecked(false);
    EXPECT_FALSE(f.ui.aspectRatioCombo->isEnabled());
    ASSERT_EQ(f.handler.frames.size(), sent + 1);
    EXPECT_FALSE(f.handler.frames.back().keepAspectRatio);
    // The field still shows the typed 405 although the item holds 404; unlocking does not rewrite
    // it.
    EXPECT_EQ(f.ui.widthSpinner->value(), 405);
    f.ui.widthSpinner->setValue(1000);
    EXPECT_EQ(f.ui.heightSpinner->value(), 718);

    f.Open(2);
    f.Choose("Original");
    // "Original" follows the open item: 1440 / 1080 is 4:3, not the 16:9 of the first one.
    EXPECT_DOUBLE_EQ(f.editor.AspectRatio(), 4.0 / 3);
}

// A locked ratio is kept exactly where even sizes allow it; what the fields, the frame on the
// player and its caption show is what is written.
TEST(CropEditor, LockedRatiosAreExactAndShownAsWritten)
{
    CropFixture f;
    VT::SizedItem(f.source, 1, 1280, 720);
    f.Open(1);
    ASSERT_FALSE(f.handler.frames.empty());
    // The default frame: the middle half, labelled as such on the player.
    Gui::SelectionFrameItem frame(nullptr);
    frame.SetWorkRect(QRectF(0, 0, 1280, 720));
    frame.SetFrameInScene(QRectF(320, 180, 640, 360));
    frame.SetAspectRatio(f.handler.frames.back().aspectRatio);
    frame.SetKeepAspectRatio(true);
    frame.RestoreAspectRatio();
    // 320 of 1280 and 180 of 720 are 25%, 640 and 360 are 50%. The frame is already 16:9, so
    // restoring the ratio must not move or resize it.
    EXPECT_EQ(frame.GetInfoCaption(), "25%, 25%  50% x 50%");

    // 961 is evened to 960 before the height is taken. For 1:1, a width of 1000 would need a
    // height of 1000, but the picture has 720, so the height stops there and the width follows
    // once typing ends. For 3:2, 500 x 2 / 3 = 333.3 goes to the nearest even number, 334.
    const struct
    {
        const char* ratio;
        int width;       // typed
        int shownHeight; // while typing
        int writtenWidth, writtenHeight;
    } cases[] = {
        {"Original", 960, 540, 960, 540}, {"Original", 800, 450, 800, 450}, {"Original", 480, 270, 480, 270},
        {"Original", 961, 540, 960, 540}, {"4:3", 640, 480, 640, 480},      {"1:1", 1000, 720, 720, 720},
        {"3:2", 500, 334, 500, 334},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ratio) + " " + std::to_string(c.width));
        f.Choose(c.ratio);
        f.ui.widthSpinner->setValue(c.width);
        EXPECT_EQ(f.ui.heightSpinner->value(), c.shownHeight);
        // setValue does not emit editingFinished, so the signal is sent by hand; the width field
        // takes the written value only after it, as with 961 turning into 960.
        f.ui.widthSpinner->editingFinished();
        EXPECT_EQ(f.ui.widthSpinner->value(), c.writtenWidth);
        EXPECT_EQ(f.ui.heightSpinner->value(), c.writtenHeight);
        ASSERT_TRUE(f.Stored(1));
        EXPECT_EQ(int(f.Stored(1)->width), c.writtenWidth);
        EXPECT_EQ(int(f.Stored(1)->height), c.writtenHeight);
        // The frame sent to the player is the written size.
        EXPECT_NEAR(f.handler.frames.back().width * 1280, c.writtenWidth, 1e-6);
        EXPECT_NEAR(f.handler.frames.back().height * 720, c.writtenHeight, 1e-6);
        f.ui.widthSpinner->setValue(640);
    }
    // A frame dragged on the player with the ratio locked is written in that ratio.
    f.Choose("Original");
    // The width wins: 0.75 x 1280 = 960 asks for 540, while the dragged height was 0.74 x 720 =
    // 532.8.
    f.editor.SettingsChanged(SelectionFrameSettings(0.1, 0.1, 0.75, 0.74));
    EXPECT_EQ(f.Stored(1)->width, 960u);
    EXPECT_EQ(f.Stored(1)->height, 540u);
}

TEST(CropEditor, FramesFromThePlayerBecomeTheCrop)
{
    CropFixture f;
    VT::SizedItem(f.source, 1, 1920, 1080);
    f.Open(1);
    // Both spies are made after Open, so signals from opening are not counted.
    QSignalSpy changed(&f.editor, &Converter::AbstractItemEditor::ItemChanged);
    QSignalSpy reset(&f.editor, &Converter::AbstractItemEditor::ChangeResetState);

    // The same frame, or one without size, changes nothing.
    f.editor.SettingsChanged(SelectionFrameSettings(0.25, 0.25, 0.5, 0.5));
    f.editor.SettingsChanged(SelectionFrameSettings(0.1, 0.1, 0, 0.5));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(f.Stored(1));

    // With the ratio locked, the next frame could not keep its 576 x 432, which is 4:3 on a 16:9
    // picture.
    f.ui.keepAspectRatio->setChecked(false);
    f.editor.SettingsChanged(SelectionFrameSettings(0.1, 0.2, 0.3, 0.4));
    ASSERT_TRUE(f.Stored(1));
    // The order is x, y, width, height: 0.1 x 1920, 0.2 x 1080, 0.3 x 1920, 0.4 x 1080.
    EXPECT_EQ(*f.Stored(1), SettingsEffectCrop(192, 216, 576, 432));
    EXPECT_EQ(f.ui.widthSpinner->value(), 576);
    EXPECT_EQ(f.ui.heightSpinner->value(), 432);
    EXPECT_TRUE(VT::LastBool(reset));
    EXPECT_GT(changed.count(), 0);

    // A frame narrower than the smallest width is written at that width, and inside the picture.
    f.editor.SettingsChanged(SelectionFrameSettings(0.995, 0.99, 0.005, 0.01));
    // 0.005 x 1920 is 9.6, raised to 32. The left edge at 1910.4 would then run past 1920, so it
    // moves back to 1888; the top moves from 1069.2 to 1048 likewise.
    EXPECT_EQ(*f.Stored(1), SettingsEffectCrop(1920 - 32, 1080 - 32, 32, 32));

    // Back to the middle half: nothing left to reset.
    f.editor.SettingsChanged(SelectionFrameSettings(0.25, 0.25, 0.5, 0.5));
    EXPECT_FALSE(VT::LastBool(reset));
}

// PixelCrop takes the position from the frame and the size from the two numbers. In the fourth
// case 999 becomes 998, and x = 0.7 x 1920 = 1344 is pulled back to 1920 - 998 = 922, although the
// frame itself is only 960 wide.
TEST(CropEditor, WrittenCropsStayInsideThePictureWithEvenSizes)
{
    const struct
    {
        QRectF frame;
        int width, height;
        SettingsEffectCrop expected;
    } cases[] = {
        {{0.25, 0.25, 0.5, 0.5}, 960, 540, {480, 270, 960, 540}},
        {{0.99, 0.99, 0.01, 0.01}, 32, 32, {1888, 1048, 32, 32}},
        {{0.5, 0.5, 0.5, 0.5}, 961, 541, {960, 540, 960, 540}},
        {{0.7, 0.0, 0.5, 1.0}, 999, 1080, {922, 0, 998, 1080}},
        {{0.0, 0.0, 2.0, 2.0}, 4000, 3000, {0, 0, 1920, 1080}},
    };
    for (const auto& c : cases) {
        // The x values all differ, so x alone tells which case failed.
        SCOPED_TRACE(c.frame.x());
        EXPECT_EQ(CropSettingsWidget::PixelCrop(c.frame, c.width, c.height, 1920, 1080), c.expected);
    }
}

TEST(CropEditor, OpeningShowsTheItemsOwnCrop)
{
    CropFixture f;
    auto cropped = VT::SizedItem(f.source, 1, 1920, 1080);
    VT::SizedItem(f.source, 2, 3840, 2160);
    // The crop must be on the item before Open, which is when the editor reads it.
    ItemEffects::Set(*cropped, ItemEffects::Stream::Video,
                     std::make_shared<SettingsEffectCrop>(480, 270, 960, 540), {});

    QSignalSpy applied(&f.editor, &Converter::AbstractItemEditor::ChangeAppliedState);
    QSignalSpy reset(&f.editor, &Converter::AbstractItemEditor::ChangeResetState);
    f.Open(1);
    EXPECT_EQ(f.editor.CropRect(), QRectF(0.25, 0.25, 0.5, 0.5));
    EXPECT_EQ(f.ui.widthSpinner->value(), 960);
    EXPECT_EQ(f.ui.heightSpinner->value(), 540);
    EXPECT_EQ(f.ui.widthSpinner->maximum(), 1920);
    EXPECT_EQ(f.ui.heightSpinner->maximum(), 1080);
    EXPECT_TRUE(VT::LastBool(applied));
    EXPECT_TRUE(VT::LastBool(reset));
    // The stored crop equals the default middle half, so the settings count as default even though
    // applied and reset are both on.
    EXPECT_TRUE(f.editor.HasDefaultSettings());

    f.Open(2);
    EXPECT_EQ(f.ui.widthSpinner->value(), 1920);
    EXPECT_EQ(f.ui.heightSpinner->value(), 1080);
    EXPECT_FALSE(VT::LastBool(applied));
    // The fields show the default half of 3840 x 2160, but opening alone writes no crop.
    EXPECT_FALSE(f.Stored(2));

    // Reset removes the crop and puts the overlay frame back in the middle.
    f.Open(1);
    f.editor.ResetEffects({});
    EXPECT_FALSE(f.Stored(1));
    ASSERT_FALSE(f.handler.frames.empty());
    EXPECT_DOUBLE_EQ(f.handler.frames.back().x, 0.25);
    EXPECT_DOUBLE_EQ(f.handler.frames.back().width, 0.5);
}

TEST(CropEditorConversion, MatchesTheCommandLinesCrop)
{
    const std::string clip = VT::Clip(1920, 1080);
    CropFixture f;
    auto item = VT::SizedItem(f.source, 1, 1920, 1080, clip);
    f.Open(1);
    f.ui.keepAspectRatio->setChecked(false);
    // Sending the middle half straight after opening changes nothing, as it is already the
    // editor's frame. Moving away first makes the second call write the crop.
    f.editor.SettingsChanged(SelectionFrameSettings(0.1, 0.1, 0.3, 0.3));
    f.editor.SettingsChanged(SelectionFrameSettings(0.25, 0.25, 0.5, 0.5));
    f.editor.ApplyEffect();
    ASSERT_EQ(*f.Stored(1), SettingsEffectCrop(480, 270, 960, 540));
    const std::vector<std::string> ours = VT::OurFrames(*item, clip, 1920, 1080);
    // 3 seconds at 25 frames per second. Checking the count first also keeps two empty lists from
    // passing as equal.
    ASSERT_EQ(ours.size(), 75u);
    // The crop filter takes width:height:x:y, while SettingsEffectCrop takes x and y first.
    EXPECT_EQ(ours, VT::CliFrames(clip, "crop=960:540:480:270"));
}
