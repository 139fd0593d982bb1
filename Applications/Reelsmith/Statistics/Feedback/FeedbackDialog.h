#pragma once
// The feedback form: greeting, e-mail, message, consent to the privacy policy and Send. A passive
// view: it checks what is typed, says what is missing, enables Send and emits signals; the
// feedback presenter moves the data and decides when the form is shown.

#include "Velmora/Pointers.h"

#include <QColor>
#include <QDialog>
#include <QString>

class Ui_FeedbackDialog;

namespace Velmora::Converter::Feedback {

class FeedbackDialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QColor accentColor READ GetAccentColor WRITE SetAccentColor)
    Q_PROPERTY(int accentFontSize READ GetAccentFontSize WRITE SetAccentFontSize)
    Q_PROPERTY(QString linkStyle READ GetLinkStyle WRITE SetLinkStyle)

public:
    explicit FeedbackDialog(QWidget* parent);
    ~FeedbackDialog() override;

    QString GetEmail() const;
    // Emits nothing and leaves Send as it is.
    void SetEmail(const QString& email);
    QString GetFeedback() const;
    // Re-checks Send and emits FeedbackChanged, as an edit does.
    void SetFeedback(const QString& text);
    void ClearFeedback();

    void SetMaxFeedbackLength(int bytes);
    void ShowPrivacyPolicy(bool show);
    bool IsPrivacyPolicyShown() const { return m_showPrivacyPolicy; }

    // Empty or a plausible address ("name@example.com").
    bool CheckValidEmailField() const;
    // Not empty and at most the maximum length in bytes of UTF-8.
    bool CheckValidDescriptionField() const;
    // What keeps Send disabled, for the user; empty when Send is enabled.
    QString GetValidationMessage() const;

    void SetTitle(const QString& title);
    void SetProductName(const QString& name);
    void SetPrivacyPolicyURL(const QString& url);
    void SetTechnicalSupportURL(const QString& url);
    void SetAccentColor(const QColor& color);
    QColor GetAccentColor() const { return m_accentColor; }
    void SetAccentFontSize(int pixels);
    int GetAccentFontSize() const { return m_accentFontSize; }
    void SetLinkStyle(const QString& style);
    QString GetLinkStyle() const { return m_linkStyle; }

signals:
    void FeedbackChanged();
    void EmailChanged();
    void SendRequested();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Retranslate();
    void UpdateSendButton();
    void OpenLink(const QString& link);

    PropagateConstPtr<Ui_FeedbackDialog> m_ui;
    QString m_linkStyle;
    QString m_title;
    QString m_productName;
    QString m_privacyPolicyUrl;
    QString m_supportUrl;
    int m_maxFeedbackLength = 0;
    QColor m_accentColor;
    int m_accentFontSize = 0;
    bool m_showPrivacyPolicy = false;
};

} // namespace Velmora::Converter::Feedback
