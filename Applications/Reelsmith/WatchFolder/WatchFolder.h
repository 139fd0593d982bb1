#pragma once

#include "Applications/Reelsmith/MainWindow/IWatchFolderState.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderMonitor.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <QFile>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace Velmora {
class MainForm;
class WatchFolderSettingsDialog;
namespace ClientAPI {
class PresetStorage;
} // namespace ClientAPI
namespace Util {
class AppMutexLocker;
} // namespace Util

extern const QString CONVERTED_DIR;
extern const QString FAILED_DIR;
extern const QString SOURCE_DIR;
extern const QString LOGFILE;
} // namespace Velmora

namespace Velmora::WatchFolder {

extern const std::string WatchFolderMutex;

class WatchFolderFile;
class WatchFolderRecord;

// The process-wide watch-folder service. While watch-folder mode is on, the main window waits
// in the tray; the service watches one folder and its subfolders, hands every media file that
// has settled to the main window's list, starts a batch of those files only (rows the user had
// in the list stay as they are), and afterwards moves the source file to "Original files" (or to
// the trash) or, after a failure, to "Failed". Every event goes to the watch-folder log; in
// watch-folder mode nothing waits for a click: failures are log lines and tray messages.
//
// The watched folder is taken by its identity (device, inode, birth) for as long as the mode is
// on, locked against every other process of the machine (whatever session it belongs to), and
// every file below it is reached from a descriptor of that very folder without following links.
// No descriptor of it is kept between two looks, so the disk it is on can be unmounted. The rules
// of what may be watched (not the root, the home, the Trash, the program's data or the output
// folder) hold for the folder taken, wherever links lead, at every taking. While the folder
// cannot be taken (not there yet, another program holds it, it may not be watched) the mode
// waits in the tray, the log and the tray say why, and the folder is taken once it can be. A
// folder that goes away while watched (removed, moved, unmounted, or covered by a drive mounted
// over it) is waited for in the same way, from the moment its path leads elsewhere. A file handed to the list is known
// by its identity when it was taken: the conversion reads that very file and writes into that
// very "Converted" folder, or fails without reading or writing anything else, and the file is
// then taken afresh. A per-folder record in the data folder, keyed by the folder's identity,
// remembers the files already there at the first start, those the user left, those handled and
// the outputs finished before their originals were set aside.
//
// The main window, a layer below, asks it through IWatchFolderState; defined in
// WatchFolder/WatchFolder.cpp beside the dialogs and files it drives.
//
// Lives on the GUI thread. The model notifies it from its own threads: every model event is
// re-posted to the service's thread and handled there, in the order it came.
class WatchFolder : public QObject, public virtual ITranscoderModelEvent, public IWatchFolderState
{
    Q_OBJECT

public:
    static const QString LogInfo;
    static const QString LogPositive;
    static const QString LogNegative;

    static WatchFolder& GetInstance();
    // The log file in the program's data folder.
    static QString GetLogFilename();
    static void ShowAlreadyRunningDialog();

    // Binds the service to the main window, the model and the presets, builds the settings
    // dialog and reads the settings. Null window and model unbind it (the window is going).
    void Initialize(MainForm* mainForm, TranscoderModel* model,
                    const boost::intrusive_ptr<ClientAPI::PresetStorage>& presets);
    void Initialize(MainForm* mainForm, TranscoderModel* model);
    void InitSettings();
    bool IsEnabled() const { return m_enabled; }
    // False when another running program holds the watch folder.
    bool IsWatchFolderAvailable() override;
    // True when a folder to watch is set.
    bool IsWatchFolderConfigured() const override { return !m_watchFolderPath.isEmpty(); }
    QString GetWatchFolder() const override { return m_watchFolderPath; }
    bool IsWaitingForFolder() const override { return m_enabled && m_waiting; }
    WatchFolderSettingsDialog* GetSettingsDialog() const { return m_settingsDialog; }

    // How often a waiting file is examined, and how old its last change must be before it is
    // taken: never less than two intervals (tests shorten both).
    void SetTimings(int checkIntervalMs, int minimumAgeMs);
    // A failure met while watching: a log line and a tray message, no window.
    void ReportProblem(const QString& text) override;
    int CheckInterval() const { return m_checkIntervalMs; }
    // The files followed now (tests).
    QList<WatchFolderFile*> TrackedFiles() const { return m_files; }
    QStringList WatchedDirectories() const { return m_watcher.directories(); }

    // ITranscoderModelEvent: re-posted to the service's thread.
    void OnModelStatusChanged(unsigned int status) override;
    void OnItemAdded(unsigned int uid) override;
    void OnItemListAdded(const std::vector<unsigned int>& uids) override;
    void OnItemChanged(unsigned int uid) override;
    void OnItemRemoved(unsigned int uid) override;
    void OnAllTranscodingCompleted(bool success, const std::vector<Velmora::ioPath>& paths) override;
    void OnAllTranscodingAborted(const std::vector<Velmora::ioPath>& paths) override;

public slots:
    void SetWatchFolder(const QString& path);
    void SetMoveOriginals(bool move);
    // The post actions of `file` are done: it is dropped.
    void ForgetFile(WatchFolderFile* file);
    void ForgetDirectory(const QString& path);
    // `parent`: the window asking (messages are shown over it).
    void OnSaveLog(const QString& path, QWidget* parent = nullptr);
    void OnClearLog();
    void Enable(bool enabled);
    void ShowSettingsDialog();
    // Over `parent` (by default the active modal window, if any).
    void ShowLogDialog(QWidget* parent = nullptr);
    void OnMainFormRestored();
    void OnEnableWatchFolder();
    void RefreshOutputs();
    void OnFailedToMoveFile();
    void StopWatching();

signals:
    void WatchFolderEnabled(bool enabled);
    void ConvertFile(const QString& path);
    void RemoveItemFromModel(uint32_t uid);
    void StartConvertation();
    void ShowTrayMessage(const QString& title, const QString& text);
    // Waiting for the folder began or ended (IsWaitingForFolder).
    void WatchStateChanged();
    void LogUpdated();
    void StartSignal();
    void StopSignal();

protected slots:
    void Start();
    void Stop();
    void Remove(uint32_t uid);
    void DirectoryChanged(const QString& path);
    void RecheckFiles();
    void Log(const QString& data, const QString& level);
    void OnTrayMessageClicked();
    void OnOpenWatchFolder();

private:
    WatchFolder();
    ~WatchFolder() override;

    // Model events, on the service's thread.
    void HandleModelStatus(unsigned int status);
    void HandleItemAdded(unsigned int uid);
    void HandleItemChanged(unsigned int uid);
    // Runs `handler` on the service's thread, unless the model it came from was unbound since.
    void Post(std::function<void()> handler);

    // Every media file below the watched folder, reached from its descriptor; with `watch` the
    // folders met are watched.
    QList<FoundFile> Scan(bool watch);
    void ScanFolder(int folder, const QString& relative, bool watch, QList<FoundFile>& found);
    bool IsExcludedFolder(const QString& path) const;
    void AddFiles(const QList<FoundFile>& found);
    WatchFolderFile* Track(const QString& relative, int state);
    void PrepareFile(WatchFolderFile* file);
    // Starts a batch of the files that are ready, once none is still on its way into the list.
    void MaybeStartBatch();
    void BatchEnded();
    // Why the watched folder could not be taken. A folder that cannot be opened yet (not made
    // yet, on a disk not mounted yet, not readable yet), that another program holds or that may
    // not be watched is waited for; any other failure ends the mode.
    enum class FolderProblem {
        None,
        Unreachable,
        Held,
        Refused,
        Other
    };
    // Takes the watched folder: opened, checked against the rules, locked and its record read;
    // false with `reason`.
    bool TakeFolder(QString* reason, FolderProblem* problem);
    // Why the folder may not be watched: `rule`, and where the path leads (`leadsTo`) when that
    // is not the path itself.
    QString RefusedReason(const QString& leadsTo, const QString& rule) const;
    bool HoldsFolder() const { return m_rootIdentity.IsValid(); }
    // The folder taken, opened afresh through its path: not open (with `lost` saying why) when
    // none is taken or the path leads to another folder now.
    Descriptor OpenRoot(QString* lost = nullptr) const;
    // Watching of the folder taken begins: logged, its folders watched, its files found.
    void BeginWatching();
    // The mode is on, the folder cannot be taken yet: the log and the tray say why (again only
    // when the reason changes), and it is tried again at each sight of it.
    void WaitForFolder(const QString& reason, FolderProblem problem);
    // Tries again to take a folder that could not be taken.
    void RetryFolder();
    // A sight of where the folder's path leads: a folder taken that is no longer there is let go
    // and waited for; one waited for is tried again once the path leads somewhere.
    void OnFolderSeen(const FolderSight& sight);
    // The folder taken went away (`reason`): watching pauses, the folder is waited for as at the
    // start, and taken again (rules and all) once its path leads to a folder; at once when
    // `folderThere`.
    void LoseFolder(const QString& reason, bool folderThere);
    // "Converted" below the watched folder, opened without following a link (made when missing);
    // not open, with `reason`, when a link or a file stands in its place.
    Descriptor OpenConverted(QString* reason);
    void ReleaseFolder();
    // False when no folder is taken or it went away; then it is let go in a turn of its own.
    bool CheckFolderStillThere();
    WatchFolderFile* GetFileByFilename(const QString& name) const;
    WatchFolderFile* GetFileByUid(unsigned uid) const;
    void Drop(WatchFolderFile* file);
    // Files already in the folder when watching begins: converted only when the user says so.
    void DecideOnExistingFiles(bool askUser);
    void OnSuccess(WatchFolderFile* file, const ItemStatePtr& item);
    void OnFailure(WatchFolderFile* file, const ItemStatePtr& item, bool analysis);
    // What the list read or wrote for `file` was not the file taken, or not "Converted": its
    // item leaves the list, the file stays in place and is taken again. `why` is logged.
    void TakeAfresh(WatchFolderFile* file, const QString& why);
    // Notes the output of a converted file as it is in "Converted" now, before its original is
    // set aside.
    void RememberOutput(WatchFolderFile* file);
    // A file whose output was finished before the program ended: set aside without converting
    // it again, when that output is still in "Converted" (below `root`) as it was; false
    // otherwise.
    bool TakeEarlierOutput(WatchFolderFile* file, int root);
    // Whether the output of `file` is still the file noted in "Converted" below `root` and
    // opens as media.
    bool OutputReadsBack(const WatchFolderFile* file, int root) const;
    // Asks for the item's removal from the list, again while the list has not shown it yet.
    void RequestRemoval(WatchFolderFile* file, int attempt);
    // Moves or trashes the source file of a file whose item has left the list, once it is
    // certain that it is still the file taken and has settled.
    void SetAside(WatchFolderFile* file, bool settled);
    void OpenLog();
    QStringList OutputFolders() const;
    void ShowWindowWhenAlone();
    // The model's output folder is "Converted" for the batches of the watch folder only; the
    // main window's folder comes back once the mode is off and nothing is being converted.
    void UseConvertedFolder();
    void RestoreDestination();

    QFileSystemWatcher m_watcher;
    QList<WatchFolderFile*> m_files;
    QHash<QString, WatchFolderFile*> m_byName;
    // The watched folder taken while the mode is on (its identity, locked), and its path then.
    FileIdentity m_rootIdentity;
    FolderLock m_folderLock;
    QString m_rootPath;
    std::unique_ptr<WatchFolderRecord> m_record;
    // Names already reported as not valid UTF-8 in this run.
    QSet<QByteArray> m_reportedNames;
    QString m_reportedProblem;
    // The reason the mode ended was logged already.
    bool m_stopLogged = false;
    // Where the folder's path leads, seen off this thread: tells when the folder taken goes away
    // and when one waited for may be there.
    FolderMonitor m_monitor;
    // The mode is on and the folder cannot be taken yet (WaitForFolder), and what was told.
    bool m_waiting = false;
    // The folder may be made: from switching the mode on until it is first taken. A folder that
    // went away is waited for, never made again in its place.
    bool m_createFolder = false;
    // A loss was noticed and is handled in a turn of its own.
    bool m_lossPending = false;
    QString m_waitReason;
    FolderProblem m_waitProblem = FolderProblem::None;
    // Files taken afresh once after their analysis failed although they open as media (their
    // record keys): a second such failure is their own.
    QSet<QString> m_analysedAgain;
    QString m_watchFolderPath;
    QString m_convertedFolder;
    QString m_failedFolder;
    QString m_sourceFolder;
    bool m_moveSourceFiles = true;
    TranscoderModel* m_model = nullptr;
    bool m_enabled = false;
    bool m_showTrayMessages = false;
    bool m_batchRequested = false;
    // Both are cleared when they are destroyed.
    MainForm* m_mainForm = nullptr;
    WatchFolderSettingsDialog* m_settingsDialog = nullptr;
    boost::intrusive_ptr<ClientAPI::PresetStorage> m_presets;
    std::string m_lastOutput;
    QString m_lastError;
    bool m_lastSucceeded = false;
    // The last tray message told an outcome (a click on it shows that output or error).
    bool m_outcomeShown = false;
    QFile m_logFile;
    std::unique_ptr<Util::AppMutexLocker> m_lock;
    QTimer m_recheckTimer;
    int m_checkIntervalMs = 5000;
    // Two intervals at least: a writer that pauses for less is never taken half way.
    int m_minimumAgeMs = 10000;
    bool m_destinationSet = false;
    std::string m_savedDestination;
    bool m_savedSameAsSource = false;
    // Counts the bindings to a model: events posted for an earlier one are dropped.
    unsigned m_binding = 0;
};

} // namespace Velmora::WatchFolder
