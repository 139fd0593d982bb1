/*
 * Wraps an alert box with a remembered answer: Exec looks in the settings first, shows the box
 * only if needed, and may then store the consent.
 */
#include "ConfirmationAlertBox.h"

#include "ProgramShell/ISettingsManager.h"

namespace Velmora::App {

ConfirmationAlertBox::ConfirmationAlertBox(std::shared_ptr<ISettingsManager> settings, int level,
                                           const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons, QWidget* parent,
                                           Qt::WindowFlags flags)
    : m_settings(std::move(settings))
    , m_buttons(buttons)
    , m_box(level, title, text, buttons, parent, flags)
{
}

int ConfirmationAlertBox::Exec()
{
    const QMessageBox::StandardButton accept =
        (m_buttons & QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
    // Without a store or an id the question is asked each time.
    if (m_settings && !m_id.empty() && m_settings->ReadBool(m_id, false))
        return accept;
    const int answer = m_box.Exec();
    // Only acceptance is remembered; ticking the box and choosing No stores nothing.
    if (answer == accept && m_box.IsCheckBoxChecked() && m_settings && !m_id.empty())
        m_settings->Write(m_id, true);
    return answer;
}

} // namespace Velmora::App
