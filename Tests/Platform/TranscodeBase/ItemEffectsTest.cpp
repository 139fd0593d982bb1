/*
 * Exercises the effect settings and cut settings attached to a DataItem: lookup by class id and
 * tag, removal, cloning, applying one item's settings to another, and the effect of a cut on the
 * output duration. Each test starts from a fresh ten-second item.
 */
#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Proc;

namespace {
// One second in microseconds, the unit of durationUs.
constexpr avTime S = 1000000;

std::shared_ptr<DataItem> NewItem(int64_t durationUs = 10 * S)
{
    auto item = std::make_shared<DataItem>(7, "/in/clip.mp4", TrimmedPreset());
    MediaDescription media;
    media.durationUs = durationUs;
    item->SetMediaDescription(media);
    return item;
}
} // namespace

TEST(ItemEffects, LookupsReturnTheItemsOwnObjectByClassAndTag)
{
    auto item = NewItem();
    auto volume = std::make_shared<SettingsFilterAudioVolume>(2.0, false);
    // The test keeps its own pointer to the volume settings, so it can check that Find returns
    // this same object and later change it from outside.
    ItemEffects::Set(*item, ItemEffects::Stream::Audio, volume, {});
    ItemEffects::Set(*item, ItemEffects::Stream::Video, std::make_shared<SettingsEffectCrop>(0, 0, 32, 32),
                     "tag");

    EXPECT_EQ(ItemEffects::Find(*item, SettingsFilterAudioVolume::CLASS_ID, {}), volume);
    // The crop is stored under "tag", so a lookup with an empty tag misses it.
    EXPECT_EQ(ItemEffects::Find(*item, SettingsEffectCrop::CLASS_ID, {}), nullptr);
    EXPECT_TRUE(
        ItemEffects::Contains(*item, {SettingsEffectFlip::CLASS_ID, SettingsEffectCrop::CLASS_ID}, "tag"));
    // An empty class list matches nothing, even though the crop sits under this tag.
    EXPECT_FALSE(ItemEffects::Contains(*item, {}, "tag"));

    // Changes to the object are the item's: a clone sees them, and comparing clones tells.
    volume->volume = 3.0;
    const auto copy = item->Clone(true);
    EXPECT_TRUE(ItemEffects::SameEffects(*item, *copy));
    // Both classes are named but the tag is empty, so only the volume goes and the tagged crop
    // stays.
    ItemEffects::Remove(*copy, {SettingsEffectCrop::CLASS_ID, SettingsFilterAudioVolume::CLASS_ID}, {});
    EXPECT_FALSE(ItemEffects::SameEffects(*item, *copy));
    EXPECT_EQ(ItemEffects::ClassIds(*copy, ItemEffects::Stream::Audio), std::vector<std::string>{});
    EXPECT_EQ(ItemEffects::ClassIds(*copy, ItemEffects::Stream::Video),
              std::vector<std::string>{SettingsEffectCrop::CLASS_ID});

    // Applying a copy takes its removals too.
    ItemEffects::ApplySettingsFromItem(*item, *copy);
    EXPECT_EQ(ItemEffects::Find(*item, SettingsFilterAudioVolume::CLASS_ID, {}), nullptr);
    EXPECT_TRUE(ItemEffects::SameEffects(*item, *copy));
}

TEST(ItemEffects, CutSettingsAlwaysAnswerAndShortenTheOutput)
{
    auto item = NewItem();
    EXPECT_EQ(ItemEffects::GetCut(*item), nullptr);
    EXPECT_FALSE(ItemEffects::GetCutOrDefault(*item).IsEnabled());
    EXPECT_EQ(ItemEffects::OutputDuration(*item), 10 * S);

    SettingsFilterCutController cut;
    // Cuts out 3 s, from 2 s to 5 s, so 7 of the 10 s remain.
    cut.AddInterval(2 * S, 5 * S, AV_TIME_NONE, true);
    ItemEffects::SetCut(*item, cut);
    EXPECT_EQ(ItemEffects::OutputDuration(*item), 7 * S);
    EXPECT_EQ(*ItemEffects::GetCut(*item), cut);
    ItemEffects::RemoveCut(*item);
    EXPECT_EQ(ItemEffects::GetCut(*item), nullptr);
}
