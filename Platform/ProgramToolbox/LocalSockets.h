#pragma once
// The one place for the safety of per-user local sockets: who is at the other end, and the
// private folder the sockets live in.

#include <QString>
#include <QtGlobal>

namespace Velmora::App {

// True when the process at the other end of the connected local socket `descriptor` runs as
// this process's effective user; false for another user or when that cannot be told.
bool PeerIsSameUser(qintptr descriptor);

// Creates `path` as a folder only its owner may enter, or checks that an existing one is: an
// existing folder of this user with a wider mode is narrowed to 0700; a link, a file or a
// folder of another user is refused (logged, false).
bool EnsurePrivateFolder(const QString& path);

// $XDG_RUNTIME_DIR when it is a folder of this user, else Qt's runtime location (which may be
// empty).
QString UserRuntimeFolder();

} // namespace Velmora::App
