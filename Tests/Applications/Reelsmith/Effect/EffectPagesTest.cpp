// The rotate and trim pages' save-without-converting panel, the trim page's settings panel, the
// page the editor opens with, and the lossy flags of items.

#include "EffectTestSupport.h"
#include "Support/DialogAnswerer.h"

#include "Applications/Reelsmith/Cut/Adapters/ICutSettingsView.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/ItemLosslessSaverWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"
#include "Applications/Reelsmith/Mediators/PlayerMediator.h"

#include "LoomToolbox/AlertBox.h"
#include "TuningSets/EffectSettings.h"

#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Proc;

// Both pages get the same flags, but the applied state reaches them differently: the rotate page
// through SetApplied, the trim page as the second argument of OnLossyFlagsChanged.
TEST(LosslessSavePanelTest, SaveAndResetButtonsFollowTheFlags)
{
    // flags, rotation applied / cut effective, save enabled, reset-effects enabled
    const struct
    {
        // As the rows show, 1 and 4 bar saving on both pages, 8 bars it on the trim page and 16 on
        // the rotate page. 2 also bars it on both, but is the one that a reset of effects lifts.
        // With 8 | 2 the rotate page therefore offers the reset, while the trim page does not,
        // because 8 would still stand in its way.
        LossyFlags flags;
        // When nothing is applied, both buttons stay off on both pages, whether the flags are 0 or
        // 2.
        bool applied;
        bool rotateSave, rotateClear, trimSave, trimClear;
    } cases[] = {
        {0, true, true, false, true, false},      {2, true, false, true, false, true},
        {1, true, false, false, false, false},    {4, true, false, false, false, false},
        {8, true, true, false, false, false},     {16, true, false, false, true, false},
        {8 | 2, true, false, true, false, false}, {0, false, false, false, false, false},
        {2, false, false, false, false, false},
    };
    // The same two pages go through all rows, so each row also checks that the state left by the
    // row before is replaced.
    RotateSettingsWidget rotate;
    TrimSettingsWidget trim;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << (c.applied ? " applied" : ""));
        rotate.SetApplied(c.applied);
        rotate.OnLossyFlagsChanged(c.flags);
        trim.OnLossyFlagsChanged(c.flags, c.applied);
        EXPECT_EQ(rotate.GetLosslessSaver()->IsLosslessSaveEnabled(), c.rotateSave);
        EXPECT_EQ(rotate.GetLosslessSaver()->IsClearAllEffectsEnabled(), c.rotateClear);
        EXPECT_EQ(trim.GetLosslessSaver()->IsLosslessSaveEnabled(), c.trimSave);
        EXPECT_EQ(trim.GetLosslessSaver()->IsClearAllEffectsEnabled(), c.trimClear);
    }
}

// The hint about saving without converting lies inside its page, clear of the page's buttons: it
// never takes the click meant for a flip, turn or cut button, nor hides the picture beside the page.
TEST(LosslessSavePanelTest, TheSaveHintStaysOnItsPageClearOfItsButtons)
{
    for (const bool trimPage : {false, true}) {
        SCOPED_TRACE(trimPage ? "trim page" : "rotate page");
        QWidget window;
        // The stretch takes the room left of the page. With a 300 wide page in a 1024 wide window
        // the page starts at x = 724, and a hint reaching further left would cover the picture.
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1); // the picture
        QWidget* page = nullptr;
        if (trimPage)
            page = new TrimSettingsWidget;
        else
            page = new RotateSettingsWidget;
        page->setFixedWidth(300);
        row->addWidget(page);
        window.resize(1024, 768);
        window.show();
        if (auto* trim = qobject_cast<TrimSettingsWidget*>(page))
            trim->ShowLosslessCutTooltip();
        else
            static_cast<RotateSettingsWidget*>(page)->ShowLosslessRotateTooltip();
        ToolTipWidget* hint = nullptr;
        // The hint is a window of its own, so it is looked for among the application's top-level
        // widgets and not in the layout of the page.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<ToolTipWidget*>(top); candidate && candidate->isVisible())
                hint = candidate;
        ASSERT_TRUE(hint);
        // The page is mapped to screen coordinates because frameGeometry of a top-level window is
        // given in them. Both rectangles must share one system for the comparisons to mean
        // anything.
        const QRect pageRect(page->mapToGlobal(QPoint(0, 0)), page->size());
        EXPECT_GE(hint->frameGeometry().left(), pageRect.left());
        EXPECT_LE(hint->frameGeometry().right(), pageRect.right());
        int buttons = 0;
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            // findChildren also returns hidden buttons and those in other windows parented below
            // the page. Neither can be covered by the hint in this window, so they are left out.
            if (!button->isVisible() || button->window() != &window)
                continue;
            ++buttons;
            const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_FALSE(place.intersects(hint->frameGeometry())) << button->objectName().toStdString();
        }
        // Without this count the loop would pass even if no button had been visible to compare
        // with.
        EXPECT_GE(buttons, 2);
        // The next pass takes a visible hint from the whole application, so this one must not stay
        // on screen.
        hint->hide();
    }
}

TEST(LosslessSavePanelTest, ResetQuestionAndButtonsDuringASave)
{
    RotateSettingsWidget rotate;
    // One spy serves both answers, so its count adds up: still 0 after Cancel, 1 after Ok.
    QSignalSpy clear(&rotate, &RotateSettingsWidget::ClearEffectsRequested);
    {
        // Each answerer lives in its own block, so the one that cancels is gone before the one
        // that accepts is created.
        Velmora::Test::DialogAnswerer alerts(QMessageBox::Cancel);
        rotate.ShowResetEffectsForItemAlertBox("- Crop");
        ASSERT_EQ(alerts.Messages().size(), 1u);
        EXPECT_EQ(alerts.Messages()[0].informativeText, "- Crop");
    }
    EXPECT_EQ(clear.count(), 0);
    {
        Velmora::Test::DialogAnswerer alerts(QMessageBox::Ok);
        rotate.ShowResetEffectsForItemAlertBox("- Crop");
    }
    EXPECT_EQ(clear.count(), 1);

    // The flip button is switched off for a reason of its own before the save begins. The end of
    // the save must give back the rotate button but leave this one off, so the progress state may
    // not simply enable everything.
    rotate.SetFlipVerticallyButtonEnabled(false);
    rotate.UpdateLosslessRotateProgressStatus(true);
    EXPECT_FALSE(rotate.IsRotateClockwiseButtonEnabled());
    rotate.UpdateLosslessRotateProgressStatus(false);
    EXPECT_TRUE(rotate.IsRotateClockwiseButtonEnabled());
    EXPECT_FALSE(rotate.IsFlipVerticallyButtonEnabled());
}

TEST(TrimPageTest, TheSettingsPanelGoesWithItsPageUnlessStillHeld)
{
    std::shared_ptr<Converter::Adapters::ICutSettingsView> kept;
    {
        // A Qt parent deletes its children. A panel that others still hold through a shared_ptr
        // therefore has to leave the page before the page is destroyed, or the holder would be
        // left with a deleted object.
        TrimSettingsWidget page;
        kept = TrimSettingsWidget::GetSettingsPanel();
        ASSERT_NE(kept, nullptr);
        // GetSettingsPanel is static and answers with the panel of the newest page, so creating a
        // second page changes its answer while the first page still exists.
        TrimSettingsWidget newer;
        EXPECT_NE(TrimSettingsWidget::GetSettingsPanel(), kept);
    }
    // The older panel is still alive through `kept`, yet it is not handed out once both pages are
    // gone.
    EXPECT_EQ(TrimSettingsWidget::GetSettingsPanel(), nullptr);
    // Alive while held, out of the gone page.
    EXPECT_EQ(dynamic_cast<QWidget*>(kept.get())->parent(), nullptr);
}

TEST(InitialEffectTest, TheEditorOpensAPageTheItemCanUse)
{
    Velmora::Test::FakeItemSource source;
    const struct
    {
        bool video, audio;
        std::string preset;
        bool image;
        // A page asked for by id opens only if the item can use it. The stabilizer opens with
        // mp4_h264_480p, but with gif_480 the trim page opens instead. Crop without video and
        // audio adjustment without sound also fall back to trim, and a still image falls back to
        // rotate.
        GUIEffectId asked, opened;
    } cases[] = {
        {false, true, "mp4_h264_480p", false, "", GUI_EFFECT_TRIM},
        {false, false, "mp4_h264_480p", false, "", GUI_EFFECT_ADJUST_AUDIO},
        {true, true, "mp4_h264_480p", false, "", GUI_EFFECT_TRIM},
        {true, false, "mp4_h264_480p", true, "", GUI_EFFECT_ROTATE},
        {true, true, "gif_480", false, GUI_EFFECT_STABILIZER, GUI_EFFECT_TRIM},
        {true, true, "mp4_h264_480p", false, GUI_EFFECT_STABILIZER, GUI_EFFECT_STABILIZER},
        {false, true, "mp4_h264_480p", false, GUI_EFFECT_CROP, GUI_EFFECT_TRIM},
        {true, false, "mp4_h264_480p", false, GUI_EFFECT_ADJUST_AUDIO, GUI_EFFECT_TRIM},
        {true, true, "mp4_h264_480p", true, GUI_EFFECT_STABILIZER, GUI_EFFECT_ROTATE},
    };
    // The counter is raised before each use, so the items get the uids 1, 2, 3 and so on and stay
    // distinct within the shared source.
    unsigned int uid = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset + " asked " + c.asked);
        DataItemPtr item =
            Velmora::Test::AddItem(source, ++uid, "/in/a.mp4", c.video, c.audio, c.preset, c.image);
        item->SetInitialEffectId(c.asked);
        EXPECT_EQ(PlayerMediator::InitialEffectFor(*item), c.opened);
    }
}

TEST(LossyFlagsTest, WhatARotationOrCutByStreamCopyCanKeep)
{
    Velmora::Test::FakeItemSource source;
    DataItemPtr mp4 = Velmora::Test::AddItem(source, 1, "/in/a.mp4", true, true);
    EXPECT_EQ(GetLossyFlags(*mp4, mp4->GetTrimmedPreset()), 0u);
    // A turn alone leaves the flags at 0 for an MP4, because the container can carry the rotation
    // without new frames being coded.
    mp4->SetVideoEffect(SettingsEffectTranspose(1));
    EXPECT_EQ(GetLossyFlags(*mp4, mp4->GetTrimmedPreset()), 0u);
    // A crop changes the picture itself, here to 320x180 out of 640x360, so it cannot be done by
    // copying the stream.
    mp4->SetVideoEffect(SettingsEffectCrop(0, 0, 320, 180));
    EXPECT_EQ(GetLossyFlags(*mp4, mp4->GetTrimmedPreset()), LOSSY_EFFECTS_APPLIED);

    DataItemPtr mkv = Velmora::Test::AddItem(source, 2, "/in/a.mkv", true, true);
    // The flag depends on the kind of file and is set before any effect is applied.
    EXPECT_EQ(GetLossyFlags(*mkv, mkv->GetTrimmedPreset()), LOSSY_ROTATION_NOT_KEPT);
    mkv->SetVideoEffect(SettingsEffectTranspose(1)); // a turn an MKV cannot carry stands in the way of a cut
    EXPECT_EQ(GetLossyFlags(*mkv, mkv->GetTrimmedPreset()), LOSSY_ROTATION_NOT_KEPT | LOSSY_EFFECTS_APPLIED);

    // A sound-only item reports that rotation is not kept and nothing else, so no flag for applied
    // effects or for an impossible copy is raised.
    DataItemPtr sound = Velmora::Test::AddItem(source, 3, "/in/a.m4a", false, true);
    EXPECT_EQ(GetLossyFlags(*sound, sound->GetTrimmedPreset()), LOSSY_ROTATION_NOT_KEPT);
    // Only the one bit is tested here, since a still picture may have other flags set beside it.
    DataItemPtr picture = Velmora::Test::AddItem(source, 4, "/in/a.png", true, false, "mp4_h264_480p", true);
    EXPECT_TRUE(GetLossyFlags(*picture, picture->GetTrimmedPreset()) & LOSSY_NOT_POSSIBLE);
}
