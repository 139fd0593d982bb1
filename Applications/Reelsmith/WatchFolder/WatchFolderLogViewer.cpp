/*
 * Reads the log file once, while the dialog is being built, and turns it into list rows from its
 * last line to its first, with a header row where the entries reach an older age group. Each row
 * is a widget laid over a list item, and an entry's level becomes a property for the style sheet.
 * The log itself is not written here: saving settles on a target path and emits SaveLog, clearing
 * empties the list and emits ClearLog, and the file work is left to whoever receives these
 * signals.
 */
#include "WatchFolderLogViewer.h"

#include "ui_WatchFolderLogSeparator.h"
#include "ui_WatchFolderLogString.h"
#include "ui_WatchFolderLogViewer.h"

#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"
#include "LoomToolbox/AlertBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QPushButton>
#include <QStyle>

namespace {

// Has to match the second field of a log line. Text in another form parses to an invalid time;
// Fill still shows that entry, with a blank date and time, and counts it as age group 0.
const char* const kTimestampFormat = "dd-MM-yyyy hh:mm:ss";

} // namespace

WatchFolderLogString::WatchFolderLogString(const QString& date, const QString& time, const QString& details,
                                           const QString& level, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_WatchFolderLogString>())
{
    m_ui->setupUi(this);
    m_ui->date->setText(date);
    m_ui->time->setText(time);
    m_ui->details->setText(details);
    // Comes after setupUi, so that the labels exist and are restyled together with the row.
    SetLogLevel(level);
}

// The header only declares the generated form class, so the destructor must be defined here, where
// unique_ptr sees the complete type.
WatchFolderLogString::~WatchFolderLogString() = default;

void WatchFolderLogString::SetLogLevel(const QString& level)
{
    m_level = level;
    repolish();
}

// A style sheet rule that selects on a property is not evaluated again when the property changes;
// unpolish and polish force it. The children are included because a rule may style them through
// the level of the row.
void WatchFolderLogString::repolish()
{
    style()->unpolish(this);
    style()->polish(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        style()->unpolish(child);
        style()->polish(child);
    }
}

WatchFolderLogSeparator::WatchFolderLogSeparator(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_WatchFolderLogSeparator>())
{
    m_ui->setupUi(this);
    m_ui->age->setText(title);
}

WatchFolderLogSeparator::~WatchFolderLogSeparator() = default;

namespace Velmora {

// Without a service the watched folder stays empty, and OnSaveLog then proposes the home folder.
WatchFolderLogViewer::WatchFolderLogViewer(WatchFolder::WatchFolder* watchFolder, QWidget* parent)
    : WatchFolderLogViewer(WatchFolder::WatchFolder::GetLogFilename(),
                           watchFolder ? watchFolder->GetWatchFolder() : QString(), parent)
{
}

WatchFolderLogViewer::WatchFolderLogViewer(const QString& logPath, const QString& watchedFolder,
                                           QWidget* parent, const QDate& today)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_WatchFolderLogViewer>())
    , m_logPath(logPath)
    , m_watchedFolder(watchedFolder)
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    for (QPushButton* button : {m_ui->clear, m_ui->save, m_ui->close})
        button->setFocusPolicy(Qt::NoFocus);
    connect(m_ui->clear, &QPushButton::clicked, this, &WatchFolderLogViewer::OnClearLog);
    connect(m_ui->save, &QPushButton::clicked, this, &WatchFolderLogViewer::OnSaveLog);
    connect(m_ui->close, &QPushButton::clicked, this, &QDialog::reject);
    Fill(today);
}

WatchFolderLogViewer::~WatchFolderLogViewer() = default;

void WatchFolderLogViewer::Fill(const QDate& today)
{
    QString text;
    QFile file(m_logPath);
    // A log that is missing or cannot be opened leaves the text empty, which ends in an empty list
    // and a disabled save button.
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split('\n');
    // Indexed by the result of LogAgeGroup, 0 to 3, so the order here must follow that function.
    const QString titles[] = {tr("Today"), tr("Yesterday"), tr("Last 7 days"), tr("More than a week ago")};
    int row = 0;
    int lastGroup = -1;
    QListWidget* list = m_ui->logWidget;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        QString entry = *line;
        if (entry.endsWith('\r'))
            entry.chop(1);
        // A line is level, time and message, parted by tabs. Anything else is passed over,
        // including the empty string that split yields after the final newline.
        const QStringList fields = entry.split('\t');
        if (fields.size() != 3)
            continue;
        const QDateTime stamp = QDateTime::fromString(fields[1], kTimestampFormat);
        const int group = WatchFolder::LogAgeGroup(stamp.date(), today);
        // Going back in time the group normally only grows: groups 0, 0, 2, 3 give three headers,
        // and "Yesterday" is left out. An entry out of order with a smaller group stays under the
        // current header.
        if (group > lastGroup) {
            auto* header = new WatchFolderLogSeparator(titles[group], list);
            auto* item = new QListWidgetItem;
            // The item must be in the list before setItemWidget can attach a widget to it. Its
            // size hint is copied from the widget, since the item has no content of its own to
            // size the row by.
            list->insertItem(row++, item);
            item->setSizeHint(header->sizeHint());
            list->setItemWidget(item, header);
            lastGroup = group;
        }
        auto* widget = new WatchFolderLogString(stamp.toString("dd-MM-yyyy"), stamp.toString("hh:mm:ss"),
                                                fields[2], fields[0], list);
        auto* item = new QListWidgetItem;
        list->insertItem(row++, item);
        item->setSizeHint(widget->sizeHint());
        list->setItemWidget(item, widget);
    }
    m_ui->save->setEnabled(list->count() > 0);
}

void WatchFolderLogViewer::OnSaveLog()
{
    const QString caption = tr("Where do you want to save the Log?");
    const QString proposed =
        (m_watchedFolder.isEmpty() ? QDir::homePath() : m_watchedFolder) + QDir::separator() + LOGFILE;
    const QString filter = tr("Text file (*.txt)");
    Util::DialogRequest request;
    request.kind = Util::DialogKind::SaveFile;
    request.parent = this;
    request.title = caption;
    request.folder = proposed;
    request.filter = filter;
    // The dialog adds the suffix before it answers, so the question below is about the file that
    // will really be written.
    request.defaultSuffix = "txt";
    request.options = QFileDialog::DontConfirmOverwrite;
    const QStringList chosen = Util::DialogService()->Ask(request).files;
    QString path = chosen.isEmpty() ? QString() : chosen.constFirst();
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo(path).isDir())
        path += ".txt";
    // Compared in canonical form, so a link or another spelling of the log's path is recognised
    // too. This comes before the question about replacing, which would otherwise be asked about
    // the log itself.
    if (WatchFolder::CanonicalPath(path) == WatchFolder::CanonicalPath(m_logPath)) {
        Util::AlertBox::Exec(Util::AlertBox::Error, QString(),
                             tr("The log cannot be saved onto itself. Please, choose another file."),
                             QMessageBox::Ok, this);
        return;
    }
    if (QFileInfo::exists(path)) {
        const int answer = Util::AlertBox::Exec(
            Util::AlertBox::Question, QString(),
            tr("%1 already exists. Do you want to replace it?").arg(QDir::toNativeSeparators(path)),
            QMessageBox::Yes | QMessageBox::No, this);
        if (answer != QMessageBox::Yes)
            return;
    }
    emit SaveLog(path);
}

void WatchFolderLogViewer::OnClearLog()
{
    // Clearing the list also deletes the row widgets. With no rows left there is nothing to save,
    // the same rule Fill ends with.
    m_ui->logWidget->clear();
    m_ui->save->setEnabled(false);
    emit ClearLog();
}

} // namespace Velmora
