/*
 * Turns paths given to the main window into signals. AddFiles expands folders, then emits AddItem
 * for a single file or AddListItems with the list's common folder. The first showing triggers one
 * delayed FirstShow, and closing the window ends the application.
 */
#include "MainForm.h"

#include "ProgramShell/Application.h"
#include "Velmora/Exception.h"

#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>

#include <glog/logging.h>

namespace Velmora {

namespace {

QString CommonFolder(const QStringList& files)
{
    if (files.isEmpty())
        return {};
    QString common = QFileInfo(files.first()).absolutePath();
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        // Climbs until folder equals common or lies below it: /a/b and /a/c meet at /a. The added
        // slash keeps /a/bc from counting as inside /a/b. The root is its own parent, so stepping
        // to an empty string there is what ends the loop.
        while (!common.isEmpty() && folder != common && !folder.startsWith(common + '/'))
            common = common == "/" ? QString() : QFileInfo(common).absolutePath();
    }
    return common;
}

} // namespace

MainForm::MainForm(TranscoderModel& model, QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , m_model(model)
{
    setObjectName("MainForm");
    QString title = QApplication::applicationDisplayName();
    if (auto* app = App::Application::Instance()) {
        if (const auto customization = app->GetCustomizationManager())
            title = QString::fromStdString(customization->GetApplicationTitle());
    }
    setWindowTitle(title);
    setCentralWidget(new QWidget(this));
    resize(960, 640);
}

MainForm::~MainForm() = default;

void MainForm::AddFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        VELMORA_THROW(std::logic_error("Add list files is empty."));
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QDirIterator it(info.absoluteFilePath(), QDir::Files, QDirIterator::Subdirectories);
            QStringList inside;
            while (it.hasNext())
                inside << it.next();
            // Directory iteration has no guaranteed order, so sorting makes the result repeatable.
            inside.sort();
            files << inside;
        } else {
            files << info.absoluteFilePath();
        }
    }
    if (files.size() == 1) {
        emit AddItem(ioPath::FromQString(files.first()));
        return;
    }
    // Reached with several files, or with none when the given folders held no files; the list and
    // the common folder are then empty.
    std::vector<ioPath> list;
    list.reserve(size_t(files.size()));
    for (const QString& file : files)
        list.push_back(ioPath::FromQString(file));
    emit AddListItems(list, CommonFolder(files));
}

void MainForm::AddFile(const QString& path)
{
    AddFiles(QStringList{path});
}

void MainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The timer is bound to this form, so the signal comes 100 ms later, or not at all if the form
    // is destroyed first.
    QTimer::singleShot(100, this, &MainForm::FirstShow);
}

void MainForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    QCoreApplication::quit();
}

} // namespace Velmora
