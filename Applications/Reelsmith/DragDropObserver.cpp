/*
 * Lets widgets without drag code of their own take files, by filtering their events and passing
 * local paths to the observers. While a drag hovers, the first observer to accept a path settles
 * the matter; on a drop every observer gets every local path. Events without URLs, and drags
 * nobody wants, continue to the watched widget.
 */
#include "DragDropObserver.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace Velmora::Gui {

DragDropEventFilter::DragDropEventFilter(QObject* parent)
    : QObject(parent)
{
}

void DragDropEventFilter::InstallDragDropObserver(IDragDropEventFilterObserver* observer)
{
    // Null and repeated observers are dropped here, so the loops below need no check and no path
    // arrives twice.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void DragDropEventFilter::RemoveDragDropObserver(IDragDropEventFilterObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

bool DragDropEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasUrls())
            break;
        for (const QUrl& url : drag->mimeData()->urls()) {
            if (!url.isLocalFile())
                continue;
            const std::string path = url.toLocalFile().toUtf8().toStdString();
            for (auto* observer : m_observers) {
                if (observer->HandleFileDrag(path)) {
                    drag->acceptProposedAction();
                    // Returning true keeps the event from the watched widget, which could
                    // otherwise change the acceptance.
                    return true;
                }
            }
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasUrls())
            break;
        // HandleFileDrop may install or remove observers, which would invalidate iteration over
        // the member. An observer removed meanwhile still gets the remaining paths, so it must
        // outlive the drop.
        const auto observers = m_observers;
        for (const QUrl& url : drop->mimeData()->urls()) {
            if (!url.isLocalFile())
                continue;
            const std::string path = url.toLocalFile().toUtf8().toStdString();
            for (auto* observer : observers)
                observer->HandleFileDrop(path);
        }
        drop->acceptProposedAction();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Velmora::Gui
