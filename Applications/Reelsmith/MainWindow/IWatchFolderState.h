#pragma once
// What the main window needs of the watch-folder service, which lies in a layer above the window
// and drives it: the service registers itself here when it is made, and the window asks through
// this. Without a service nothing is watched. GUI thread only.

#include <QString>

namespace Velmora {

class IWatchFolderState
{
public:
    // The service, or null before it was made.
    static IWatchFolderState* Current() { return s_current; }
    static void SetCurrent(IWatchFolderState* state) { s_current = state; }

    // False when another running program holds the watch folder.
    virtual bool IsWatchFolderAvailable() = 0;
    // True when a folder to watch is set.
    virtual bool IsWatchFolderConfigured() const = 0;
    virtual QString GetWatchFolder() const = 0;
    // True while the mode is on but the folder cannot be taken yet (missing, not readable, held
    // by another program): it is tried again until it can.
    virtual bool IsWaitingForFolder() const = 0;
    // A failure met while watching: a log line and a tray message, no window.
    virtual void ReportProblem(const QString& text) = 0;

protected:
    ~IWatchFolderState() = default;

private:
    static inline IWatchFolderState* s_current = nullptr;
};

} // namespace Velmora
