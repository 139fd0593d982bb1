/*
 * Checks ownership through the kernel and the file system: the peer's user id on a connected
 * socket, and the type, owner and mode of folders. Each check compares with the effective user id,
 * and a failed system call counts as a refusal.
 */
#include "ProgramToolbox/LocalSockets.h"

#include <QFile>
#include <QStandardPaths>

#include <glog/logging.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Velmora::App {

bool PeerIsSameUser(qintptr descriptor)
{
    struct ucred credentials
    {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

bool EnsurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing path is no error yet; the checks below decide whether it is acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        LOG(WARNING) << "Cannot create the private folder " << path.toStdString() << ": "
                     << std::strerror(errno);
        return false;
    }
    struct stat info
    {};
    // lstat does not follow a link, so a link fails the S_ISDIR test even when it points to a
    // folder.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        LOG(WARNING) << "The private folder " << path.toStdString() << " is not a folder of this user";
        return false;
    }
    // Mode 0755 leaves 0055 under this mask and is narrowed; 0700 leaves 0 and skips chmod.
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        LOG(WARNING) << "Cannot restrict the private folder " << path.toStdString();
        return false;
    }
    return true;
}

QString UserRuntimeFolder()
{
    const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!xdg.isEmpty()) {
        struct stat info
        {};
        if (::stat(QFile::encodeName(xdg).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::geteuid())
            return xdg;
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace Velmora::App
