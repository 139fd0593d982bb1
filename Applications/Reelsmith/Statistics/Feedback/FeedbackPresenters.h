#pragma once
// The survey presenters: each keeps its dialog and the model in step, sends on request (one
// request at a time), records a successful send in the application settings and reports the
// outcome in an alert box. Whether a survey is due at quit depends on the launch number.

#include "Applications/Reelsmith/Statistics/Feedback/FeedbackModel.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackSender.h"
#include "BaseFacets/RefCount.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

namespace Velmora::App {
class ISettingsManager;
} // namespace Velmora::App

namespace Velmora::Converter::Feedback {

class FeedbackDialog;
class NPSDialog;

class BaseDialogPresenter : public QObject,
                            public virtual IRefCountable,
                            public IFeedbackSenderObserver,
                            public IFeedbackModelObserver
{
    Q_OBJECT

public:
    long AddRef() const override { return m_refCount.AddRef(); }
    long GetRefCount() const override { return m_refCount.GetRefCount(); }
    long Release() const override;

    // Whether the survey is to be offered at this quit.
    virtual bool NeedToShowDialog() const = 0;
    void OnSendingFinished(IFeedbackSender::RequestID id, bool success) override;
    virtual std::string GetSettingsKey() const = 0;

    // Runs the dialog modally; true when it ended accepted.
    bool ExecDialog();
    bool IsFeedbackSent() const;
    std::string GetIsFeedbackSentKey() const;
    bool IsSendingInProgress() const { return m_pending != -1; }

protected:
    BaseDialogPresenter(std::shared_ptr<IFeedbackSender> sender, std::shared_ptr<FeedbackModel> model,
                        QDialog* dialog, std::shared_ptr<App::ISettingsManager> settings,
                        std::uint64_t launchCount);
    ~BaseDialogPresenter() override;

    void ShowFinishedAlertBox(bool success);

    std::shared_ptr<IFeedbackSender> m_sender;
    std::shared_ptr<FeedbackModel> m_model;
    std::shared_ptr<App::ISettingsManager> m_settings;
    const std::uint64_t m_launchCount;
    IFeedbackSender::RequestID m_pending = -1;
    QPointer<QDialog> m_dialog;

private:
    mutable RefCountImpl m_refCount;
};

class FeedbackDialogPresenter : public BaseDialogPresenter
{
    Q_OBJECT

public:
    FeedbackDialogPresenter(std::shared_ptr<IFeedbackSender> sender, std::shared_ptr<FeedbackModel> model,
                            FeedbackDialog* dialog, std::shared_ptr<App::ISettingsManager> settings,
                            std::uint64_t launchCount);

    bool NeedToShowDialog() const override;
    void OnSendingFinished(IFeedbackSender::RequestID id, bool success) override;
    std::string GetSettingsKey() const override;
    void OnUserEmailChanged() override;
    void OnFeedbackChanged() override;
    void OnNPSChanged() override {}

    void OnSendRequested();
    void SetPrivacyPolicyURL(const QString& url);
    void SetTechnicalSupportURL(const QString& url);

private:
    QPointer<FeedbackDialog> m_feedbackDialog;
    bool m_updating = false;
};

class NPSDialogPresenter : public BaseDialogPresenter
{
    Q_OBJECT

public:
    NPSDialogPresenter(std::shared_ptr<IFeedbackSender> sender, std::shared_ptr<FeedbackModel> model,
                       NPSDialog* dialog, std::shared_ptr<App::ISettingsManager> settings,
                       std::uint64_t launchCount);

    bool NeedToShowDialog() const override;
    std::string GetSettingsKey() const override;
    void OnUserEmailChanged() override {}
    void OnFeedbackChanged() override {}
    void OnNPSChanged() override;

    void OnSendRequested();

private:
    QPointer<NPSDialog> m_npsDialog;
};

} // namespace Velmora::Converter::Feedback
