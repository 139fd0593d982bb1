/*
 * Gathers the parts of a message box into one DialogRequest and hands it to the dialog service,
 * which does the asking. The constructor and setters only fill that request, so they must run
 * before Exec; Exec returns the answer's button and keeps the check box state for
 * IsCheckBoxChecked. The application icon is held apart from any box, shared by the whole process
 * under a mutex.
 */
#include "AlertBox.h"

#include <QMutex>

namespace Velmora::Util {

namespace {

struct IconState
{
    QMutex mutex;
    QString icon;
};

IconState& Icon()
{
    // Built on the first call, which C++ makes thread-safe, so the order of static initialization
    // does not matter.
    static IconState state;
    return state;
}

} // namespace

AlertBox::AlertBox(int level, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                   QWidget* parent, Qt::WindowFlags flags)
{
    m_request.kind = DialogKind::Message;
    m_request.level = level;
    m_request.title = title;
    m_request.text = text;
    m_request.buttons = buttons;
    m_request.parent = parent;
    m_request.flags = flags;
}

AlertBox::~AlertBox() = default;

void AlertBox::SetInformativeText(const QString& text)
{
    m_request.informativeText = text;
}

void AlertBox::SetDefaultButton(QMessageBox::StandardButton button)
{
    m_request.defaultButton = button;
}

void AlertBox::SetButtonText(QMessageBox::StandardButton button, const QString& text)
{
    // Appends without looking for an earlier entry: two texts for one button both reach the
    // service, in call order.
    m_request.buttonTexts.emplace_back(button, text);
}

void AlertBox::SetCheckBoxText(const QString& text)
{
    m_request.checkBoxText = text;
}

bool AlertBox::IsCheckBoxChecked() const
{
    return m_checkBoxChecked;
}

int AlertBox::Exec()
{
    const DialogAnswer answer = DialogService()->Ask(m_request);
    // Without a check box text the state is false whatever the answer holds.
    m_checkBoxChecked = !m_request.checkBoxText.isEmpty() && answer.checkBoxChecked;
    return answer.button;
}

int AlertBox::Exec(int level, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                   QWidget* parent, Qt::WindowFlags flags)
{
    AlertBox box(level, title, text, buttons, parent, flags);
    return box.Exec();
}

void AlertBox::SetApplicationIcon(const QString& path)
{
    QMutexLocker lock(&Icon().mutex);
    Icon().icon = path;
}

QString AlertBox::GetApplicationIcon()
{
    QMutexLocker lock(&Icon().mutex);
    return Icon().icon;
}

} // namespace Velmora::Util
