// The effect tool bar, the effect panel, the apply question and the effect controller over a
// fake model.

#include "EffectTestSupport.h"
#include "Support/DialogAnswerer.h"

#include "Applications/Reelsmith/Common/MediaFileModelRoles.h"
#include "Applications/Reelsmith/Effect/ApplyEffectsDialog.h"
#include "Applications/Reelsmith/Effect/EffectsToolBar.h"
#include "Applications/Reelsmith/Effect/EffectsToolBarButton.h"
#include "Applications/Reelsmith/Effect/EffectsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/SubtitlesSettingsWidget.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/EffectMediator.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"

#include "LoomToolbox/AlertBox.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/Settings.h"
#include "TuningSets/EffectSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Proc;

namespace {

// Checks how an effect edit travels from the tool bar and panel, through the controller's working
// copy, into the item held by the list. Opening a page activates its editor, a click changes only
// the working copy, and Apply, or a page switch or close answered with Apply, writes the change to
// the item. The tool bar, panel and question are first tested alone, then together through a
// mediator. Most controller tests share a fixture with a fake item source that hands over copies
// at once unless told to hold them; one test runs on the real model and has to wait for its
// thread.
const std::set<GUIEffectId> kAllEditors{
    GUI_EFFECT_ROTATE,       GUI_EFFECT_WATERMARK, GUI_EFFECT_CAPTIONS,   GUI_EFFECT_ADJUST_COLORS,
    GUI_EFFECT_ADJUST_AUDIO, GUI_EFFECT_CROP,      GUI_EFFECT_STABILIZER, GUI_EFFECT_TRIM,
    GUI_EFFECT_SUBTITLES,    GUI_EFFECT_EFFECTS};

// Gives -1 when the chain holds no transpose entry, so that "never turned" differs from "turned
// back to 0". A clockwise click followed by a counter-clockwise one leaves an entry with rotation
// 0, not -1.
int Rotation(DataItem& item)
{
    const auto t = item.GetVideoSettingsChain().Get<SettingsEffectTranspose>();
    return t ? t->GetRotation() : -1;
}

// An editor of the audio volume (stands in for editors that live elsewhere).
class VolumeEditor : public Converter::AbstractItemEditor
{
public:
    // The class ids tie an editor to the settings it is responsible for. This editor also reports
    // settings that are not the defaults, while its reset does nothing itself.
    VolumeEditor() { m_classIds = {SettingsFilterAudioVolume::CLASS_ID}; }
    void ResetToDefaults() override {}
    bool HasDefaultSettings() override { return false; }
};

// Claims the stabilizer settings and nothing more, which is enough for the controller to recognise
// an item that carries them as having this effect applied.
class StabilizerStandIn : public Converter::AbstractItemEditor
{
public:
    StabilizerStandIn() { m_classIds = {SettingsEffectStabilizer::CLASS_ID}; }
    void ResetToDefaults() override {}
};

// Answers every later apply question: 0 Apply, 1 Don't Apply, 2 closes it without an answer.
void AnswerApplyQuestion(Velmora::Test::DialogAnswerer& dialogs, int answer, bool remember = false)
{
    // The handler stays in place for later questions until another call sets a new answer, so a
    // test calls this again before each step that needs a different one. A modal dialog of another
    // type makes the reference cast throw std::bad_cast instead of being answered by mistake.
    dialogs.AnswerEvery(Velmora::Util::DialogKind::Modal,
                        [answer, remember](const Velmora::Util::DialogRequest& asked) {
                            auto& dialog = dynamic_cast<ApplyEffectsDialog&>(*asked.dialog);
                            // The box is set before a button is clicked, because the click ends
                            // the dialog and the choice to remember has to be known by then.
                            dialog.findChild<QCheckBox*>("remember")->setChecked(remember);
                            auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
                            // With 2, neither branch runs: no button is pressed and the dialog
                            // keeps the result it started with, which the caller sees as no
                            // choice.
                            if (answer == 0)
                                box->button(QDialogButtonBox::Ok)->click();
                            else if (answer == 1)
                                box->button(QDialogButtonBox::Cancel)->click();
                            Velmora::Util::DialogAnswer chosen;
                            // Read after the click, since the button is what sets the result.
                            chosen.result = dialog.result();
                            return chosen;
                        });
}

// The order of the members matters. The mediator is built from the source and the settings, so
// both are declared before it and outlive it; the answerer comes first and is there for any dialog
// raised while the rest is built or torn down.
struct ControllerFixture : ::testing::Test
{
    // Message boxes and the apply question are answered as each test says.
    Velmora::Test::DialogAnswerer dialogs;
    ControllerFixture()
        : settings(Velmora::Test::ScratchSettings())
        , mediator(source, settings.get())
    {
        // The item has to be in the source before the mediator is told to play uid 1, because the
        // controller looks it up there to get its working copy.
        item = Velmora::Test::AddItem(source, 1, "/in/clip.mp4", true, true);
        controller = mediator.GetEffectController().get();
        rotate = dynamic_cast<RotateSettingsWidget*>(controller->GetEditor(GUI_EFFECT_ROTATE));
        mediator.SetPlayingItemUid(1);
    }

    // Presses the editor's real button, so the change takes the same signal path to the controller
    // as a user's click.
    void Click(const std::string& action) { rotate->GetButton(action)->click(); }
    // Goes through the mediator rather than straight to the controller, so the tool bar, the panel
    // and the apply question all take part in the switch.
    void Open(const GUIEffectId& id) { mediator.ActivateEffect(id); }

    Velmora::Test::FakeItemSource source;
    std::shared_ptr<App::SettingsManager> settings;
    EffectMediator mediator;
    EffectController* controller = nullptr;
    RotateSettingsWidget* rotate = nullptr;
    DataItemPtr item;
};

} // namespace

TEST(EffectsToolBarTest, ButtonsActivateTheirPagesAndTheWatermarkButtonOpensCaptions)
{
    EffectsToolBar bar;
    // The first signal is taken out of the spy below, so later checks read the newest entry with
    // last() instead of counting from the start.
    QSignalSpy activated(&bar, &EffectsToolBar::EffectActivated);
    // A click on the watermark button announces the captions page, while ActivateEffect with the
    // watermark id, further down, announces that id unchanged. The two ways in must not be treated
    // as equal.
    bar.GetButton(GUI_EFFECT_WATERMARK)->click();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.takeFirst().at(0).value<std::string>(), GUI_EFFECT_CAPTIONS);

    bar.GetButton(GUI_EFFECT_CROP)->click();
    // A plain checkable button would be switched off by a second click, leaving a page open with
    // no button marked.
    bar.GetButton(GUI_EFFECT_CROP)->click(); // the open page's button stays checked
    EXPECT_TRUE(bar.GetButton(GUI_EFFECT_CROP)->isChecked());
    EXPECT_FALSE(bar.GetButton(GUI_EFFECT_WATERMARK)->isChecked());

    bar.ActivateEffect(GUI_EFFECT_WATERMARK);
    EXPECT_EQ(activated.last().at(0).value<std::string>(), GUI_EFFECT_WATERMARK);
    EXPECT_TRUE(bar.GetButton(GUI_EFFECT_WATERMARK)->isChecked());
    EXPECT_FALSE(bar.GetButton(GUI_EFFECT_CROP)->isChecked());

    // Opening no page is announced like any other activation, and it has to clear the button that
    // was checked before.
    bar.ActivateEffect(GUI_EFFECT_NONE);
    EXPECT_EQ(activated.last().at(0).value<std::string>(), GUI_EFFECT_NONE);
    for (const GUIEffectId& id : kAllEditors)
        EXPECT_FALSE(bar.GetButton(id)->isChecked()) << id;
}

TEST(EffectsToolBarTest, EnablingFollowsTheItemAndMissingEditors)
{
    const QString unsupported = "Not available for the selected format";
    // Each row gives what the item offers and the buttons expected to be on. A still image loses
    // audio and stabilization. Sound alone leaves audio and trim. A picture preset on a clip with
    // sound keeps audio but loses trim and stabilization, so eight of the ten stay on.
    const struct
    {
        bool video, audio, image, picturePreset;
        std::set<GUIEffectId> enabled;
    } cases[] = {
        {true, true, false, false, kAllEditors},
        {true,
         false,
         true,
         false,
         {GUI_EFFECT_ROTATE, GUI_EFFECT_WATERMARK, GUI_EFFECT_CAPTIONS, GUI_EFFECT_ADJUST_COLORS,
          GUI_EFFECT_CROP, GUI_EFFECT_TRIM, GUI_EFFECT_SUBTITLES, GUI_EFFECT_EFFECTS}},
        {false, true, false, false, {GUI_EFFECT_ADJUST_AUDIO, GUI_EFFECT_TRIM}},
        {true,
         true,
         false,
         true,
         {GUI_EFFECT_ROTATE, GUI_EFFECT_WATERMARK, GUI_EFFECT_CAPTIONS, GUI_EFFECT_ADJUST_COLORS,
          GUI_EFFECT_CROP, GUI_EFFECT_ADJUST_AUDIO, GUI_EFFECT_SUBTITLES, GUI_EFFECT_EFFECTS}},
    };
    for (const auto& c : cases) {
        // A new bar for each row keeps the button states of one case from hiding a missed update
        // in the next.
        EffectsToolBar bar;
        bar.SetPresentEditors(kAllEditors);
        bar.UpdateAvailableEffectsButtons(c.video, c.audio, c.image, c.picturePreset);
        for (const GUIEffectId& id : kAllEditors) {
            SCOPED_TRACE(id + (c.video ? " video" : "") + (c.audio ? " audio" : "")
                         + (c.image ? " image" : ""));
            const bool enabled = c.enabled.count(id) != 0;
            EXPECT_EQ(bar.GetButton(id)->isEnabled(), enabled);
            // The tool tip must be emptied as well as set: an enabled button that still gave a
            // reason for being off would mislead.
            EXPECT_EQ(bar.GetButton(id)->toolTip(), enabled ? QString() : unsupported);
        }
    }

    // A page whose editor is not there yet keeps its button off whatever the item offers.
    EffectsToolBar bar;
    // The watermark id is left out of this set on purpose. Its button is still enabled below,
    // because the captions editor is present and that is the page the button opens.
    bar.SetPresentEditors({GUI_EFFECT_ROTATE, GUI_EFFECT_TRIM, GUI_EFFECT_CAPTIONS});
    bar.UpdateAvailableEffectsButtons(true, true, false, false);
    EXPECT_FALSE(bar.GetButton(GUI_EFFECT_STABILIZER)->isEnabled());
    EXPECT_EQ(bar.GetButton(GUI_EFFECT_STABILIZER)->toolTip(), MainForm::NotAvailableYetText());
    EXPECT_TRUE(bar.GetButton(GUI_EFFECT_WATERMARK)->isEnabled());
    EXPECT_TRUE(bar.GetButton(GUI_EFFECT_ROTATE)->isEnabled());
}

TEST(EffectsToolBarTest, WatermarkMarkStaysWhileCaptionsOrImageIsApplied)
{
    EffectsToolBar bar;
    auto* button = bar.GetButton(GUI_EFFECT_WATERMARK);
    // Two effects share this one button, so their states have to be kept apart. Turning captions
    // off while the watermark is on must leave the mark; it goes only when both are off. Storing
    // just the last value received would fail on the next line.
    bar.SetEffectApplied(GUI_EFFECT_WATERMARK, true);
    bar.SetEffectApplied(GUI_EFFECT_CAPTIONS, false);
    EXPECT_TRUE(button->IsEffectsIndicatorVisible());
    bar.SetEffectApplied(GUI_EFFECT_WATERMARK, false);
    EXPECT_FALSE(button->IsEffectsIndicatorVisible());
    bar.SetEffectApplied(GUI_EFFECT_ROTATE, true);
    EXPECT_TRUE(bar.GetButton(GUI_EFFECT_ROTATE)->IsEffectsIndicatorVisible());
}

TEST(EffectsWidgetTest, StartsOnTheRotatePageWithApplyAndResetOff)
{
    EffectsWidget panel;
    EXPECT_EQ(panel.GetCurrentPageIndex(), 0);
    EXPECT_FALSE(panel.IsAppliedLabelShown());
    EXPECT_FALSE(panel.GetActionApplyEffect()->isEnabled());
    EXPECT_FALSE(panel.GetActionResetEffect()->isEnabled());
    EXPECT_TRUE(panel.GetActionDone()->isEnabled());
    // Captions and watermark share page 1, and asking for no effect falls back to the rotate page
    // at index 0, so the panel has a page to show in each case.
    panel.ShowEffectSettings(GUI_EFFECT_CAPTIONS);
    EXPECT_EQ(panel.GetCurrentPageIndex(), 1);
    panel.ShowEffectSettings(GUI_EFFECT_WATERMARK);
    EXPECT_EQ(panel.GetCurrentPageIndex(), 1);
    panel.ShowEffectSettings(GUI_EFFECT_NONE);
    EXPECT_EQ(panel.GetCurrentPageIndex(), 0);
    EXPECT_TRUE(panel.HasEditor(GUI_EFFECT_ROTATE));
    EXPECT_TRUE(panel.HasEditor(GUI_EFFECT_EFFECTS));
}

TEST(ApplyEffectsDialogTest, RememberedAnswersSkipTheDialogAndCanBeForgotten)
{
    auto settings = Velmora::Test::ScratchSettings();
    Velmora::Test::DialogAnswerer dialogs;
    // The count is shared by all dialogs in the process, so other tests may have raised it
    // already. Only the difference from this starting value means anything.
    const int before = ApplyEffectsDialog::ShownCount();
    AnswerApplyQuestion(dialogs, 2, true); // closed without an answer: nothing is stored
    EXPECT_EQ(ApplyEffectsDialog::Ask(*settings), ApplyEffectsDialog::NoChoice);
    EXPECT_FALSE(ApplyEffectsDialog::HasRememberedAnswer(*settings));
    AnswerApplyQuestion(dialogs, 1, true);
    EXPECT_EQ(ApplyEffectsDialog::Ask(*settings), ApplyEffectsDialog::DontApply);
    EXPECT_EQ(settings->ReadInt(::Settings::rememberedEffectAction, 0),
              ::Settings::rememberedEffectActionReject);
    // Apply is prepared here, yet the next call still returns DontApply, which proves that the
    // stored answer was used. The count agrees: two dialogs so far, and a third only after the
    // answer is forgotten.
    AnswerApplyQuestion(dialogs, 0);
    EXPECT_EQ(ApplyEffectsDialog::Ask(*settings), ApplyEffectsDialog::DontApply); // not asked again
    EXPECT_EQ(ApplyEffectsDialog::ShownCount(), before + 2);
    ApplyEffectsDialog::ForgetRememberedAnswer(*settings);
    EXPECT_EQ(ApplyEffectsDialog::Ask(*settings), ApplyEffectsDialog::Apply);
    EXPECT_EQ(ApplyEffectsDialog::ShownCount(), before + 3);
    EXPECT_EQ(dialogs.Asked(Velmora::Util::DialogKind::Modal).size(), 3u);
}

TEST_F(ControllerFixture, ApplyCopiesTheWorkingCopyIntoTheListItem)
{
    Open(GUI_EFFECT_ROTATE);
    EXPECT_EQ(controller->GetActivatedEditorId(), GUI_EFFECT_ROTATE);
    EXPECT_EQ(item->GetInitialEffectId(), GUI_EFFECT_ROTATE);
    source.changed.clear(); // the page the item opens with was handed over
    Click(NAME_EFFECT_ROTATE_CLOCKWISE);
    EXPECT_EQ(Rotation(*item), -1); // the list's item is untouched until Apply
    // The click turned the working copy from no entry to rotation 1, and the gap between it and
    // the item is what makes Apply active.
    EXPECT_EQ(Rotation(*controller->GetWorkingCopy()), 1);
    EXPECT_TRUE(controller->IsApplyActive());
    controller->OnApply();
    EXPECT_EQ(Rotation(*item), 1);
    EXPECT_FALSE(controller->IsApplyActive());
    EXPECT_TRUE(controller->IsEffectApplyed());
    // Exactly one notice for uid 1: the click must not announce a change to the list, and Apply
    // must not announce it twice.
    EXPECT_EQ(source.changed, std::vector<unsigned int>{1});
    // Unlike an edit, a reset of an applied effect reaches the list's item at once, with no
    // further Apply. The transpose entry is removed, not just set back to 0.
    controller->OnReset();
    EXPECT_FALSE(ItemEffects::Contains(*item, {SettingsEffectTranspose::CLASS_ID}, ""));
}

// A subtitle file added on the subtitles page reaches the list's item (its row and the
// conversion) with Apply or with a page switch answered with Apply, and stays chosen and marked.
TEST_F(ControllerFixture, ASubtitleFileAddedInTheEditorIsKeptByApplyAndPageSwitches)
{
    QTemporaryDir dir;
    const QString srt = dir.filePath("line.srt");
    {
        // The inner scope closes the file, which flushes it to disk before the editor reads it.
        QFile file(srt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:00,500 --> 00:00:01,000\nHELLO\n\n");
    }
    // Searches the page again on each call instead of keeping button pointers, so it stays valid
    // if the page rebuilds its list. An empty string means that nothing is selected.
    const auto checked = [this]() -> QString {
        for (const QRadioButton* button :
             mediator.GetEffectsWidget()->GetPageWidget(GUI_EFFECT_SUBTITLES)->findChildren<QRadioButton*>())
            if (button->isChecked())
                return button->text();
        return {};
    };
    Converter::EffectsToolBarButton* mark = mediator.GetEffectsToolBar()->GetButton(GUI_EFFECT_SUBTITLES);
    ASSERT_NE(mark, nullptr);
    // Both ways of keeping the file run against the same item. The second round starts clean only
    // because the first ends with a reset, so that reset is part of the setup as well as a check.
    for (const bool byPageSwitch : {false, true}) {
        SCOPED_TRACE(byPageSwitch ? "page switch" : "Apply");
        Open(GUI_EFFECT_SUBTITLES);
        auto* page = dynamic_cast<SubtitlesSettingsWidget*>(controller->GetEditor(GUI_EFFECT_SUBTITLES));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->AddSubtitleFile(srt));
        EXPECT_EQ(checked(), "line.srt");
        EXPECT_TRUE(controller->IsApplyActive());
        if (byPageSwitch) {
            AnswerApplyQuestion(dialogs, 0);
            Open(GUI_EFFECT_ROTATE);
        } else {
            controller->OnApply();
        }
        EXPECT_EQ(item->GetExternalSubtitlesPath(), srt.toStdString());
        EXPECT_EQ(item->GetSubtitlesManager()->GetCurrent().displayName, "line.srt");
        // Leaving the page and coming back shows that the choice is read from the item again and
        // was not just left over in the widget. Apply must still be off afterwards, or merely
        // looking at the page would count as an edit.
        Open(GUI_EFFECT_ROTATE);
        Open(GUI_EFFECT_SUBTITLES);
        EXPECT_EQ(checked(), "line.srt");
        EXPECT_TRUE(controller->IsAppliedEffect(GUI_EFFECT_SUBTITLES));
        EXPECT_TRUE(mark->IsEffectsIndicatorVisible());
        EXPECT_FALSE(controller->IsApplyActive());
        // Reset takes it away again, from the list's item too.
        controller->OnReset();
        EXPECT_EQ(item->GetExternalSubtitlesPath(), "");
        EXPECT_EQ(checked(), "No Subtitles");
        EXPECT_FALSE(mark->IsEffectsIndicatorVisible());
    }
}

// A file that is not text is refused when chosen: the user is told why and nothing is added.
TEST_F(ControllerFixture, ASubtitleFileThatIsNotTextIsRefusedWhenChosen)
{
    QTemporaryDir dir;
    const QString noise = dir.filePath("noise.srt");
    {
        QFile file(noise);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(1 << 20, '\0');
        // A repeatable pattern, so the test doesn't depend on chance: byte 0 is 13, byte 1 is 7932
        // % 251 = 151. The multiplier shares no factor with 251, so each run of 251 bytes holds
        // every value from 0 to 250, zero bytes included. The 64-bit product is needed because the
        // last index, 1048575, times 7919 is about 8.3 billion, beyond a 32-bit int.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((qint64(i) * 7919 + 13) % 251);
        file.write(bytes);
    }
    Velmora::Test::DialogAnswerer& alerts = dialogs;
    alerts.AnswerEveryMessage(QMessageBox::Ok);
    Open(GUI_EFFECT_SUBTITLES);
    auto* page = dynamic_cast<SubtitlesSettingsWidget*>(controller->GetEditor(GUI_EFFECT_SUBTITLES));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->AddSubtitleFile(noise));
    ASSERT_EQ(alerts.Messages().size(), 1u);
    EXPECT_TRUE(alerts.Messages()[0].text.contains("is not a text file"))
        << alerts.Messages()[0].text.toStdString();
    // One entry is what the manager holds with no file added, so the refused file left nothing
    // behind. Apply staying off shows that the working copy does not count as changed.
    EXPECT_EQ(controller->GetWorkingCopy()->GetSubtitlesManager()->GetCount(), 1u);
    EXPECT_FALSE(controller->IsApplyActive());
}

TEST_F(ControllerFixture, DontApplyDropsOnlyTheNewChangesAndCancelKeepsThePage)
{
    Open(GUI_EFFECT_ROTATE);
    Click(NAME_EFFECT_ROTATE_CLOCKWISE);
    controller->OnApply();
    ASSERT_EQ(Rotation(*item), 1);
    // The item now stands at 1 and the working copy at 2. This gap lets the answers below be told
    // apart: dropping the edit must return to 1, not to an item without any rotation.
    Click(NAME_EFFECT_ROTATE_CLOCKWISE);

    AnswerApplyQuestion(dialogs, 2);
    // The question is closed without an answer, so the switch is called off. The tool bar has to
    // move its check back to rotate, the panel stays on page 0, and the pending turn to 2 is kept.
    Open(GUI_EFFECT_EFFECTS);
    EXPECT_EQ(controller->GetActivatedEditorId(), GUI_EFFECT_ROTATE);
    EXPECT_TRUE(mediator.GetEffectsToolBar()->GetButton(GUI_EFFECT_ROTATE)->isChecked());
    EXPECT_FALSE(mediator.GetEffectsToolBar()->GetButton(GUI_EFFECT_EFFECTS)->isChecked());
    EXPECT_EQ(mediator.GetEffectsWidget()->GetCurrentPageIndex(), 0);
    EXPECT_EQ(Rotation(*controller->GetWorkingCopy()), 2);

    AnswerApplyQuestion(dialogs, 1);
    Open(GUI_EFFECT_EFFECTS);
    EXPECT_EQ(controller->GetActivatedEditorId(), GUI_EFFECT_EFFECTS);
    EXPECT_EQ(Rotation(*item), 1); // the turn applied before stays
    EXPECT_EQ(Rotation(*controller->GetWorkingCopy()), 1);

    Open(GUI_EFFECT_ROTATE);
    // Takes the working copy from 1 to 0. Answered with Apply, the item must then hold 0, an
    // explicit entry, which the helper tells apart from -1.
    Click(NAME_EFFECT_ROTATE_COUNTER_CLOCKWISE);
    AnswerApplyQuestion(dialogs, 0);
    Open(GUI_EFFECT_EFFECTS);
    EXPECT_EQ(Rotation(*item), 0);
}

// While the apply question is open the page it asks about is shown; the new page comes with the
// answer.
TEST_F(ControllerFixture, ThePageSwitchesOnlyOnceTheQuestionIsAnswered)
{
    EffectsWidget* panel = mediator.GetEffectsWidget();
    Open(GUI_EFFECT_ROTATE);
    Click(NAME_EFFECT_ROTATE_CLOCKWISE);
    // Starts at a value that is no page index, so the comparison below also fails if the question
    // is never asked. The handler runs inside the Open call, while the dialog is up, which is the
    // only moment this page can be observed.
    int shownWhileAsked = -1;
    dialogs.Modal([&](QDialog& dialog) {
        shownWhileAsked = panel->GetCurrentPageIndex();
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    Open(GUI_EFFECT_CROP);
    EXPECT_EQ(shownWhileAsked, panel->GetPageIndex(GUI_EFFECT_ROTATE));
    EXPECT_EQ(panel->GetCurrentPageIndex(), panel->GetPageIndex(GUI_EFFECT_CROP));
    EXPECT_EQ(controller->GetActivatedEditorId(), GUI_EFFECT_CROP);
}

TEST_F(ControllerFixture, ClosingTheQuestionOnDoneKeepsTheWindowOpen)
{
    controller->GetPlayerWidget()->ShowPlayerWindow(PS_EDITOR);
    Open(GUI_EFFECT_ROTATE);
    // Leaves an unapplied change, without which closing would have nothing to ask about.
    Click(NAME_EFFECT_FLIP_VERTICALLY);
    AnswerApplyQuestion(dialogs, 2);
    EXPECT_FALSE(controller->HandlePlayerClose());
    EXPECT_TRUE(controller->GetPlayerWidget()->isVisible());
    // QWidget::close returns false when the close event is refused, so the window's own button has
    // to go through the same question as Done. It is asked a second time here and again closed
    // without an answer.
    EXPECT_FALSE(controller->GetPlayerWidget()->close()); // the window's own close button too
    AnswerApplyQuestion(dialogs, 1);
    EXPECT_TRUE(controller->HandlePlayerClose());
    EXPECT_FALSE(controller->GetPlayerWidget()->isVisible());
    EXPECT_FALSE(ItemEffects::Contains(*item, {SettingsEffectFlip::CLASS_ID}, ""));
    // A completed close also leaves the page, so no editor stays active on a hidden window.
    EXPECT_EQ(controller->GetActivatedEditorId(), "");
}

TEST_F(ControllerFixture, AChangeToAnItemTheListNoLongerHoldsIsDropped)
{
    Open(GUI_EFFECT_ROTATE);
    source.changed.clear();
    // The item goes while its page is open. The next click is where the controller finds that out:
    // it drops its working copy instead of keeping an edit that has nowhere to go.
    source.items.erase(1);
    Click(NAME_EFFECT_ROTATE_CLOCKWISE);
    EXPECT_EQ(controller->GetWorkingCopy(), nullptr);
    EXPECT_EQ(controller->GetItemByUid(1), nullptr);
    controller->OnApply(); // nothing to apply to
    EXPECT_TRUE(source.changed.empty());
}

// A copy comes a moment after it is asked for: one that comes after a newer request, or after
// its item left the list, is dropped, and what was to follow its coming does not run.
TEST_F(ControllerFixture, ALateCopyIsDropped)
{
    Velmora::Test::AddItem(source, 2, "/in/other.mp4", true, true);
    // Each case names what happens between the request for item 1 and the arrival of its copy, and
    // whose copy the controller should hold in the end.
    struct Case
    {
        const char* meanwhile;
        std::function<void()> act;
        unsigned int edited; // the working copy's item afterwards; 0: none
    };
    const Case cases[] = {
        {"the item leaves the list", [&] { source.items.erase(1); }, 0},
        {"another item is asked for", [&] { controller->SetCurrentItem(2); }, 2},
        {"no item is asked for", [&] { controller->SetCurrentItem(0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        // The first case erases item 1, so it is put back for the next round. Selecting 0 then
        // clears the working copy, which makes the request for item 1 a new one.
        source.items[1] = item;
        controller->SetCurrentItem(0);
        source.holdCopies = true;
        bool ready = false;
        controller->SetCurrentItem(1, [&ready] { ready = true; });
        EXPECT_EQ(controller->GetWorkingCopy(), nullptr); // nothing to edit until the copy comes
        // Runs while copies are held back. In the second case the copy of item 2 is held as well,
        // so releasing delivers both, and only the one asked for last may be adopted.
        c.act();
        source.ReleaseCopies();
        source.holdCopies = false;
        EXPECT_FALSE(ready);
        const DataItemPtr copy = controller->GetWorkingCopy();
        EXPECT_EQ(copy ? copy->GetUid() : 0u, c.edited);
    }
}

// On the real model: the copy the editor edits comes from the model's thread, and Apply hands
// the edit to the listed item, where the published state shows it; "Apply to all files" is
// asked for once the listed item holds the edit (the others copy it).
TEST(EffectControllerOnModel, AnAppliedEditReachesTheListedItem)
{
    Velmora::Test::DialogAnswerer dialogs;
    // The analysis is replaced by a fixed result, so no media file is needed: one 640 by 360 video
    // stream lasting 10000000 microseconds, which is 10 seconds.
    TranscoderModel model([](const std::string&, bool, Media::JobControl&) {
        MediaAnalysis found;
        found.ok = true;
        found.media.durationUs = 10000000;
        ModelStreamInfo video;
        video.kind = ModelStreamInfo::Video;
        video.codecId = "h264";
        video.width = 640;
        video.height = 360;
        found.media.streams.push_back(video);
        return found;
    });
    ModelItemAccess access(model);
    const auto settings = Velmora::Test::ScratchSettings();
    EffectMediator mediator(access, settings.get());
    EffectController* controller = mediator.GetEffectController().get();
    const unsigned int uid =
        model.AddItem(std::string("/in/clip.mp4"), Velmora::Test::CataloguePreset("mp4_h264_480p"));
    // The state may not exist yet, so the pointer is tested first. Going on before the analysis
    // ends would have the test edit an item that is still being filled in.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        const ItemStatePtr state = model.GetItemState(uid);
        return state && state->status != DIS_ANALYSING;
    }));

    int toAll = 0;
    // Recorded inside the signal handler, because the order is the point: a look at the model
    // after the wait would find the effect there even if the signal had come too early.
    bool heldAtToAll = false;
    QObject::connect(controller, &EffectController::ApplyEffectToAll,
                     [&](uint32_t item, std::vector<std::string>) {
                         ++toAll;
                         heldAtToAll = model.GetItemState(item)->hasVideoEffects;
                     });
    mediator.GetEffectsWidget()->GetApplyToAllCheckBox()->setChecked(true);
    bool ready = false;
    controller->SetCurrentItem(uid, [&ready] { ready = true; });
    EXPECT_EQ(controller->GetWorkingCopy(), nullptr); // it comes through the event loop
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return ready; }));
    mediator.ActivateEffect(GUI_EFFECT_ROTATE);
    ASSERT_EQ(controller->GetActivatedEditorId(), GUI_EFFECT_ROTATE);
    auto* rotate = dynamic_cast<RotateSettingsWidget*>(controller->GetEditor(GUI_EFFECT_ROTATE));
    rotate->GetButton(NAME_EFFECT_ROTATE_CLOCKWISE)->click();
    EXPECT_FALSE(model.GetItemState(uid)->hasVideoEffects);
    controller->OnApply();
    // The editor counts the edit as applied at once, while the published state follows later from
    // the model's thread. That is why this check is immediate and the next ones wait.
    EXPECT_FALSE(controller->IsApplyActive());
    EXPECT_TRUE(Velmora::Test::WaitFor([&] { return model.GetItemState(uid)->hasVideoEffects; }));
    EXPECT_TRUE(Velmora::Test::WaitFor([&] { return toAll == 1; }));
    EXPECT_TRUE(heldAtToAll);
    const DataItemPtr listed = Velmora::Test::CopyOf(model, uid);
    ASSERT_TRUE(listed);
    EXPECT_EQ(Rotation(*listed), 1);
    EXPECT_EQ(listed->GetInitialEffectId(), GUI_EFFECT_ROTATE);
    EXPECT_NE(controller->GetWorkingCopy(), listed); // the editor's copy stays its own
}

TEST_F(ControllerFixture, ApplyToAllSendsThePageClassesExceptOnCropTrimAndSubtitles)
{
    QSignalSpy toAll(controller, &EffectController::ApplyEffectToAll);
    mediator.GetEffectsWidget()->GetApplyToAllCheckBox()->setChecked(true);
    Open(GUI_EFFECT_ROTATE);
    // isHidden tells whether the box itself was hidden. isVisible would be false here anyway, as
    // the panel's window has not been shown.
    EXPECT_FALSE(mediator.GetEffectsWidget()->GetApplyToAllCheckBox()->isHidden());
    Click(NAME_EFFECT_ROTATE_CLOCKWISE);
    controller->OnApply();
    ASSERT_EQ(toAll.count(), 1);
    EXPECT_EQ(toAll.at(0).at(0).toUInt(), 1u);
    // Both classes of the page are sent although only the rotation was changed, so the other items
    // take over the whole page, including that there is no flip.
    EXPECT_EQ(toAll.at(0).at(1).value<std::vector<std::string>>(),
              (std::vector<std::string>{SettingsEffectTranspose::CLASS_ID, SettingsEffectFlip::CLASS_ID}));
    // Nothing here unticks the box, so it is the page, not the tick, that has to stop the signal:
    // the count stays at 1 after the second Apply.
    Open(GUI_EFFECT_TRIM);
    EXPECT_TRUE(mediator.GetEffectsWidget()->GetApplyToAllCheckBox()->isHidden());
    controller->OnApply();
    EXPECT_EQ(toAll.count(), 1);
}

TEST_F(ControllerFixture, StabilizationAndEffectsAreRefusedTogether)
{
    StabilizerStandIn stabilizer; // used where the panel has no stabilization page
    controller->AddEditor(GUI_EFFECT_STABILIZER, &stabilizer);
    item->SetVideoEffect(SettingsEffectStabilizer());
    // The effect was put straight on the list's item, so the item is selected again to give the
    // controller a working copy that includes it.
    mediator.SetPlayingItemUid(1);
    ASSERT_TRUE(controller->IsAppliedEffect(GUI_EFFECT_STABILIZER));
    Velmora::Test::DialogAnswerer& alerts = dialogs;
    alerts.AnswerEveryMessage(QMessageBox::Ok);
    Open(GUI_EFFECT_EFFECTS);
    auto* gallery = controller->GetEditor(GUI_EFFECT_EFFECTS);
    gallery->findChild<QWidget*>("previewWood")->findChild<QToolButton*>()->click();
    // The colour filter is in the working copy before Apply, so its absence from the item at the
    // end comes from the refusal and not from a click that did nothing.
    ASSERT_TRUE(
        ItemEffects::Contains(*controller->GetWorkingCopy(), {SettingsEffectColorFilter::CLASS_ID}, ""));
    controller->OnApply();
    ASSERT_EQ(alerts.Messages().size(), 1u);
    EXPECT_EQ(alerts.Messages()[0].title, "Incompatible Tools");
    EXPECT_FALSE(ItemEffects::Contains(*item, {SettingsEffectColorFilter::CLASS_ID}, ""));
}

TEST_F(ControllerFixture, AnEditorFailureIsToldAndTheEditorStaysAsItWas)
{
    VolumeEditor failing;
    const GUIEffectId failingId = "$$TEST_FAILING_EDITOR$$";
    controller->AddEditor(failingId, &failing);
    // The slot runs directly inside the emit, so the exception travels up through the reset call
    // into the controller, which has to catch it and turn it into one signal and one message.
    QObject::connect(&failing, &Converter::AbstractItemEditor::ChangeResetState,
                     [](bool) { throw std::runtime_error("bad settings"); });
    Velmora::Test::DialogAnswerer& alerts = dialogs;
    alerts.AnswerEveryMessage(QMessageBox::Ok);
    QSignalSpy failed(controller, &EffectController::EditorFailed);
    Open(GUI_EFFECT_ROTATE);
    // A rotation is applied first to have something to lose: it must still be 1 after the failed
    // reset of the other editor.
    Click(NAME_EFFECT_ROTATE_CLOCKWISE);
    controller->OnApply();
    ASSERT_EQ(Rotation(*item), 1);
    Open(failingId);
    controller->OnReset(); // the editor's reset signal throws
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(alerts.Messages().size(), 1u);
    EXPECT_EQ(Rotation(*item), 1);
    EXPECT_EQ(controller->GetActivatedEditorId(), failingId);
}

TEST_F(ControllerFixture, ARememberedAnswerIsShownAndCanBeAskedAgain)
{
    QLabel* note = mediator.GetEffectsWidget()->GetRememberedAnswerLabel();
    EXPECT_TRUE(note->isHidden());
    Open(GUI_EFFECT_ROTATE);
    Click(NAME_EFFECT_ROTATE_CLOCKWISE);
    // Don't Apply is remembered here, so the note must say that changes are dropped. The same
    // switch both stores the answer and shows the note.
    AnswerApplyQuestion(dialogs, 1, true);
    Open(GUI_EFFECT_EFFECTS);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains("dropped without asking"));
    // Emits the label's signal as a click on its link would. This has to forget the stored answer
    // as well as hide the note, or the next switch would drop changes silently.
    emit note->linkActivated("ask");
    EXPECT_TRUE(note->isHidden());
    EXPECT_FALSE(ApplyEffectsDialog::HasRememberedAnswer(*settings));
    Open(GUI_EFFECT_ROTATE);
    Click(NAME_EFFECT_FLIP_HORIZONTALLY);
    // Taken just before the last switch, so the difference of one proves that this switch asked
    // again.
    const int asked = ApplyEffectsDialog::ShownCount();
    AnswerApplyQuestion(dialogs, 0);
    Open(GUI_EFFECT_EFFECTS);
    EXPECT_EQ(ApplyEffectsDialog::ShownCount(), asked + 1);
}
