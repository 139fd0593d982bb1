/*
 * Exercises the feedback form and the score question, from the model up to the offer made at quit.
 * The model limits and announces the values, the dialogs collect them, a sender writes each
 * request as a JSON file in an outbox folder, and the mediator picks the dialog by launch number.
 * The outbox folder is static state of FeedbackSender, so a test sets it before sending and sets
 * it again before its temporary folder goes. Sending ends asynchronously, so results are waited
 * for through an observer, a signal spy or a change in the dialog.
 */
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackDialog.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackMediator.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackModel.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackOutbox.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackPresenters.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackSender.h"
#include "Applications/Reelsmith/Statistics/Feedback/NPSDialog.h"
#include "LoomToolbox/AlertBox.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/DialogAnswerer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingTracker.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <glog/logging.h>

#include <mutex>

using namespace Velmora;
using namespace Velmora::Converter::Feedback;

namespace {

// Gives each caller a store under its own application name: the first call uses FeedbackTest1, the
// second FeedbackTest2, so two stores in one test stand for two installs.
std::shared_ptr<App::ISettingsManager> FreshSettings()
{
    static int run = 0;
    auto settings = std::make_shared<App::SettingsManager>(QString("FeedbackTest%1").arg(++run), "Velmora");
    // The counter starts again with each process, so a name can repeat one from an earlier run.
    // Sent flags or an id left under it would change which surveys are due and which id is
    // returned.
    for (const char* key : {"FeedbackDialog/IsSent", "NPSDialog/IsSent", "FeedbackDialog/UserId",
                            "FeedbackDialog/ShouldShowPrivacyPolicyLink"})
        settings->Remove(key);
    return settings;
}

// The outbox in a temporary folder for the test's life.
class ScopedOutbox
{
public:
    // m_dir is a member, so the temporary folder already exists when the constructor body asks for
    // its path.
    ScopedOutbox() { App::Feedback::FeedbackSender::SetOutboxFolder(m_dir.path() + "/outbox"); }
    // The body runs before m_dir is destroyed, so the static setting lets go of the path before
    // the folder is deleted.
    ~ScopedOutbox() { App::Feedback::FeedbackSender::SetOutboxFolder(QString()); }
    QStringList Files() const
    {
        // Reads the folder anew on each call and sorts by name; while the outbox folder does not
        // exist yet the list is simply empty.
        return QDir(m_dir.path() + "/outbox").entryList({"*.json"}, QDir::Files, QDir::Name);
    }
    QString Path(const QString& name) const { return m_dir.path() + "/outbox/" + name; }

private:
    QTemporaryDir m_dir;
};

// Counts the callbacks per value, which lets a test tell a real change from a refused or repeated
// one.
class CountingModelObserver : public IFeedbackModelObserver
{
public:
    void OnUserEmailChanged() override { ++email; }
    void OnFeedbackChanged() override { ++feedback; }
    void OnNPSChanged() override { ++nps; }
    int email = 0, feedback = 0, nps = 0;
};

} // namespace

// A text over the limit is refused whole, leaving the earlier one in place, while a score out of
// range is moved to the nearest end of 0 to 10.
TEST(FeedbackModel, KeepsTextsUpToTheLimitAndClampsTheScore)
{
    FeedbackModel model;
    CountingModelObserver observer;
    model.RegisterEventHandler(&observer);

    model.SetFeedback(QString(1300, 'a'));
    EXPECT_EQ(model.GetFeedback().size(), 1300);
    model.SetFeedback(QString(1301, 'b'));
    // Only 651 characters, so a limit counted in characters would let it through; it is refused
    // because the encoded bytes are counted.
    model.SetFeedback(QString(651, QChar(0x00e9))); // 1302 bytes of UTF-8
    EXPECT_EQ(model.GetFeedback(), QString(1300, 'a'));
    // The two refused texts announced nothing; only the first call changed the value.
    EXPECT_EQ(observer.feedback, 1);

    EXPECT_EQ(model.GetNPS(), -1);
    // The score starts at -1 for "none chosen", so the clamped 0 is a change and is announced. 15
    // becomes 10, the second change, and setting 10 again is none, which makes two.
    model.SetNPS(-5);
    EXPECT_EQ(model.GetNPS(), 0);
    model.SetNPS(15);
    EXPECT_EQ(model.GetNPS(), 10);
    model.SetNPS(10);
    EXPECT_EQ(observer.nps, 2);

    model.SetUserEmail("a@b.org");
    model.SetUserEmail("a@b.org");
    EXPECT_EQ(observer.email, 1);
    // The observer is declared after the model and so is destroyed first; it has to be
    // unregistered while it still exists.
    model.UnregisterEventHandler(&observer);
}

// Follows one request from the call to the file on disk, with refusals while it is pending, and
// then reads the captured log for traces of what the user typed.
TEST(FeedbackSender, OneRequestAtATimeToAPrivateOutboxWithARandomIdAndNothingPrivateInTheLog)
{
    ScopedOutbox outbox;
    Velmora::Test::LogCapture log;
    const auto settings = FreshSettings();
    // The id is 32 upper-case hexadecimal digits and is kept in the store, so a second call on the
    // same store returns the same one.
    const QString userId = GenerateUserId(*settings);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(userId).hasMatch()) << userId.toStdString();
    EXPECT_EQ(GenerateUserId(*settings), userId) << "kept for the install";
    EXPECT_NE(GenerateUserId(*FreshSettings()), userId) << "another install, another id";

    FeedbackSenderController sender(userId);
    struct Observer : IFeedbackSenderObserver
    {
        FeedbackSenderController* sender = nullptr;
        std::vector<std::pair<IFeedbackSender::RequestID, bool>> finished;
        // Starts at 0, which is neither a valid id (positive) nor a refusal (-1), so reading -1
        // later proves that the callback ran and was refused.
        IFeedbackSender::RequestID sendFromInside = 0;
        void OnSendingFinished(IFeedbackSender::RequestID id, bool success) override
        {
            finished.emplace_back(id, success);
            // Still pending while the observers hear of its end.
            sendFromInside = sender->SendNPS(3);
        }
    } observer;
    // Must be set before registering, because the callback sends through this pointer.
    observer.sender = &sender;
    sender.RegisterEventHandler(&observer);

    const QString email = "someone@example.org";
    const QString text = "The preview stutters on my old laptop";
    const auto id = sender.SendFeedback(text, email);
    EXPECT_GT(id, 0);
    // One pending request blocks both kinds, feedback and score alike; the refusal is the return
    // value -1, and no callback follows for it.
    EXPECT_EQ(sender.SendFeedback(text, email), -1);
    EXPECT_EQ(sender.SendNPS(9), -1);
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return !observer.finished.empty(); }));
    EXPECT_EQ(observer.finished.front(), std::make_pair(id, true));
    EXPECT_EQ(observer.sendFromInside, -1);

    const QStringList files = outbox.Files();
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    QFile file(outbox.Path(files.front()));
    // Masks out the owner's bits and expects nothing left: neither the group nor others may read
    // or write a file that holds an address and a message.
    EXPECT_EQ(file.permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                     | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject packet = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(packet["userId"].toString(), userId);
    EXPECT_EQ(packet["email"].toString(), email);
    EXPECT_EQ(packet["text"].toString(), text);
    EXPECT_EQ(packet["kind"].toInt(), 3);
    // toString() gives an empty string for a missing key too, so the check holds whether these
    // fields are absent or empty.
    for (const QString& value : {packet["field3"].toString(), packet["field5"].toString()})
        EXPECT_TRUE(value.isEmpty());

    // Idle again: the next request goes out.
    EXPECT_GT(sender.SendNPS(7), id);
    // Two results in all: the refused calls, including the one made inside the callback, added
    // neither a result nor a file.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return observer.finished.size() == 2; }));
    EXPECT_EQ(outbox.Files().size(), 2);
    sender.UnregisterEventHandler(&observer);

    // Taken after both requests have ended, so the log covers the whole sending. A single word of
    // the message is searched for, which also catches a log line that quotes only part of it.
    const std::string logged = log.Text();
    EXPECT_EQ(logged.find(email.toStdString()), std::string::npos) << logged;
    EXPECT_EQ(logged.find("stutters"), std::string::npos) << logged;
}

// Sends five requests more than the limit and checks by id that the files left are those of the
// latest ones.
TEST(FeedbackSender, TheOutboxKeepsOnlyTheNewestRequests)
{
    ScopedOutbox outbox;
    App::Feedback::FeedbackSender sender;
    // The signal carries the request id as argument 0 and the success flag as argument 1.
    QSignalSpy finished(&sender, &App::Feedback::FeedbackSender::Finished);
    constexpr int limit = App::Feedback::FeedbackSender::kOutboxLimit;
    std::vector<qint64> ids;
    for (int i = 0; i < limit + 5; ++i) {
        // Even rounds send feedback and odd rounds a score, so both kinds count towards the same
        // limit. Waiting after each keeps one request in flight and the files in the order of
        // their ids.
        ids.push_back(i % 2 ? sender.SendNPS(i % 10) : sender.SendFeedback({"a@b.org", "text"}));
        ASSERT_TRUE(Velmora::Test::WaitFor([&] { return finished.size() == i + 1; }));
        EXPECT_TRUE(finished.last().at(1).toBool());
    }
    const QStringList files = outbox.Files();
    ASSERT_EQ(files.size(), limit) << files.join(", ").toStdString();
    std::vector<qint64> kept;
    // The id is read from the file name: the part before the first dot, then what follows the
    // second dash. A name such as a-b-12.json would give 12.
    for (const QString& name : files)
        kept.push_back(name.section('.', 0, 0).section('-', 2).toLongLong());
    // Files() sorts names as text, where 10 comes before 9, so the ids are put in numeric order
    // before they are compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, std::vector<qint64>(ids.end() - limit, ids.end())) << "the oldest five went";
}

// Walks the stored id through consent given, withdrawn and given again, reading both the settings
// store and the id written into each request file.
TEST(FeedbackId, MadeOnlyOnConsentAndRemovedWhenConsentIsWithdrawn)
{
    ScopedOutbox outbox;
    Velmora::Testing::ScopedConsent consent(false);
    const auto settings = FreshSettings();
    settings->Write("FeedbackDialog/UserId", QString(32, 'A')); // left by an earlier consent
    {
        // Constructing the mediator is enough to remove the stored id when there is no consent; no
        // survey has to be offered.
        FeedbackMediator mediator(nullptr, settings, 1);
        EXPECT_TRUE(settings->ReadQString("FeedbackDialog/UserId", QString()).isEmpty())
            << "no consent, no id: a start without it removes an earlier one";
    }
    // The sender is given a function instead of a fixed id, so consent is looked up again as
    // requests are made. The lambda holds its own shared pointer to the store.
    FeedbackSenderController sender([settings] { return ConsentedUserId(*settings); });
    struct Finished : IFeedbackSenderObserver
    {
        int count = 0;
        void OnSendingFinished(IFeedbackSender::RequestID, bool) override { ++count; }
    } finished;
    sender.RegisterEventHandler(&finished);
    // Sends one feedback and returns the id found in its file. The argument is compared with
    // running totals of results and files, so the calls must be numbered 1, 2, 3, 4 in order.
    const auto sentId = [&](int request) {
        EXPECT_GT(sender.SendFeedback("text", "a@b.org"), 0);
        EXPECT_TRUE(Velmora::Test::WaitFor([&] { return finished.count == request; }));
        EXPECT_EQ(outbox.Files().size(), request);
        // Names are sorted, and the last one is taken as the newest request.
        QFile file(outbox.Path(outbox.Files().last()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object()["userId"].toString();
    };
    const auto stored = [&] { return settings->ReadQString("FeedbackDialog/UserId", QString()); };
    // Without consent the request is still saved, only with no id in it and none made in the
    // store.
    EXPECT_EQ(sentId(1), "");
    EXPECT_EQ(stored(), "");

    consent.Set(true);
    // The first request after consent makes the id and stores it, so the file and the store agree.
    const QString made = sentId(2);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(made).hasMatch()) << made.toStdString();
    EXPECT_EQ(stored(), made);
    {
        FeedbackMediator mediator(nullptr, settings, 2);
        EXPECT_EQ(stored(), made) << "kept while agreed";
    }

    consent.Set(false);
    // By the end of a request made after consent was withdrawn, the stored id has been removed as
    // well.
    EXPECT_EQ(sentId(3), "");
    EXPECT_EQ(stored(), "") << "withdrawn: the id is gone";
    consent.Set(true);
    EXPECT_NE(sentId(4), made) << "a new consent, a new id";
    sender.UnregisterEventHandler(&finished);
}

// A failure to write does not show in the return value: the caller gets an id and learns of the
// failure from the Finished signal.
TEST(FeedbackSender, AnOutboxThatCannotBeWrittenReportsFailure)
{
    QTemporaryDir dir;
    // A plain file at the folder's path stops the folder from being created whatever rights the
    // user running the tests has, which permission bits would not do for root.
    QFile blocker(dir.path() + "/outbox");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    App::Feedback::FeedbackSender::SetOutboxFolder(dir.path() + "/outbox");
    App::Feedback::FeedbackSender sender;
    QSignalSpy finished(&sender, &App::Feedback::FeedbackSender::Finished);
    const auto id = sender.SendNPS(4);
    // wait() counts only signals that arrive after it starts, so this also needs Finished to come
    // later than the return of SendNPS.
    ASSERT_TRUE(finished.wait(Velmora::Test::kGenerousMs));
    EXPECT_EQ(finished.at(0).at(0).value<qint64>(), id);
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    App::Feedback::FeedbackSender::SetOutboxFolder(QString());
}

// Meets the conditions one by one and reads the label after each step; the reason shown moves from
// the address to the message and then to the consent.
TEST(FeedbackDialog, SendWaitsForConsentAValidAddressAndAMessageWithinTheLimitAndSaysWhy)
{
    FeedbackDialog dialog(nullptr);
    dialog.SetMaxFeedbackLength(1300);
    dialog.ShowPrivacyPolicy(true);
    // A child widget reports isVisible() as true only while its window is shown, so the dialog has
    // to be shown for the visibility checks.
    dialog.show();
    auto* send = dialog.findChild<QToolButton*>("sendButton");
    auto* email = dialog.findChild<QLineEdit*>("emailField");
    auto* message = dialog.findChild<QPlainTextEdit*>("descriptionField");
    auto* consent = dialog.findChild<QCheckBox*>("privacyPolicyCheckBox");
    auto* why = dialog.findChild<QLabel*>("validationLabel");
    // findChild returns null when no child of that type has the name, so the test stops here
    // before using one.
    ASSERT_TRUE(send && email && message && consent && why);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(consent->isVisible());

    QSignalSpy emailChanged(&dialog, &FeedbackDialog::EmailChanged);
    // Setting the address from code announces nothing; only the user's typing does.
    dialog.SetEmail("not an address");
    EXPECT_EQ(emailChanged.count(), 0);
    QTest::keyClicks(email, "x"); // typed: checked and announced
    EXPECT_EQ(emailChanged.count(), 1);
    EXPECT_TRUE(why->text().contains("valid email")) << why->text().toStdString();

    email->clear();
    QTest::keyClicks(email, "me@example.org");
    EXPECT_TRUE(why->text().contains("message")) << why->text().toStdString();
    // Exactly the limit is accepted, which leaves the missing consent as the only obstacle.
    dialog.SetFeedback(QString(1300, 'x'));
    EXPECT_FALSE(send->isEnabled()) << "no consent yet";
    EXPECT_TRUE(why->text().contains("Privacy Policy")) << why->text().toStdString();
    consent->setChecked(true);
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(why->text().isEmpty());

    // One character over, with the address valid and the box still ticked, so the length alone
    // disables the button.
    dialog.SetFeedback(QString(1301, 'x'));
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(why->text().contains("too long")) << why->text().toStdString();
    dialog.SetFeedback("ok");

    // Once the policy is no longer shown, the box plays no part.
    consent->setChecked(false);
    dialog.hide();
    dialog.ShowPrivacyPolicy(false);
    dialog.show();
    EXPECT_FALSE(consent->isVisible());
    // The box is unticked and the other fields are valid, so the button can only be enabled
    // because the hidden policy no longer counts.
    EXPECT_TRUE(send->isEnabled());
}

// Radio buttons in a group exclude each other: checking 7 unchecks 3, and each of the two toggles
// emits RatingChanged.
TEST(NPSDialog, ChoosingAnotherScoreMovesThePictureAndAnnouncesBothButtons)
{
    NPSDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetRating(), -1);
    dialog.SetRating(3);
    // Created after SetRating(3), so the first choice is not among the signals counted.
    QSignalSpy changed(&dialog, &NPSDialog::RatingChanged);
    dialog.findChild<QRadioButton*>("button7")->setChecked(true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(dialog.GetRating(), 7);
    EXPECT_TRUE(dialog.findChild<QLabel*>("emoji7")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QLabel*>("emoji3")->isEnabled());
}

namespace {

// Answers the survey dialogs that come up while it lives: records which one, then closes it
// (rejected) or lets `act` handle it. It answers through `dialogs` (the test's own, which takes
// the message boxes too) or through one of its own.
class ModalRecorder
{
public:
    explicit ModalRecorder(std::function<void(QDialog*)> act = {},
                           Velmora::Test::DialogAnswerer* dialogs = nullptr)
        : m_own(dialogs ? nullptr : std::make_unique<Velmora::Test::DialogAnswerer>())
        , m_dialogs(dialogs ? *dialogs : *m_own)
    {
        // The stored callback captures this, so it may not outlive the recorder; the destructor
        // stops the answering, which matters most for an answerer lent by the test.
        m_dialogs.AnswerEveryModal([this, act = std::move(act)](QDialog& dialog) {
            // className() includes the namespaces, hence the full names in the expectations.
            shown.push_back(dialog.metaObject()->className());
            if (act)
                act(&dialog);
            else
                dialog.reject();
        });
    }
    ~ModalRecorder() { m_dialogs.StopAnswering(Velmora::Util::DialogKind::Modal); }
    std::vector<std::string> shown;

private:
    // Must stay declared before m_dialogs: members are initialised in this order, and the
    // reference may be bound to the object held here.
    std::unique_ptr<Velmora::Test::DialogAnswerer> m_own;
    Velmora::Test::DialogAnswerer& m_dialogs;
};

} // namespace

// Every launch uses the same store with a mediator of its own. The dialogs are rejected, so
// nothing is marked as sent and each survey returns ten launches later: 3, 13, 23 and 5, 15, 25.
TEST(Surveys, AreDueOnTheirLaunchNumbersUntilSent)
{
    const auto settings = FreshSettings();
    for (std::uint64_t launch = 1; launch <= 30; ++launch) {
        SCOPED_TRACE(launch);
        FeedbackMediator mediator(nullptr, settings, launch);
        // Has to exist before the offer, because a modal dialog holds up the call until something
        // closes it.
        ModalRecorder recorder;
        mediator.OfferSurveysAtQuit();
        std::vector<std::string> expected;
        if (launch == 3 || launch == 13 || launch == 23)
            expected.push_back("Velmora::Converter::Feedback::FeedbackDialog");
        if (launch == 5 || launch == 15 || launch == 25)
            expected.push_back("Velmora::Converter::Feedback::NPSDialog");
        EXPECT_EQ(recorder.shown, expected);
    }
    // Marks only the feedback form as sent: launch 13 now shows nothing, while the score question
    // still comes at 15.
    settings->Write("FeedbackDialog/IsSent", true);
    for (std::uint64_t launch : {13, 15}) {
        FeedbackMediator mediator(nullptr, settings, launch);
        ModalRecorder recorder;
        mediator.OfferSurveysAtQuit();
        EXPECT_EQ(recorder.shown.size(), launch == 15 ? 1u : 0u) << launch;
    }
}

TEST(Surveys, NoSurveyWhenTheQuitWasNotTheUsers)
{
    // Launch 3 would bring up the feedback form, so an empty list is due to the condition
    // returning false.
    FeedbackMediator mediator(nullptr, FreshSettings(), 3);
    mediator.SetQuitSurveyCondition([] { return false; });
    ModalRecorder recorder;
    mediator.OfferSurveysAtQuit();
    EXPECT_TRUE(recorder.shown.empty());
}

TEST(Surveys, SendPressedTwiceWhilePendingSendsOnceThenRecordsItAndCloses)
{
    ScopedOutbox outbox;
    // Declared first because the recorder borrows it and the message box shown after saving is
    // answered by it too.
    Velmora::Test::DialogAnswerer alerts;
    alerts.Button(QMessageBox::Ok);
    const auto settings = FreshSettings();
    FeedbackMediator mediator(nullptr, settings, 3);
    ModalRecorder recorder(
        [](QDialog* dialog) {
            QTest::keyClicks(dialog->findChild<QLineEdit*>("emailField"), "me@example.org");
            dialog->findChild<QPlainTextEdit*>("descriptionField")->setPlainText("Works well");
            dialog->findChild<QCheckBox*>("privacyPolicyCheckBox")->setChecked(true);
            auto* send = dialog->findChild<QToolButton*>("sendButton");
            send->click();
            // Comes while the first request is pending; one file in the outbox afterwards shows
            // that it started no second request.
            send->click();
            // The user waits: the form closes itself once the feedback is saved.
            EXPECT_TRUE(Velmora::Test::WaitFor([&] { return !dialog->isVisible(); }));
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        },
        &alerts);
    mediator.OfferSurveysAtQuit();
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(outbox.Files().size(), 1);
    // Each read passes the opposite value as its default, so a key that was never written would
    // fail the check.
    EXPECT_TRUE(settings->ReadBool("FeedbackDialog/IsSent", false));
    EXPECT_FALSE(settings->ReadBool("FeedbackDialog/ShouldShowPrivacyPolicyLink", true));
    ASSERT_EQ(alerts.Messages().size(), 1u);
    EXPECT_EQ(alerts.Messages()[0].text, "Saved on this computer; this version sends nothing");
    // After a successful send the message is cleared, but the address stays for the next time.
    EXPECT_TRUE(mediator.GetFeedbackDialog()->GetFeedback().isEmpty());
    EXPECT_EQ(mediator.GetFeedbackDialog()->GetEmail(), "me@example.org");
}

// A failed save must not count as sent: the question stays open, its flag stays unset, and launch
// 15 asks again.
TEST(Surveys, AFailedScoreLeavesTheQuestionOpenAndItComesAgain)
{
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/outbox");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    App::Feedback::FeedbackSender::SetOutboxFolder(dir.path() + "/outbox");
    Velmora::Test::DialogAnswerer alerts;
    alerts.Button(QMessageBox::Ok);
    const auto settings = FreshSettings();
    {
        FeedbackMediator mediator(nullptr, settings, 5);
        // Guards against a callback that never ran or left early at its ASSERT, which returns only
        // from the lambda.
        bool sentOnce = false;
        ModalRecorder recorder(
            [&](QDialog* dialog) {
                auto* send = dialog->findChild<QPushButton*>("sendButton");
                EXPECT_FALSE(send->isEnabled());
                dialog->findChild<QRadioButton*>("button9")->setChecked(true);
                ASSERT_TRUE(send->isEnabled());
                send->click();
                sentOnce = true;
                EXPECT_TRUE(Velmora::Test::WaitFor([&] { return alerts.Messages().size() == 1; }));
                EXPECT_TRUE(dialog->isVisible()) << "the question stays open after a failure";
                // The dialog does not close itself after a failure, so it is rejected here to let
                // OfferSurveysAtQuit return.
                dialog->reject();
            },
            &alerts);
        mediator.OfferSurveysAtQuit();
        EXPECT_TRUE(sentOnce);
        ASSERT_EQ(alerts.Messages().size(), 1u);
        EXPECT_EQ(alerts.Messages()[0].text, "Saving feedback failed");
    }
    EXPECT_FALSE(settings->ReadBool("NPSDialog/IsSent", false));
    App::Feedback::FeedbackSender::SetOutboxFolder(QString());
    FeedbackMediator later(nullptr, settings, 15);
    ModalRecorder recorder;
    later.OfferSurveysAtQuit();
    EXPECT_EQ(recorder.shown, std::vector<std::string>{"Velmora::Converter::Feedback::NPSDialog"});
}
