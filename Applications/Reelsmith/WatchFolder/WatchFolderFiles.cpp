// The watch-folder service's files: finding them below the watched folder, waiting until they
// settle, handing them to the list, the batches of those files only, the outcomes, and what
// happens to each source file afterwards.
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"

#include "Applications/Reelsmith/FileList/TranscoderModelGuiErrorReporter.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderFile.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderFs.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderRecord.h"
#include "MediaEngine/FileIdentity.h"
#include "SetupFacets/FormatConstants.h"
#include "SetupFacets/FormatInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::WatchFolder {

namespace {

const QSet<QString>& MediaExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const auto& extension : Conf::GetSupportedFormatExtensions(Conf::IFormatFile::GROUP_ALL_VIDEO))
            if (extension != "vob" && extension != "ifo")
                set.insert(QString::fromStdString(extension).toLower());
        for (const char* group : {Conf::IFormatFile::GROUP_ALL_IMAGES, Conf::IFormatFile::GROUP_ALL_AUDIO})
            for (const auto& extension : Conf::GetSupportedFormatExtensions(group))
                set.insert(QString::fromStdString(extension).toLower());
        set.insert("dat");
        return set;
    }();
    return extensions;
}

bool HasMediaExtension(const QByteArray& name)
{
    const int dot = name.lastIndexOf('.');
    return dot > 0 && MediaExtensions().contains(QString::fromLatin1(name.mid(dot + 1)).toLower());
}

QString Joined(const QString& relative, const QString& name)
{
    return relative.isEmpty() ? name : relative + '/' + name;
}

} // namespace

// ---- finding files ----------------------------------------------------------------------------

bool WatchFolder::IsExcludedFolder(const QString& path) const
{
    if (QFileInfo(path).fileName() == "VIDEO_TS")
        return true;
    for (const QString& folder : {m_convertedFolder, m_failedFolder, m_sourceFolder})
        if (IsSameOrInside(path, folder))
            return true;
    for (const QString& folder : OutputFolders())
        if (IsSameOrInside(path, folder))
            return true;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return !data.isEmpty() && IsSameOrInside(path, data);
}

QList<FoundFile> WatchFolder::Scan(bool watch)
{
    QList<FoundFile> found;
    const Descriptor root = OpenRoot();
    if (root.IsOpen())
        ScanFolder(root.Get(), QString(), watch, found);
    return found;
}

void WatchFolder::ScanFolder(int folder, const QString& relative, bool watch, QList<FoundFile>& found)
{
    const QString path = Joined(m_rootPath, relative);
    if (!relative.isEmpty() && IsExcludedFolder(path))
        return;
    if (watch && !m_watcher.directories().contains(path))
        m_watcher.addPath(path);
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    QList<QByteArray> folders;
    for (const QByteArray& name : qAsConst(names)) {
        struct stat st
        {};
        if (name.startsWith('.') || ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool isFolder = S_ISDIR(st.st_mode);
        if (!isFolder && (!S_ISREG(st.st_mode) || !HasMediaExtension(name)))
            continue;
        if (!IsValidUtf8(name)) {
            const QByteArray key = QFile::encodeName(relative) + '/' + name;
            if (!m_reportedNames.contains(key)) {
                m_reportedNames.insert(key);
                Log(tr("Skipped %1: its name is not valid UTF-8").arg(EscapedName(name)), LogNegative);
            }
            continue;
        }
        if (isFolder) {
            folders << name;
            continue;
        }
        const QString fileName = QFile::decodeName(name);
        if (IsSkippedFileName(fileName))
            continue;
        found.append({Joined(relative, fileName), IdentityAt(folder, name)});
    }
    for (const QByteArray& name : qAsConst(folders)) {
        const Descriptor below = OpenBelow(folder, {QFile::decodeName(name)}, false);
        if (below.IsOpen())
            ScanFolder(below.Get(), Joined(relative, QFile::decodeName(name)), watch, found);
    }
}

WatchFolderFile* WatchFolder::Track(const QString& relative, int state)
{
    const QString name = Joined(m_rootPath, relative);
    auto* file = new WatchFolderFile(name, relative, this);
    file->SetState(WatchFolderFile::States(state));
    connect(file, &WatchFolderFile::ForgetMe, this, [this, file] { ForgetFile(file); });
    connect(file, &WatchFolderFile::Log, this, &WatchFolder::Log);
    m_files.append(file);
    m_byName.insert(name, file);
    return file;
}

void WatchFolder::AddFiles(const QList<FoundFile>& found)
{
    LOG(INFO) << "Watch Folder starts adding files to convert in paths: " << found.size();
    bool added = false;
    for (const FoundFile& entry : found) {
        if (WatchFolderFile* known = GetFileByFilename(Joined(m_rootPath, entry.relative))) {
            // A file left in place after it was handled, or kept out at the start: a new file
            // at its path is a new file.
            const auto state = known->State();
            const FileIdentity& was = state == WatchFolderFile::Ignored ? known->LastSeen() : known->Taken();
            if ((state != WatchFolderFile::Done && state != WatchFolderFile::Ignored)
                || entry.identity.SameContent(was))
                continue;
            Drop(known);
        }
        // Converted before and left in place, or renamed within the folder after its conversion.
        if (m_record && m_record->IsHandled(entry.identity))
            continue;
        // Already there at the first start, and left by the user or not yet asked about,
        // wherever in the folder it is now.
        if (m_record
            && (m_record->IsLeft(entry.identity) || m_record->WasThereAtFirstStart(entry.identity))) {
            const Descriptor root = OpenRoot();
            Track(entry.relative, WatchFolderFile::Ignored)->HasModifications(root.Get());
            continue;
        }
        LOG(INFO) << "Watch Folder adding file" << entry.relative.toStdString();
        Track(entry.relative, WatchFolderFile::Waiting);
        added = true;
    }
    if (added)
        RecheckFiles();
}

void WatchFolder::Start()
{
    if (!m_enabled || !HoldsFolder())
        return;
    LOG(INFO) << "Starting Watch Folder watch process";
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    DirectoryChanged(m_rootPath);
}

void WatchFolder::Stop()
{
    LOG(INFO) << "Stopping Watch Folder watch process";
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
}

void WatchFolder::DirectoryChanged(const QString& path)
{
    if (!CheckFolderStillThere())
        return;
    LOG(INFO) << "Watch Folder register that directory changed to " << path.toStdString();
    AddFiles(Scan(true));
}

// ---- waiting until a file settles -------------------------------------------------------------

void WatchFolder::RecheckFiles()
{
    const Descriptor root = m_enabled ? OpenRoot() : Descriptor();
    if (!root.IsOpen()) {
        CheckFolderStillThere();
        return;
    }
    // Files found while a batch runs wait for its end; they are taken with the next one.
    const bool busy = m_batchRequested || (m_model && m_model->IsTranscoding());
    const QList<WatchFolderFile*> files = m_files;
    bool waiting = false;
    // The next examination: one interval away, or sooner when a settled file comes of age.
    qint64 next = m_checkIntervalMs;
    for (WatchFolderFile* file : files) {
        if (!m_files.contains(file) || file->State() != WatchFolderFile::Waiting)
            continue;
        if (busy) {
            waiting = true;
            continue;
        }
        LOG(INFO) << "Watch Folder checking file" << file->FileName().toStdString();
        // Taken once size and time stayed the same from one examination to the next and the
        // last change is old enough: a copy that pauses is not taken half written.
        const bool modified = file->HasModifications(root.Get());
        if (!file->LastSeen().IsValid()) {
            LOG(INFO) << "file has been deleted or moved";
            Drop(file);
            continue;
        }
        if (modified) {
            LOG(INFO) << "file has been modified";
            waiting = true;
            continue;
        }
        if (m_record && m_record->IsHandled(file->LastSeen())) {
            Drop(file);
            continue;
        }
        const qint64 quiet = file->QuietMs();
        if (quiet < m_minimumAgeMs) {
            LOG(INFO) << "file has not changed for " << quiet << " ms only";
            waiting = true;
            next = std::min(next, m_minimumAgeMs - quiet + 50);
            continue;
        }
        if (file->IsBeingWritten(root.Get())) {
            LOG(INFO) << "file is still open for writing";
            waiting = true;
            continue;
        }
        // Converted before the program ended, its original not yet set aside.
        if (TakeEarlierOutput(file, root.Get()))
            continue;
        LOG(INFO) << "File ready to open";
        PrepareFile(file);
    }
    if (waiting && (!m_recheckTimer.isActive() || m_recheckTimer.remainingTime() > next))
        m_recheckTimer.start(int(std::max<qint64>(next, 1)));
    MaybeStartBatch();
}

void WatchFolder::PrepareFile(WatchFolderFile* file)
{
    file->SetTaken(file->LastSeen());
    file->SetState(WatchFolderFile::Queued);
    emit ConvertFile(file->FileName());
}

WatchFolderFile* WatchFolder::GetFileByFilename(const QString& name) const
{
    return m_byName.value(name, nullptr);
}

WatchFolderFile* WatchFolder::GetFileByUid(unsigned uid) const
{
    for (WatchFolderFile* file : m_files)
        if (file->CompareUid(uid))
            return file;
    return nullptr;
}

void WatchFolder::Drop(WatchFolderFile* file)
{
    if (m_files.removeAll(file) > 0) {
        if (m_byName.value(file->FileName()) == file)
            m_byName.remove(file->FileName());
        file->deleteLater();
    }
}

void WatchFolder::ForgetFile(WatchFolderFile* file)
{
    if (!file)
        return;
    LOG(INFO) << "Post actions for " << file->Name().toStdString() << " completed. Good bye, silly file.";
    Drop(file);
}

void WatchFolder::ForgetDirectory(const QString& path)
{
    if (m_watcher.directories().contains(path))
        m_watcher.removePath(path);
}

// ---- batches of the watched files -------------------------------------------------------------

void WatchFolder::HandleModelStatus(unsigned int status)
{
    if (!m_enabled) {
        RestoreDestination();
        return;
    }
    LOG(INFO) << "New model state is: " << status << " and watch folder has " << m_files.size()
              << " files inside";
    if (m_batchRequested && !m_model->IsTranscoding())
        BatchEnded();
    MaybeStartBatch();
}

void WatchFolder::BatchEnded()
{
    LOG(INFO) << "The watch-folder batch has ended";
    m_batchRequested = false;
    // Whatever arrived meanwhile is found again, should a change have gone unnoticed.
    emit StartSignal();
    RecheckFiles();
}

void WatchFolder::MaybeStartBatch()
{
    if (!m_enabled || !m_model || m_batchRequested || m_model->IsTranscoding() || !HoldsFolder())
        return;
    bool ready = false;
    for (WatchFolderFile* file : qAsConst(m_files)) {
        if (file->State() == WatchFolderFile::Queued)
            return;
        // The model may tell the end of a batch before the outcome of its last items: those
        // are converted already and wait for their news, not for another batch.
        const ItemStatePtr item =
            file->State() == WatchFolderFile::Ready ? m_model->GetItemState(file->Uid()) : nullptr;
        ready = ready || (item && item->status == DIS_READY);
    }
    if (!ready)
        return;
    // "Converted" as it is now, reached from the watched folder: a link or a file in its place
    // means nothing is converted, and nothing is ever written where it would lead.
    const Descriptor root = OpenRoot();
    if (!root.IsOpen()) {
        // Gone: nothing is converted until it is back.
        CheckFolderStillThere();
        return;
    }
    QString reason;
    const Descriptor converted = OpenBelow(root.Get(), {CONVERTED_DIR}, true, &reason);
    QString problem;
    if (!converted.IsOpen())
        problem = tr("Nothing can be converted: %1").arg(reason);
    else if (!CanCreateFileIn(converted.Get()))
        problem = tr("Nothing can be converted: the folder %1 cannot be written to").arg(m_convertedFolder);
    if (!problem.isEmpty()) {
        if (problem != m_reportedProblem)
            ReportProblem(problem);
        m_reportedProblem = problem;
        // Tried again: the user may mend the folder while the files wait.
        if (!m_recheckTimer.isActive())
            m_recheckTimer.start(m_checkIntervalMs);
        return;
    }
    m_reportedProblem.clear();
    // The outputs go into this very folder: one put in its place meanwhile is not written to.
    const Media::ExpectedFolder folder = ExpectedFolderOf(converted.Get());
    for (WatchFolderFile* file : qAsConst(m_files))
        if (file->State() == WatchFolderFile::Ready)
            m_model->UpdateItem(file->Uid(),
                                [folder](DataItem& item) { item.SetExpectedOutputFolder(folder); }, {});
    LOG(INFO) << "Model is ready to convert. Starting conversion";
    // Each file gives its own output: a joined output would leave every file without an outcome.
    if (m_model->IsJoinModeEnabled())
        m_model->SetJoinModeEnabled(false);
    m_batchRequested = true;
    UseConvertedFolder();
    emit StartConvertation();
    if (!m_model->IsTranscoding()) {
        m_batchRequested = false;
        problem = tr("The conversion could not be started; it is tried again");
        if (problem != m_reportedProblem)
            ReportProblem(problem);
        m_reportedProblem = problem;
        if (!m_recheckTimer.isActive())
            m_recheckTimer.start(m_checkIntervalMs);
    }
}

void WatchFolder::HandleItemAdded(unsigned int uid)
{
    if (!m_enabled)
        return;
    const ItemStatePtr item = m_model->GetItemState(uid);
    if (!item)
        return;
    const QString path = QString::fromStdString(item->inputPath);
    WatchFolderFile* file = GetFileByFilename(path);
    if (!file || file->State() != WatchFolderFile::Queued || file->Uid() != 0)
        return;
    file->SetUid(uid);
    // Marked on the model's thread, which announces it. The conversion reads the file taken, or
    // nothing.
    const Media::ExpectedInput expected = ExpectedInputOf(file->Taken());
    m_model->UpdateItem(uid,
                        [expected](DataItem& item) {
                            item.SetAutoConvert(true);
                            item.SetExpectedInput(expected);
                        },
                        {});
    LOG(INFO) << "File " << path.toStdString() << " added to model";
}

void WatchFolder::HandleItemChanged(unsigned int uid)
{
    if (!m_enabled)
        return;
    const ItemStatePtr item = m_model->GetItemState(uid);
    if (!item)
        return;
    WatchFolderFile* file = GetFileByUid(uid);
    if (!file)
        return;
    const auto state = file->State();
    if (state != WatchFolderFile::Queued && state != WatchFolderFile::Ready)
        return;
    switch (item->status) {
    case DIS_READY:
        // Ready once the item carries the file taken (it is marked just after it was added).
        if (state == WatchFolderFile::Queued && item->expectedInput == ExpectedInputOf(file->Taken())) {
            // The list analysed the file by its path: what it found must be the file taken.
            const Media::ExpectedInput taken = ExpectedInputOf(file->Taken());
            const Media::ExpectedInput& analysed = item->analysedInput;
            if (item->media->size != uint64_t(taken.size) || !analysed.IsSameFile(taken)
                || analysed.size != taken.size || analysed.modifiedNs != taken.modifiedNs) {
                TakeAfresh(file,
                           tr("%1 was not analysed as it was taken (it was replaced or changed "
                              "meanwhile): it is left in place and taken again")
                               .arg(file->Relative()));
                break;
            }
            file->SetState(WatchFolderFile::Ready);
            LOG(INFO) << "File " << file->FileName().toStdString() << " is ready";
            MaybeStartBatch();
        }
        break;
    case DIS_FINISHED:
        OnSuccess(file, item);
        break;
    case DIS_CONVERSION_ERROR:
        OnFailure(file, item, false);
        break;
    case DIS_CANNOT_OPEN:
    case DIS_UNSUPPORTED:
    case DIS_PROTECTED:
        OnFailure(file, item, true);
        break;
    default:
        break;
    }
}

// ---- outcomes ---------------------------------------------------------------------------------

namespace {

// An error text of the list as one plain line of the log.
QString PlainText(const QString& text)
{
    QString plain = text;
    plain.remove(QRegularExpression("<[^>]*>"));
    return plain.simplified();
}

} // namespace

void WatchFolder::OnSuccess(WatchFolderFile* file, const ItemStatePtr& item)
{
    const QString name = file->Name();
    file->SetState(WatchFolderFile::Converted);
    m_lastOutput = item->destination;
    file->SetOutput(QString::fromStdString(m_lastOutput));
    RememberOutput(file);
    m_lastSucceeded = true;
    m_outcomeShown = m_showTrayMessages;
    if (m_showTrayMessages)
        emit ShowTrayMessage(tr("Conversion success"),
                             tr("%1 conversion is successfully completed").arg(name));
    LOG(INFO) << "Conversion of " << name.toStdString() << " success!";
    Log(tr("Conversion is completed: %1").arg(name), LogPositive);
    const QString earlier = file->property("earlierOutput").toString();
    if (!earlier.isEmpty() && earlier != file->Output())
        Log(tr("The earlier output of %1 is kept as %2; the new one is %3")
                .arg(name, QFileInfo(earlier).fileName(), QFileInfo(file->Output()).fileName()),
            LogInfo);
    LOG(INFO) << "Removing file " << name.toStdString() << "from model";
    RequestRemoval(file, 0);
}

void WatchFolder::RememberOutput(WatchFolderFile* file)
{
    const QString output = QFileInfo(file->Output()).fileName();
    const Descriptor root = OpenRoot();
    const Descriptor converted = root.IsOpen() ? OpenBelow(root.Get(), {CONVERTED_DIR}, false) : Descriptor();
    const FileIdentity identity =
        converted.IsOpen() ? IdentityAt(converted.Get(), QFile::encodeName(output)) : FileIdentity();
    file->SetOutputIdentity(identity);
    // Noted before anything is done with the original: a program ended meanwhile finds it.
    if (m_record && identity.IsValid())
        m_record->MarkConverted(file->Taken(), {output, identity});
}

bool WatchFolder::OutputReadsBack(const WatchFolderFile* file, int root) const
{
    const FileIdentity& noted = file->OutputIdentity();
    if (!noted.IsValid() || root < 0)
        return false;
    const Descriptor converted = OpenBelow(root, {CONVERTED_DIR}, false);
    const QString name = QFileInfo(file->Output()).fileName();
    if (!converted.IsOpen() || !IdentityAt(converted.Get(), QFile::encodeName(name)).SameContent(noted))
        return false;
    return IsReadableMedia(file->Output(), ExpectedInputOf(noted));
}

bool WatchFolder::TakeEarlierOutput(WatchFolderFile* file, int root)
{
    if (!m_record)
        return false;
    const WatchFolderRecord::Output earlier = m_record->ConvertedOutput(file->LastSeen());
    if (earlier.name.isEmpty())
        return false;
    file->SetTaken(file->LastSeen());
    file->SetOutput(QDir(m_convertedFolder).filePath(earlier.name));
    file->SetOutputIdentity(earlier.identity);
    if (!OutputReadsBack(file, root)) {
        // Gone or changed since: converted again.
        m_record->ForgetConverted(file->LastSeen());
        file->SetOutput(QString());
        file->SetOutputIdentity(FileIdentity());
        return false;
    }
    file->SetState(WatchFolderFile::Converted);
    Log(tr("%1 was converted into %2 before the program stopped: it is not converted again")
            .arg(file->Relative(), earlier.name),
        LogInfo);
    SetAside(file, false);
    return true;
}

void WatchFolder::TakeAfresh(WatchFolderFile* file, const QString& why)
{
    file->SetState(WatchFolderFile::Again);
    ReportProblem(why);
    RequestRemoval(file, 0);
}

void WatchFolder::OnFailure(WatchFolderFile* file, const ItemStatePtr& item, bool analysis)
{
    const QString name = file->Name();
    // Failures that are not the file's own: what the list read was not the file taken (a folder
    // or the file swapped or changed meanwhile), or its output had nowhere safe to go.
    const std::string description = item->error.GetErrorDescription();
    const QString notAsTaken =
        tr("%1 was not read as it was taken (it was replaced or changed meanwhile): it is "
           "left in place and taken again")
            .arg(file->Relative());
    if (description.find(Media::kInputNotAsTaken) != std::string::npos) {
        TakeAfresh(file, notAsTaken);
        return;
    }
    if (item->error.GetErrorCode() == Proc::OUTPUT_FOLDER_REMOVED) {
        TakeAfresh(file,
                   tr("The output of %1 could not be written: the folder %2 was removed or replaced. The "
                      "file is left in place and taken again")
                       .arg(file->Relative(), CONVERTED_DIR));
        return;
    }
    if (analysis) {
        // The list analysed the file by its path: only a file that does not open as media by
        // itself goes to "Failed" (a file that does is taken afresh once).
        bool changed = false;
        const bool media = IsReadableMedia(file->FileName(), ExpectedInputOf(file->Taken()), &changed);
        const QString key = WatchFolderRecord::Key(file->Taken());
        if (changed || (media && !m_analysedAgain.contains(key))) {
            if (!changed)
                m_analysedAgain.insert(key);
            TakeAfresh(file, notAsTaken);
            return;
        }
        LOG(INFO) << "File " << file->FileName().toStdString() << " has faild analysis or drm protected";
    }
    file->SetState(WatchFolderFile::Failed);
    m_lastSucceeded = false;
    m_lastError = TranscoderModelGuiErrorReporter::GetErrorMessage(item);
    m_outcomeShown = m_showTrayMessages;
    if (m_showTrayMessages)
        emit ShowTrayMessage(tr("Conversion failed"), tr("%1 conversion is failed").arg(name));
    if (!analysis)
        LOG(INFO) << "Conversion of " << name.toStdString() << " failed.";
    const QString reason = PlainText(m_lastError);
    Log(reason.isEmpty() ? tr("Conversion is failed: %1").arg(name)
                         : tr("Conversion is failed: %1. %2").arg(name, reason),
        LogNegative);
    RequestRemoval(file, 0);
}

void WatchFolder::Remove(uint32_t uid)
{
    WatchFolderFile* file = GetFileByUid(uid);
    if (!file)
        return;
    LOG(INFO) << "File " << file->Name().toStdString() << " has been deleted from model. Preform post-action";
    const auto state = file->State();
    if (state == WatchFolderFile::Again) {
        // Left in place, and taken again as a file of its own once it is still again (found by
        // the scan when the folder is back, while it is waited for).
        const QString relative = file->Relative();
        Drop(file);
        if (m_enabled && HoldsFolder()) {
            Track(relative, WatchFolderFile::Waiting);
            RecheckFiles();
        }
        return;
    }
    if (state != WatchFolderFile::Converted && state != WatchFolderFile::Failed) {
        if (state != WatchFolderFile::Done)
            Drop(file);
        return;
    }
    SetAside(file, false);
}

void WatchFolder::SetAside(WatchFolderFile* file, bool settled)
{
    const QString name = file->Name();
    const auto state = file->State();
    // Once the mode is off (or while the folder is waited for), the folder is opened again by
    // its path for the files still on their way: only the very file taken is ever moved.
    Descriptor held = OpenRoot();
    if (!held.IsOpen())
        held = OpenFolder(CanonicalPath(m_watchFolderPath));
    const int root = held.Get();
    const auto leave = [&](const QString& why) {
        // Handled: not converted again, in this run (the record stays) or the next.
        file->SetState(WatchFolderFile::Done);
        if (m_record)
            m_record->MarkHandled(file->Taken());
        ReportProblem(why);
    };
    QString reason;
    const Descriptor folder = root >= 0 ? OpenBelow(root, file->Folders(), false, &reason) : Descriptor();
    if (!folder.IsOpen()) {
        leave(tr("%1 is left where it is: %2")
                  .arg(file->Relative(), reason.isEmpty() ? tr("the folder is gone") : reason));
        return;
    }
    const FileIdentity now = IdentityAt(folder.Get(), QFile::encodeName(name));
    const FileIdentity taken = file->Taken();
    if (!now.IsValid()) {
        leave(tr("%1 is no longer in the folder: nothing is moved").arg(file->Relative()));
        Drop(file);
        return;
    }
    if (!now.SameFile(taken)) {
        leave(tr("%1 was replaced after it was taken: the new file is left in place and converted as a new "
                 "file")
                  .arg(file->Relative()));
        Drop(file);
        if (m_enabled)
            AddFiles(Scan(false));
        return;
    }
    if (!now.SameContent(taken)) {
        // Still being written: converted again once it settles, the earlier output kept.
        ReportProblem(tr("%1 changed after it was taken: it is left in place and converted again once it "
                         "stops changing")
                          .arg(file->Relative()));
        const QString earlier = file->Output();
        const QString relative = file->Relative();
        if (m_record)
            m_record->ForgetConverted(taken);
        Drop(file);
        if (m_enabled && HoldsFolder()) {
            WatchFolderFile* again = Track(relative, WatchFolderFile::Waiting);
            again->setProperty("earlierOutput", earlier);
            RecheckFiles();
        }
        return;
    }
    if (!settled || file->IsBeingWritten(root)) {
        // Looked at again one interval later: a writer that paused right after the file was
        // taken has had its time to go on.
        const QPointer<WatchFolderFile> guarded(file);
        QTimer::singleShot(m_checkIntervalMs, this, [this, guarded] {
            if (guarded && m_files.contains(guarded) && guarded->State() != WatchFolderFile::Done)
                SetAside(guarded, true);
        });
        return;
    }
    QStringList target;
    if (state == WatchFolderFile::Failed) {
        target = QStringList{FAILED_DIR} + file->Folders();
    } else if (!OutputReadsBack(file, root)) {
        leave(tr("The converted file of %1 could not be read back: the original file is kept").arg(name));
        return;
    } else if (m_moveSourceFiles) {
        target = QStringList{SOURCE_DIR} + file->Folders();
    }
    if (!file->MoveTaken(root, target, &reason)) {
        LOG(WARNING) << "Cannot move or delete " << file->FileName().toStdString();
        leave(tr("%1 could not be moved: %2. It stays where it is").arg(file->Relative(), reason));
        OnFailedToMoveFile();
        return;
    }
    LOG(INFO) << "So, we have a succes!";
    file->SetState(WatchFolderFile::Done);
    if (m_record)
        m_record->ForgetConverted(taken);
    if (state == WatchFolderFile::Failed)
        Log(tr("Original file is moved to %1: %2").arg(FAILED_DIR, name), LogInfo);
    else
        Log(target.isEmpty() ? tr("Original file is deleted after conversion: %1").arg(name)
                             : tr("Original file is moved after conversion. %1").arg(name),
            LogInfo);
    const QString from = QFileInfo(file->FileName()).absolutePath();
    Drop(file);
    RemoveEmptiedFolders(from, m_rootPath.isEmpty() ? CanonicalPath(m_watchFolderPath) : m_rootPath,
                         [this](const QString& path) { ForgetDirectory(path); });
}

} // namespace Velmora::WatchFolder
