#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace Velmora::Util {

// What a dialog asks the user for.
enum class DialogKind {
    Message,   // a message box: level, title, text, buttons; answered with a button
    OpenFile,  // one existing file
    OpenFiles, // any number of existing files
    SaveFile,  // a file name to write
    Folder,    // an existing folder
    Modal,     // one of the program's own dialogs, run modally
    Notice     // a message box that does not hold the window: shown, never waited for
};

const char* DialogKindName(DialogKind kind);

// One question put to the user. Which fields count depends on the kind.
struct DialogRequest
{
    DialogKind kind = DialogKind::Message;
    QWidget* parent = nullptr;
    QString title;
    // Message: the text. Modal: the class name of the dialog.
    QString text;

    // Message boxes. Levels: 0 information, 1 errors and warnings, 2 questions (AlertBox::Level).
    int level = 0;
    QString informativeText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    std::vector<std::pair<QMessageBox::StandardButton, QString>> buttonTexts;
    // The text of the box's check box ("Don't show again"); empty: none.
    QString checkBoxText;
    Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

    // File and folder dialogs: the start folder or proposed path, the name filters and options.
    QString folder;
    QString filter;
    QFileDialog::Options options;
    // Save: the suffix the dialog adds to a name without one, before it answers.
    QString defaultSuffix;
    // The name filter shown first (one of `filter`'s).
    QString selectedFilter;

    // Notice: an open notice of the same parent and key is updated in place rather than joined by
    // a second one (IDialogService::IsNoticeOpen).
    QString key;

    // Modal: the dialog to run (owned by the caller).
    QDialog* dialog = nullptr;
};

// What the user answered. A cancelled file dialog has no files; a closed message box answers the
// box's escape button.
struct DialogAnswer
{
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    bool checkBoxChecked = false;
    QStringList files;
    QString selectedFilter;
    // Modal: the dialog's result (QDialog::Accepted or Rejected, or the value given to done()).
    int result = 0;
};

// Shows every message box and file dialog of the program, and runs its modal dialogs. The Qt
// implementation is installed by default; tests install an answerer instead. GUI thread only.
class IDialogService
{
public:
    virtual ~IDialogService() = default;
    virtual DialogAnswer Ask(const DialogRequest& request) = 0;
    // Whether the notice of `parent` and `key` is still open (not closed by the user yet).
    virtual bool IsNoticeOpen(QWidget* parent, const QString& key) const = 0;
};

// The installed implementation (the Qt one unless a test replaced it).
std::shared_ptr<IDialogService> DialogService();
// Installs an implementation; null restores the Qt one. Returns the one it replaced.
std::shared_ptr<IDialogService> SetDialogService(std::shared_ptr<IDialogService> service);

// Qt implementation: QMessageBox with the program's icon and selectable text, QFileDialog, and
// QDialog::exec for the program's dialogs.
class QtDialogService : public IDialogService
{
public:
    DialogAnswer Ask(const DialogRequest& request) override;
    bool IsNoticeOpen(QWidget* parent, const QString& key) const override;

private:
    static void Notice(const DialogRequest& request);
    static DialogAnswer Message(const DialogRequest& request);
    static DialogAnswer Files(const DialogRequest& request);
};

// The calls the rest of the program makes; each goes through DialogService(). An empty result is a
// cancelled dialog.
QString AskOpenFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                    QString* selectedFilter = nullptr, QFileDialog::Options options = {});
QStringList AskOpenFiles(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                         QString* selectedFilter = nullptr, QFileDialog::Options options = {});
QString AskSaveFile(QWidget* parent, const QString& title, const QString& proposed, const QString& filter,
                    QString* selectedFilter = nullptr, QFileDialog::Options options = {});
QString AskFolder(QWidget* parent, const QString& title, const QString& folder,
                  QFileDialog::Options options = QFileDialog::ShowDirsOnly);
// Runs one of the program's dialogs modally and returns its result (QDialog::exec).
int ExecDialog(QDialog& dialog);
// Shows a warning that does not hold the window (a notice: `key` names it among `parent`'s), or
// updates the one still open; returns at once. The notice comes in front of its window, with the
// keyboard; one for a window not shown yet waits for it and comes up over it once it is shown.
void ShowNotice(QWidget* parent, const QString& key, const QString& title, const QString& text,
                const QString& informativeText);
bool IsNoticeOpen(QWidget* parent, const QString& key);

} // namespace Velmora::Util
