/*
 * Passes a link to the current system actions and, when they refuse it, shows the address instead.
 * Success only means that a launcher started: the desktop implementation calls the report later if
 * that launcher soon fails.
 */
#include "LinkOpening.h"

#include "AlertBox.h"
#include "SystemActions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

#include <glog/logging.h>

namespace Velmora::Util {

bool OpenLink(const QUrl& url, QWidget* parent)
{
    // No error box here, since there is no usable address for the user to copy.
    if (url.isEmpty() || !url.isValid()) {
        LOG(WARNING) << "No valid address to open: \"" << url.toString().toStdString() << "\"";
        return false;
    }
    if (SystemActions()->OpenUrl(url))
        return true;
    ReportLinkNotOpened(url, parent);
    return false;
}

void ReportLinkNotOpened(const QUrl& url, QWidget* parent)
{
    // Fully encoded: no character of it can be taken for markup.
    const QString address = url.toString(QUrl::FullyEncoded);
    LOG(WARNING) << "No web browser could open the link " << address.toStdString();
    // Widgets need a QApplication; without one, as in a console program, the log entry is the
    // whole report.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!parent)
        parent = QApplication::activeWindow();
    AlertBox box(AlertBox::Error, QCoreApplication::translate("LinkOpening", "Cannot open link"),
                 QCoreApplication::translate("LinkOpening",
                                             "No web browser could be started to open this address. "
                                             "Copy it and open it in your browser:"),
                 QMessageBox::Ok, parent);
    box.SetInformativeText(address);
    box.Exec();
}

} // namespace Velmora::Util
