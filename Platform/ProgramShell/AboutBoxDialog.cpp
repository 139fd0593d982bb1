/*
 * Fills a modal About box from the given name and address and from the application's version and
 * icon. The constructor does all the set-up; ShowAbout only wraps it and runs the box.
 */
#include "AboutBoxDialog.h"

#include "ui_AboutBoxDialog.h"

#include "LoomToolbox/DialogService.h"
#include "LoomToolbox/LinkOpening.h"

#include <QApplication>
#include <QStyle>

namespace Velmora::App {

AboutBoxDialog::AboutBoxDialog(const QString& productName, const QString& url, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AboutBoxDialog>())
    , m_url(url)
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("About %1").arg(productName));
    m_ui->productNameLabel->setText(productName);
    // Enlarges whatever font the form set, so a 10 point label becomes 13 point.
    QFont font = m_ui->productNameLabel->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_ui->productNameLabel->setFont(font);
    m_ui->versionLabel->setText(tr("Version %1").arg(QCoreApplication::applicationVersion()));
    const QIcon icon = QApplication::windowIcon().isNull()
        ? style()->standardIcon(QStyle::SP_MessageBoxInformation)
        : QApplication::windowIcon();
    m_ui->iconLabel->setPixmap(icon.pixmap(64, 64));
    if (url.isEmpty()) {
        m_ui->linkLabel->hide();
    } else {
        // The address is escaped because it lands inside an HTML attribute, where a quote or
        // ampersand would break the link.
        m_ui->linkLabel->setText(QString("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
        connect(m_ui->linkLabel, &QLabel::linkActivated, this,
                [this](const QString& link) { Util::OpenLink(QUrl(link), this); });
    }
}

// Defined here, where the generated form class is complete, as unique_ptr needs to delete it.
AboutBoxDialog::~AboutBoxDialog() = default;

QString AboutBoxDialog::GetProductName() const
{
    return m_ui->productNameLabel->text();
}

void AboutBoxDialog::ShowAbout(const QString& productName, const QString& url, QWidget* parent)
{
    AboutBoxDialog box(productName, url, parent);
    Util::ExecDialog(box);
}

} // namespace Velmora::App
