// The stabilisation editor: defaults, what it writes, the "Advanced" mark and reopening.

#include "EditorTestSupport.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/StabilizerSettingsWidget.h"
#include "ui_StabilizerSettingsWidget.h"

#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

using namespace Velmora;
using namespace Velmora::Proc;
namespace VT = Velmora::Test;

namespace {
// Looks the effect up in the item again on each call, so a test sees what is stored now. The
// result is null when the item holds no such effect; that is how the tests check that nothing was
// written or that a reset removed it.
std::shared_ptr<SettingsEffectStabilizer> Stored(const DataItemPtr& item)
{
    return std::dynamic_pointer_cast<SettingsEffectStabilizer>(
        ItemEffects::Find(*item, SettingsEffectStabilizer::CLASS_ID, {}));
}
using Fixture = VT::EditorFixture<Converter::StabilizerSettingsWidget, Ui::StabilizerSettingsWidget>;
} // namespace

TEST(StabilizerEditor, OpensOnDefaultsAndAppliesWhatItShows)
{
    Fixture f;
    auto item = f.source.Add(1);
    auto& editor = f.editor;
    auto& ui = f.ui;
    // The item is chosen before the spies are connected, so they record only the signals that
    // follow, here those of SetEditorActive.
    editor.OnActiveItemChanged(1);
    QSignalSpy apply(&editor, &Converter::AbstractItemEditor::ChangeApplyState);
    QSignalSpy applied(&editor, &Converter::AbstractItemEditor::ChangeAppliedState);
    QSignalSpy reset(&editor, &Converter::AbstractItemEditor::ChangeResetState);
    editor.SetEditorActive();
    EXPECT_EQ(ui.accuracySpinBox->value(), 15);
    EXPECT_EQ(ui.shakinessSpinBox->value(), 5);
    EXPECT_EQ(ui.stepsizeSpinBox->value(), 6);
    EXPECT_EQ(ui.smoothingSpinBox->value(), 15);
    EXPECT_EQ(ui.optzoomComboBox->currentText(), "Static");
    EXPECT_TRUE(VT::LastBool(apply));
    EXPECT_FALSE(VT::LastBool(applied));
    EXPECT_FALSE(VT::LastBool(reset));
    EXPECT_TRUE(editor.HasDefaultSettings());
    // Showing the defaults writes nothing: the item has no effect until ApplyEffect.
    EXPECT_FALSE(Stored(item));
    EXPECT_TRUE(ui.stepsizeWidget->isHidden());

    editor.ApplyEffect();
    ASSERT_TRUE(Stored(item));
    SettingsEffectStabilizer expected;
    expected.firstFlag = 1;
    // The whole object is compared: apart from firstFlag, what the editor writes by default must
    // equal a freshly constructed settings object.
    EXPECT_EQ(*Stored(item), expected);
    EXPECT_TRUE(editor.IsAppliedEffect());
}

TEST(StabilizerEditor, ValuesAreWrittenAndTheAdvancedMarkFollowsTheAdvancedOnes)
{
    Fixture f;
    auto item = f.source.Add(1);
    auto& editor = f.editor;
    auto& ui = f.ui;
    f.Open(1);
    // Reads the button's dynamic property on each call; a property that was never set also reads
    // as false.
    auto changed = [&] { return ui.advancedSettingsButton->property("isChanged").toBool(); };

    ui.accuracySlider->setValue(3);
    ui.shakinessSpinBox->setValue(9);
    EXPECT_FALSE(changed()); // accuracy and shakiness are not advanced
    // No ApplyEffect here: in the opened editor a changed control reaches the item at once.
    EXPECT_EQ(Stored(item)->accuracy, 3);
    EXPECT_EQ(Stored(item)->shakiness, 9);
    EXPECT_EQ(ui.shakinessSlider->value(), 9);
    EXPECT_TRUE(editor.HasDefaultSettings()); // the controls show what was written

    ui.smoothingSlider->setValue(1000);
    EXPECT_TRUE(changed());
    EXPECT_EQ(Stored(item)->smoothing, 1000);
    // The mark depends on the value, not on whether it was touched: 1000 sets it, going back to
    // the default 15 clears it.
    ui.smoothingSpinBox->setValue(15);
    EXPECT_FALSE(changed());
    // Index 1 is the default zoom, so 2 and 0 must both set the mark. The loop ends on 0, which
    // the language and reopening checks below rely on.
    for (const auto& [index, zoom] : {std::pair{2, 2}, std::pair{0, 0}}) {
        ui.optzoomComboBox->setCurrentIndex(index);
        EXPECT_EQ(Stored(item)->optZoom, zoom);
        EXPECT_TRUE(changed());
    }

    // A language change keeps the chosen zoom.
    QEvent language(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&editor, &language);
    EXPECT_EQ(ui.optzoomComboBox->currentIndex(), 0);
    // Still three entries: translating again must not append a second set.
    EXPECT_EQ(ui.optzoomComboBox->count(), 3);

    // Reopened: the item's values; another item: the defaults.
    f.source.Add(2);
    f.Open(2);
    EXPECT_EQ(ui.accuracySlider->value(), 15);
    EXPECT_EQ(ui.optzoomComboBox->currentIndex(), 1);
    // The editor is reopened step by step so that the spy can be connected just before activation.
    editor.SetEditorInactive();
    editor.OnActiveItemChanged(1);
    QSignalSpy applied(&editor, &Converter::AbstractItemEditor::ChangeAppliedState);
    editor.SetEditorActive();
    EXPECT_TRUE(VT::LastBool(applied));
    EXPECT_EQ(ui.accuracySlider->value(), 3);
    EXPECT_EQ(ui.shakinessSpinBox->value(), 9);
    EXPECT_EQ(ui.optzoomComboBox->currentIndex(), 0);
    // Smoothing is back at 15, so the stored zoom 0 alone brings the mark back on loading.
    EXPECT_TRUE(changed());

    editor.ResetEffects({});
    EXPECT_FALSE(Stored(item));
    EXPECT_EQ(ui.accuracySlider->value(), 15);
}

// The stabiliser as written converts in two passes like the command line's vidstabdetect and
// vidstabtransform with the same values.
TEST(StabilizerEditorConversion, TwoPassesMatchTheCommandLine)
{
    if (!Media::HasTwoPassStabilizer())
        GTEST_SKIP() << "two-pass stabiliser not in this build";
    SKIP_STABILISER_UNDER_SANITIZER();
    const std::string clip = VT::Clip(320, 180);
    Fixture f;
    auto item = f.source.Add(1, clip);
    f.Open(1);
    // Only shakiness and smoothing are changed; the other values in the command lines below have
    // to match the editor's defaults.
    f.ui.shakinessSlider->setValue(8);
    f.ui.smoothingSpinBox->setValue(30);
    f.editor.ApplyEffect();

    Media::VideoEffectSetup setup = MakeVideoEffectSetup(item->GetVideoSettingsChain());
    const QDir run(VT::RunFolder());
    setup.stabilize.transformsPath = run.filePath("ours.trf").toStdString();
    // This pass is run for the transforms file it writes; the returned frames are not used.
    Media::RenderVideoEffects(clip, Media::ExpectedInput::Unchecked(),
                              {Media::CompileStabilizeDetect(setup), {}}, "yuv420p");
    ASSERT_GT(QFileInfo(run.filePath("ours.trf")).size(), 0) << "the measuring pass writes its transforms";

    const QString format = "format=pix_fmts=yuv420p|yuv422p|yuv444p|yuvj420p|yuvj422p|yuvj444p|gray";
    const QString theirs = run.filePath("theirs.trf");
    VT::Ffmpeg(
        {"-i", QString::fromStdString(clip), "-an", "-vf",
         format + ",vidstabdetect=shakiness=8:accuracy=15:stepsize=6:mincontrast=0.25:result=" + theirs, "-f",
         "null", "-"});
    // The library's motion search runs on several threads and may differ in the last digits from
    // run to run: the second pass is compared over the same transforms.
    setup.stabilize.transformsPath = theirs.toStdString();
    // The setup must already name the other transforms file when CompileVideoEffects reads it.
    const std::vector<std::string> ours =
        Media::RenderVideoEffects(clip, Media::ExpectedInput::Unchecked(),
                                  Media::CompileVideoEffects(setup, {320, 180}), "yuv420p")
            .frameMd5;
    // Checking the count first keeps two empty or equally short lists from passing as a match.
    ASSERT_EQ(ours.size(), 75u);
    // Compares one checksum per frame, so a single differing picture fails. Here smoothing=30
    // comes from the spin box and optzoom=1 from the untouched zoom list.
    EXPECT_EQ(ours,
              VT::CliFrames(clip,
                            format + ",vidstabtransform=input=" + theirs
                                + ":smoothing=30:optzoom=1:relative=1:interpol=bicubic"));
}
