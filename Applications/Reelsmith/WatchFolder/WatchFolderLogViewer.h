#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Ui_WatchFolderLogViewer;
class Ui_WatchFolderLogSeparator;
class Ui_WatchFolderLogString;

namespace Velmora::WatchFolder {
class WatchFolder;
} // namespace Velmora::WatchFolder

// One entry of the watch-folder log: date, time and message; its level ("Info", "Success",
// "Error") is the property the style sheet picks the row's look by.
class WatchFolderLogString : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString logLevel READ GetLogLevel WRITE SetLogLevel)

public:
    WatchFolderLogString(const QString& date, const QString& time, const QString& details,
                         const QString& level, QWidget* parent);
    ~WatchFolderLogString() override;

    QString GetLogLevel() const { return m_level; }
    void SetLogLevel(const QString& level);
    void repolish();

private:
    std::unique_ptr<Ui_WatchFolderLogString> m_ui;
    QString m_level;
};

// The header above the entries of one age ("Today", "Yesterday", ...).
class WatchFolderLogSeparator : public QWidget
{
    Q_OBJECT

public:
    WatchFolderLogSeparator(const QString& title, QWidget* parent);
    ~WatchFolderLogSeparator() override;

private:
    std::unique_ptr<Ui_WatchFolderLogSeparator> m_ui;
};

namespace Velmora {

// Shows the watch-folder log, newest first under age headers, as it was when the viewer was
// built; saving and clearing are asked of the service through the two signals.
class WatchFolderLogViewer : public QDialog
{
    Q_OBJECT

public:
    WatchFolderLogViewer(WatchFolder::WatchFolder* watchFolder, QWidget* parent);
    // The log at `logPath`, grouped by age as seen on `today`.
    WatchFolderLogViewer(const QString& logPath, const QString& watchedFolder, QWidget* parent,
                         const QDate& today = QDate::currentDate());
    ~WatchFolderLogViewer() override;

signals:
    void ClearLog();
    void SaveLog(const QString& path);

public slots:
    void OnSaveLog();
    void OnClearLog();
    void OnHelp() {}

private:
    void Fill(const QDate& today);

    std::unique_ptr<Ui_WatchFolderLogViewer> m_ui;
    QString m_logPath;
    QString m_watchedFolder;
};

} // namespace Velmora
