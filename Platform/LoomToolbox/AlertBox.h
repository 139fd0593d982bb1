#pragma once

#include "DialogService.h"

#include <QMessageBox>
#include <QString>

namespace Velmora::Util {

// Modal message box of the program, shown by the dialog service. Levels: 0 information, 1 errors
// and warnings, 2 questions. Exec returns the QMessageBox::StandardButton the user chose.
class AlertBox
{
public:
    enum Level {
        Information = 0,
        Error = 1,
        Question = 2
    };

    AlertBox(int level, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
             QWidget* parent = nullptr,
             Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    ~AlertBox();

    void SetInformativeText(const QString& text);
    void SetDefaultButton(QMessageBox::StandardButton button);
    void SetButtonText(QMessageBox::StandardButton button, const QString& text);
    // A check box under the text ("Don't show again"); read its state after Exec.
    void SetCheckBoxText(const QString& text);
    bool IsCheckBoxChecked() const;
    int Exec();

    static int Exec(int level, const QString& title, const QString& text,
                    QMessageBox::StandardButtons buttons, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    // Icon file shown by every later box (empty: the level's standard icon).
    static void SetApplicationIcon(const QString& path);
    static QString GetApplicationIcon();

private:
    DialogRequest m_request;
    bool m_checkBoxChecked = false;
};

} // namespace Velmora::Util
