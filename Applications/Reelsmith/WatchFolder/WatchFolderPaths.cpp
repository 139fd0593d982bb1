/*
 * Answers questions about paths for the watch folder: whether a folder may be watched, where a
 * file lies below it, which names to skip and which target name is free. Most of the path checks
 * rest on CanonicalPath, which resolves links even when the end of a path does not exist yet, and
 * on IsSameOrInside, which compares two such results. The rest tidies up emptied folders, probes
 * files for media, and prepares text and age groups for the log.
 */
#include "WatchFolderPaths.h"

#include "Applications/Reelsmith/WatchFolder/WatchFolderFs.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/Probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <glog/logging.h>

#include <exception>

namespace Velmora::WatchFolder {

namespace {

// Free functions have no tr() of their own, so the context is named here; translations are looked
// up under exactly this string.
QString Tr(const char* text)
{
    return QCoreApplication::translate("Velmora::WatchFolder::WatchFolder", text);
}

} // namespace

QString CanonicalPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A missing path: resolve the part that exists, then append the rest.
    QString existing = QDir::cleanPath(info.absoluteFilePath());
    QStringList rest;
    // Walks up to the nearest existing ancestor and collects the names passed on the way. If /in
    // is a link to /data and holds no "a", then /in/a/b gives the rest "a", "b" and the result
    // /data/a/b. A dangling link counts as missing, so its name is kept as written.
    while (!existing.isEmpty() && existing != "/" && !QFileInfo::exists(existing)) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).absolutePath();
    }
    QString base = QFileInfo(existing).canonicalFilePath();
    if (base.isEmpty())
        base = existing;
    // cleanPath also removes the double slash that arises when the base is "/".
    for (const QString& part : qAsConst(rest))
        base = QDir::cleanPath(base + '/' + part);
    return base;
}

bool IsSameOrInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString p = CanonicalPath(path);
    const QString f = CanonicalPath(folder);
    if (p == f)
        return true;
    // The closing slash keeps /videos2 from counting as inside /videos. The root already ends in
    // one and gets no second.
    return p.startsWith(f.endsWith('/') ? f : f + '/');
}

bool IsSkippedFileName(const QString& fileName)
{
    if (fileName.isEmpty() || fileName.startsWith('.'))
        return true;
    const QString lower = fileName.toLower();
    // Outputs are written as ".<name>.part-XXXXXX" beside their target before being renamed.
    if (lower.contains(".part-"))
        return true;
    // Only the last suffix counts: "clip.mp4.crdownload" is skipped, "part.mp4" is not.
    const QString suffix = QFileInfo(lower).suffix();
    return suffix == "part" || suffix == "crdownload" || suffix == "tmp";
}

// Returns an empty string when the folder may be watched, otherwise the message for the first rule
// it breaks.
QString CheckWatchFolder(const QString& path, const QStringList& outputFolders)
{
    if (path.trimmed().isEmpty())
        return Tr("Please, enter the path to watch");
    // Must come before CanonicalPath, which would resolve a relative path against the current
    // directory and hide that it was relative.
    if (QFileInfo(path).isRelative())
        return Tr("The folder to watch must be given with its full path");
    const QString folder = CanonicalPath(path);
    if (folder == "/")
        return Tr("The root folder cannot be watched. Please, choose a folder of its own");
    const QString home = CanonicalPath(QDir::homePath());
    // Refuses the home folder and each folder above it; a folder inside the home folder passes.
    if (IsSameOrInside(home, folder))
        return Tr("The home folder cannot be watched. Please, choose a folder of its own");
    if (IsTrashFolder(folder) || IsTrashFolder(path))
        return Tr("The Trash cannot be watched: files put there to be thrown away would be converted");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Checked both ways, as neither folder may contain the other.
    if (!data.isEmpty() && (IsSameOrInside(data, folder) || IsSameOrInside(folder, data)))
        return Tr("The program's own data folder cannot be watched");
    // Checked one way only: with /v/in watched, the output /v/in/out is refused, while /v is
    // accepted because results written there land outside the watched folder.
    for (const QString& output : outputFolders) {
        if (!output.isEmpty() && IsSameOrInside(output, folder))
            return Tr("The folder holds the output folder %1: the program would convert its own outputs")
                .arg(QDir::toNativeSeparators(output));
    }
    return QString();
}

QString RelativeBelow(const QString& file, const QString& folder)
{
    if (file.isEmpty() || folder.isEmpty())
        return QString();
    const QString f = CanonicalPath(folder);
    // The file's own name is kept as it is (it may be a symbolic link); its folder is resolved.
    const QFileInfo info(file);
    const QString dir = CanonicalPath(info.absolutePath());
    const QString relative = QDir(f).relativeFilePath(dir + '/' + info.fileName());
    // A path that climbs out of the folder gives an empty result. The test is for "../" and not
    // just two dots, so a file named "..clip.mp4" is still accepted.
    if (relative.isEmpty() || QFileInfo(relative).isAbsolute() || relative == ".."
        || relative.startsWith("../"))
        return QString();
    return relative;
}

QString FreeTarget(const QString& wanted)
{
    const QFileInfo info(wanted);
    // exists() follows links and reports a dangling one as missing, although its name is taken;
    // hence the second test, here and in the loop.
    if (!info.exists() && !info.isSymLink())
        return wanted;
    // Only the last suffix is split off, so "clip.final.mp4" becomes "clip.final(1).mp4". After
    // 10000 taken names the result is empty.
    const QString stem = info.absolutePath() + '/' + info.completeBaseName();
    const QString suffix = info.suffix();
    for (int n = 1; n <= 10000; ++n) {
        const QString candidate = suffix.isEmpty() ? QString("%1(%2)").arg(stem).arg(n)
                                                   : QString("%1(%2).%3").arg(stem).arg(n).arg(suffix);
        const QFileInfo probe(candidate);
        if (!probe.exists() && !probe.isSymLink())
            return candidate;
    }
    return QString();
}

void RemoveEmptiedFolders(const QString& folder, const QString& watched,
                          const std::function<void(const QString&)>& forget)
{
    const QString top = CanonicalPath(watched);
    if (top.isEmpty())
        return;
    QString current = CanonicalPath(folder);
    // Climbs from the folder towards the watched one, which is itself never removed. With /w
    // watched and /w/a/b emptied, b goes first, then a if nothing else is in it.
    while (!current.isEmpty() && current != top && IsSameOrInside(current, top)) {
        QDir dir(current);
        if (!dir.exists())
            break;
        // Hidden and System make dot files and dangling links count as content, so a folder that
        // looks empty but holds one is kept.
        if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
            break;
        // Called while the folder still exists, just before the attempt to remove it.
        if (forget)
            forget(current);
        if (!QDir().rmdir(current))
            break;
        current = QFileInfo(current).absolutePath();
    }
}

bool IsReadableMedia(const QString& path, const Media::ExpectedInput& expected, bool* notAsTaken)
{
    if (notAsTaken)
        *notAsTaken = false;
    // Without a recorded identity, or with an empty file, the answer is false without probing, and
    // notAsTaken stays false.
    if (path.isEmpty() || !expected.IsSet() || expected.size <= 0)
        return false;
    try {
        const Media::MediaInfo media = Media::Probe(path.toStdString(), expected);
        return media.HasVideo() || media.HasAudio() || media.stillImage;
    } catch (const Media::MediaError& e) {
        LOG(WARNING) << "The file " << path.toStdString() << " does not open as media: " << e.what();
        // Lets the caller tell a file that is no longer the one recorded from one that is not
        // media; both return false.
        if (notAsTaken)
            *notAsTaken = e.Text().find(Media::kInputNotAsTaken) != std::string::npos;
        return false;
    } catch (const std::exception& e) {
        LOG(WARNING) << "The file " << path.toStdString() << " does not open as media: " << e.what();
        return false;
    }
}

QString LogSafeText(const QString& text)
{
    QString safe = text;
    for (QChar& c : safe) {
        // The log viewer splits the log at newlines and tabs, so a file name containing one would
        // break its entry apart. The two separators are named because their category is not
        // Other_Control.
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            c = QChar(QChar::ReplacementCharacter);
    }
    return safe;
}

int LogAgeGroup(const QDate& entry, const QDate& today)
{
    // An invalid or future date counts as today. Entries 1 day old give 1, those 2 to 7 days old
    // give 2, and from 8 days on the result is 3.
    const qint64 days = entry.isValid() ? entry.daysTo(today) : 0;
    if (days <= 0)
        return 0;
    if (days == 1)
        return 1;
    if (days <= 7)
        return 2;
    return 3;
}

} // namespace Velmora::WatchFolder
