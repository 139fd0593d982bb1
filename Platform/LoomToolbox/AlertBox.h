#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Velmora::Util {

// What one alert box asked; handed to the test answerer.
struct AlertRecord
{
    int level = 0;
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
    // The text of the box's check box (empty: none) and its state, which an answerer may set.
    QString checkBoxText;
    std::shared_ptr<bool> checkBoxChecked;
};

// Modal message box of the program. Levels: 0 information, 1 errors and warnings, 2 questions.
// Exec returns the QMessageBox::StandardButton the user chose.
class AlertBox
{
public:
    enum Level {
        Information = 0,
        Error = 1,
        Question = 2
    };
    using Answerer = std::function<QMessageBox::StandardButton(const AlertRecord&)>;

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

    // Replaces the modal dialog by a function (tests). An empty function restores the dialog.
    static void SetTestAnswerer(Answerer answerer);

private:
    AlertRecord m_record;
    Qt::WindowFlags m_flags;
    std::vector<std::pair<QMessageBox::StandardButton, QString>> m_buttonTexts;
};

// Test helper: while it lives every alert box is recorded and answered with a fixed button
// (the default button, or the first offered one, when the answer is NoButton).
class ScopedAlertAnswerer
{
public:
    explicit ScopedAlertAnswerer(QMessageBox::StandardButton answer = QMessageBox::NoButton);
    ~ScopedAlertAnswerer();
    ScopedAlertAnswerer(const ScopedAlertAnswerer&) = delete;
    ScopedAlertAnswerer& operator=(const ScopedAlertAnswerer&) = delete;

    const std::vector<AlertRecord>& Records() const { return *m_records; }
    void SetAnswer(QMessageBox::StandardButton answer) { *m_answer = answer; }
    // The state in which the boxes' check boxes are left.
    void SetCheckBoxAnswer(bool checked) { *m_checkBox = checked; }

private:
    std::shared_ptr<std::vector<AlertRecord>> m_records;
    std::shared_ptr<QMessageBox::StandardButton> m_answer;
    std::shared_ptr<bool> m_checkBox;
};

} // namespace Velmora::Util
