#pragma once
// The desktop's message buses (D-Bus): the session bus, where a file manager shows files, and the
// system bus, where logind powers the machine off or hibernates it.
//
// No bus is ever started here: where the session's bus is not known (no address in the
// environment, no socket of the user's at $XDG_RUNTIME_DIR/bus) the bus library would start one
// (dbus-launch, and a bus that outlives the program), for Qt's own users too (the tray icon asks
// the bus for a status-notifier host, the accessibility bridge for its bus). SteerSessionBus
// keeps all of them off it.
//
// Nobody waits on a bus: each bus is joined and called on a thread of its own, one call after
// another, each with a time limit. A call still under way when the program ends is abandoned:
// once the application object is going, the bus threads hand nothing back, log nothing and take
// no more work, and the process ends without them.

#include <QProcessEnvironment>
#include <QString>
#include <QVariant>

#include <functional>

namespace Velmora::Util {

// Decides once, at start-up, which session bus the program and Qt may use. Call it first in
// main, while the process has one thread (it may change the environment) and before anything
// joins a bus: where no session bus is known, or the one known does not answer a client's first
// words within kSessionBusProbeMs (a bus that accepts and never answers held every start for
// minutes), the bus address becomes one the bus library refuses at once, so that Qt's tray
// icon, accessibility and menus go without a bus, and so do the programs started from here
// (xdg-open asks the bus which desktop runs: it would start one too, or wait on it). Returns what
// it decided, for the log (empty when the known bus answered).
QString SteerSessionBus();
constexpr int kSessionBusProbeMs = 1000;

// The session bus to use, as the bus library takes an address; empty where none is known (then
// none is joined). Entries that would start a bus ("autolaunch:") are left out. Before or
// without SteerSessionBus it is read from the environment at each call.
QString SessionBusAddress();

// The environment the program was started with (the session bus address as the user had it), for
// a new copy of the program: it decides anew.
QProcessEnvironment StartUpEnvironment();

enum class DesktopBus {
    Session,
    System
};

// One method call. Arguments may be bool, QString or QStringList.
struct BusCall
{
    DesktopBus bus = DesktopBus::Session;
    QString service;
    QString path;
    QString interface;
    QString method;
    QVariantList arguments;
    // How long the reply may take.
    int timeoutMs = 1000;
};

struct BusReply
{
    // A reply came in time (not an error).
    bool answered = false;
    // Why not: the bus's error, or that none could be joined.
    QString error;
    // The reply's first argument, where it is a bool or a string.
    QVariant value;
};

// Runs `work` on the thread of `bus` (where CallOnBus may be used), then `done` with its result
// on the calling thread, from its event loop, unless the program is ending by then. Returns at
// once.
void RunOnBusThread(DesktopBus bus, std::function<bool()> work, std::function<void(bool)> done = {});

// On the thread of call.bus only: makes the call, joining the bus first where it is not joined
// yet. Joining waits up to kBusJoinMs for the bus to let the program in.
BusReply CallOnBus(const BusCall& call);
constexpr int kBusJoinMs = 25000;

} // namespace Velmora::Util
