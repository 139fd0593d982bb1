#pragma once

#include <QObject>

#include <string>

namespace Velmora::Gui {

// Asked about files dragged in from outside a widget, and given the files dropped on it.
class IDragDropEventFilterObserver
{
public:
    virtual ~IDragDropEventFilterObserver() = default;
    // True when the observer accepts a drag carrying this local file path (UTF-8).
    virtual bool HandleFileDrag(const std::string& path) = 0;
    // Receives one dropped local file path (UTF-8).
    virtual bool HandleFileDrop(const std::string& path) = 0;
};

} // namespace Velmora::Gui

Q_DECLARE_INTERFACE(Velmora::Gui::IDragDropEventFilterObserver, "Gui::IDragDropEventFilterObserver")

#include "Velmora/Core/Interfaces/EventHandlerList.h"

namespace Velmora::Gui {

// Event filter that hands files dragged from outside onto the watched widgets to its observers:
// a drag is accepted when an observer accepts one of its local files; a drop gives every local
// file to every observer, in the order of the drag.
class DragDropEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit DragDropEventFilter(QObject* parent = nullptr);

    void InstallDragDropObserver(IDragDropEventFilterObserver* observer);
    void RemoveDragDropObserver(IDragDropEventFilterObserver* observer);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Core::EventHandlerList<IDragDropEventFilterObserver> m_observers;
};

} // namespace Velmora::Gui
