#pragma once
// Builds the feedback model, the sender, both survey dialogs and their presenters, and offers the
// surveys when the program quits on their launch numbers. The main window owns one.

#include <boost/intrusive_ptr.hpp>

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace Velmora::App {
class ISettingsManager;
} // namespace Velmora::App

class QDialog;
class QWidget;

namespace Velmora::Converter::Feedback {

class BaseDialogPresenter;
class FeedbackDialog;
class FeedbackModel;
class IFeedbackSender;
class NPSDialog;

class FeedbackMediator
{
public:
    // Takes the application settings store and the launch count from the application.
    explicit FeedbackMediator(QWidget* parent);
    FeedbackMediator(QWidget* parent, std::shared_ptr<App::ISettingsManager> settings,
                     std::uint64_t launchCount);
    ~FeedbackMediator();
    FeedbackMediator(const FeedbackMediator&) = delete;
    FeedbackMediator& operator=(const FeedbackMediator&) = delete;

    void Retranslate(const QString& productName, const QString& windowTitle);
    // The feedback form now, whatever the launch number; true when it ended accepted.
    bool ExecFeedbackDialog();
    bool ExecNPSDialog();

    // Asked at quit before any survey is offered; a survey is offered only when it answers true
    // (a quit the user chose, not the end of the desktop session or a termination signal).
    void SetQuitSurveyCondition(std::function<bool()> condition);
    // What the application's aboutToQuit runs: the feedback form first, then the recommendation.
    void OfferSurveysAtQuit();

    FeedbackDialog* GetFeedbackDialog() const;
    NPSDialog* GetNPSDialog() const;
    std::shared_ptr<FeedbackModel> GetModel() const { return m_model; }

private:
    void OfferAtQuit(const boost::intrusive_ptr<BaseDialogPresenter>& presenter);

    std::shared_ptr<FeedbackModel> m_model;
    std::shared_ptr<IFeedbackSender> m_sender;
    QPointer<NPSDialog> m_npsDialog;
    QPointer<FeedbackDialog> m_feedbackDialog;
    boost::intrusive_ptr<BaseDialogPresenter> m_feedbackPresenter;
    boost::intrusive_ptr<BaseDialogPresenter> m_npsPresenter;
    std::function<bool()> m_quitCondition;
};

} // namespace Velmora::Converter::Feedback
