#pragma once
// Starting a desktop program (the folder opener, a link opener) from the GUI thread without
// holding it: the child is made by posix_spawn, which shares the parent's memory until the
// child runs the program, instead of a fork that copies a large process page by page (a fork
// of the converting program cost the turn it happened in, and the next two, 100 ms and more).
// Its end is seen through a process descriptor on the caller's event loop; nothing waits.

#include <QString>
#include <QStringList>

#include <functional>

namespace Velmora::Util {

// Starts `program` (looked up on PATH) with `arguments`, its standard streams on /dev/null,
// the program's environment and the default handling of every signal. `finished` is called
// with its exit code (-1 when a signal ended it) from the event loop of the calling thread.
// Returns false, with the system's reason in `error`, when it could not be started (then
// `finished` is never called).
bool SpawnProgram(const QString& program, const QStringList& arguments,
                  std::function<void(int exitCode)> finished, QString* error = nullptr);

} // namespace Velmora::Util
