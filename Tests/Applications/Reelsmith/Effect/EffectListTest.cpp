// The applied-effects list of a row: one entry per group, and Remove takes the group off the
// item through the effect controller.

#include "EffectTestSupport.h"

#include "Applications/Reelsmith/Common/MediaFileModelRoles.h"
#include "Applications/Reelsmith/FileList/EffectListController.h"
#include "Applications/Reelsmith/FileList/EffectListWidget.h"
#include "Applications/Reelsmith/Mediators/EffectMediator.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Widgets/DropDownButton.h"

#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/WatermarkMixer.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Proc;

namespace {

// Reduces the group map to its sorted keys, so a test can compare which entries exist in one step
// and look at the effect ids of a group separately.
std::set<std::string> Names(const EffectListController& list)
{
    std::set<std::string> names;
    for (const auto& group : list.GetGroups())
        names.insert(group.first);
    return names;
}

} // namespace

TEST(EffectListTest, OneEntryPerGroup)
{
    Velmora::Test::FakeItemSource source;
    DataItemPtr item = Velmora::Test::AddItem(source, 1, "/in/a.mp4", true, true);
    item->SetVideoEffect(SettingsEffectTranspose(1));
    item->SetVideoEffect(SettingsEffectFlip(true, false));
    item->SetVideoEffect(SettingsWatermarkMixer(), GUI_EFFECT_CAPTIONS);
    item->SetVideoEffect(SettingsWatermarkMixer(), GUI_EFFECT_WATERMARK);
    item->SetVideoEffect(SettingsEffectSharpen());
    item->SetVideoEffect(SettingsEffectRetroColors(2));
    item->SetAudioEffect(SettingsFilterAudioVolume(2.0, false));
    ItemEffects::SetCut(*item, SettingsFilterCutController()); // keeps everything: no trim

    EffectListController list;
    list.SetCurrentItem(item);
    // With no button passed, the call fills the groups and the popup's list without showing the
    // popup, which keeps this test to the grouping alone.
    list.ShowEffectsList(nullptr);
    EXPECT_EQ(Names(list),
              (std::set<std::string>{"Transform video", "Watermark", "Effects", "Adjust audio"}));
    // The turn and the flip are two settings on the item, yet both map to the one rotate id, so
    // the set holds a single element.
    EXPECT_EQ(list.GetGroups().at("Transform video"), std::set<GUIEffectId>{GUI_EFFECT_ROTATE});
    // Both overlays use the same settings class and differ by the id given to SetVideoEffect. They
    // share one entry but keep both ids.
    EXPECT_EQ(list.GetGroups().at("Watermark"),
              (std::set<GUIEffectId>{GUI_EFFECT_CAPTIONS, GUI_EFFECT_WATERMARK}));
    // Seven effects make four entries: turn with flip, captions with watermark, sharpen with retro
    // colours, and volume. The cut that keeps everything adds none.
    EXPECT_EQ(list.GetPopup()->GetList()->count(), 4);
    EXPECT_FALSE(list.GetPopup()->isVisible()); // not a drop-down button: filled only

    // A cut with a real start and end replaces the earlier one. ShowEffectsList has to run again
    // before the groups are read, since it is the call that gathers them.
    ItemEffects::SetCut(*item, SettingsFilterCutController(1000000, 2000000, AV_TIME_NONE, false));
    list.ShowEffectsList(nullptr);
    EXPECT_EQ(list.GetGroups().at("Trim"), std::set<GUIEffectId>{GUI_EFFECT_TRIM});
}

TEST(EffectListTest, RemoveTakesTheGroupOffTheItem)
{
    Velmora::Test::FakeItemSource source;
    DataItemPtr item = Velmora::Test::AddItem(source, 1, "/in/a.mp4", true, true);
    item->SetVideoEffect(SettingsEffectTranspose(1));
    item->SetVideoEffect(SettingsEffectFlip(false, true));
    item->SetVideoEffect(SettingsEffectSharpen());
    EffectMediator effects(source, Velmora::Test::ScratchSettings().get());
    EffectListController list;
    // The popup's request reaches the item through this connection: the list emits RemoveEffects
    // and the controller does the removal.
    QObject::connect(&list, &EffectListController::RemoveEffects, effects.GetEffectController().get(),
                     &EffectController::ResetEffectsForItem);
    // A spy records from its construction on, so it has to exist before the click.
    QSignalSpy tracked(&list, &EffectListController::NeedToTrackRemoveEffect);

    Converter::DropDownButton button;
    button.setCheckable(true);
    button.show();
    button.setChecked(true);
    list.SetCurrentItem(item);
    list.ShowEffectsList(&button);
    EffectListWidget* popup = list.GetPopup();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->GetList()->count(), 2);
    // Row 1 is the second of two entries. The text is checked before the click, so a changed order
    // stops the test here instead of removing the wrong group.
    popup->GetList()->setCurrentRow(1);
    ASSERT_EQ(popup->GetList()->currentItem()->text(), "Transform video");
    popup->GetRemoveButton()->click();
    EXPECT_FALSE(
        ItemEffects::Contains(*item, {SettingsEffectTranspose::CLASS_ID, SettingsEffectFlip::CLASS_ID}, ""));
    // Sharpen belongs to the other group and has to survive the removal.
    EXPECT_TRUE(ItemEffects::Contains(*item, {SettingsEffectSharpen::CLASS_ID}, ""));
    ASSERT_EQ(tracked.count(), 1);
    EXPECT_EQ(tracked.at(0).at(0).value<std::string>(), "Transform video");
    // Two effects went, but the source hears of a single change, for uid 1.
    EXPECT_EQ(source.changed, std::vector<unsigned int>{1});

    // No row is selected by hand before this click, so the popup must have kept a current row
    // after the first removal.
    popup->GetRemoveButton()->click(); // the last entry: the list closes, the button comes up
    EXPECT_FALSE(ItemEffects::Contains(*item, {SettingsEffectSharpen::CLASS_ID}, ""));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(button.isChecked());
}
