/*
 * Stands in front of the watched widgets as an event filter and turns the URLs of a drag into
 * local UTF-8 paths for the registered observers. Entering and moving ask a question that ends at
 * the first yes, while a drop is a delivery. Returning true keeps the event from the widget; drags
 * without URLs, drags nobody accepts and other events go on to it.
 */
#include "DragDropObserver.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace Velmora::Gui {

DragDropEventFilter::DragDropEventFilter(QObject* parent)
    : QObject(parent)
{
}

void DragDropEventFilter::InstallDragDropObserver(IDragDropEventFilterObserver* observer)
{
    m_observers.RegisterEventHandler(observer);
}

void DragDropEventFilter::RemoveDragDropObserver(IDragDropEventFilterObserver* observer)
{
    m_observers.UnregisterEventHandler(observer);
}

bool DragDropEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasUrls())
            break;
        for (const QUrl& url : drag->mimeData()->urls()) {
            if (!url.isLocalFile())
                continue;
            const std::string path = url.toLocalFile().toUtf8().toStdString();
            bool accepted = false;
            m_observers.PerformForEachEventHandler([&](IDragDropEventFilterObserver* observer) {
                // The short circuit means that once one observer accepts, those after it are not
                // asked about this path.
                accepted = accepted || observer->HandleFileDrag(path);
            });
            if (accepted) {
                drag->acceptProposedAction();
                return true;
            }
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasUrls())
            break;
        for (const QUrl& url : drop->mimeData()->urls()) {
            if (!url.isLocalFile())
                continue;
            const std::string path = url.toLocalFile().toUtf8().toStdString();
            // The observers' return values are not used: the drop is accepted and consumed
            // whatever they answer.
            m_observers.PerformForEachEventHandler(
                [&path](IDragDropEventFilterObserver* observer) { observer->HandleFileDrop(path); });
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
