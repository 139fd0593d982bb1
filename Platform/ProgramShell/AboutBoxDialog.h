#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class AboutBoxDialog;
} // namespace Ui

namespace Velmora::App {

// The program's About box: product name, version and a link to the product's page, which
// opens through the system actions.
class AboutBoxDialog : public QDialog
{
    Q_OBJECT

public:
    AboutBoxDialog(const QString& productName, const QString& url, QWidget* parent = nullptr);
    ~AboutBoxDialog() override;

    QString GetProductName() const;
    QString GetUrl() const { return m_url; }

    // Shows the box modally.
    static void ShowAbout(const QString& productName, const QString& url, QWidget* parent);

private:
    std::unique_ptr<Ui::AboutBoxDialog> m_ui;
    QString m_url;
};

} // namespace Velmora::App
