// The row's parts on their own: the audio and subtitle pickers and the status line.

#include "RowWidgetFixture.h"
#include "Support/DialogAnswerer.h"

namespace {

// The clicks build on one another: each expectation holds only with the ticks the earlier clicks
// left, so their order matters.
TEST(StreamsPanel, LimitNoteAndTicks)
{
    StreamsPanel panel;
    panel.setPresetName("MP3");
    panel.setItems({"a", "b", "c"});
    // The panel is never shown here, so isVisible() would be false throughout; isVisibleTo() tells
    // whether the label would appear together with its panel.
    EXPECT_FALSE(panel.GetDescriptionLabel()->isVisibleTo(&panel));
    panel.setLimitOfStreams(1);
    EXPECT_TRUE(panel.GetDescriptionLabel()->isVisibleTo(&panel));
    EXPECT_EQ(panel.GetDescriptionLabel()->text(), "Maximum audio track supported by MP3: 1");
    panel.GetTrackBoxes()[0]->click();
    // With a limit of 1 and the first track ticked, a second tick is turned down; it does not push
    // out the first.
    panel.GetTrackBoxes()[1]->click();
    EXPECT_TRUE(panel.GetTrackBoxes()[0]->isChecked());
    EXPECT_FALSE(panel.GetTrackBoxes()[1]->isChecked());
    EXPECT_TRUE(panel.GetApplyToAllBox()->isEnabled());
    panel.GetTrackBoxes()[0]->click(); // the last one off: "No audio"
    EXPECT_TRUE(panel.GetNoAudioBox()->isChecked());
    panel.GetNoAudioBox()->click(); // cannot be unticked by a click
    EXPECT_TRUE(panel.GetNoAudioBox()->isChecked());
}

// Every close emits hiding, but currentIndexesChanged goes out only when the user changed the
// ticks since the panel opened.
TEST(StreamsPanel, ClosingCommitsOnlyAfterAChange)
{
    StreamsPanel panel;
    panel.setItems({"a", "b"});
    QSignalSpy committed(&panel, &StreamsPanel::currentIndexesChanged);
    QSignalSpy hiding(&panel, &StreamsPanel::hiding);
    panel.show();
    panel.hide();
    EXPECT_EQ(committed.count(), 0);
    EXPECT_EQ(hiding.count(), 1);

    // Audio-only output: no track left gives the alert after the empty choice went out.
    panel.setOnlyAudioAvailable(true);
    // A choice set from code is not reported: the spy ends with a single entry, the empty one, and
    // none holding track 0.
    panel.setCurrentIndexes({0});
    panel.GetTrackBoxes()[0]->click();
    // Audio-only output cannot go without sound, so clearing the last track leaves "No audio"
    // unticked here, unlike with other presets.
    EXPECT_FALSE(panel.GetNoAudioBox()->isChecked());
    Velmora::Test::DialogAnswerer answers;
    // The answer must be in place before the panel closes: the alert is looked up right after
    // hide(), with no wait between.
    answers.Button(QMessageBox::Ok);
    panel.show();
    panel.hide();
    ASSERT_EQ(committed.count(), 1);
    EXPECT_TRUE(committed.at(0).at(0).value<QVector<int>>().isEmpty());
    ASSERT_EQ(answers.Messages().size(), 1u);
    EXPECT_EQ(answers.Messages()[0].text, "At least one audio stream should be selected for audio preset.");
}

TEST(StreamsPicker, ButtonTexts)
{
    ComboBoxForMediaStreams button;
    button.setItems({"eng AAC", "fre AAC"});
    EXPECT_EQ(button.GetButtonText(), "No audio");
    button.SetAudioEnabled(true);
    button.setCurrentIndexes({0});
    EXPECT_EQ(button.GetButtonText(), "eng AAC");
    // From two tracks on the text starts with their number, then joins the names: {0, 1} gives
    // "(2)" and both titles, while {0} alone gave the bare title.
    button.setCurrentIndexes({0, 1});
    EXPECT_EQ(button.GetButtonText(), "(2) eng AAC, fre AAC");
    // Switching audio off replaces the names but keeps the choice, so the number of chosen tracks
    // still leads the text.
    button.SetAudioEnabled(false);
    EXPECT_EQ(button.GetButtonText(), "(2) No audio");
}

TEST(StreamsPicker, TrackNamesInToolTipsAreText)
{
    // Track titles and languages come from the file: hovering any part of a picker shows them as
    // they are, never as markup.
    const QString markup = "<b>bold</b> & <i>co</i>";
    ComboBoxForMediaStreams audio;
    audio.setItems({markup});
    audio.SetAudioEnabled(true);
    audio.setCurrentIndexes({0});
    ModelStreamInfo sub;
    sub.kind = ModelStreamInfo::Subtitle;
    sub.streamId = 2;
    sub.codecId = "subrip";
    sub.title = markup.toStdString();
    SubtitlesManager manager({sub});
    // Choices count from 1, because 0 stands for no subtitles; 1 is the only stream here.
    manager.SetStreamChecked(1);
    ComboBoxForSubtitleStreams subtitles;
    subtitles.SetSubtitlesEnabled(true);
    subtitles.SetSubtitleManager(&manager);
    // The element type is spelled out because the two pickers are of different classes, and a bare
    // braced list of their pointers has no common type to deduce.
    for (QWidget* picker : std::initializer_list<QWidget*>{&audio, &subtitles}) {
        auto* text = picker->findChild<Converter::ElidingTextLabel*>("textLabel");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->GetOriginalText(), markup);
        // An automatic text format would let the label guess from the text and draw the title's
        // tags as styling.
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        for (const QString& tip : {picker->toolTip(), text->toolTip()}) {
            // Qt guesses a tooltip's format from its text, so a raw title would be drawn as
            // markup. The tip must therefore be rich text with the title escaped inside it, and
            // turning it back into plain text must give the very same characters.
            EXPECT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
            EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(), markup) << tip.toStdString();
        }
    }
}

TEST(SubtitlesPicker, EncodingAndApplyToAll)
{
    ComboBoxForSubtitleStreams button;
    SubtitlesPanel* panel = button.GetPanel();
    EXPECT_EQ(button.GetButtonText(), "No Subtitles");
    EXPECT_FALSE(panel->GetEncodingCombo()->isEnabled());
    EXPECT_EQ(panel->GetEncodingCombo()->currentText(), "Auto");
    // The size and order of the encoding list are fixed by this test: Auto is 0, utf-8 is 1 and
    // cp1251 is 2 in the steps below.
    EXPECT_EQ(panel->GetEncodingCombo()->count(), 15);
    EXPECT_TRUE(panel->GetInfoButton()->toolTip().isEmpty());

    ModelStreamInfo sub;
    sub.kind = ModelStreamInfo::Subtitle;
    sub.streamId = 2;
    sub.codecId = "subrip";
    sub.language = "eng";
    SubtitlesManager manager({sub});
    const QString srt = FixturePath("subtitles.srt");
    ASSERT_TRUE(manager.AddExternalSubtitles(srt.toStdString())); // checks the external file
    manager.encoding = "cp1251";
    button.SetSubtitlesEnabled(true);
    button.SetSubtitleManager(&manager);
    EXPECT_EQ(panel->GetEncodingCombo()->currentIndex(), 2);
    EXPECT_TRUE(panel->GetEncodingCombo()->isEnabled());
    // Three choices: no subtitles, the embedded stream and the external file.
    EXPECT_EQ(panel->GetChoiceButtons().size(), 3);
    EXPECT_EQ(button.GetButtonText(), "subtitles.srt");

    // The field is written directly, which tells the button nothing, so the manager is handed over
    // again. Letter case must not matter when the entry is looked up.
    manager.encoding = "CP1251";
    button.SetSubtitleManager(&manager);
    EXPECT_EQ(panel->GetEncodingCombo()->currentIndex(), 2);

    QSignalSpy panelChanged(panel, &SubtitlesPanel::subtitlesChanged);
    QSignalSpy buttonChanged(&button, &ComboBoxForSubtitleStreams::subtitlesChanged);
    panel->GetEncodingCombo()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    emit panel->GetEncodingCombo()->activated(1);
    EXPECT_EQ(manager.encoding, "utf-8");
    EXPECT_EQ(panelChanged.count(), 1);
    EXPECT_EQ(buttonChanged.count(), 1);

    // Picking "no subtitles" through the panel.
    qobject_cast<QAbstractButton*>(panel->GetChoiceButtons()[0])->click();
    EXPECT_EQ(manager.GetCurrentIndexChecked(), 0u);
    EXPECT_FALSE(panel->GetEncodingCombo()->isEnabled());

    QSignalSpy apply(&button, &ComboBoxForSubtitleStreams::ApplySubtitlesToAll);
    qobject_cast<QAbstractButton*>(panel->GetApplyToAllBox())->setChecked(true);
    panel->show();
    panel->hide();
    EXPECT_EQ(apply.count(), 1);
    // The request to apply to all goes out once per tick: opening and closing again adds no second
    // one.
    panel->show();
    panel->hide();
    EXPECT_EQ(apply.count(), 1);

    button.SetSubtitlesEnabled(false);
    EXPECT_EQ(button.GetButtonText(), "No Subtitles");
}

TEST(SubtitlesPicker, SavingAStreamKeepsTheEmbeddedChoice)
{
    ModelStreamInfo first;
    first.kind = ModelStreamInfo::Subtitle;
    first.streamId = 2;
    first.codecId = "subrip";
    first.language = "eng";
    // The copy keeps kind and codec, so the two streams differ only in id and language.
    ModelStreamInfo second = first;
    second.streamId = 3;
    second.language = "fre";
    SubtitlesManager manager({first, second});
    manager.SetStreamChecked(1);
    ComboBoxForSubtitleStreams button;
    button.SetSubtitlesEnabled(true);
    button.SetSubtitleManager(&manager);
    const QList<QToolButton*> saves = button.GetPanel()->findChildren<QToolButton*>("extractSubtitlesButton");
    ASSERT_EQ(saves.size(), 2);

    // The request names the stream to save; the stream embedded in the output stays the first.
    QSignalSpy asked(&button, &ComboBoxForSubtitleStreams::ExtractSubtitles);
    QSignalSpy changed(&button, &ComboBoxForSubtitleStreams::subtitlesChanged);
    saves[1]->click();
    ASSERT_EQ(asked.size(), 1);
    // The signal carries the stream's own id, 3, not its position in the list (1) or its choice
    // number (2).
    EXPECT_EQ(asked[0].at(0).toInt(), 3);
    EXPECT_EQ(manager.GetCurrentIndexChecked(), 1u);
    EXPECT_EQ(changed.count(), 0);
}

TEST(StatusWidgetTest, ModesChooseTheHalfAndTheTag)
{
    Converter::StatusWidget status;
    auto* frame = status.findChild<QWidget*>("statusFrame");
    auto* button = status.findChild<Converter::IconButton*>("statusButton");
    auto* icon = status.findChild<QWidget*>("messageIcon");
    EXPECT_FALSE(frame->isVisibleTo(&status));
    EXPECT_FALSE(button->isVisibleTo(&status));
    // A text in the starting mode shows (a waiting row); an empty one takes no room.
    status.SetText("before");
    EXPECT_TRUE(frame->isVisibleTo(&status));
    status.SetText(QString());
    EXPECT_FALSE(frame->isVisibleTo(&status));
    EXPECT_FALSE(button->isVisibleTo(&status));
    // The text is still empty from the step before, so it is the mode alone that brings the frame
    // back.
    status.SetMode(Converter::StatusWidget::Success);
    EXPECT_TRUE(frame->isVisibleTo(&status));
    EXPECT_TRUE(icon->isVisibleTo(&status));
    EXPECT_EQ(status.property("statusMessageStyle").toString(), "success");
    status.SetMode(Converter::StatusWidget::Error);
    EXPECT_TRUE(button->isVisibleTo(&status));
    EXPECT_FALSE(frame->isVisibleTo(&status));
    QSignalSpy clicked(&status, &Converter::StatusWidget::Clicked);
    button->click();
    EXPECT_EQ(clicked.count(), 1);
    // A mode given as the bare number 7 ends with the "default" tag and no icon.
    status.SetMode(Converter::StatusWidget::Mode(7));
    EXPECT_EQ(status.property("statusMessageStyle").toString(), "default");
    EXPECT_FALSE(icon->isVisibleTo(&status));

    Converter::IconButton iconButton;
    iconButton.SetButtonText("A");
    // The widths are read with no layout or event loop between, so the button must resize itself
    // within SetButtonText().
    const int narrow = iconButton.width();
    iconButton.SetButtonText("A much longer text");
    EXPECT_GT(iconButton.width(), narrow);
    EXPECT_EQ(iconButton.property("buttonText").toString(), "A much longer text");
}

TEST(RowPages, AStepWithoutTimeLeftPolishesAtMostOneWidget)
{
    // The style sheet's polish of a stage's widgets took up to 10 ms at once: a step that has no
    // time left gives one widget its look, and the pages still end complete.
    QWidget owner;
    // The owner is never shown: showing it would make Qt polish the children itself, and the count
    // would no longer measure BuildStep().
    RowPage page(&owner);
    // Counts the owner's descendants at every depth that Qt has marked as polished.
    auto polished = [&] {
        int count = 0;
        for (QWidget* w : owner.findChildren<QWidget*>())
            count += w->testAttribute(Qt::WA_WState_Polished) ? 1 : 0;
        return count;
    };
    int steps = 0;
    int before = polished();
    // The callback answers whether the turn has time left, and BuildStep() returns true once the
    // page is complete.
    while (!page.BuildStep([] { return false; })) {
        ++steps;
        const int now = polished();
        EXPECT_LE(now - before, 1) << "step " << steps;
        before = now;
        // Stops a build that never completes from hanging the test.
        ASSERT_LT(steps, 2000);
    }
    EXPECT_FALSE(page.pending);
    // findChildren() leaves out the two frames themselves, so only the widgets inside them are
    // checked.
    for (QWidget* pageWidget :
         {static_cast<QWidget*>(page.mainModeFrame), static_cast<QWidget*>(page.joinModeFrame)})
        for (QWidget* w : pageWidget->findChildren<QWidget*>())
            EXPECT_TRUE(w->testAttribute(Qt::WA_WState_Polished)) << w->objectName().toStdString();
    // With time left the steps take many widgets at once.
    QWidget other;
    // A fresh owner and page are needed, since a polished widget stays polished and the first page
    // has nothing left to build.
    RowPage quick(&other);
    int quickSteps = 0;
    while (!quick.BuildStep([] { return true; }))
        ++quickSteps;
    // Fewer than a quarter of the steps: if the slow build took 200, the quick one may take at
    // most 49.
    EXPECT_LT(quickSteps * 4, steps);
}

} // namespace
