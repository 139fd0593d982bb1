#pragma once
// Opening web links for the user. A link that no browser could open is never dropped silently:
// the user is shown the address, selectable for copying, and the failure is logged.
// GUI thread only.

#include <QUrl>

class QWidget;

namespace Velmora::Util {

// Opens the address through the system actions; when that fails, reports it (below). Returns
// whether a browser was started. An empty or invalid address is logged only.
bool OpenLink(const QUrl& url, QWidget* parent = nullptr);

// Logs that the address could not be opened and shows it to the user in an error box (parent:
// the given widget, else the active window). Also used when a browser started for it failed.
void ReportLinkNotOpened(const QUrl& url, QWidget* parent = nullptr);

} // namespace Velmora::Util
