#include "LoomToolbox/DialogService.h"
#include "LoomToolbox/AlertBox.h"
#include "Support/DialogAnswerer.h"
#include "Support/TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <iterator>

using Velmora::Test::DialogAnswerer;
using Velmora::Util::AlertBox;
using Velmora::Util::DialogKind;

namespace {

// What the program's calls return for each kind of file dialog, asked as the program asks.
QStringList AskAs(DialogKind kind, QWidget* parent)
{
    // The calls for a single path are wrapped in a one-element list, so all four kinds compare as
    // a QStringList. A cancelled one therefore gives a list holding one empty string, while
    // AskOpenFiles gives an empty list.
    switch (kind) {
    case DialogKind::OpenFile:
        return {Velmora::Util::AskOpenFile(parent, "Open", "/start", "Text (*.txt)")};
    case DialogKind::OpenFiles:
        return Velmora::Util::AskOpenFiles(parent, "Open", "/start", "Text (*.txt)");
    case DialogKind::SaveFile:
        return {Velmora::Util::AskSaveFile(parent, "Open", "/start", "Text (*.txt)")};
    // Folder lands here, and so would Message or Modal; the callers below pass only the four file
    // kinds.
    default:
        return {Velmora::Util::AskFolder(parent, "Open", "/start")};
    }
}

} // namespace

TEST(DialogAnswerer, MessageBoxesTakeTheQueuedButtonsInOrderAndAreRecorded)
{
    QWidget parent;
    DialogAnswerer answerer;
    // The second argument is the state the check box is left in, read back through
    // IsCheckBoxChecked below.
    answerer.Button(QMessageBox::No).Button(QMessageBox::Ok, true);
    // One box goes through the static Exec and the next through a built AlertBox, so both routes
    // are shown to reach the answerer.
    const int first = AlertBox::Exec(AlertBox::Question, "Title", "Remove the file?",
                                     QMessageBox::Yes | QMessageBox::No, &parent);
    AlertBox box(AlertBox::Error, QString(), "Disk full", QMessageBox::Ok);
    box.SetInformativeText("Free some space");
    box.SetCheckBoxText("Don't show again");
    const int second = box.Exec();

    EXPECT_EQ(first, QMessageBox::No);
    EXPECT_EQ(second, QMessageBox::Ok);
    EXPECT_TRUE(box.IsCheckBoxChecked());
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(answerer.Messages().size(), 2u);
    const DialogAnswerer::Request& question = answerer.Messages()[0];
    EXPECT_EQ(question.kind, DialogKind::Message);
    EXPECT_EQ(question.level, AlertBox::Question);
    EXPECT_EQ(question.title, "Title");
    EXPECT_EQ(question.text, "Remove the file?");
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.parent, &parent);
    EXPECT_EQ(answerer.Messages()[1].informativeText, "Free some space");
    EXPECT_EQ(answerer.Messages()[1].checkBoxText, "Don't show again");
    EXPECT_EQ(answerer.Pending(), 0u);
}

TEST(DialogAnswerer, AStandingAnswerTakesTheBoxesNoQueuedAnswerTakes)
{
    DialogAnswerer answerer;
    // Set before the queued button on purpose: the queue still wins, so precedence does not depend
    // on the order of these calls.
    answerer.AnswerEveryMessage(); // the default button, else the first
    answerer.Button(QMessageBox::Yes);
    AlertBox withDefault(AlertBox::Question, QString(), "Overwrite?",
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel is the last of the three buttons, so getting it back shows that the default was used
    // and not the first button.
    withDefault.SetDefaultButton(QMessageBox::Cancel);
    EXPECT_EQ(withDefault.Exec(), QMessageBox::Yes); // queued first
    // The same box run again: the single queued Yes is spent, so the standing answer takes over.
    EXPECT_EQ(withDefault.Exec(), QMessageBox::Cancel);
    EXPECT_EQ(AlertBox::Exec(AlertBox::Information, QString(), "Done", QMessageBox::Ok | QMessageBox::Close),
              QMessageBox::Ok);
    // Replaces the earlier standing answer. Close is neither a default nor the first button here,
    // so only this call can explain the result.
    answerer.AnswerEveryMessage(QMessageBox::Close);
    EXPECT_EQ(AlertBox::Exec(AlertBox::Information, QString(), "Done", QMessageBox::Ok | QMessageBox::Close),
              QMessageBox::Close);
    // One box answered from the queue and three by the standing answer: both sorts are recorded.
    EXPECT_EQ(answerer.Messages().size(), 4u);
}

// Each kind of file dialog takes only the answers queued for its kind, records what it asked
// and returns nothing when cancelled.
TEST(DialogAnswerer, EachFileDialogKindTakesItsOwnAnswers)
{
    QWidget parent;
    // The order matters: expected below is indexed in parallel with this array.
    const DialogKind kinds[] = {DialogKind::OpenFile, DialogKind::OpenFiles, DialogKind::SaveFile,
                                DialogKind::Folder};
    DialogAnswerer answerer;
    // Queued in the reverse order of asking: no kind takes another's answer.
    answerer.Folder("/chosen/folder").SaveFile("/chosen/save.txt");
    answerer.OpenFiles({"/chosen/a.txt", "/chosen/b.txt"}).OpenFile("/chosen/one.txt");
    const QStringList expected[] = {
        {"/chosen/one.txt"}, {"/chosen/a.txt", "/chosen/b.txt"}, {"/chosen/save.txt"}, {"/chosen/folder"}};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        // The four kinds share the same assertion lines, so the trace is what tells which kind
        // failed.
        SCOPED_TRACE(Velmora::Util::DialogKindName(kinds[i]));
        EXPECT_EQ(AskAs(kinds[i], &parent), expected[i]);
        // One call adds exactly one request, so after the third kind (i = 2) the size is 3. It
        // also guards the call to back().
        ASSERT_EQ(answerer.Asked().size(), i + 1);
        const DialogAnswerer::Request& asked = answerer.Asked().back();
        EXPECT_EQ(asked.kind, kinds[i]);
        EXPECT_EQ(asked.title, "Open");
        EXPECT_EQ(asked.folder, "/start");
        EXPECT_EQ(asked.parent, &parent);
        // AskFolder takes no filter, so its request must carry an empty one.
        EXPECT_EQ(asked.filter, kinds[i] == DialogKind::Folder ? QString() : QString("Text (*.txt)"));
    }
    // Cancelled.
    answerer.OpenFile(QString()).OpenFiles({}).SaveFile(QString()).Folder(QString());
    for (DialogKind kind : kinds) {
        SCOPED_TRACE(Velmora::Util::DialogKindName(kind));
        const QStringList chosen = AskAs(kind, &parent);
        // Two forms of nothing chosen: an empty list from OpenFiles, and a list with one empty
        // string from the three kinds that AskAs wraps.
        EXPECT_TRUE(chosen.isEmpty() || chosen == QStringList{QString()});
    }
    EXPECT_EQ(answerer.Pending(), 0u);
    // File dialogs are recorded under Asked only; Messages is kept for message boxes.
    EXPECT_TRUE(answerer.Messages().empty());
}

TEST(DialogAnswerer, AProgramDialogIsWorkedOnAndGivesItsResult)
{
    QDialog dialog;
    dialog.setWindowTitle("Settings");
    // Parented to the dialog, which lets the handler find it with findChild and leaves its
    // deletion to the dialog.
    auto* tick = new QCheckBox("Keep", &dialog);
    DialogAnswerer answerer;
    // The handler is given the dialog itself, so it can work its widgets and choose the result as
    // a user would.
    answerer.Modal([](QDialog& shown) {
        shown.findChild<QCheckBox*>()->setChecked(true);
        shown.accept();
    });
    answerer.Modal([](QDialog&) {}); // closed without a choice
    // The same dialog is run twice and takes one handler per run, in the order queued.
    EXPECT_EQ(Velmora::Util::ExecDialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(tick->isChecked());
    // The second handler neither accepts nor rejects, so the run ends as Rejected; the Accepted of
    // the first run does not carry over.
    EXPECT_EQ(Velmora::Util::ExecDialog(dialog), QDialog::Rejected);
    ASSERT_EQ(answerer.Asked().size(), 2u);
    EXPECT_EQ(answerer.Asked()[0].kind, DialogKind::Modal);
    EXPECT_EQ(answerer.Asked()[0].title, "Settings");
    EXPECT_EQ(answerer.Asked()[0].text, "QDialog");
    EXPECT_FALSE(dialog.isVisible()) << "nothing was shown";
}

// A dialog nobody queued an answer for fails the test, names itself, and is dismissed at once.
TEST(DialogAnswerer, AnUnexpectedDialogFailsTheTestAndIsDismissed)
{
    // A value no button has, so the check below proves that Exec returned an answer.
    int button = -1;
    // The macro captures failures raised inside its block and requires exactly one, non-fatal and
    // containing the given text. The answerer lives inside the block so that failures from its
    // destruction are captured too.
    EXPECT_NONFATAL_FAILURE(
        {
            DialogAnswerer answerer;
            button = AlertBox::Exec(AlertBox::Question, "Remove", "Remove the file?",
                                    QMessageBox::Yes | QMessageBox::No);
        },
        "Unexpected message box \"Remove\": Remove the file?");
    // The dismissed question comes back as No, so the unanswered box does not confirm the removal.
    EXPECT_EQ(button, QMessageBox::No);

    QString file = "not asked";
    // The queued open-file answer must not serve the save dialog. The two open calls afterwards
    // use up both open-file answers; one left over would add a second failure and break the
    // macro's count of one.
    EXPECT_NONFATAL_FAILURE(
        {
            DialogAnswerer answerer;
            answerer.OpenFile("/for/another/kind");
            file = Velmora::Util::AskSaveFile(nullptr, "Save Log", "/start", QString());
            answerer.OpenFile(QString()); // used below, so only the save dialog fails
            Velmora::Util::AskOpenFile(nullptr, QString(), QString(), QString());
            Velmora::Util::AskOpenFile(nullptr, QString(), QString(), QString());
        },
        "Unexpected save-file dialog \"Save Log\"");
    // The text set beforehand is gone, so the dismissed dialog did return, with an empty path.
    EXPECT_TRUE(file.isEmpty());

    QDialog dialog;
    int result = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            DialogAnswerer answerer;
            result = Velmora::Util::ExecDialog(dialog);
        },
        "Unexpected modal dialog");
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(DialogAnswerer, AnAnswerNoDialogTookFailsTheTest)
{
    // The message box uses up the Yes, leaving just the folder answer. The failure is raised as
    // the answerer goes out of scope at the end of the block, hence the count of 1 and the name of
    // the kind.
    EXPECT_NONFATAL_FAILURE(
        {
            DialogAnswerer answerer;
            answerer.Button(QMessageBox::Yes).Folder("/out");
            AlertBox::Exec(AlertBox::Question, QString(), "Go on?", QMessageBox::Yes | QMessageBox::No);
        },
        "1 answer(s) for a folder dialog left unused");
}

TEST(DialogAnswerer, TheServiceBeforeItComesBackWhenItGoes)
{
    // The constructor argument is a standing answer, as AnswerEveryMessage sets one.
    DialogAnswerer outer(QMessageBox::Ok);
    {
        // Takes over from outer while it lives. Answerers have to end in the reverse order of
        // their creation, which nested scopes ensure.
        DialogAnswerer inner;
        inner.Button(QMessageBox::Yes);
        EXPECT_EQ(AlertBox::Exec(AlertBox::Question, QString(), "inner", QMessageBox::Yes | QMessageBox::Ok),
                  QMessageBox::Yes);
        EXPECT_EQ(inner.Messages().size(), 1u);
    }
    EXPECT_EQ(AlertBox::Exec(AlertBox::Question, QString(), "outer", QMessageBox::Yes | QMessageBox::Ok),
              QMessageBox::Ok);
    // Only the second box reached outer: the one shown during inner's life was neither answered
    // nor recorded here.
    ASSERT_EQ(outer.Messages().size(), 1u);
    EXPECT_EQ(outer.Messages()[0].text, "outer");
}

// The Qt service shows a real message box: its texts, buttons and check box, answered here by
// pressing a button of the box on screen.
TEST(QtDialogService, AMessageBoxShowsItsTextsAndGivesTheButtonPressedAndTheCheckBox)
{
    // Without the Qt service no real box would appear for the timer below to find.
    ASSERT_TRUE(std::dynamic_pointer_cast<Velmora::Util::QtDialogService>(Velmora::Util::DialogService()))
        << "no test answerer outside a test's scope";
    QString seenText, seenInformative, seenButton;
    // Exec blocks in its own modal loop, so the user's part is queued first and runs inside that
    // loop. The captured locals are still alive then, as Exec has not returned.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        seenText = shown->text();
        seenInformative = shown->informativeText();
        ASSERT_NE(shown->checkBox(), nullptr);
        shown->checkBox()->setChecked(true);
        // The label is read before the click, because the click ends the box.
        seenButton = shown->button(QMessageBox::Discard)->text();
        shown->button(QMessageBox::Discard)->click();
    });
    AlertBox box(AlertBox::Question, "Quit", "Stop the conversion?",
                 QMessageBox::Discard | QMessageBox::Cancel);
    box.SetInformativeText("/videos/out");
    // Changes only the label: the result is still reported as Discard.
    box.SetButtonText(QMessageBox::Discard, "Stop");
    // Differs from the button clicked, so a result of Discard must come from the click and not
    // from the default.
    box.SetDefaultButton(QMessageBox::Cancel);
    box.SetCheckBoxText("Don't ask again");
    EXPECT_EQ(box.Exec(), QMessageBox::Discard);
    EXPECT_TRUE(box.IsCheckBoxChecked());
    EXPECT_EQ(seenText, "Stop the conversion?");
    EXPECT_EQ(seenInformative, "/videos/out");
    EXPECT_EQ(seenButton, "Stop");
}

// The Qt service's save dialog starts on the proposed name and adds the default suffix.
// A notice holds nothing: it is shown without a modal loop, a second one of the same key updates
// the open box in place, and once the user closed it the next one opens a new box.
TEST(QtDialogService, ANoticeIsShownAtOnceAndUpdatedWhileOpen)
{
    // The service replaced here is kept so that the last line can put it back for later tests.
    const auto previous = Velmora::Util::SetDialogService(nullptr); // the Qt one
    QWidget parent;
    // The window must be visible already for the notice to come up at once; one for a hidden
    // window waits instead.
    parent.show();
    Velmora::Util::ShowNotice(&parent, "notice", "Add Files", "This was not added:", "a.mp4");
    // The key given to ShowNotice is also the box's object name, which is how it is found here.
    auto boxes = parent.findChildren<QMessageBox*>("notice");
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox* box = boxes.front();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->windowTitle(), "Add Files");
    EXPECT_EQ(box->informativeText(), "a.mp4");
    // The informative text (a file or folder) can be selected and copied.
    const auto labels = box->findChildren<QLabel*>();
    // The box shows its informative text in a label of its own, recognised here by its content.
    const auto informative = std::find_if(labels.begin(), labels.end(),
                                          [](const QLabel* label) { return label->text() == "a.mp4"; });
    ASSERT_NE(informative, labels.end());
    EXPECT_TRUE((*informative)->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(Velmora::Util::IsNoticeOpen(&parent, "notice"));
    EXPECT_FALSE(Velmora::Util::IsNoticeOpen(&parent, "other"));

    Velmora::Util::ShowNotice(&parent, "notice", "Add Files", "These were not added:", "a.mp4\nb.mp4");
    // Still one box, and the new texts are read through the old pointer, so the open box was
    // changed and not replaced.
    EXPECT_EQ(parent.findChildren<QMessageBox*>("notice").size(), 1);
    EXPECT_EQ(box->text(), "These were not added:");
    EXPECT_EQ(box->informativeText(), "a.mp4\nb.mp4");

    box->close();
    // The notice counts as closed right away, although the box object may live until the event
    // loop has turned.
    EXPECT_FALSE(Velmora::Util::IsNoticeOpen(&parent, "notice"));
    // Waits for the closed box to be deleted; otherwise the next search could count it beside the
    // new one. The pointer in box must not be used after this.
    ASSERT_TRUE(
        Velmora::Test::WaitFor([&] { return parent.findChildren<QMessageBox*>("notice").isEmpty(); }));
    Velmora::Util::ShowNotice(&parent, "notice", "Add Files", "This was not added:", "c.mp4");
    boxes = parent.findChildren<QMessageBox*>("notice");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->informativeText(), "c.mp4");
    Velmora::Util::SetDialogService(previous);
}

// A notice for a window not shown yet (files named at start-up) waits for it: it counts as open,
// what comes meanwhile updates it, and it comes up once the window is shown, with the keyboard.
TEST(QtDialogService, ANoticeForAWindowNotShownYetComesUpWithIt)
{
    const auto previous = Velmora::Util::SetDialogService(nullptr); // the Qt one
    QWidget parent;
    Velmora::Util::ShowNotice(&parent, "notice", "Add Files", "This was not added:", "a.mp4");
    auto boxes = parent.findChildren<QMessageBox*>("notice");
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox* box = boxes.front();
    EXPECT_FALSE(box->isVisible());
    // A waiting notice counts as open, which is why the second ShowNotice updates it and makes no
    // second box.
    EXPECT_TRUE(Velmora::Util::IsNoticeOpen(&parent, "notice"));
    Velmora::Util::ShowNotice(&parent, "notice", "Add Files", "These were not added:", "a.mp4\nb.mp4");
    EXPECT_EQ(parent.findChildren<QMessageBox*>("notice").size(), 1);
    EXPECT_FALSE(box->isVisible());

    parent.show();
    // Visibility and activation are reported through the event loop, so both are waited for. Being
    // the active window is what gives the box the keyboard.
    ASSERT_TRUE(
        Velmora::Test::WaitFor([&] { return box->isVisible() && QApplication::activeWindow() == box; }));
    EXPECT_EQ(box->parentWidget(), &parent);
    EXPECT_EQ(box->informativeText(), "a.mp4\nb.mp4");
    Velmora::Util::SetDialogService(previous);
}

// A notice that comes while a modal dialog is open (run on the stack, as the program runs its
// dialogs) comes up over the dialog, parented to it, and what comes meanwhile updates it there;
// when the dialog ends, the notice stays up, back over its own window.
TEST(QtDialogService, ANoticeComesUpOverTheOpenModalDialogAndOutlivesIt)
{
    const auto previous = Velmora::Util::SetDialogService(nullptr); // the Qt one
    QWidget window;
    window.show();
    bool overTheDialog = false;
    bool updatedThere = false;
    {
        // The inner block destroys the dialog before the checks below. Qt deletes a widget's
        // children with it, so the notice survives only if it has been moved out by then.
        QDialog dialog(&window);
        // With the dialog as context, the timer's function cannot run once the dialog is gone.
        QTimer::singleShot(0, &dialog, [&] {
            Velmora::Util::ShowNotice(&window, "notice", "Cannot open the folder", "The file is in:", "/a");
            // Searches direct children only, to tell the two parents apart: the dialog is itself a
            // child of the window, so a recursive search from the window would find the box too.
            QMessageBox* box = dialog.findChild<QMessageBox*>("notice", Qt::FindDirectChildrenOnly);
            // The notice is asked for by its own window, even while its box is parented to the
            // dialog.
            overTheDialog = box && box->isVisible() && Velmora::Util::IsNoticeOpen(&window, "notice");
            Velmora::Util::ShowNotice(&window, "notice", "Cannot open the folder",
                                      "The folders are:", "/a\n/b");
            // Three things at once: the dialog still holds exactly the same box, no second one
            // sits directly under the window, and the box has the new text.
            updatedThere = dialog.findChildren<QMessageBox*>("notice") == QList<QMessageBox*>{box}
                && window.findChildren<QMessageBox*>("notice", Qt::FindDirectChildrenOnly).isEmpty()
                && box->informativeText() == "/a\n/b";
            dialog.accept();
        });
        dialog.exec();
    }
    EXPECT_TRUE(overTheDialog);
    EXPECT_TRUE(updatedThere);
    // The pointer is looked up afresh, directly under the window, now that the dialog is
    // destroyed.
    QMessageBox* back = window.findChild<QMessageBox*>("notice", Qt::FindDirectChildrenOnly);
    ASSERT_NE(back, nullptr) << "the notice went with the dialog";
    EXPECT_TRUE(Velmora::Test::WaitFor([&] { return back->isVisible(); }));
    EXPECT_EQ(back->informativeText(), "/a\n/b");
    EXPECT_TRUE(Velmora::Util::IsNoticeOpen(&window, "notice"));
    Velmora::Util::SetDialogService(previous);
}

TEST(QtDialogService, ASaveDialogProposesTheNameAndAddsTheSuffix)
{
    QTemporaryDir dir;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->acceptMode(), QFileDialog::AcceptSave);
        ASSERT_EQ(shown->selectedFiles().size(), 1);
        // The proposed name comes from the request's folder field, which holds a full path here
        // and not just a directory.
        EXPECT_EQ(shown->selectedFiles()[0], dir.filePath("Log.txt"));
        // Chosen without a suffix, so the .txt in the final answer can only come from
        // defaultSuffix.
        shown->selectFile(dir.filePath("copy"));
        static_cast<QDialog*>(shown)->accept(); // QFileDialog::accept is not public
    });
    Velmora::Util::DialogRequest request;
    request.kind = DialogKind::SaveFile;
    request.title = "Save";
    request.folder = dir.filePath("Log.txt");
    request.filter = "Text file (*.txt)";
    request.defaultSuffix = "txt";
    // Keeps the dialog a Qt widget, so that the timer's function can find it and work it.
    request.options = QFileDialog::DontUseNativeDialog;
    const Velmora::Util::DialogAnswer answer = Velmora::Util::DialogService()->Ask(request);
    EXPECT_EQ(answer.files, QStringList{dir.filePath("copy.txt")});
}
