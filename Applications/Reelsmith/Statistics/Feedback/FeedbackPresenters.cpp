/*
 * Connects each survey dialog to the shared model and sender, and remembers in the settings that a
 * survey was answered. An edit goes from the dialog to the model, whose notice comes back to the
 * presenters as observers; Send passes the model's values to the sender and keeps the request id.
 * When the sender reports that id, the base class records success, closes the dialog and shows the
 * result. The subclasses supply the settings key and the launch numbers.
 */
#include "FeedbackPresenters.h"

#include "Applications/Reelsmith/Statistics/Feedback/FeedbackDialog.h"
#include "Applications/Reelsmith/Statistics/Feedback/NPSDialog.h"
#include "BaseFacets/ScopedFunctionCall.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/DialogService.h"
#include "ProgramShell/ISettingsManager.h"

#include <QCoreApplication>

#include <glog/logging.h>

#include <algorithm>
#include <set>

namespace Velmora::Converter::Feedback {

namespace {

const std::string KEY_FEEDBACK_SENT = "IsSent";
const std::string SETTINGS_KEY = "FeedbackDialog";
const std::string KEY_SHOW_PRIVACY_POLICY_LINK = "FeedbackDialog/ShouldShowPrivacyPolicyLink";
const std::string NPS_SETTINGS_KEY = "NPSDialog";
// The two sets share no number, so one launch never brings up both surveys at quit.
const std::set<std::uint64_t> SHOW_FEEDBACK_LAUNCH_ORDINALS = {3, 13, 23};
const std::set<std::uint64_t> SHOW_NPS_LAUNCH_ORDINALS = {5, 15, 25};

QString Tr(const char* text)
{
    return QCoreApplication::translate("FeedbackDialog", text);
}

} // namespace

// ---- base -------------------------------------------------------------------------------------

BaseDialogPresenter::BaseDialogPresenter(std::shared_ptr<IFeedbackSender> sender,
                                         std::shared_ptr<FeedbackModel> model, QDialog* dialog,
                                         std::shared_ptr<App::ISettingsManager> settings,
                                         std::uint64_t launchCount)
    : m_sender(std::move(sender))
    , m_model(std::move(model))
    , m_settings(std::move(settings))
    , m_launchCount(launchCount)
    , m_dialog(dialog)
{
    // The model and the sender get a plain pointer to this object, which the destructor must take
    // back. The shared pointers held here keep both alive until then.
    m_model->RegisterEventHandler(this);
    m_sender->RegisterEventHandler(this);
    if (m_dialog)
        m_dialog->setWindowFlags(m_dialog->windowFlags() | Qt::CustomizeWindowHint
                                 | Qt::WindowCloseButtonHint);
}

BaseDialogPresenter::~BaseDialogPresenter()
{
    m_sender->UnregisterEventHandler(this);
    m_model->UnregisterEventHandler(this);
}

// Deletes the object with its last reference, so it must live on the heap. The count is returned
// from a local because the members are gone by then.
long BaseDialogPresenter::Release() const
{
    const long count = m_refCount.Release();
    if (count == 0)
        delete this;
    return count;
}

// Returns only when the dialog has closed. True after a successful send, which ends it with
// Accepted; false when the dialog no longer exists.
bool BaseDialogPresenter::ExecDialog()
{
    if (!m_dialog)
        return false;
    return Util::ExecDialog(*m_dialog) == QDialog::Accepted;
}

bool BaseDialogPresenter::IsFeedbackSent() const
{
    return m_settings->ReadBool(GetIsFeedbackSentKey(), false);
}

// The key differs per survey, "FeedbackDialog/IsSent" or "NPSDialog/IsSent", so answering one does
// not silence the other.
std::string BaseDialogPresenter::GetIsFeedbackSentKey() const
{
    return GetSettingsKey() + "/" + KEY_FEEDBACK_SENT;
}

// Both presenters listen to the same sender and hear of each other's requests, so an id other than
// the pending one is ignored.
void BaseDialogPresenter::OnSendingFinished(IFeedbackSender::RequestID id, bool success)
{
    if (id != m_pending)
        return;
    // Cleared before the alert box opens, so a second report of the same id does nothing.
    m_pending = -1;
    LOG(INFO) << __PRETTY_FUNCTION__ << ": "
              << "Feedback sending finished with status" << (success ? 1 : 0);
    // After a failure the flag stays unset and the dialog stays open, so the user can try again
    // with the text still there.
    if (success) {
        m_settings->Write(GetIsFeedbackSentKey(), true);
        m_settings->Sync();
        if (m_dialog)
            m_dialog->done(QDialog::Accepted);
    }
    ShowFinishedAlertBox(success);
}

void BaseDialogPresenter::ShowFinishedAlertBox(bool success)
{
    Util::AlertBox box(success ? Util::AlertBox::Information : Util::AlertBox::Error, Tr("Leave feedback..."),
                       success ? Tr("Saved on this computer; this version sends nothing")
                               : Tr("Saving feedback failed"),
                       QMessageBox::Cancel, m_dialog.data(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.SetButtonText(QMessageBox::Cancel, Tr("Close"));
    box.SetInformativeText(success ? Tr("Thanks for your time!")
                                   : Tr("Your feedback could not be saved on this computer."));
    box.Exec();
}

// ---- feedback form ----------------------------------------------------------------------------

FeedbackDialogPresenter::FeedbackDialogPresenter(std::shared_ptr<IFeedbackSender> sender,
                                                 std::shared_ptr<FeedbackModel> model, FeedbackDialog* dialog,
                                                 std::shared_ptr<App::ISettingsManager> settings,
                                                 std::uint64_t launchCount)
    : BaseDialogPresenter(std::move(sender), std::move(model), dialog, std::move(settings), launchCount)
    , m_feedbackDialog(dialog)
{
    if (!dialog)
        return;
    // Shown by default, until a first successful send stores false under this key.
    dialog->ShowPrivacyPolicy(m_settings->ReadBool(KEY_SHOW_PRIVACY_POLICY_LINK, true));
    // The form checks against the model's own limit. With a larger one, Send could be enabled for
    // a text the model had ignored, and an older text would go out.
    dialog->SetMaxFeedbackLength(m_model->GetMaxFeedbackLength());
    connect(dialog, &FeedbackDialog::SendRequested, this, &FeedbackDialogPresenter::OnSendRequested);
    connect(dialog, &FeedbackDialog::FeedbackChanged, this, [this] {
        // While the flag is set, OnFeedbackChanged does not write the text back into the field
        // being typed in. The scope object clears the flag on leaving the lambda.
        Core::ScopedFunctionCall updating([this] { m_updating = true; }, [this] { m_updating = false; });
        if (m_feedbackDialog)
            m_model->SetFeedback(m_feedbackDialog->GetFeedback());
    });
    connect(dialog, &FeedbackDialog::EmailChanged, this, [this] {
        Core::ScopedFunctionCall updating([this] { m_updating = true; }, [this] { m_updating = false; });
        if (m_feedbackDialog)
            m_model->SetUserEmail(m_feedbackDialog->GetEmail());
    });
}

// On launch 13 the form is due unless feedback was already sent; on launch 14 it is not.
bool FeedbackDialogPresenter::NeedToShowDialog() const
{
    return !IsFeedbackSent() && SHOW_FEEDBACK_LAUNCH_ORDINALS.count(m_launchCount) > 0;
}

std::string FeedbackDialogPresenter::GetSettingsKey() const
{
    return SETTINGS_KEY;
}

void FeedbackDialogPresenter::OnUserEmailChanged()
{
    if (!m_updating && m_feedbackDialog)
        m_feedbackDialog->SetEmail(m_model->GetUserEmail());
}

// For changes that did not start in this form. SetFeedback makes the dialog emit FeedbackChanged,
// which calls the model again with the same text, and the model's equality check ends the round.
void FeedbackDialogPresenter::OnFeedbackChanged()
{
    if (!m_updating && m_feedbackDialog)
        m_feedbackDialog->SetFeedback(m_model->GetFeedback());
}

// A second click while a request is pending is ignored, so one message is not stored twice.
void FeedbackDialogPresenter::OnSendRequested()
{
    if (IsSendingInProgress())
        return;
    // The end is recognised by this id, so the sender must not report it before the call returns.
    m_pending = m_sender->SendFeedback(m_model->GetFeedback(), m_model->GetUserEmail());
}

// Must do its part before the base call, which resets m_pending; the id test would fail
// afterwards. The base call's Sync also saves the link setting written here.
void FeedbackDialogPresenter::OnSendingFinished(IFeedbackSender::RequestID id, bool success)
{
    if (success && id == m_pending) {
        m_settings->Write(KEY_SHOW_PRIVACY_POLICY_LINK, false);
        if (m_feedbackDialog) {
            m_feedbackDialog->ShowPrivacyPolicy(false);
            m_feedbackDialog->ClearFeedback();
        }
    }
    BaseDialogPresenter::OnSendingFinished(id, success);
}

void FeedbackDialogPresenter::SetPrivacyPolicyURL(const QString& url)
{
    if (m_feedbackDialog)
        m_feedbackDialog->SetPrivacyPolicyURL(url);
}

void FeedbackDialogPresenter::SetTechnicalSupportURL(const QString& url)
{
    if (m_feedbackDialog)
        m_feedbackDialog->SetTechnicalSupportURL(url);
}

// ---- recommendation ---------------------------------------------------------------------------

NPSDialogPresenter::NPSDialogPresenter(std::shared_ptr<IFeedbackSender> sender,
                                       std::shared_ptr<FeedbackModel> model, NPSDialog* dialog,
                                       std::shared_ptr<App::ISettingsManager> settings,
                                       std::uint64_t launchCount)
    : BaseDialogPresenter(std::move(sender), std::move(model), dialog, std::move(settings), launchCount)
    , m_npsDialog(dialog)
{
    if (!dialog)
        return;
    // Send stays off until OnNPSChanged reports a first score.
    dialog->SetSendEnabled(false);
    connect(dialog, &NPSDialog::RatingChanged, this, [this] {
        // A negative rating means none is chosen. Passed on, it would be clamped to 0 and recorded
        // as a real score.
        if (m_npsDialog && m_npsDialog->GetRating() >= 0)
            m_model->SetNPS(m_npsDialog->GetRating());
    });
    connect(dialog, &NPSDialog::SendRequested, this, &NPSDialogPresenter::OnSendRequested);
}

bool NPSDialogPresenter::NeedToShowDialog() const
{
    return !IsFeedbackSent() && SHOW_NPS_LAUNCH_ORDINALS.count(m_launchCount) > 0;
}

std::string NPSDialogPresenter::GetSettingsKey() const
{
    return NPS_SETTINGS_KEY;
}

// Runs for a change from any source, so the dialog follows the model. If SetRating emits
// RatingChanged in turn, the model sees an equal score and stops there.
void NPSDialogPresenter::OnNPSChanged()
{
    if (!m_npsDialog)
        return;
    m_npsDialog->SetSendEnabled(true);
    m_npsDialog->SetRating(std::clamp(m_model->GetNPS(), 0, 10));
}

void NPSDialogPresenter::OnSendRequested()
{
    if (IsSendingInProgress())
        return;
    // The score comes from the model, already within 0..10 once a rating was made.
    m_pending = m_sender->SendNPS(m_model->GetNPS());
}

} // namespace Velmora::Converter::Feedback
