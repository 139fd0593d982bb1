/*
 * Wires the survey parts together and decides at quit whether to open a dialog. The model and the
 * sender are made first because both presenters share them; the dialogs come next, and a presenter
 * joins each dialog to that shared pair only when there is a settings store. Quitting runs
 * OfferAtQuit for the feedback form and then for the recommendation, while the Exec methods open a
 * dialog on demand.
 */
#include "FeedbackMediator.h"

#include "Applications/Reelsmith/Statistics/AppLaunchCounter.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackDialog.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackModel.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackPresenters.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackSender.h"
#include "Applications/Reelsmith/Statistics/Feedback/NPSDialog.h"
#include "ProgramShell/Application.h"
#include "ProgramShell/ILinksManager.h"

#include <QCoreApplication>

#include <glog/logging.h>

namespace Velmora::Converter::Feedback {

namespace {
constexpr int PrivacyPolicyLinkKey = 73;
constexpr int TechnicalSupportLinkKey = CONTACT_SUPPORT_menu;
} // namespace

namespace {

// A failure to read the count becomes 0, a launch number on neither survey's list, so the quit
// surveys stay silent and the program still starts.
std::uint64_t LaunchCount()
{
    try {
        return AppLaunchCounter::GetInstance().GetLaunchCount();
    } catch (const std::exception& e) {
        LOG(WARNING) << "No launch count for the surveys: " << e.what();
        return 0;
    }
}

// Null when there is no application object; the mediator then makes no presenters.
std::shared_ptr<App::ISettingsManager> ApplicationSettings()
{
    auto* app = App::Application::Instance();
    return app ? app->GetSettingsManager() : nullptr;
}

} // namespace

FeedbackMediator::FeedbackMediator(QWidget* parent)
    : FeedbackMediator(parent, ApplicationSettings(), LaunchCount())
{
}

FeedbackMediator::FeedbackMediator(QWidget* parent, std::shared_ptr<App::ISettingsManager> settings,
                                   std::uint64_t launchCount)
    : m_model(std::make_shared<FeedbackModel>())
{
    // The id is made only once the user agrees to usage statistics, and goes when they no longer do.
    if (settings)
        ConsentedUserId(*settings);
    // The lambda holds its own reference to the settings and looks the id up on each call, so a
    // change of consent made later is respected. Without settings the id is empty.
    m_sender = std::make_shared<FeedbackSenderController>(
        std::function<QString()>([settings] { return settings ? ConsentedUserId(*settings) : QString(); }));
    m_npsDialog = new NPSDialog(parent);
    m_feedbackDialog = new FeedbackDialog(parent);
    if (settings) {
        m_npsPresenter = new NPSDialogPresenter(m_sender, m_model, m_npsDialog.data(), settings, launchCount);
        // The typed pointer is kept for the two URL setters below, since the member holds only the
        // base type.
        auto* feedback =
            new FeedbackDialogPresenter(m_sender, m_model, m_feedbackDialog.data(), settings, launchCount);
        m_feedbackPresenter = feedback;
        if (auto* app = App::Application::Instance()) {
            feedback->SetPrivacyPolicyURL(app->GetUrl(PrivacyPolicyLinkKey));
            feedback->SetTechnicalSupportURL(app->GetUrl(TechnicalSupportLinkKey));
        }
    }
    // Qt calls slots in the order they were connected, so the form comes first. Each presenter is
    // the context object of its connection: destroying it cuts the connection, and with it the
    // captured `this`.
    if (auto* core = QCoreApplication::instance()) {
        if (m_feedbackPresenter)
            QObject::connect(core, &QCoreApplication::aboutToQuit, m_feedbackPresenter.get(),
                             [this] { OfferAtQuit(m_feedbackPresenter); });
        if (m_npsPresenter)
            QObject::connect(core, &QCoreApplication::aboutToQuit, m_npsPresenter.get(),
                             [this] { OfferAtQuit(m_npsPresenter); });
    }
}

FeedbackMediator::~FeedbackMediator()
{
    // Presenters go before the dialogs, the sender and the model they work with.
    m_npsPresenter.reset();
    m_feedbackPresenter.reset();
    // The recommendation dialog has no parent: it goes with the mediator.
    delete m_npsDialog.data();
    // The feedback form goes with its parent window; one made without a parent goes here.
    if (m_feedbackDialog && !m_feedbackDialog->parent())
        delete m_feedbackDialog.data();
    m_feedbackDialog.clear();
    m_sender.reset();
    m_model.reset();
}

void FeedbackMediator::Retranslate(const QString& productName, const QString& windowTitle)
{
    // The dialogs are held by QPointer, which turns null if a parent window has already deleted
    // them.
    if (m_npsDialog) {
        m_npsDialog->SetTitle(windowTitle);
        m_npsDialog->SetProductName(productName);
    }
    if (m_feedbackDialog) {
        m_feedbackDialog->SetTitle(windowTitle);
        m_feedbackDialog->SetProductName(productName);
    }
}

bool FeedbackMediator::ExecFeedbackDialog()
{
    // Skips NeedToShowDialog and the quit condition. False also when there is no presenter.
    return m_feedbackPresenter && m_feedbackPresenter->ExecDialog();
}

bool FeedbackMediator::ExecNPSDialog()
{
    return m_npsPresenter && m_npsPresenter->ExecDialog();
}

void FeedbackMediator::SetQuitSurveyCondition(std::function<bool()> condition)
{
    m_quitCondition = std::move(condition);
}

void FeedbackMediator::OfferSurveysAtQuit()
{
    OfferAtQuit(m_feedbackPresenter);
    OfferAtQuit(m_npsPresenter);
}

void FeedbackMediator::OfferAtQuit(const boost::intrusive_ptr<BaseDialogPresenter>& presenter)
{
    // The copy keeps the presenter alive while its dialog runs an event loop, even if the member
    // behind the reference is reset meanwhile.
    const boost::intrusive_ptr<BaseDialogPresenter> held = presenter;
    // With no condition set, the survey may go ahead. The condition is asked once per presenter,
    // not once per quit.
    if (!held || (m_quitCondition && !m_quitCondition()))
        return;
    if (held->NeedToShowDialog())
        held->ExecDialog();
}

FeedbackDialog* FeedbackMediator::GetFeedbackDialog() const
{
    return m_feedbackDialog.data();
}

NPSDialog* FeedbackMediator::GetNPSDialog() const
{
    return m_npsDialog.data();
}

} // namespace Velmora::Converter::Feedback
