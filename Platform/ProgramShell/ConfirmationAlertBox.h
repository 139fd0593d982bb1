#pragma once

#include "LoomToolbox/AlertBox.h"

#include <memory>
#include <string>

namespace Velmora::App {

class ISettingsManager;

// A question the user may choose never to be asked again: the alert box carries a check box
// (the confirmation text); when the user ticks it and accepts, true is stored under the
// confirmation id, and later boxes with that id accept at once without showing.
class ConfirmationAlertBox
{
public:
    ConfirmationAlertBox(std::shared_ptr<ISettingsManager> settings, int level, const QString& title,
                         const QString& text, QMessageBox::StandardButtons buttons, QWidget* parent,
                         Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    void SetConfirmationId(const std::string& id) { m_id = id; }
    void SetConfirmationText(const QString& text) { m_box.SetCheckBoxText(text); }

    // The button chosen; the accepting button (Ok, else Yes) when the question is not asked.
    int Exec();

private:
    std::shared_ptr<ISettingsManager> m_settings;
    QMessageBox::StandardButtons m_buttons;
    std::string m_id;
    Util::AlertBox m_box;
};

} // namespace Velmora::App
