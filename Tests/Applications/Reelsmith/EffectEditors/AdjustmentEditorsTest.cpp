// The audio and video adjustment editors: what each control writes into the item, what an
// opened editor shows of the item, and what the written effects do to a clip next to the
// command line running the filters they stand for.

#include "EditorTestSupport.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/AdjustAudioSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AdjustVideoSettingsWidget.h"
#include "ui_AdjustAudioSettingsWidget.h"
#include "ui_AdjustVideoSettingsWidget.h"

#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

#include <QCryptographicHash>

#include <cmath>

using namespace Velmora;
using namespace Velmora::Proc;
namespace VT = Velmora::Test;

namespace {

// Looks up the effect by the class id of T, without a tag. The result is null when the item has no
// such effect or when it is of another type, so the tests use it both to ask whether an effect
// exists and to read its values. Dereference it only after that check.
template <class T>
std::shared_ptr<T> Stored(const DataItemPtr& item)
{
    return std::dynamic_pointer_cast<T>(ItemEffects::Find(*item, T::CLASS_ID, {}));
}

using AudioFixture = VT::EditorFixture<AdjustAudioSettingsWidget, Ui::AdjustAudioSettingsWidget>;
using VideoFixture = VT::EditorFixture<AdjustVideoSettingsWidget, Ui::AdjustVideoSettingsWidget>;

} // namespace

TEST(AdjustAudioEditor, VolumeIsWrittenAsAFactorAndReadBackAsShown)
{
    AudioFixture f;
    auto item = f.source.Add(1);
    f.Open(1);
    const struct
    {
        // No row may repeat the value of the row before: a Qt slider or spin box emits nothing
        // when set to the value it already has, and the change count would be 0.
        int percent;
        // The factor is the percentage divided by 100. 29 is a telling case, because 0.29 * 100
        // gives slightly less than 29 in doubles, and cutting off the fraction on the way back
        // would show 28.
        double factor;
        bool bySpinBox;
    } cases[] = {{0, 0.0, false}, {400, 4.0, false}, {29, 0.29, true}, {150, 1.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        // A new spy for each row starts the count at zero. The slider and the spin box follow each
        // other, and the update of the second control must not cause a second write.
        QSignalSpy changed(&f.editor, &Converter::AbstractItemEditor::ItemChanged);
        if (c.bySpinBox)
            f.ui.volumeSpinBox->setValue(c.percent);
        else
            f.ui.volumeSlider->setValue(c.percent);
        EXPECT_EQ(f.ui.volumeSlider->value(), c.percent);
        EXPECT_EQ(f.ui.volumeSpinBox->value(), c.percent);
        ASSERT_TRUE(Stored<SettingsFilterAudioVolume>(item));
        EXPECT_DOUBLE_EQ(Stored<SettingsFilterAudioVolume>(item)->volume, c.factor);
        EXPECT_EQ(changed.count(), 1); // one write per move, whichever control moved
    }
    // Returns to 29 so that the reopening below has to bring back the value that is sensitive to
    // rounding.
    f.ui.volumeSlider->setValue(29);
    f.ui.normalizeVolumeCheckBox->setChecked(true);
    EXPECT_TRUE(Stored<SettingsFilterAudioVolume>(item)->normalize);

    // Reopened: the item's own values.
    f.Open(1);
    EXPECT_EQ(f.ui.volumeSlider->value(), 29);
    EXPECT_EQ(f.ui.volumeSpinBox->value(), 29);
    EXPECT_TRUE(f.ui.normalizeVolumeCheckBox->isChecked());
}

TEST(AdjustAudioEditor, NoiseRemovalFollowsItsSwitch)
{
    AudioFixture f;
    auto item = f.source.Add(1);
    f.Open(1);
    EXPECT_FALSE(f.ui.noiseLevelSlider->isEnabled());
    f.ui.removeNoiseCheckBox->setChecked(true);
    EXPECT_TRUE(f.ui.noiseLevelSlider->isEnabled());
    ASSERT_TRUE(Stored<SettingsAudioNoiseGate>(item));
    // Ticking the box writes the level shown by the controls at once, here the default of -30,
    // without the slider being moved.
    EXPECT_EQ(*Stored<SettingsAudioNoiseGate>(item), SettingsAudioNoiseGate(-30.0));
    f.ui.noiseLevelSpinBox->setValue(-12);
    EXPECT_EQ(f.ui.noiseLevelSlider->value(), -12);
    EXPECT_DOUBLE_EQ(Stored<SettingsAudioNoiseGate>(item)->threshold, -12.0);

    // Both spies are created after the gate was switched on and adjusted, so they see the
    // switching off alone: one change of the item and no signal about the reset state.
    QSignalSpy changed(&f.editor, &Converter::AbstractItemEditor::ItemChanged);
    QSignalSpy reset(&f.editor, &Converter::AbstractItemEditor::ChangeResetState);
    f.ui.removeNoiseCheckBox->setChecked(false);
    EXPECT_FALSE(Stored<SettingsAudioNoiseGate>(item));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
}

// Each item shows its own values: nothing of the item shown before stays in the controls, and
// a stored noise gate shows with "Remove noise" on.
TEST(AdjustAudioEditor, OpeningShowsTheItemsOwnValues)
{
    AudioFixture f;
    auto first = f.source.Add(1);
    auto second = f.source.Add(2);
    // The effects are put into the item directly and not through the controls, so what the editor
    // shows can come only from its opening.
    ItemEffects::Set(*first, ItemEffects::Stream::Audio,
                     std::make_shared<SettingsFilterAudioVolume>(1.5, true), {});
    ItemEffects::Set(*first, ItemEffects::Stream::Audio, std::make_shared<SettingsAudioNoiseGate>(-12.7), {});

    // The states are announced while the item is being opened, so the spies have to be in place
    // first. LastBool then looks at the latest announcement.
    QSignalSpy applied(&f.editor, &Converter::AbstractItemEditor::ChangeAppliedState);
    QSignalSpy reset(&f.editor, &Converter::AbstractItemEditor::ChangeResetState);
    f.Open(1);
    EXPECT_EQ(f.ui.volumeSlider->value(), 150);
    EXPECT_TRUE(f.ui.normalizeVolumeCheckBox->isChecked());
    EXPECT_TRUE(f.ui.removeNoiseCheckBox->isChecked());
    EXPECT_TRUE(f.ui.noiseLevelSlider->isEnabled());
    // The slider holds whole numbers. The stored -12.7 appears as -12, cut off toward zero;
    // rounding would give -13.
    EXPECT_EQ(f.ui.noiseLevelSlider->value(), -12);
    EXPECT_TRUE(VT::LastBool(applied));
    EXPECT_TRUE(VT::LastBool(reset));

    // The second item has no audio effects, so each control must return to its default: 100
    // percent, no normalising, and a disabled noise level at -30.
    f.Open(2);
    EXPECT_EQ(f.ui.volumeSlider->value(), 100);
    EXPECT_EQ(f.ui.volumeSpinBox->value(), 100);
    EXPECT_FALSE(f.ui.normalizeVolumeCheckBox->isChecked());
    EXPECT_FALSE(f.ui.removeNoiseCheckBox->isChecked());
    EXPECT_FALSE(f.ui.noiseLevelSlider->isEnabled());
    EXPECT_EQ(f.ui.noiseLevelSlider->value(), -30);
    EXPECT_FALSE(VT::LastBool(applied));
    EXPECT_FALSE(VT::LastBool(reset));
    // Opening wrote nothing into the other item; moving a control writes only into it.
    EXPECT_FALSE(Stored<SettingsFilterAudioVolume>(second));
    // 90 percent becomes 0.9 in the second item, while the first keeps its 1.5. The editor must
    // write to the item opened last.
    f.ui.volumeSlider->setValue(90);
    EXPECT_DOUBLE_EQ(Stored<SettingsFilterAudioVolume>(second)->volume, 0.9);
    EXPECT_DOUBLE_EQ(Stored<SettingsFilterAudioVolume>(first)->volume, 1.5);

    // Reset removes both settings and puts the controls back.
    f.Open(1);
    // The effects were stored without a tag, yet a reset with an arbitrary tag removes both, so
    // this editor's reset does not depend on the tag.
    f.editor.ResetEffects("any tag");
    EXPECT_FALSE(Stored<SettingsFilterAudioVolume>(first));
    EXPECT_FALSE(Stored<SettingsAudioNoiseGate>(first));
    EXPECT_FALSE(f.ui.removeNoiseCheckBox->isChecked());
    EXPECT_EQ(f.ui.volumeSlider->value(), 100);
}

TEST(AdjustAudioEditor, NormalizeModeAndTheLowVolumeWarning)
{
    AudioFixture f;
    auto item = f.source.Add(1);
    item->SetLowVolume(true);
    // isVisible is false for a child of a window that is not shown, so the checks of the warning
    // need the editor on screen.
    f.editor.show();

    QSignalSpy apply(&f.editor, &Converter::AbstractItemEditor::ChangeApplyState);
    QSignalSpy reset(&f.editor, &Converter::AbstractItemEditor::ChangeResetState);
    // The mode is set before the item is opened, and the opening uses it: the box is ticked and
    // the setting is written into the item without a click. Apply is offered at that point, Reset
    // is not.
    f.editor.SetNormalizeVolumeMode();
    f.Open(1);
    EXPECT_TRUE(f.ui.normalizeVolumeCheckBox->isChecked());
    EXPECT_TRUE(VT::LastBool(apply));
    EXPECT_FALSE(VT::LastBool(reset));
    ASSERT_TRUE(Stored<SettingsFilterAudioVolume>(item));
    EXPECT_TRUE(Stored<SettingsFilterAudioVolume>(item)->normalize);
    EXPECT_FALSE(f.ui.lowVolumeWarningWidget->isVisible());

    // The mode is used once; the warning shows while normalising is off.
    f.ui.normalizeVolumeCheckBox->setChecked(false);
    EXPECT_TRUE(f.ui.lowVolumeWarningWidget->isVisible());
    // With the stored setting gone, a ticked box after reopening could come only from the mode, so
    // the unticked box shows that the mode was used up.
    ItemEffects::Remove(*item, {SettingsFilterAudioVolume::CLASS_ID}, {});
    f.Open(1);
    EXPECT_FALSE(f.ui.normalizeVolumeCheckBox->isChecked());
    EXPECT_TRUE(f.ui.lowVolumeWarningWidget->isVisible());
    f.ui.normalizeVolumeCheckBox->setChecked(true);
    EXPECT_FALSE(f.ui.lowVolumeWarningWidget->isVisible());
    // The box is unticked again, which would bring up the warning for a quiet item. After
    // reopening it stays hidden because the item is no longer marked as low in volume.
    item->SetLowVolume(false);
    f.ui.normalizeVolumeCheckBox->setChecked(false);
    f.Open(1);
    EXPECT_FALSE(f.ui.lowVolumeWarningWidget->isVisible());
}

TEST(AdjustVideoEditor, HueSaturationAndDenoiseAreWrittenAsTheFiltersTakeThem)
{
    VideoFixture f;
    auto item = f.source.Add(1);
    f.Open(1);
    const struct
    {
        int slider;
        // A negative hue is stored with 360 added, so -1 becomes 359 and reads back as 359 - 360 =
        // -1. At the lower end, -180 would meet 180 that way; it is stored as 181 instead and
        // reopens as 181 - 360 = -179.
        int stored;
        int reopened;
    } hues[] = {{-180, 181, -179}, {180, 180, 180}, {-1, 359, -1}, {0, 0, 0}, {90, 90, 90}};
    for (const auto& h : hues) {
        SCOPED_TRACE(h.slider);
        f.ui.hueSlider->setValue(h.slider);
        ASSERT_TRUE(Stored<SettingsEffectMagicEnhance>(item));
        EXPECT_EQ(Stored<SettingsEffectMagicEnhance>(item)->hue, h.stored);
        // Reopening makes the controls read the item again, so the values checked next are not
        // simply those the slider was left at.
        f.Open(1);
        EXPECT_EQ(f.ui.hueSlider->value(), h.reopened);
        EXPECT_EQ(f.ui.hueValueEdit->value(), h.reopened);
    }
    for (int saturation : {-100, 100, 37}) {
        f.ui.saturationValueEdit->setValue(saturation);
        // The control runs around zero and the filter's factor around one: -100 gives 0 (no
        // colour), 37 gives 1.37 and 100 gives 2.
        EXPECT_DOUBLE_EQ(Stored<SettingsEffectMagicEnhance>(item)->saturation, saturation / 100.0 + 1.0);
        f.Open(1);
        EXPECT_EQ(f.ui.saturationSlider->value(), saturation);
    }

    const struct
    {
        int slider;
        // The first strength is a tenth of the slider, and the others are 0.75, 1.5 and 1.125
        // times the first. 40 thus gives 4, 3, 6 and 4.5.
        std::array<double, 4> strengths;
    } noises[] = {{100, {10, 7.5, 15, 11.25}}, {0, {0, 0, 0, 0}}, {40, {4, 3, 6, 4.5}}};
    f.ui.denoiseCheckBox->setChecked(true);
    for (const auto& n : noises) {
        SCOPED_TRACE(n.slider);
        f.ui.noiseSpin->setValue(n.slider);
        EXPECT_EQ(f.ui.noiseSlider->value(), n.slider);
        ASSERT_TRUE(Stored<SettingsEffectDenoiseChromaLuma>(item));
        for (size_t i = 0; i < 4; ++i) {
            // The row with slider 0 is the critical one: a strength worked out as a ratio to the
            // first would be 0 / 0. The separate check names that cause when the comparison below
            // fails.
            EXPECT_FALSE(std::isnan(Stored<SettingsEffectDenoiseChromaLuma>(item)->strengths[i]));
            EXPECT_DOUBLE_EQ(Stored<SettingsEffectDenoiseChromaLuma>(item)->strengths[i], n.strengths[i]);
        }
    }

    // Unchecking removes the denoiser and still offers Reset.
    QSignalSpy reset(&f.editor, &Converter::AbstractItemEditor::ChangeResetState);
    // The hue of 90 and the saturation of 37 from the loops above are still stored at this point,
    // so the item has something left to reset.
    f.ui.denoiseCheckBox->setChecked(false);
    EXPECT_FALSE(Stored<SettingsEffectDenoiseChromaLuma>(item));
    EXPECT_TRUE(VT::LastBool(reset));
}

TEST(AdjustVideoEditor, AutomaticCorrectionsTakeOverTheManualControls)
{
    VideoFixture f;
    auto item = f.source.Add(1);
    f.Open(1);
    f.ui.magicEnhanceCheckBox->setChecked(true);
    // The full enhancement takes over contrast, brightness and saturation, and the automatic
    // contrast as well. Hue stays in the user's hands.
    EXPECT_FALSE(f.ui.autoContrastCheckBox->isEnabled());
    EXPECT_FALSE(f.ui.brightnessSlider->isEnabled());
    EXPECT_FALSE(f.ui.contrastValueEdit->isEnabled());
    EXPECT_FALSE(f.ui.saturationSlider->isEnabled());
    EXPECT_TRUE(f.ui.hueSlider->isEnabled());
    EXPECT_EQ(Stored<SettingsEffectMagicEnhance>(item)->magicEnhance, 1);

    // The enhancement has to be switched off first, since it disables the automatic contrast box.
    // Automatic contrast alone takes brightness and contrast but leaves saturation free.
    f.ui.magicEnhanceCheckBox->setChecked(false);
    f.ui.autoContrastCheckBox->setChecked(true);
    EXPECT_FALSE(f.ui.brightnessSlider->isEnabled());
    EXPECT_FALSE(f.ui.contrastSlider->isEnabled());
    EXPECT_TRUE(f.ui.saturationSlider->isEnabled());
    EXPECT_EQ(Stored<SettingsEffectMagicEnhance>(item)->autoContrast, 1);

    // Reopened, the corrections and their effect on the controls are the item's.
    f.Open(1);
    EXPECT_TRUE(f.ui.autoContrastCheckBox->isChecked());
    EXPECT_FALSE(f.ui.brightnessSlider->isEnabled());
}

// Each item shows its own values, "Denoise" included; another item starts from the defaults.
TEST(AdjustVideoEditor, OpeningShowsTheItemsOwnValues)
{
    VideoFixture f;
    auto first = f.source.Add(1);
    f.source.Add(2);
    auto colour = std::make_shared<SettingsEffectMagicEnhance>();
    // Brightness and contrast are set in the units of the sliders, so -40 and 20 must appear
    // unchanged when the item is opened.
    colour->SetBrightness(-40);
    colour->SetContrast(20);
    colour->autoWhiteBalance = 1;
    ItemEffects::Set(*first, ItemEffects::Stream::Video, colour, {});
    ItemEffects::Set(
        *first, ItemEffects::Stream::Video,
        std::make_shared<SettingsEffectDenoiseChromaLuma>(SettingsEffectDenoiseChromaLuma::FromStrength(6.5)),
        {});

    f.Open(1);
    EXPECT_EQ(f.ui.brightnessSlider->value(), -40);
    EXPECT_EQ(f.ui.contrastValueEdit->value(), 20);
    EXPECT_TRUE(f.ui.autoWhiteBalanceCheckBox->isChecked());
    EXPECT_TRUE(f.ui.denoiseCheckBox->isChecked());
    EXPECT_TRUE(f.ui.noiseSlider->isEnabled());
    // One unit of strength is ten slider steps, so 6.5 shows as 65.
    EXPECT_EQ(f.ui.noiseSpin->value(), 65);

    f.Open(2);
    EXPECT_EQ(f.ui.brightnessSlider->value(), 0);
    EXPECT_EQ(f.ui.contrastValueEdit->value(), 0);
    EXPECT_FALSE(f.ui.autoWhiteBalanceCheckBox->isChecked());
    EXPECT_FALSE(f.ui.denoiseCheckBox->isChecked());
    EXPECT_FALSE(f.ui.noiseSlider->isEnabled());
    // The default of 40 is shown even while the slider is disabled; it is the level that ticking
    // the box would start from.
    EXPECT_EQ(f.ui.noiseSpin->value(), 40);

    // The item is opened before the spy is created, so the states announced by the opening are not
    // counted. The two signals below come from the single reset.
    f.Open(1);
    QSignalSpy applied(&f.editor, &Converter::AbstractItemEditor::ChangeAppliedState);
    f.editor.ResetEffects({});
    EXPECT_FALSE(Stored<SettingsEffectMagicEnhance>(first));
    EXPECT_FALSE(Stored<SettingsEffectDenoiseChromaLuma>(first));
    EXPECT_EQ(applied.count(), 2);
    EXPECT_FALSE(f.ui.denoiseCheckBox->isChecked());
}

// What the editors write converts like the command line's eq, hue, hqdn3d, volume and agate.
TEST(AdjustmentEditorsConversion, MatchTheCommandLinesFilters)
{
    const std::string clip = VT::Clip(320, 180);

    VideoFixture video;
    video.source.Add(1, clip);
    video.Open(1);
    // The controls and the command line meet at these values: 51 / 255 = 0.2 brightness, 50 / 100
    // + 1 = 1.5 saturation, and -90 + 360 = 270 degrees. The denoiser stays at its default of 40.
    video.ui.brightnessSlider->setValue(51); // 0.2
    video.ui.saturationValueEdit->setValue(50);
    video.ui.hueSlider->setValue(-90);          // 270 degrees
    video.ui.denoiseCheckBox->setChecked(true); // 40: 4, 3, 6, 4.5
    DataItem& edited = *video.source.GetItemByUid(1);
    const std::vector<std::string> ours = VT::OurFrames(edited, clip, 320, 180);
    // The number of frames is fixed first, because two empty lists would also compare equal. The
    // comparison after it is exact for every frame and depends on the filter order eq, hue,
    // hqdn3d.
    ASSERT_EQ(ours.size(), 75u);
    EXPECT_EQ(ours, VT::CliFrames(clip, "eq=brightness=0.2:saturation=1.5,hue=h=270,hqdn3d=4:3:6:4.5"));

    AudioFixture audio;
    auto item = audio.source.Add(1, clip);
    audio.Open(1);
    // This rendering is the reference level, so it has to be made before the slider moves.
    const Media::RenderedAudio plain = VT::OurSound(*item, clip);
    audio.ui.volumeSlider->setValue(200);
    const Media::RenderedAudio louder = VT::OurSound(*item, clip);
    // Doubling the amplitude raises the level by 20 * log10(2) = 6.02 dB.
    EXPECT_NEAR(louder.rmsDb - plain.rmsDb, 6.02, 0.05);
    // The command line writes bare 16-bit samples to its standard output, without a file header
    // that would alter the hash. Equal hashes then mean equal samples, a stricter test than the
    // level above.
    const QByteArray cli = VT::Ffmpeg(
        {"-i", QString::fromStdString(clip), "-af", "volume=2", "-c:a", "pcm_s16le", "-f", "s16le", "-"});
    EXPECT_EQ(louder.md5, QCryptographicHash::hash(cli, QCryptographicHash::Md5).toHex().toStdString());

    // The gate: a noise floor at about -40 dB is pushed down by the gate's range.
    const std::string noise =
        VT::MadeMedia("noise.wav", {"anoisesrc=color=white:amplitude=0.01:duration=3:sample_rate=48000"}, {});
    auto quiet = audio.source.Add(2, noise);
    audio.Open(2);
    const Media::RenderedAudio floor = VT::OurSound(*quiet, noise);
    // Ticking the box writes the default threshold of -30 dB. The noise, with a peak amplitude of
    // 0.01 or -40 dB, lies below it, so the gate stays closed for the whole clip.
    audio.ui.removeNoiseCheckBox->setChecked(true);
    const Media::RenderedAudio gated = VT::OurSound(*quiet, noise);
    // A drop of 20 dB means at most a tenth of the amplitude is left. Both levels are printed if
    // the check fails.
    EXPECT_LT(gated.rmsDb, floor.rmsDb - 20) << floor.rmsDb << " " << gated.rmsDb;
}
