// The video and image quality editors without the main window: controllers over a fake item
// source and a fake size predictor, their widgets, the factory and the row's quality level.

#include "QualityEditorTestSupport.h"
#include "TestSupport.h"

#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityController.h"
#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityEditorWidget.h"
#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityMediator.h"
#include "Applications/Reelsmith/QualityEditor/QualityEditorFactory.h"
#include "Applications/Reelsmith/QualityEditor/QualityEditorLink.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityController.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityEditorWidget.h"
#include "Applications/Reelsmith/Tooltips/SliderWithToolTip.h"
#include "Applications/Reelsmith/Widgets/DynamicIconButton.h"
#include "LoomToolbox/Formatters.h"
#include "TranscodeBase/Settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Converter;
using Velmora::Test::FakeItemSource;
using Velmora::Test::FakeSizePredictor;
using Velmora::Test::ItemMedia;
using Velmora::Test::MakeItem;
using Velmora::Test::MakePreset;
using Velmora::Test::PresetStreams;

namespace {

// Stands in wherever a test just needs an ordinary editable video. It names no mode or bitrate, so
// PresetStreams' defaults apply; the tests below read them back as CBR with a reference of
// 2000000, and the level and slider figures build on that value.
const PresetStreams kH264{"h264", "libx264", "aac", "aac"};

template <class T>
T* Child(QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(name);
    EXPECT_TRUE(child) << name;
    return child;
}

// Asks isHidden() and not isVisible(), because these widgets are not shown on screen and
// isVisible() would be false for a child of an unshown window. A hidden label counts as no
// warning, whatever text it still holds.
QString Warning(QWidget& widget)
{
    QLabel* label = Child<QLabel>(widget, "warningLabel");
    return label && !label->isHidden() ? label->text() : QString();
}

// Compared with the label character for character, markup and line breaks included, so a change of
// wording in the widget has to be repeated here.
const QString kNoStreams = "<b>The are no media streams in <br>output file</b>";
const QString kSuchFormat = "<b>Sorry, You can not change output size for <br>such format</b>";

} // namespace

// Each row builds an item, loads it into a controller and checks the controller's figures, then
// attaches a widget and checks what the user would see. The widget comes after SetItem, so
// attaching has to bring it up to date with a state that was settled earlier.
TEST(VideoQualityControllerTest, BoundsModesAndWhatTheEditorOffers)
{
    struct Case
    {
        const char* name;
        const char* format;
        PresetStreams preset;
        ItemMedia item;
        // The expected limits and the bitrate that counts as "Good". Only max decides whether the
        // three are checked, so a row gives either all of them or none.
        uint64_t min, max, reference; // 0, 0, 0: not checked
        // Expected even in CBR rows, because the quality is loaded whatever the mode. Rows whose
        // preset gives no quality expect 18, except VP8, which falls back to 4.
        uint32_t vbrQuality;
        bool vbrSupported;
        // The mode after loading, which can differ from the preset's: the hevc row asks for VBR
        // but ends in CBR because its codec doesn't support it, while its quality of 20 is kept.
        BitrateType type;
        QString warning; // empty: the editor is enabled
    };
    // Two rows show how a reference on a bound is moved to the middle of the range, so that there
    // is room on both sides of it: 80000000 is clamped to 65000000 and becomes (100000 + 65000000)
    // / 2 = 32550000, and 2000000 in 2000000..8000000 becomes 5000000. A list with one bitrate, or
    // with zeros, gives no usable range, so those rows expect the general 100000..65000000 with
    // the preset's own bitrate as the reference.
    const Case cases[] = {
        {"VP8 CBR",
         "webm",
         {"vp8", "libvpx", "vorbis", "libvorbis", "CBR", 2000000},
         {},
         100000,
         65000000,
         2000000,
         4,
         true,
         CBR,
         {}},
        {"VP8 VBR 10",
         "webm",
         {"vp8", "libvpx", "vorbis", "libvorbis", "VBR", 0, 10},
         {},
         0,
         0,
         0,
         10,
         true,
         VBR,
         {}},
        {"codec without VBR",
         "mp4",
         {"hevc", "libx265", "aac", "aac", "VBR", 0, 20},
         {},
         0,
         0,
         0,
         20,
         false,
         CBR,
         {}},
        {"audio only, no constraint",
         "mp3",
         {"", "", "mp3", "libmp3lame", "CBR", 128000},
         {},
         64000,
         320000,
         128000,
         18,
         false,
         CBR,
         {}},
        // The reference above the limit of 65 Mbit/s is clamped and moved off the bound.
        {"reference of 80 Mbit/s",
         "mp4",
         {"h264", "libx264", "aac", "aac", "CBR", 80000000},
         {},
         100000,
         65000000,
         32550000,
         18,
         true,
         CBR,
         {}},
        {"a single allowed bitrate",
         "mp4",
         {"h264", "libx264", "aac", "aac", "CBR", 128000, -1, {128000}},
         {},
         100000,
         65000000,
         128000,
         18,
         true,
         CBR,
         {}},
        {"reference on the lower bound",
         "mp4",
         {"h264", "libx264", "aac", "aac", "CBR", 2000000, -1, {2000000, 4000000, 8000000}},
         {},
         2000000,
         8000000,
         5000000,
         18,
         true,
         CBR,
         {}},
        {"GIF", "gif", {"gif", "gif", "", "", "CBR", 0}, {}, 0, 0, 0, 18, true, CBR, kSuchFormat},
        {"picture", "png", {"png", "png", "", "", "CBR", 0}, {}, 0, 0, 0, 18, true, CBR, kSuchFormat},
        {"no streams for the preset",
         "mp4",
         {"h264", "libx264", "", "", "CBR", 2000000},
         {false, true},
         0,
         0,
         0,
         18,
         true,
         CBR,
         kNoStreams},
        {"zero length", "mp4", kH264, {true, true, 0}, 0, 0, 0, 18, true, CBR, kSuchFormat},
        {"preset without any stream",
         "mp4",
         {"", "", "", "", "CBR", 0},
         {},
         0,
         0,
         0,
         18,
         true,
         CBR,
         kNoStreams},
        {"zero bitrate bounds",
         "mp4",
         {"h264", "libx264", "aac", "aac", "CBR", 2000000, -1, {0, 0}},
         {},
         100000,
         65000000,
         2000000,
         18,
         true,
         CBR,
         {}},
        {"lossless audio codec",
         "flac",
         {"", "", "flac", "flac", "CBR", 0},
         {},
         0,
         0,
         0,
         18,
         false,
         CBR,
         kSuchFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each row keeps the list of changed items and the presets from carrying
        // over into the next one. It is declared before the controller that refers to it, so it is
        // also destroyed after it.
        FakeItemSource source;
        source.Add(MakeItem(1, MakePreset(c.format, c.preset), c.item));
        VideoQualityController controller(source);
        controller.SetItem(source.GetItemByUid(1));
        if (c.max != 0) {
            EXPECT_EQ(controller.GetMinBitrate(), c.min);
            EXPECT_EQ(controller.GetMaxBitrate(), c.max);
            EXPECT_EQ(controller.GetReferenceBitrate(), c.reference);
            // The size range has to be wider than a point, even for the row with a single allowed
            // bitrate, which passes because its bounds were widened.
            EXPECT_LE(controller.GetMinSize(), controller.GetOutputSize());
            EXPECT_GT(controller.GetMaxSize(), controller.GetMinSize());
        }
        EXPECT_EQ(controller.GetVBRQuality(), c.vbrQuality);
        EXPECT_EQ(controller.IsVBRSupported(), c.vbrSupported);
        EXPECT_EQ(controller.GetBitrateType(), c.type);

        auto widget = QSharedPointer<VideoQualityEditorWidget>::create();
        controller.SetEditorWidget(widget);
        EXPECT_EQ(Warning(*widget), c.warning);
        // Disabling applies to the whole editor and goes together with the warning: one without
        // the other would leave the user with dead controls and no reason, or a reason beside
        // working controls.
        EXPECT_EQ(widget->isEnabled(), c.warning.isEmpty());
        if (c.warning.isEmpty()) {
            EXPECT_EQ(Child<QComboBox>(*widget, "bitrateTypeComboBox")->isEnabled(), c.vbrSupported);
            // The mode's numeric value is used as the index, so the entries of the combo box have
            // to stay in the order of the BitrateType values.
            EXPECT_EQ(Child<QComboBox>(*widget, "bitrateTypeComboBox")->currentIndex(), int(c.type));
        } else {
            // Nothing to change: editing reaches nothing and accepting writes nothing.
            controller.SetFileSize(123456);
            controller.Accept();
            EXPECT_TRUE(source.changed.empty());
        }
        // Loading an item and attaching a widget must not count as editing, or merely opening the
        // editor would mark the row as customized.
        EXPECT_FALSE(source.GetItemByUid(1)->GetTrimmedPreset().IsCustomized());
    }
}

// One controller goes through a whole session, and later steps rely on earlier ones: the writes
// counted after Reset include the one from Accept, and the apply-to-all flag set at the start is
// still on when the first real edit is accepted.
TEST(VideoQualityControllerTest, EditsLevelsAcceptAndReset)
{
    FakeItemSource source;
    const DataItemPtr item = source.Add(MakeItem(1, MakePreset("mp4", kH264)));
    VideoQualityController controller(source);
    // The spies are connected before SetItem, so their counts cover loading too. The single
    // BitrateTypeChanged expected further down therefore also proves that loading an item doesn't
    // announce a mode change.
    QSignalSpy applyToAll(&controller, &VideoQualityController::ApplyBitrateToAll);
    QSignalSpy typeChanged(&controller, &VideoQualityController::BitrateTypeChanged);
    controller.SetItem(source.GetItemByUid(1));
    ASSERT_TRUE(controller.IsEditorEnabled());
    EXPECT_EQ(controller.GetReferenceBitrate(), 2000000u);
    EXPECT_EQ(controller.GetQualityLevel(), Good);

    // Nothing changed: nothing is written, even with apply to all.
    controller.SetApplyBitrateToAll(true);
    // Accept compares the settings with the item's before it does anything, so the flag alone
    // causes neither a write nor a signal. It isn't used up either, and takes effect at the next
    // Accept.
    controller.Accept();
    EXPECT_TRUE(source.changed.empty());
    EXPECT_EQ(applyToAll.count(), 0);

    // The level follows the ratio of the current to the reference bitrate.
    const struct
    {
        uint64_t bitrate;
        Quality level;
    } levels[] = {
        {500000, Low}, {500001, Normal}, {1000000, Normal}, {2000000, Good}, {4000000, High}, {4000001, Best},
    };
    // With the reference at 2000000 the rows sit on the edges of the levels, and the upper edge
    // belongs to the lower level: 500000 is a ratio of 0.25 and still Low, one bit more is Normal,
    // 4000000 is a ratio of 2 and still High, and 4000001 is Best.
    for (const auto& l : levels) {
        controller.SetBitrate(l.bitrate);
        EXPECT_EQ(controller.GetCurrentBitrate(), l.bitrate);
        EXPECT_EQ(controller.GetQualityLevel(), l.level) << l.bitrate;
    }
    // Bitrates are clamped into the bounds; sizes too, and the bitrate follows the size.
    controller.SetBitrate(1);
    EXPECT_EQ(controller.GetCurrentBitrate(), controller.GetMinBitrate());
    controller.SetFileSize(controller.GetMaxSize() * 10);
    EXPECT_EQ(controller.GetOutputSize(), controller.GetMaxSize());
    // The bitrate is worked back from the size here, and rounding on the way can miss the bound
    // slightly, hence the tolerance of 0.1 percent instead of equality.
    EXPECT_NEAR(double(controller.GetCurrentBitrate()), double(controller.GetMaxBitrate()),
                double(controller.GetMaxBitrate()) * 0.001);
    EXPECT_EQ(controller.GetQualityLevel(), Best);

    controller.SetBitrate(3000000);
    controller.Accept();
    // The source notes the uid of each item written, so this shows one write for one Accept.
    EXPECT_EQ(source.changed, std::vector<unsigned int>{1});
    // An ASSERT, because the next lines read the first recorded signal and would go out of range
    // without one.
    ASSERT_EQ(applyToAll.count(), 1);
    EXPECT_EQ(applyToAll.at(0).at(0).toUInt(), 1u);
    EXPECT_EQ(applyToAll.at(0).at(1).value<TrimmedPreset>().GetBitrate(), 3000000); // as handed over
    // `item` is the object the source holds, so this sees what Accept stored and not just the
    // controller's own copy.
    EXPECT_EQ(item->GetTrimmedPreset().GetBitrate(), 3000000);
    EXPECT_TRUE(item->GetTrimmedPreset().IsCustomized());

    // VBR writes the quality; H.264 offers it.
    controller.SetBitrateType(VBR);
    EXPECT_EQ(typeChanged.count(), 1);
    controller.SetVBRQuality(26);
    // In VBR mode the level comes from the quality value. The bitrate is still 3000000, a ratio of
    // 1.5, which could not give Low.
    EXPECT_EQ(controller.GetQualityLevel(), Low);
    // GetCustomPreset shows the edited settings before they are accepted. The item doesn't have
    // them yet, and the Reset below discards them.
    EXPECT_EQ(controller.GetCustomPreset().GetQuality(), 26);

    // Reset: the preset's own settings are in the item at once; the chosen mode stays.
    controller.SetPreviewClipDuration(90000000);
    EXPECT_TRUE(controller.IsCustomPreviewSettings());
    controller.Reset();
    EXPECT_FALSE(item->GetTrimmedPreset().IsCustomized());
    EXPECT_EQ(item->GetTrimmedPreset().GetBitrate(), 2000000);
    // One write from Accept and one from Reset, which needs no Accept after it.
    EXPECT_EQ(source.changed.size(), 2u);
    EXPECT_EQ(controller.GetPreviewClipDuration(), VideoQualityController::kDefaultPreviewClipDuration);
    EXPECT_FALSE(controller.GetApplyBitrateToAll());
    EXPECT_EQ(controller.GetBitrateType(), VBR);

    // A stream copied as it is, with the preset unchanged, is Original.
    item->SetTranscodingFeatures(TF_SWIFTPASS);
    // A second controller, because the features were set on the item after the first one had
    // loaded it.
    VideoQualityController copied(source);
    copied.SetItem(source.GetItemByUid(1));
    EXPECT_EQ(copied.GetQualityLevel(), Original);
    copied.SetBitrate(1000000);
    // Any edit means the stream has to be encoded after all, so the level goes back to the ratio:
    // 1000000 / 2000000 = 0.5 is Normal.
    EXPECT_EQ(copied.GetQualityLevel(), Normal);

    // A codec without VBR refuses it silently.
    source.Add(MakeItem(2, MakePreset("mp4", {"hevc", "libx265", "aac", "aac"})));
    VideoQualityController hevc(source);
    QSignalSpy hevcType(&hevc, &VideoQualityController::BitrateTypeChanged);
    hevc.SetItem(source.GetItemByUid(2));
    hevc.SetBitrateType(VBR);
    // The refusal has to leave the mode as it was and emit nothing, otherwise a listener would
    // show a mode that the encoder can't use.
    EXPECT_EQ(hevc.GetBitrateType(), CBR);
    EXPECT_EQ(hevcType.count(), 0);

    // No item: nothing at all.
    VideoQualityController none(source);
    // The uid is unknown to the source. The calls that follow have to return without touching an
    // item, and the level has a value of its own for this case.
    none.SetItem(source.GetItemByUid(99));
    none.SetBitrate(5);
    none.SetFileSize(5);
    none.Accept();
    EXPECT_EQ(none.GetQualityLevel(), Undefined);
}

TEST(VideoQualityEditorWidgetTest, ValuesInTheirUnits)
{
    VideoQualityEditorWidget widget;
    // The bounds come first and are wide on purpose: a QDoubleSpinBox clamps to its range, so
    // 150000000 would not survive a lower limit than the 200000000 given here. The same goes for
    // the sizes on the next line.
    widget.SetBitrateBounds(2000000, 100000, 200000000, 2000000);
    widget.SetFileSizeBounds(0, 10000000000ULL);
    auto* bitrate = Child<QDoubleSpinBox>(widget, "currentBitrateSpin");
    auto* bitrateUnit = Child<QLabel>(widget, "bitrateSuffix");
    auto* size = Child<QDoubleSpinBox>(widget, "fileSizeSpin");
    auto* sizeUnit = Child<QLabel>(widget, "sizeSuffix");
    const struct
    {
        uint64_t value;
        const char* text;
        const char* unit;
    } bitrates[] = {
        {850000, "850", "Kb/s"},
        {2500000, "2.50", "Mb/s"},
        {150000000, "150.0", "Mb/s"},
    };
    // The value picks the unit and the number of decimals, so that about three digits stay
    // readable: below a million it is whole Kb/s, then 2.50 Mb/s with two decimals, and 150.0 Mb/s
    // with one.
    for (const auto& b : bitrates) {
        widget.SetBitrate(b.value);
        EXPECT_EQ(bitrate->text().toStdString(), b.text);
        EXPECT_EQ(bitrateUnit->text().toStdString(), b.unit);
    }
    const struct
    {
        uint64_t value;
        const char* text;
        const char* unit;
    } sizes[] = {
        {999, "999", "B"},
        {4500000, "4.50", "MB"},
        {1234000000, "1.23", "GB"},
    };
    // Sizes count in steps of 1000, not 1024: 4500000 bytes are 4.50 MB. Bytes have no decimals,
    // and 1.234 GB is rounded to 1.23.
    for (const auto& s : sizes) {
        widget.SetFileSize(s.value);
        EXPECT_EQ(size->text().toStdString(), s.text);
        EXPECT_EQ(sizeUnit->text().toStdString(), s.unit);
    }

    // The VBR slider runs from smaller size to better quality.
    QSignalSpy vbr(&widget, &VideoQualityEditorWidget::VBRQualityEdited);
    auto* slider = Child<SliderWithToolTip>(widget, "sliderVBR");
    // The slider is moved to one end and then the other because it reports changes only; setting
    // the position it already has would emit nothing. The signal carries 31 minus the position, so
    // the right end, 31, means VBR 0.
    slider->setValue(31);
    slider->setValue(0);
    ASSERT_EQ(vbr.count(), 2);
    EXPECT_EQ(vbr.at(0).at(0).toUInt(), 0u);
    EXPECT_EQ(vbr.at(1).at(0).toUInt(), 31u);
    widget.SetVBRQuality(18);
    widget.SetQuality(GetVBRQualityLevel(18));
    // The tip shows the slider's position and not the VBR value: 31 - 18 = 13. The level in
    // brackets is the one passed to SetQuality, which is why both setters are called first.
    EXPECT_EQ(slider->GetToolTipText(), "13 (Normal)");

    // Preview clip length in minutes.
    QSignalSpy duration(&widget, &VideoQualityEditorWidget::PreviewClipDurationChanged);
    widget.SetPreviewClipDurationBounds(30000000, 600000000);
    auto* minutes = Child<QDoubleSpinBox>(widget, "previewTimeSpin");
    EXPECT_DOUBLE_EQ(minutes->minimum(), 0.5);
    EXPECT_DOUBLE_EQ(minutes->maximum(), 10.0);
    minutes->setValue(1.5);
    // At least one, because setting the bounds may already have moved the value and reported it.
    // The check below looks at the last report for that reason.
    ASSERT_GE(duration.count(), 1);
    EXPECT_EQ(duration.last().at(0).toLongLong(), 90000000);

    // Disabled with a reason; enabling hides the warning.
    widget.SetEnabled(false, VideoQualityEditorWidget::NoMediaStreams);
    EXPECT_EQ(Warning(widget), kNoStreams);
    widget.SetEnabled(false, VideoQualityEditorWidget::SizeNotChangeable);
    EXPECT_EQ(Warning(widget), kSuchFormat);
    // When enabling, the reason is ignored: the same argument that showed a warning above now has
    // to leave it hidden.
    widget.SetEnabled(true, VideoQualityEditorWidget::NoMediaStreams);
    EXPECT_TRUE(Warning(widget).isEmpty());
    EXPECT_TRUE(widget.isEnabled());
}

// Here the widget and the controller are joined, so an edit runs from a control to the controller,
// is clamped there and comes back to the widget. The test checks that the way back doesn't disturb
// the control the user is working in.
TEST(VideoQualityEditorWidgetTest, TypingPreviewAndPreviewLock)
{
    FakeItemSource source;
    const DataItemPtr item = source.Add(MakeItem(1, MakePreset("mp4", kH264)));
    VideoQualityController controller(source);
    controller.SetItem(source.GetItemByUid(1));
    auto widget = QSharedPointer<VideoQualityEditorWidget>::create();
    controller.SetEditorWidget(widget);
    auto* bitrate = Child<QDoubleSpinBox>(*widget, "currentBitrateSpin");
    auto* slider = Child<QSlider>(*widget, "qualitySlider");
    // The slider is not linear in the bitrate. Between 100000 and the upper bound a reference of
    // 2000000 would lie far to the left; the map puts it at 500 so that worse and better qualities
    // get equal room.
    EXPECT_EQ(slider->value(), 500); // the reference sits in the middle
    ASSERT_EQ(Child<QLabel>(*widget, "bitrateSuffix")->text(), "Mb/s");

    // Typing: each change is an edit, and the replies leave the box's text alone.
    QSignalSpy edits(widget.data(), &VideoQualityEditorWidget::BitrateEdited);
    // setValue without editingFinished imitates a user in the middle of typing. If the reply were
    // written into the box now, 0.1 Mb/s would turn into 100 Kb/s under the cursor.
    bitrate->setValue(0.1); // 100 Kb/s, the lowest bound, typed in Mb/s
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(controller.GetCurrentBitrate(), controller.GetMinBitrate());
    EXPECT_DOUBLE_EQ(bitrate->value(), 0.1);
    EXPECT_EQ(Child<QLabel>(*widget, "bitrateSuffix")->text(), "Mb/s"); // not rewritten meanwhile
    // Qt emits this on Enter or when the box loses focus. It is emitted by hand because the widget
    // isn't shown and has no focus to lose. Finishing counts as an edit too, hence two in all.
    emit bitrate->editingFinished();
    EXPECT_EQ(edits.count(), 2);
    EXPECT_EQ(Child<QLabel>(*widget, "bitrateSuffix")->text(), "Kb/s"); // rewritten now
    EXPECT_EQ(slider->value(), 0);

    // Moving the slider edits the bitrate through the map.
    slider->setValue(750);
    // Position 750 is halfway up the better half and gives twice the reference, which is the last
    // bitrate still called High.
    EXPECT_EQ(controller.GetCurrentBitrate(), 4000000u);
    EXPECT_EQ(Child<QLabel>(*widget, "currentQualityLabel")->text(), "High");

    // Preview: first the settings are accepted, then the clip is asked for.
    QSignalSpy requested(&controller, &VideoQualityController::PreviewClipRequested);
    Child<QPushButton>(*widget, "previewButton")->click();
    // The item has to hold the edited settings before the clip is made, or the preview would show
    // the old ones.
    EXPECT_EQ(source.changed, std::vector<unsigned int>{1});
    ASSERT_EQ(requested.count(), 1);
    // Half a minute in microseconds, no length having been chosen in this test.
    EXPECT_EQ(requested.at(0).at(1).value<avTime>(), 30000000);

    // While the clip runs the controls are locked; a repeated report keeps the states from
    // before the clip (the reset button was enabled, the combo box was too).
    auto* reset = Child<QPushButton>(*widget, "resetButton");
    auto* type = Child<QComboBox>(*widget, "bitrateTypeComboBox");
    // Switched off by hand so that the two controls differ before the lock: afterwards one has to
    // come back enabled and the other has to stay disabled. If the second report saved the states
    // again, it would save the locked ones and the combo box would stay disabled at the end.
    reset->setEnabled(false);
    controller.SetPreviewClipStatus(true);
    controller.SetPreviewClipStatus(true);
    EXPECT_FALSE(type->isEnabled());
    // Stays usable during the lock because the same button cancels the running clip.
    EXPECT_TRUE(Child<QPushButton>(*widget, "previewButton")->isEnabled());
    controller.SetPreviewClipStatus(false);
    EXPECT_TRUE(type->isEnabled());
    EXPECT_FALSE(reset->isEnabled());
    QSignalSpy aborted(&controller, &VideoQualityController::PreviewClipAborted);
    // The button looked up as a QPushButton above is a ProgressButton; its Canceled signal has to
    // reach the controller's listeners as PreviewClipAborted.
    emit Child<ProgressButton>(*widget, "previewButton")->Canceled();
    EXPECT_EQ(aborted.count(), 1);
}

TEST(ImageQualityControllerTest, QualityVbrLevelsPredictionsAcceptAndReset)
{
    const struct
    {
        int quality;
        uint32_t vbr;
        Quality level;
    } scale[] = {
        {1, 31, Low},  {24, 24, Low}, {25, 23, Normal}, {76, 8, Normal},
        {77, 7, High}, {80, 6, High}, {100, 0, High},
    };
    // The figures fit (100 - quality) * 31 / 99, rounded: 24 gives 23.8 and so 24, 25 gives 23.5
    // and so 23. The rows stand in pairs on both sides of a level's edge: Low ends between VBR 24
    // and 23, Normal between 8 and 7.
    for (const auto& s : scale) {
        EXPECT_EQ(ImageQualityController::VbrOfQuality(s.quality), s.vbr) << s.quality;
        EXPECT_EQ(GetVBRQualityLevel(s.vbr), s.level) << s.quality;
    }

    FakeItemSource source;
    const DataItemPtr item =
        source.Add(MakeItem(1, MakePreset("jpg", {"mjpeg", "mjpeg", "", "", "VBR", 0, 2})));
    auto controller = std::make_shared<ImageQualityController>(source, NotNull<DataItemPtr>(item));
    EXPECT_TRUE(controller->IsEditable());
    EXPECT_EQ(controller->GetQuality(), 80); // no stored quality
    EXPECT_EQ(controller->GetQualityLevel(), High);
    QSignalSpy status(controller.get(), &ImageQualityController::OutputSizeStatusChanged);
    QSignalSpy applyToAll(controller.get(), &ImageQualityController::ApplyQualityToAll);

    auto predictor = std::make_shared<FakeSizePredictor>();
    controller->SetSizePredictor(predictor);
    // The predictor gets the row's own item on being set; a prediction replaces it with a clone,
    // so that unaccepted settings can be measured without touching the row.
    EXPECT_EQ(predictor->item, item);
    controller->PredictOutputSize();
    EXPECT_EQ(predictor->starts, 1);
    ASSERT_TRUE(predictor->item);
    EXPECT_NE(predictor->item, item); // a clone with the edited settings
    // The fake reports to its observer within this call, so the results can be read on the next
    // line without waiting.
    predictor->Finish(true, 54321);
    EXPECT_EQ(controller->GetOutputSizeStatus(), IItemSizePredictor::STATUS_AVAILABLE);
    EXPECT_EQ(controller->GetOutputSize(), 54321u);

    // Untouched: accepting writes nothing, even with apply to all.
    controller->SetApplyQualityToAll(true);
    controller->Accept();
    EXPECT_TRUE(source.changed.empty());
    EXPECT_EQ(applyToAll.count(), 0);

    // Qualities sharing a VBR value predict nothing new; 2 -> 3 does.
    controller->SetQuality(3);
    controller->PredictOutputSize();
    // The run is finished before the counters are read, so what follows is measured against a
    // completed result for VBR 30.
    predictor->Finish(true, 1000);
    const int starts = predictor->starts;
    const int reports = status.count();
    controller->SetQuality(4);
    controller->PredictOutputSize();
    EXPECT_EQ(predictor->starts, starts);
    EXPECT_EQ(status.count(), reports);
    controller->SetQuality(2);
    controller->PredictOutputSize();
    predictor->Finish(false, 0); // a failure is reported too
    // Two reports for one run: its start and its failure.
    EXPECT_EQ(status.count(), reports + 2);
    controller->SetQuality(3);
    controller->PredictOutputSize();
    // The return to 3 starts a run of its own although 3 was measured before: just the latest
    // prediction is compared, and that was for quality 2.
    EXPECT_EQ(predictor->starts, starts + 2);
    EXPECT_EQ(predictor->item->GetTrimmedPreset().GetImageQuality(), 3);

    controller->SetQuality(30);
    controller->PredictOutputSize();
    // Finishing before Accept matters, since Accept hands the measured size to the item along with
    // the quality.
    predictor->Finish(true, 20000);
    controller->Accept();
    EXPECT_EQ(source.changed, std::vector<unsigned int>{1});
    ASSERT_EQ(applyToAll.count(), 1);
    EXPECT_EQ(applyToAll.at(0).at(1).value<TrimmedPreset>().GetImageQuality(), 30); // as handed over
    EXPECT_EQ(item->GetTrimmedPreset().GetImageQuality(), 30);
    EXPECT_EQ(item->PredictSize().first, 20000u); // the measured size is the row's too

    // Reset: 80 under the key, the preset's own settings, written at once, loaded again.
    controller->Reset();
    EXPECT_EQ(item->GetTrimmedPreset().GetImageQuality(), 80);
    EXPECT_FALSE(item->GetTrimmedPreset().IsCustomized());
    EXPECT_EQ(source.changed.size(), 2u);
    EXPECT_EQ(controller->GetQuality(), 80);

    // Destroying the controller leaves the predictor.
    controller.reset();
    EXPECT_EQ(predictor->observer, nullptr);
    EXPECT_EQ(predictor->item, nullptr);
}

TEST(QualityEditorsTest, ABetterChoiceIsABetterPictureWhicheverWayTheEncoderCounts)
{
    // Rate factors and quantisers fall as quality rises; Theora's and WebP's values rise. The
    // editors' choices are compared where every encoder meets: on the common scale, where lower
    // is better.
    struct Case
    {
        const char* format;
        PresetStreams preset;
        bool image;
        int better, worse; // VBR 0..31 for the video editor, percent for the image editor
    };
    const Case cases[] = {
        {"mp4", {"h264", "libx264", "aac", "aac", "VBR", 0, 20}, false, 5, 25},
        {"webm", {"vp8", "libvpx", "vorbis", "libvorbis", "VBR", 0, 10}, false, 5, 25},
        {"avi", {"mpeg4", "mpeg4", "mp3", "libmp3lame", "VBR", 0, 4}, false, 3, 20},
        {"webp", {"webp", "libwebp", "", "", "VBR", 0, 75}, true, 90, 20},
        {"webp", {"webp", "libwebp", "", "", "VBR", 0, 75}, true, 60, 40},
        {"jpg", {"mjpeg", "mjpeg", "", "", "VBR", 0, 2}, true, 90, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset.videoEncoder) + " " + std::to_string(c.better) + " vs "
                     + std::to_string(c.worse));
        FakeItemSource source;
        const DataItemPtr item = source.Add(MakeItem(1, MakePreset(c.format, c.preset)));
        // Each choice gets a new controller and nothing is accepted, so the second choice starts
        // from the same item as the first. The result is optional so that an encoder without a
        // place on the common scale fails the ASSERT below instead of being compared.
        const auto commonOf = [&](int choice) -> std::optional<double> {
            if (c.image) {
                ImageQualityController controller(source, NotNull<DataItemPtr>(item));
                controller.SetQuality(choice);
                return controller.GetCustomPreset().GetCommonQuality();
            }
            VideoQualityController controller(source);
            controller.SetItem(source.GetItemByUid(1));
            controller.SetBitrateType(VBR);
            controller.SetVBRQuality(uint32_t(choice));
            // The choice is converted to the encoder's own scale and back, and has to come out
            // unchanged, or the slider would jump after being moved.
            EXPECT_EQ(controller.GetVBRQuality(), uint32_t(choice));
            return controller.GetCustomPreset().GetCommonQuality();
        };
        const auto better = commonOf(c.better);
        const auto worse = commonOf(c.worse);
        ASSERT_TRUE(better && worse);
        EXPECT_LT(*better, *worse);
    }

    // A Theora preset's own quality reaches the editor on its scale the right way round:
    // Theora's 6 and 8 are the rate factors 23 and 20.
    for (const auto& [own, scaled] : {std::pair{6, 23u}, std::pair{8, 20u}}) {
        FakeItemSource source;
        source.Add(
            MakeItem(1, MakePreset("ogv", {"theora", "libtheora", "vorbis", "libvorbis", "VBR", 0, own})));
        VideoQualityController controller(source);
        // Nothing is edited here: this checks the conversion from the encoder's scale when
        // loading, while the loop above checks the one from the editor's scale.
        controller.SetItem(source.GetItemByUid(1));
        EXPECT_EQ(controller.GetVBRQuality(), scaled) << own;
    }
}

TEST(ImageQualityEditorWidgetTest, SliderSpinBoxAndLoadingIndicator)
{
    ImageQualityEditorWidget widget;
    widget.SetMinQuality(1);
    widget.SetMaxQuality(100);
    QSignalSpy changed(&widget, &ImageQualityEditorWidget::QualityChanged);
    auto* spin = Child<QSpinBox>(widget, "qualitySpinbox");
    auto* slider = Child<QSlider>(widget, "qualitySlider");
    // The spin box and the slider follow each other, yet one edit may be reported just once; the
    // count below would be 2 if the synchronized control reported as well.
    spin->setValue(55);
    EXPECT_EQ(slider->value(), 55);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 55);
    // A value set from code updates the controls without a signal, so a controller's reply can't
    // come back to it as a new edit.
    widget.SetQuality(20);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(spin->value(), 20);

    auto* size = Child<QLabel>(widget, "currentSizeLabel");
    auto* loading = Child<QLabel>(widget, "loadingIndicator");
    // Starting a run only arms a timer, so that quick predictions don't make the popup flicker
    // between the size and the animation.
    widget.SetSizeStatus(IItemSizePredictor::STATUS_RUNNING);
    EXPECT_TRUE(loading->isHidden()); // not within the first half second
    widget.SetSizeStatus(IItemSizePredictor::STATUS_AVAILABLE);
    widget.SetSize(1234000);
    EXPECT_EQ(size->text(), "1.23 MB");
    // Runs past the moment the delay would have ended, to show that the finished prediction called
    // off the pending animation.
    Velmora::Test::RunTimersDueWithin(ImageQualityEditorWidget::kLoadingDelayMs + 100);
    EXPECT_TRUE(loading->isHidden());

    // A longer prediction shows the animation until it ends, a failure included.
    widget.SetSizeStatus(IItemSizePredictor::STATUS_RUNNING);
    // Waits on the event loop for the real timer. The limit is generous because a busy machine may
    // fire it late; the wait ends as soon as the animation appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !loading->isHidden(); }, Velmora::Test::kGenerousMs));
    EXPECT_TRUE(size->isHidden());
    widget.SetSizeStatus(IItemSizePredictor::STATUS_FAILED);
    EXPECT_TRUE(loading->isHidden());
    EXPECT_FALSE(size->isHidden());
    // The failed run also removes the 1.23 MB of the earlier one, which belonged to other
    // settings. No estimate was given to this widget, so there is nothing better to show.
    EXPECT_EQ(size->text(), "Undefined");
}

// While the picture is measured (behind other measurements on a busy machine), the popup shows
// the size the row estimates for the chosen quality: never an empty "Size:".
TEST(ImageQualityEditorTest, SizeShowsTheEstimateUntilTheMeasurementTells)
{
    FakeItemSource source;
    const DataItemPtr item =
        source.Add(MakeItem(1, MakePreset("jpg", {"mjpeg", "mjpeg", "", "", "VBR", 0, 2})));
    auto controller = std::make_shared<ImageQualityController>(source, NotNull<DataItemPtr>(item));
    auto widget = QSharedPointer<ImageQualityEditorWidget>::create();
    QualityEditorLink link;
    // The row's estimate for the item at `quality`, as the popup writes sizes.
    const auto estimate = [&](int quality) {
        const DataItemPtr sized = item->Clone(true);
        TrimmedPreset preset = sized->GetTrimmedPreset();
        preset.SetVideoValue(PRESET_KEY_IMAGE_QUALITY, quality);
        sized->SetTrimmedPreset(preset);
        const auto [low, high] = sized->PredictSize();
        EXPECT_LT(low, high);
        return Util::FormatFileSize((long long)low, -1, 0, 1000) + " - "
            + Util::FormatFileSize((long long)high, -1, 0, 1000);
    };
    auto* size = Child<QLabel>(*widget, "currentSizeLabel");

    // Opened: its first measurement has just started.
    ImageQualityMediator mediator(controller, widget, link);
    // No predictor is set yet, so the text can come from the estimate alone. It is for 80, the
    // quality of an item that stores none.
    EXPECT_EQ(size->text(), estimate(80));
    auto predictor = std::make_shared<FakeSizePredictor>();
    controller->SetSizePredictor(predictor);

    // Another quality; its measurement takes longer than the loading delay.
    Child<QSpinBox>(*widget, "qualitySpinbox")->setValue(30);
    ASSERT_EQ(predictor->starts, 1);
    Velmora::Test::RunTimersDueWithin(ImageQualityEditorWidget::kLoadingDelayMs + 100);
    // Past the delay a widget without an estimate would hide the size behind the animation; with
    // one, the text stays.
    EXPECT_FALSE(size->isHidden());
    EXPECT_EQ(size->text(), estimate(30));
    predictor->Finish(true, 54321);
    EXPECT_EQ(size->text(), "54.3 KB");
    // A measurement that fails leaves the estimate.
    Child<QSpinBox>(*widget, "qualitySpinbox")->setValue(60);
    predictor->Finish(false, 0);
    EXPECT_FALSE(size->isHidden());
    // Not the 54.3 KB measured for quality 30: a result is dropped as soon as the quality it
    // belongs to is left.
    EXPECT_EQ(size->text(), estimate(60));
}

TEST(QualityEditorFactoryTest, EditorTypesAndItemQuality)
{
    FakeItemSource source;
    auto jpg = MakeItem(1, MakePreset("jpg", {"mjpeg", "mjpeg", "", "", "VBR", 0, 2}));
    // A copy is changed and put back with SetTrimmedPreset; changing the copy alone would leave
    // the item as it was. The item stores 80 explicitly, so its High comes from the stored value
    // and not from the editor's fallback.
    TrimmedPreset stored = jpg->GetTrimmedPreset();
    stored.SetVideoValue(PRESET_KEY_IMAGE_QUALITY, 80);
    jpg->SetTrimmedPreset(stored);
    source.Add(jpg);
    source.Add(MakeItem(2, MakePreset("png", {"png", "png", "", "", "CBR", 0})));
    source.Add(MakeItem(3, MakePreset("mp4", kH264)));
    auto quiet = MakeItem(4, MakePreset("jpg", {"mjpeg", "mjpeg", "", "", "VBR", 0, 2}));
    TrimmedPreset low = quiet->GetTrimmedPreset();
    // Quality 10 becomes VBR 28, well inside Low, so the two JPEG items differ in nothing but the
    // level expected of them.
    low.SetVideoValue(PRESET_KEY_IMAGE_QUALITY, 10);
    quiet->SetTrimmedPreset(low);
    source.Add(quiet);

    const struct
    {
        unsigned int uid;
        QualityEditorFactory::EditorType type;
        Quality level;
    } cases[] = {
        {1, QualityEditorFactory::ImageEditor, High},
        {4, QualityEditorFactory::ImageEditor, Low},
        {2, QualityEditorFactory::VideoEditor, Undefined}, // a picture whose quality is fixed
        {3, QualityEditorFactory::VideoEditor, Good},
        {99, QualityEditorFactory::VideoEditor, Undefined}, // no such item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        // Asking for the type has to work without an item too: the row with uid 99 gets the video
        // editor, whose disabled state can tell the user that there is nothing to edit.
        EXPECT_EQ(QualityEditorFactory(&source, source.GetItemByUid(c.uid)).GetEditorType(), c.type);
        EXPECT_EQ(GetItemQuality(source, c.uid), c.level);
    }

    // Constructing the factory with no item is allowed; the exception is due when the controller
    // is asked for.
    QualityEditorFactory missing(&source, source.GetItemByUid(99));
    try {
        missing.GetQualityController();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        // rfind with position 0 tests whether the message begins with the text, so details may
        // follow it. An exception of a type not derived from std::logic_error isn't caught here
        // and fails the test.
        EXPECT_EQ(std::string(e.what()).rfind("Invalid item", 0), 0u) << e.what();
    }
    QualityEditorFactory factory(&source, source.GetItemByUid(1));
    // Repeated calls have to give the same objects. Otherwise a caller could connect to one
    // controller while the widget on screen was driven by another.
    EXPECT_EQ(factory.GetQualityController(), factory.GetQualityController());
    EXPECT_EQ(factory.GetQualityEditorWidget(), factory.GetQualityEditorWidget());
    EXPECT_TRUE(factory.GetQualityEditorWidget().dynamicCast<ImageQualityEditorWidget>());
    // Creating the editor must leave the items alone; a write is due on Accept or Reset.
    EXPECT_TRUE(source.changed.empty());
}
