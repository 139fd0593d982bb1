#pragma once

#include <QJsonArray>
#include <QString>

class QObject;
class QWidget;

namespace Velmora {

// Describes every visible widget of a window, the window first, as JSON objects in tree order:
// "class", "kind" ("window", "button", "label", "field" for line edits and combo boxes, else
// "other"), "name" (object name), "text" (a label's, button's, line edit's, combo box's or group
// box's text, a window's title), "toolTip", "picture" (the widget shows a pixmap, movie, icon or indicator),
// "geometry" ([x, y, width, height] on the screen), "enabled", "parent" (the index of the parent's
// entry, -1 for the window), "textWidth" (pixels the text needs in the widget's font, 0 without
// text), "wraps" (a label that wraps its text), "sizeHint" ([width, height]) and "properties"
// (the dynamic properties, such as "stateTag", and the style-sheet hooks "isMinimized", "platform"
// and "target" where the class has them). Tests read it to find buttons without picture or text,
// overlapping labels and cut-off texts; people read it through the hook.
QJsonArray DumpWidgets(const QWidget* window);

// The dump of every visible top-level window, as {"windows": [{"title", "widgets": [...]}]}.
QByteArray DumpVisibleWindows();

// When the environment variable REELSMITH_WIDGET_DUMP names a file, each SIGUSR1 the process gets
// writes DumpVisibleWindows() into that file (replacing it); otherwise nothing happens. The
// variable is read here only. Call once, on the GUI thread, after the application object exists.
void InstallWidgetDumpHook(QObject* owner);

} // namespace Velmora
