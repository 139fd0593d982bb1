// The watch-folder service's hold on the watched folder: taking it (the rules of what may be
// watched included), waiting for it while it cannot be taken, and letting go of it when it goes
// away while watched, to wait for it again.
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"

#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderFile.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderFs.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderRecord.h"

#include <QDir>
#include <QStandardPaths>

#include <glog/logging.h>

#include <cerrno>
#include <cstring>

namespace Velmora::WatchFolder {

namespace {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString WatchFolder::RefusedReason(const QString& leadsTo, const QString& rule) const
{
    if (leadsTo.isEmpty() || leadsTo == m_watchFolderPath)
        return tr("%1 cannot be watched: %2").arg(m_watchFolderPath, rule);
    return tr("%1 leads to %2, which cannot be watched: %3").arg(m_watchFolderPath, leadsTo, rule);
}

bool WatchFolder::TakeFolder(QString* reason, FolderProblem* problem)
{
    *problem = FolderProblem::None;
    RefreshOutputs();
    const QString path = CanonicalPath(m_watchFolderPath);
    const Descriptor root = OpenFolder(path);
    if (!root.IsOpen()) {
        const int error = errno;
        // Out of descriptors or memory: nothing the folder's owner can mend by making it.
        *problem = error == EMFILE || error == ENFILE || error == ENOMEM ? FolderProblem::Other
                                                                         : FolderProblem::Unreachable;
        *reason = tr("the folder %1 cannot be opened: %2").arg(path, ErrorText(error));
        return false;
    }
    // The rules hold for the folder opened, wherever links led to it: a folder made late as a
    // link to the home is the home.
    QString opened = PathOf(root.Get());
    if (opened.isEmpty())
        opened = path;
    const QString rule = CheckWatchFolder(opened, OutputFolders());
    if (!rule.isEmpty()) {
        *problem = FolderProblem::Refused;
        *reason = RefusedReason(opened, rule);
        return false;
    }
    const FileIdentity identity = IdentityOf(root.Get());
    if (!m_folderLock.TryLock(identity)) {
        *problem = FolderProblem::Held;
        *reason = tr("%1 is held by another program").arg(opened);
        return false;
    }
    m_rootPath = opened;
    m_rootIdentity = identity;
    m_createFolder = false;
    RefreshOutputs();
    m_record = std::make_unique<WatchFolderRecord>();
    m_record->Open(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation), identity);
    return true;
}

void WatchFolder::ReleaseFolder()
{
    m_folderLock.Unlock();
    m_rootIdentity = FileIdentity();
    m_record.reset();
}

Descriptor WatchFolder::OpenRoot(QString* lost) const
{
    if (!HoldsFolder())
        return Descriptor();
    Descriptor root = OpenFolder(m_rootPath);
    if (!root.IsOpen()) {
        if (lost)
            *lost = tr("the folder %1 cannot be opened: %2").arg(m_rootPath, ErrorText(errno));
        return root;
    }
    if (!SameFolder(IdentityOf(root.Get()), m_rootIdentity)) {
        if (lost)
            *lost = tr("another folder is at %1 now (a drive was mounted or unmounted there, or the folder "
                       "was replaced)")
                        .arg(m_rootPath);
        return Descriptor();
    }
    return root;
}

bool WatchFolder::CheckFolderStillThere()
{
    if (!m_enabled || !HoldsFolder())
        return false;
    QString lost;
    if (OpenRoot(&lost).IsOpen())
        return true;
    // Met in the middle of a scan or an examination: handled once that has unwound.
    if (!m_lossPending) {
        m_lossPending = true;
        QMetaObject::invokeMethod(
            this,
            [this, lost] {
                m_lossPending = false;
                if (m_enabled && HoldsFolder() && !OpenRoot().IsOpen())
                    LoseFolder(lost, true);
            },
            Qt::QueuedConnection);
    }
    return false;
}

void WatchFolder::BeginWatching()
{
    Log(tr("Watch Folder started. Path is %1").arg(m_watchFolderPath), LogInfo);
    Start();
    HandleModelStatus(m_model->GetStatus());
}

void WatchFolder::WaitForFolder(const QString& reason, FolderProblem problem)
{
    if (reason == m_waitReason)
        return;
    m_waitReason = reason;
    m_waitProblem = problem;
    if (problem == FolderProblem::Held)
        ReportProblem(tr("%1: watching begins once it lets go of it").arg(reason));
    else if (problem == FolderProblem::Refused)
        ReportProblem(tr("Waiting for the folder to watch: %1").arg(reason));
    else
        ReportProblem(
            tr("Waiting for the folder to watch: %1. Watching begins once it can be opened").arg(reason));
}

void WatchFolder::RetryFolder()
{
    if (!m_enabled || !m_waiting || HoldsFolder())
        return;
    QString problem;
    FolderProblem kind = FolderProblem::None;
    if (!TakeFolder(&problem, &kind)) {
        ReleaseFolder();
        if (kind != FolderProblem::Other) {
            WaitForFolder(problem, kind); // tried again at the next sight
            return;
        }
        ReportProblem(tr("Watch Folder stopped: %1").arg(problem));
        m_stopLogged = true;
        Enable(false);
        return;
    }
    if (m_waitProblem == FolderProblem::Held)
        Log(tr("%1 was let go by the other program").arg(m_rootPath), LogInfo);
    else if (m_waitProblem == FolderProblem::Refused)
        Log(tr("%1 may be watched now").arg(m_rootPath), LogInfo);
    else
        Log(tr("The folder %1 can be opened now").arg(m_rootPath), LogInfo);
    m_waiting = false;
    m_waitReason.clear();
    m_waitProblem = FolderProblem::None;
    emit WatchStateChanged();
    DecideOnExistingFiles(m_mainForm && m_mainForm->isVisible());
    BeginWatching();
}

void WatchFolder::OnFolderSeen(const FolderSight& sight)
{
    if (!m_enabled)
        return;
    if (HoldsFolder()) {
        if (sight.error == 0 && SameFolder(sight.identity, m_rootIdentity))
            return;
        LOG(WARNING) << "The watched folder " << m_rootPath.toStdString() << " went away";
        if (sight.error != 0 || !sight.isFolder)
            LoseFolder(tr("the folder %1 cannot be opened: %2")
                           .arg(sight.shown, ErrorText(sight.error != 0 ? sight.error : ENOTDIR)),
                       false);
        else
            LoseFolder(tr("another folder is at %1 now (a drive was mounted or unmounted there, or the "
                          "folder was replaced)")
                           .arg(m_watchFolderPath),
                       true);
        return;
    }
    if (!m_waiting)
        return;
    // Looked at only where the path leads somewhere (or to a folder that may be made there): a
    // folder on a share that stopped answering holds the monitor's thread, never this one.
    if (sight.error == 0 || (sight.error == ENOENT && m_createFolder))
        RetryFolder();
    else
        WaitForFolder(tr("the folder %1 cannot be opened: %2").arg(sight.shown, ErrorText(sight.error)),
                      FolderProblem::Unreachable);
}

void WatchFolder::LoseFolder(const QString& reason, bool folderThere)
{
    if (!m_enabled || !HoldsFolder())
        return;
    Stop();
    m_recheckTimer.stop();
    // Files not handed to the list yet are found again once the folder is back; those in the
    // list follow their items (what the list reads or writes is checked against the file and
    // the "Converted" taken, so nothing of another folder is read or written).
    const QList<WatchFolderFile*> files = m_files;
    for (WatchFolderFile* file : files) {
        const auto state = file->State();
        if (state == WatchFolderFile::Waiting || state == WatchFolderFile::Ignored
            || state == WatchFolderFile::Done)
            Drop(file);
    }
    ReleaseFolder();
    m_waiting = true;
    m_waitReason.clear();
    m_waitProblem = FolderProblem::None;
    emit WatchStateChanged();
    WaitForFolder(reason, FolderProblem::Unreachable);
    if (folderThere)
        RetryFolder();
}

} // namespace Velmora::WatchFolder
