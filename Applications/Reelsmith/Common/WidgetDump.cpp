/*
 * Walks a window's widget tree and records what each visible widget shows as JSON, on request or
 * when the process gets SIGUSR1. Describe recurses but fills one flat array, in which a child
 * names its parent by index. The signal side has two halves joined by a pipe: the handler only
 * writes a byte, and a socket notifier at the other end builds the dump from the event loop, where
 * Qt may be used.
 */
#include "WidgetDump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMovie>
#include <QRadioButton>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextDocument>
#include <QWidget>

#include <glog/logging.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Velmora {

namespace {

// The text a widget shows, as plain text.
QString ShownText(const QWidget* widget)
{
    QString text;
    bool rich = false;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
        // An AutoText label is drawn as rich or plain depending on its content, so Qt's own guess
        // is asked; otherwise tags the user never sees would land in the dump.
        rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        // displayText is what the field draws, so a password field gives its mask characters, not
        // what was typed.
        text = edit->text().isEmpty() ? edit->placeholderText() : edit->displayText();
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        text = combo->currentText();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        text = group->title();
    } else if (widget->isWindow()) {
        text = widget->windowTitle();
    }
    if (rich) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text;
}

QString Kind(const QWidget* widget)
{
    // Tested first, so a label or button shown as a window of its own counts as "window".
    if (widget->isWindow())
        return QStringLiteral("window");
    if (qobject_cast<const QAbstractButton*>(widget))
        return QStringLiteral("button");
    if (qobject_cast<const QLabel*>(widget))
        return QStringLiteral("label");
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget))
        return QStringLiteral("field");
    return QStringLiteral("other");
}

bool ShowsPicture(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return !label->pixmap(Qt::ReturnByValue).isNull() || label->movie() != nullptr;
    }
    // A check or radio box shows its indicator.
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget))
        return true;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return !button->icon().isNull();
    return false;
}

QJsonObject Properties(const QWidget* widget)
{
    QJsonObject properties;
    for (const QByteArray& name : widget->dynamicPropertyNames()) {
        // Names with this prefix are Qt's internal bookkeeping.
        if (name.startsWith("_q_"))
            continue;
        properties.insert(QString::fromLatin1(name), QJsonValue::fromVariant(widget->property(name)));
    }
    // These are declared properties, which dynamicPropertyNames does not list; a class without one
    // gives index -1 and is passed over.
    for (const char* name : {"isMinimized", "platform", "target"}) {
        if (widget->metaObject()->indexOfProperty(name) >= 0)
            properties.insert(QLatin1String(name), QJsonValue::fromVariant(widget->property(name)));
    }
    return properties;
}

// Appends the widget's entry, then those of its children, depth first. A widget that is skipped
// takes its whole subtree with it. `parent` is the position in `out` of the parent's entry.
void Describe(const QWidget* widget, int parent, QJsonArray& out)
{
    // What the user cannot see: hidden, or shown wholly outside its parents (a row widget kept
    // out of sight for reuse).
    if (!widget->isVisible() || (!widget->isWindow() && widget->visibleRegion().isEmpty()))
        return;
    const QString text = ShownText(widget);
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    int textWidth = 0;
    // The widest line counts, not the sum: for "ab" above "abcd" the result is the width of
    // "abcd".
    for (const QString& line : text.split('\n'))
        textWidth = qMax(textWidth, widget->fontMetrics().horizontalAdvance(line));
    const auto* label = qobject_cast<const QLabel*>(widget);
    const QSize hint = widget->sizeHint();
    QJsonObject entry{
        {"class", QString::fromLatin1(widget->metaObject()->className())},
        {"kind", Kind(widget)},
        {"name", widget->objectName()},
        {"text", text},
        {"toolTip", widget->toolTip()},
        {"picture", ShowsPicture(widget)},
        {"geometry", QJsonArray{origin.x(), origin.y(), widget->width(), widget->height()}},
        {"enabled", widget->isEnabled()},
        {"parent", parent},
        {"textWidth", text.isEmpty() ? 0 : textWidth},
        {"wraps", label && label->wordWrap()},
        {"sizeHint", QJsonArray{hint.width(), hint.height()}},
        {"properties", Properties(widget)},
    };
    // Taken before the append, so it is the position the entry gets: with three entries in `out`,
    // this one becomes 3 and its children record parent 3.
    const int index = out.size();
    out.append(entry);
    for (const QObject* child : widget->children()) {
        // Dialogs and other windows can be children too; they are left out here because
        // DumpVisibleWindows lists them as windows of their own.
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        if (childWidget && !childWidget->isWindow())
            Describe(childWidget, index, out);
    }
}

// Read end, then write end; -1 means the hook is not installed, which InstallWidgetDumpHook checks
// to ignore a second call.
int g_dumpPipe[2] = {-1, -1};

// Runs as a signal handler and may interrupt any code, so it is limited to async-signal-safe calls
// such as write: no Qt, logging or allocation.
extern "C" void WriteDumpRequest(int)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    // The result can be ignored: when the pipe is full, requests are already waiting and one dump
    // answers them all.
    [[maybe_unused]] const ssize_t written = ::write(g_dumpPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QJsonArray DumpWidgets(const QWidget* window)
{
    QJsonArray out;
    if (window)
        Describe(window, -1, out);
    return out;
}

QByteArray DumpVisibleWindows()
{
    QJsonArray windows;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            windows.append(QJsonObject{{"title", window->windowTitle()}, {"widgets", DumpWidgets(window)}});
    }
    return QJsonDocument(QJsonObject{{"windows", windows}}).toJson(QJsonDocument::Indented);
}

void InstallWidgetDumpHook(QObject* owner)
{
    const QString file = qEnvironmentVariable("REELSMITH_WIDGET_DUMP");
    if (file.isEmpty() || g_dumpPipe[0] >= 0)
        return;
    if (::pipe(g_dumpPipe) != 0) {
        LOG(WARNING) << "No widget dumps: cannot make a pipe";
        return;
    }
    // Close-on-exec keeps the pipe out of programs started from here. Non-blocking mode lets the
    // read loop below end on an empty pipe and keeps the signal handler from hanging on a full
    // one.
    for (int fd : g_dumpPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    auto* notifier = new QSocketNotifier(g_dumpPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [file] {
        char byte = 0;
        // Emptied first, or the notifier would fire again at once; several signals in a row thus
        // give one dump.
        while (::read(g_dumpPipe[0], &byte, 1) == 1) {}
        // QSaveFile replaces the target only on commit, so a reader does not meet a half-written
        // dump and a failure leaves the old file in place.
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly) && out.write(DumpVisibleWindows()) >= 0 && out.commit())
            LOG(INFO) << "Wrote the widget dump to " << file.toStdString();
        else
            LOG(WARNING) << "Cannot write the widget dump to " << file.toStdString();
    });
    struct sigaction action
    {};
    // Installed last, when the pipe is ready for the handler to write to.
    action.sa_handler = &WriteDumpRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
    LOG(INFO) << "SIGUSR1 writes the widget dump to " << file.toStdString();
}

} // namespace Velmora
