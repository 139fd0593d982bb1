// Effect ids, the editor base and the trim controller.

#include "PlayerTestSupport.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"
#include "Applications/Reelsmith/Player/TrimControlPanel.h"
#include "Applications/Reelsmith/Player/TrimController.h"

#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Proc;

namespace {
// Checks effect name lookup, the applied and active states of an editor, the undo history of cuts,
// and the enabling of the trim buttons. The editor and trim tests take an item from a fake source
// and read the outcome back from the effects stored on that item. For the editor this means that
// class id and tag together decide whether an effect counts as applied. The signals are watched
// with spies created just before the step under test.
constexpr avTime S = 1000000;

// The smallest editor that can be built on the base: it owns two audio effect classes, has a tag
// chosen by the test and counts resets, so that base behaviour can be seen without any real
// controls.
class VolumeEditor : public Converter::AbstractItemEditor
{
public:
    explicit VolumeEditor(std::string tag = {})
        : m_tag(std::move(tag))
    {
        m_classIds = {SettingsFilterAudioVolume::CLASS_ID, SettingsAudioNoiseGate::CLASS_ID};
    }
    void ResetToDefaults() override { ++resets; }
    std::string GetEffectTag() const override { return m_tag; }
    // Leaves the editor owning no effect class, so nothing on an item can match it any more,
    // whatever the tag.
    void ClearOwnedIds() { m_classIds.clear(); }
    int resets = 0;

private:
    std::string m_tag;
};
} // namespace

TEST(EffectIds, TranslatedNamesOnlyForEditorIds)
{
    // A null name means that the id has no translation. Ids must match as a whole: the subtitles
    // id with two extra characters finds nothing. Two different ids may share a name, as watermark
    // and captions do.
    const struct
    {
        std::string id;
        const char* name;
    } cases[] = {
        {GUI_EFFECT_SUBTITLES, "Subtitles"},
        {GUI_EFFECT_SUBTITLES + "$$", nullptr},
        {GUI_EFFECT_WATERMARK, "Watermark"},
        {GUI_EFFECT_CAPTIONS, "Watermark"},
        {GUI_EFFECT_ROTATE, "Rotate"},
        {GUI_EFFECT_TRIM, "Trim"},
        {"$$FILTER_CUT_CONTROLLER$$", "Trim"},
        {GUI_EFFECT_STABILIZER, "Stabilize video"},
        {GUI_EFFECT_ADJUST_COLORS, "Adjust video"},
        {GUI_EFFECT_ADJUST_AUDIO, "Adjust audio"},
        {GUI_EFFECT_CROP, "Crop"},
        {GUI_EFFECT_EFFECTS, "Effects"},
        {GUI_EFFECT_NONE, nullptr},
        {"", nullptr},
        {GUI_EFFECT_WOOD, nullptr},
        {GUI_EFFECT_CAPTIONS_TEXT, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString name = GetTranslatedEffectName(c.id);
        if (c.name)
            EXPECT_EQ(name, QString(c.name));
        else
            EXPECT_TRUE(name.isNull());
    }
    // The literal trim id in the table has the same 25 characters: 21 between two pairs of dollar
    // signs.
    EXPECT_EQ(GUI_EFFECT_TRIM.size(), 25u);
    EXPECT_NE(GUI_EFFECT_WATERMARK, GUI_EFFECT_CAPTIONS);
}

TEST(ItemEditorBase, AppliedFollowsTheItemsEffectsUnderTheEditorsTag)
{
    Velmora::Test::FakeItemSource source;
    auto item = source.Add(1);
    ItemEffects::Set(*item, ItemEffects::Stream::Audio, std::make_shared<SettingsAudioNoiseGate>(-10),
                     "other");

    VolumeEditor plain;
    plain.SetItemSource(&source);
    plain.OnActiveItemChanged(1);
    // The editor owns the noise gate class, but the entry is stored under "other", so the class
    // alone is not enough.
    EXPECT_FALSE(plain.IsAppliedEffect()); // another tag
    EXPECT_FALSE(plain.IsEditorActive());  // announcing an item does not activate

    VolumeEditor tagged("other");
    tagged.SetItemSource(&source);
    tagged.OnActiveItemChanged(1);
    EXPECT_TRUE(tagged.IsAppliedEffect());
    tagged.ClearOwnedIds();
    // The item is announced again so that the applied flag is worked out afresh, now with no owned
    // classes.
    tagged.OnActiveItemChanged(1);
    EXPECT_FALSE(tagged.IsAppliedEffect());

    // Activation takes the item, resets the controls and ends with Apply off.
    QSignalSpy apply(&plain, &Converter::AbstractItemEditor::ChangeApplyState);
    plain.SetEditorActive();
    EXPECT_TRUE(plain.IsEditorActive());
    // Exactly one reset in total: announcing the item earlier did not touch the controls, only
    // activation did.
    EXPECT_EQ(plain.resets, 1);
    ASSERT_EQ(apply.count(), 1);
    EXPECT_FALSE(apply.at(0).at(0).toBool());

    // Reset with the empty tag leaves the tagged entry but still reports the reset.
    plain.ApplyEffect();
    QSignalSpy reset(&plain, &Converter::AbstractItemEditor::ChangeResetState);
    // Created after ApplyEffect, so the single signal counted is the switch to off made by the
    // reset.
    QSignalSpy applied(&plain, &Converter::AbstractItemEditor::ChangeAppliedState);
    plain.ResetEffects({});
    EXPECT_FALSE(plain.IsAppliedEffect());
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(applied.count(), 1);
    EXPECT_FALSE(applied.at(0).at(0).toBool());
    EXPECT_NE(ItemEffects::Find(*item, SettingsAudioNoiseGate::CLASS_ID, "other"), nullptr);
    // The tag passed in selects what is removed, so an editor can clear an entry that its own tag
    // does not match.
    plain.ResetEffects("other");
    EXPECT_EQ(ItemEffects::Find(*item, SettingsAudioNoiseGate::CLASS_ID, "other"), nullptr);

    // Leaving the page keeps the applied flag.
    plain.ApplyEffect();
    plain.SetEditorInactive();
    EXPECT_FALSE(plain.IsEditorActive());
    EXPECT_TRUE(plain.IsAppliedEffect());
}

TEST(TrimController, ErasesWithUndoBackToNoCut)
{
    Velmora::Test::FakeItemSource source;
    auto item = source.Add(1);
    TrimController trim;
    EXPECT_TRUE(trim.IsDefault());
    // Without an item the call must not leave an undo step behind either, or a later Undo would
    // have nothing to act on.
    trim.EraseInterval(S, 2 * S); // no item: nothing
    EXPECT_EQ(trim.GetUndoDepth(), 0u);

    trim.SetActiveItem(item);
    trim.EraseInterval(S, 2 * S);
    ASSERT_NE(ItemEffects::GetCut(*item), nullptr);
    EXPECT_FALSE(trim.IsDefault());
    trim.EraseInterval(5 * S, 6 * S);
    // The fake item lasts 10 s; two erased intervals of 1 s each leave 8 s.
    EXPECT_EQ(ItemEffects::OutputDuration(*item), 8 * S);

    trim.Undo();
    // Only the latest erase is taken back, so 10 - 1 leaves 9 s.
    EXPECT_EQ(ItemEffects::OutputDuration(*item), 9 * S);
    trim.Undo();
    // Undoing the first erase removes the cut object itself rather than leaving one with nothing
    // cut.
    EXPECT_EQ(ItemEffects::GetCut(*item), nullptr);
    EXPECT_TRUE(trim.IsDefault());
    trim.Undo(); // nothing left
    EXPECT_EQ(ItemEffects::GetCut(*item), nullptr);

    trim.EraseInterval(S, 3 * S);
    trim.Reset();
    EXPECT_EQ(ItemEffects::GetCut(*item), nullptr);
    // Reset drops the history together with the cut, so it cannot be undone.
    EXPECT_EQ(trim.GetUndoDepth(), 0u);
}

TEST(TrimControlPanel, ButtonsSignalOnlyOnceEnabled)
{
    TrimControlPanel panel;
    // The buttons are found by object name, so renaming them in the panel stops the test at the
    // assertion below.
    auto* add = panel.findChild<QToolButton*>("addMarkerButton");
    auto* cut = panel.findChild<QToolButton*>("cutIntervalButton");
    ASSERT_TRUE(add && cut);
    QSignalSpy added(&panel, &TrimControlPanel::AddMarkerClicked);
    QSignalSpy cutSpy(&panel, &TrimControlPanel::CutIntervalClicked);
    add->click();
    cut->click();
    // Both buttons start disabled, and Qt ignores click() on a disabled button.
    EXPECT_EQ(added.count() + cutSpy.count(), 0);
    panel.SetAddMarkerEnabled(true);
    panel.SetCutButtonEnabled(true);
    add->click();
    cut->click();
    // The same clicks now signal once each; the earlier ones were dropped, not queued.
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(cutSpy.count(), 1);
    EXPECT_EQ(cut->property("hotkey").toString(), "Del");
}
