#include "DialogService.h"

#include "AlertBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariant>

namespace Velmora::Util {

namespace {

struct ServiceState
{
    QMutex mutex;
    std::shared_ptr<IDialogService> service;
};

ServiceState& State()
{
    static ServiceState state;
    return state;
}

QMessageBox::Icon IconForLevel(int level)
{
    switch (level) {
    case AlertBox::Error:
        return QMessageBox::Warning;
    case AlertBox::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

// Asks for files of the given kind; the chosen filter is handed back when something was chosen.
QStringList AskFiles(DialogKind kind, QWidget* parent, const QString& title, const QString& folder,
                     const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    DialogRequest request;
    request.kind = kind;
    request.parent = parent;
    request.title = title;
    request.folder = folder;
    request.filter = filter;
    request.options = options;
    if (selectedFilter)
        request.selectedFilter = *selectedFilter;
    const DialogAnswer answer = DialogService()->Ask(request);
    if (selectedFilter && !answer.files.isEmpty())
        *selectedFilter = answer.selectedFilter;
    return answer.files;
}

QString AskOne(DialogKind kind, QWidget* parent, const QString& title, const QString& folder,
               const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    const QStringList files = AskFiles(kind, parent, title, folder, filter, selectedFilter, options);
    return files.isEmpty() ? QString() : files.constFirst();
}

// Set on a notice while it waits for its window to be shown.
const char* const kWaitsForParent = "waitsForParent";

// A notice in front of its window, with the keyboard: the user reads it first.
void BringUp(QWidget* box)
{
    box->setProperty(kWaitsForParent, false);
    box->show();
    box->raise();
    box->activateWindow();
}

// Shows a notice once the window it belongs to was shown, on the next turn of the event loop
// (the window is then on its way to the screen and the notice is put over it), and goes.
class ShownWatcher : public QObject
{
public:
    ShownWatcher(QWidget* window, QWidget* box)
        : QObject(box)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                auto* box = static_cast<QWidget*>(parent());
                if (m_window && m_window->isVisible())
                    BringUp(box);
                else if (m_window)
                    new ShownWatcher(m_window, box); // hidden again in the meantime
                deleteLater();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

void ShowOver(QWidget* box);
QMessageBox* NoticeBox(QWidget* over, QWidget* owner, const QString& key, QMessageBox::Icon icon,
                       const QString& title, Qt::WindowFlags flags);
void Retire(QMessageBox* box);

// A notice shown over a modal window in place of its own window (the window it belongs to):
// when the modal window goes, the notice goes back over its own window, still in front.
class LiftedOver : public QObject
{
public:
    LiftedOver(QMessageBox* box, QWidget* owner, QWidget* modal)
        : QObject(box)
        , m_owner(owner)
        , m_modal(modal)
    {
        modal->installEventFilter(this);
    }

    QWidget* Owner() const { return m_owner; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // At once: a dialog run on the stack is destroyed, its children with it, right after.
        if (watched == m_modal && event->type() == QEvent::Hide) {
            m_modal->removeEventFilter(this);
            auto* box = static_cast<QMessageBox*>(parent());
            const bool shown = box->isVisible() || box->property(kWaitsForParent).toBool();
            QMessageBox* back = NoticeBox(m_owner, m_owner, box->objectName(), box->icon(),
                                          box->windowTitle(), box->windowFlags());
            back->setText(box->text());
            back->setInformativeText(box->informativeText());
            Retire(box);
            if (shown)
                ShowOver(back);
        }
        return false;
    }

private:
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_modal;
};

// What keeps `box` over a modal window, if anything.
LiftedOver* LiftOf(const QObject* box)
{
    for (QObject* child : box->children())
        if (auto* lifted = dynamic_cast<LiftedOver*>(child))
            return lifted;
    return nullptr;
}

// A notice box of `owner`'s named `key`, made over `over` (its owner, or a modal window over it).
// A box is never moved to another parent: Qt's label code crashed on the style change that
// brings, with the program's style sheet.
QMessageBox* NoticeBox(QWidget* over, QWidget* owner, const QString& key, QMessageBox::Icon icon,
                       const QString& title, Qt::WindowFlags flags)
{
    auto* box = new QMessageBox(icon, title, QString(), QMessageBox::Ok, over, flags);
    box->setObjectName(key);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (over != owner)
        new LiftedOver(box, owner, over);
    return box;
}

// Takes a box out of use: no longer found, and gone.
void Retire(QMessageBox* box)
{
    if (LiftedOver* lifted = LiftOf(box)) {
        lifted->setParent(nullptr);
        lifted->deleteLater();
    }
    box->setObjectName(QString());
    box->setProperty(kWaitsForParent, false);
    box->hide();
    box->deleteLater();
}

// The notice of `owner` named `key`: among its children, or shown over a modal window for it.
QMessageBox* FindNotice(QWidget* owner, const QString& key)
{
    if (!owner)
        return nullptr;
    if (auto* box = owner->findChild<QMessageBox*>(key, Qt::FindDirectChildrenOnly))
        return box;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        const LiftedOver* lifted = box ? LiftOf(box) : nullptr;
        if (lifted && lifted->Owner() == owner && box->objectName() == key)
            return box;
    }
    return nullptr;
}

// The modal window the user is in, where one is open over `owner`'s window: a notice comes up
// over it (a notice under it would neither be seen nor take the keyboard).
QWidget* ModalOver(QWidget* owner)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || (owner && owner->window() == modal))
        return nullptr;
    return modal;
}

// Shows `box` in front of the window it is a child of, at once or once that window is shown.
void ShowOver(QWidget* box)
{
    QWidget* window = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    if (window && !window->isVisible()) {
        // Its window is not up yet (files named at start-up are added before it is shown): shown
        // before it, the notice would be mapped first and end up under it.
        if (!box->property(kWaitsForParent).toBool()) {
            box->setProperty(kWaitsForParent, true);
            new ShownWatcher(window, box);
        }
        return;
    }
    BringUp(box);
}

} // namespace

const char* DialogKindName(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Message:
        return "message box";
    case DialogKind::OpenFile:
        return "open-file dialog";
    case DialogKind::OpenFiles:
        return "open-files dialog";
    case DialogKind::SaveFile:
        return "save-file dialog";
    case DialogKind::Folder:
        return "folder dialog";
    case DialogKind::Modal:
        return "modal dialog";
    case DialogKind::Notice:
        return "notice";
    }
    return "dialog";
}

std::shared_ptr<IDialogService> DialogService()
{
    QMutexLocker lock(&State().mutex);
    if (!State().service)
        State().service = std::make_shared<QtDialogService>();
    return State().service;
}

std::shared_ptr<IDialogService> SetDialogService(std::shared_ptr<IDialogService> service)
{
    QMutexLocker lock(&State().mutex);
    std::shared_ptr<IDialogService> previous = std::move(State().service);
    State().service = std::move(service);
    return previous;
}

DialogAnswer QtDialogService::Ask(const DialogRequest& request)
{
    switch (request.kind) {
    case DialogKind::Message:
        return Message(request);
    case DialogKind::Modal: {
        DialogAnswer answer;
        if (request.dialog)
            answer.result = request.dialog->exec();
        return answer;
    }
    case DialogKind::Notice:
        Notice(request);
        return {};
    default:
        return Files(request);
    }
}

bool QtDialogService::IsNoticeOpen(QWidget* parent, const QString& key) const
{
    const auto* box = FindNotice(parent, key);
    return box && (box->isVisible() || box->property(kWaitsForParent).toBool());
}

void QtDialogService::Notice(const DialogRequest& request)
{
    QWidget* modal = ModalOver(request.parent);
    QWidget* over = modal ? modal : request.parent;
    QMessageBox* box = FindNotice(request.parent, request.key);
    if (box && box->parentWidget() != over) {
        // A modal window came up since (or went): a box over the window the user is in now.
        Retire(box);
        box = nullptr;
    }
    if (!box)
        box = NoticeBox(over, request.parent, request.key, IconForLevel(request.level), request.title,
                        request.flags);
    box->setText(request.text);
    box->setInformativeText(request.informativeText);
    ShowOver(box);
}

DialogAnswer QtDialogService::Message(const DialogRequest& request)
{
    QMessageBox box(IconForLevel(request.level), request.title, request.text, request.buttons, request.parent,
                    request.flags);
    box.setTextFormat(Qt::AutoText);
    // What a box says can be selected and copied (an address, a path, an error text).
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    if (!request.informativeText.isEmpty())
        box.setInformativeText(request.informativeText);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    for (const auto& [button, label] : request.buttonTexts) {
        if (QAbstractButton* b = box.button(button))
            b->setText(label);
    }
    const QString icon = AlertBox::GetApplicationIcon();
    if (!icon.isEmpty()) {
        // Drawn at the size shown: a scalable picture stays sharp.
        const QPixmap pixmap = QIcon(icon).pixmap(64, 64);
        if (!pixmap.isNull())
            box.setIconPixmap(pixmap);
    }
    QCheckBox* checkBox = nullptr;
    if (!request.checkBoxText.isEmpty()) {
        checkBox = new QCheckBox(request.checkBoxText, &box);
        box.setCheckBox(checkBox);
    }
    DialogAnswer answer;
    answer.button = QMessageBox::StandardButton(box.exec());
    answer.checkBoxChecked = checkBox && checkBox->isChecked();
    return answer;
}

DialogAnswer QtDialogService::Files(const DialogRequest& request)
{
    QFileDialog dialog(request.parent, request.title, request.folder, request.filter);
    switch (request.kind) {
    case DialogKind::OpenFiles:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case DialogKind::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case DialogKind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        break;
    default:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    }
    dialog.setOptions(request.options);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    DialogAnswer answer;
    if (dialog.exec() == QDialog::Accepted) {
        answer.files = dialog.selectedFiles();
        answer.selectedFilter = dialog.selectedNameFilter();
    }
    return answer;
}

QString AskOpenFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                    QString* selectedFilter, QFileDialog::Options options)
{
    return AskOne(DialogKind::OpenFile, parent, title, folder, filter, selectedFilter, options);
}

QStringList AskOpenFiles(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                         QString* selectedFilter, QFileDialog::Options options)
{
    return AskFiles(DialogKind::OpenFiles, parent, title, folder, filter, selectedFilter, options);
}

QString AskSaveFile(QWidget* parent, const QString& title, const QString& proposed, const QString& filter,
                    QString* selectedFilter, QFileDialog::Options options)
{
    return AskOne(DialogKind::SaveFile, parent, title, proposed, filter, selectedFilter, options);
}

QString AskFolder(QWidget* parent, const QString& title, const QString& folder, QFileDialog::Options options)
{
    return AskOne(DialogKind::Folder, parent, title, folder, QString(), nullptr, options);
}

int ExecDialog(QDialog& dialog)
{
    DialogRequest request;
    request.kind = DialogKind::Modal;
    request.parent = dialog.parentWidget();
    request.title = dialog.windowTitle();
    request.text = QString::fromLatin1(dialog.metaObject()->className());
    request.dialog = &dialog;
    return DialogService()->Ask(request).result;
}

void ShowNotice(QWidget* parent, const QString& key, const QString& title, const QString& text,
                const QString& informativeText)
{
    DialogRequest request;
    request.kind = DialogKind::Notice;
    request.parent = parent;
    request.key = key;
    request.level = 1;
    request.title = title;
    request.text = text;
    request.informativeText = informativeText;
    DialogService()->Ask(request);
}

bool IsNoticeOpen(QWidget* parent, const QString& key)
{
    return DialogService()->IsNoticeOpen(parent, key);
}

} // namespace Velmora::Util
