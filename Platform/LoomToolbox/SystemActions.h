#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace Velmora::Util {

// Every action that reaches outside the program: revealing files, opening folders and links,
// powering the machine off, start at login, sounds and restarting. The desktop implementation
// is installed by default; tests install RecordingSystemActions.
class ISystemActions
{
public:
    virtual ~ISystemActions() = default;

    // Shows the file selected in the file manager; falls back to opening its folder.
    virtual bool RevealFile(const QString& path) = 0;
    virtual bool OpenFolder(const QString& path) = 0;
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Ask the system to power off or hibernate, without waiting for its answer (which is
    // logged): false only where the request could not be made.
    virtual bool PowerOff() = 0;
    virtual bool Hibernate() = 0;
    // Adds or removes the login start entry named by appId for the running program, which is
    // started with `arguments`.
    virtual bool SetStartAtLogin(const QString& appId, bool enabled, const QStringList& arguments = {}) = 0;
    virtual bool IsStartAtLogin(const QString& appId) = 0;
    // Plays a sound file or a Qt resource (":/...") without waiting for it.
    virtual void PlaySound(const QString& file) = 0;
    // Starts a new copy of the running program with the given arguments.
    virtual bool Restart(const QStringList& arguments) = 0;
    // Shows a file (or a folder, when `folder`) in the file manager without waiting for it, then
    // calls `done` on the calling thread with whether a file manager took it.
    virtual void RevealThen(const QString& path, bool folder, std::function<void(bool shown)> done)
    {
        done(folder ? OpenFolder(path) : RevealFile(path));
    }
};

// The installed implementation (the desktop one unless a test replaced it).
std::shared_ptr<ISystemActions> SystemActions();
// Installs an implementation; null restores the desktop one.
void SetSystemActions(std::shared_ptr<ISystemActions> actions);

// Desktop implementation: the file manager over the session bus, xdg-open, logind over the system
// bus (DesktopBus.h), XDG autostart, QSound.
class DesktopSystemActions : public ISystemActions, public std::enable_shared_from_this<DesktopSystemActions>
{
public:
    bool RevealFile(const QString& path) override;
    bool OpenFolder(const QString& path) override;
    bool OpenUrl(const QUrl& url) override;
    bool PowerOff() override;
    bool Hibernate() override;
    bool SetStartAtLogin(const QString& appId, bool enabled, const QStringList& arguments = {}) override;
    bool IsStartAtLogin(const QString& appId) override;
    void PlaySound(const QString& file) override;
    bool Restart(const QStringList& arguments) override;
    // The file manager over D-Bus, else xdg-open on the folder; xdg-open ends with an error
    // where no file manager answers, which `done` then reports. A folder, or a file that is
    // gone, goes to xdg-open at once; so does a file where no session bus is known (none is
    // started for it) or no file manager is on it. Nothing waits: the bus is joined and asked on
    // a thread of its own, each step with a time limit (two seconds for a file manager that does
    // not answer; more for a bus slow to let the program in, DesktopBus.h), and `done` comes on
    // the calling thread, from its event loop.
    void RevealThen(const QString& path, bool folder, std::function<void(bool shown)> done) override;

    // Path of the autostart entry for appId ($XDG_CONFIG_HOME/autostart/<appId>.desktop).
    static QString AutostartEntryPath(const QString& appId);
    // The text of an autostart entry that runs `program` with `arguments`, each quoted and
    // escaped for the Exec key; empty when a control character makes one unusable.
    static QString AutostartEntryText(const QString& name, const QString& program,
                                      const QStringList& arguments);

protected:
    // The steps of RevealThen; each calls `done` once, on the calling thread, with whether the
    // file or folder was shown. The file manager's ShowItems over D-Bus, asked only of a file
    // manager that runs on a session bus known here, on the bus's own thread:
    virtual void ShowInFileManager(const QString& file, std::function<void(bool shown)> done);
    // xdg-open on a folder; false when it cannot start or ends with an error:
    virtual void OpenWithOpener(const QString& folder, std::function<void(bool shown)> done);
};

// Test double: records every call, does nothing, answers with `result`.
class RecordingSystemActions : public ISystemActions
{
public:
    struct Call
    {
        QString action;
        QStringList arguments;
        bool operator==(const Call& other) const
        {
            return action == other.action && arguments == other.arguments;
        }
    };

    bool RevealFile(const QString& path) override { return Record("RevealFile", {path}); }
    bool OpenFolder(const QString& path) override { return Record("OpenFolder", {path}); }
    bool OpenUrl(const QUrl& url) override { return Record("OpenUrl", {url.toString()}); }
    bool PowerOff() override { return Record("PowerOff", {}); }
    bool Hibernate() override { return Record("Hibernate", {}); }
    bool SetStartAtLogin(const QString& appId, bool enabled, const QStringList& arguments = {}) override
    {
        m_startAtLogin[appId] = enabled;
        return Record("SetStartAtLogin", QStringList{appId, enabled ? "true" : "false"} + arguments);
    }
    bool IsStartAtLogin(const QString& appId) override { return m_startAtLogin.value(appId); }
    void PlaySound(const QString& file) override { Record("PlaySound", {file}); }
    bool Restart(const QStringList& arguments) override { return Record("Restart", arguments); }

    QList<Call> calls;
    bool result = true;

private:
    bool Record(const QString& action, const QStringList& arguments)
    {
        calls.append({action, arguments});
        return result;
    }
    QMap<QString, bool> m_startAtLogin;
};

// Installs a recording fake for its lifetime and restores the previous implementation after.
class ScopedSystemActions
{
public:
    ScopedSystemActions();
    ~ScopedSystemActions();
    ScopedSystemActions(const ScopedSystemActions&) = delete;
    ScopedSystemActions& operator=(const ScopedSystemActions&) = delete;

    RecordingSystemActions& Fake() { return *m_fake; }

private:
    std::shared_ptr<RecordingSystemActions> m_fake;
    std::shared_ptr<ISystemActions> m_previous;
};

// The calls the rest of the program makes; each goes through SystemActions().
// Shows a file in the file manager (or a folder, when `folder`); where no file manager answers,
// logs it and tells the user where the file is, in a notice whose text can be copied and which
// does not hold the window (GUI thread, without waiting for the file manager).
void RevealOrReport(const QString& path, bool folder = false);
bool TurnOffSystem();
bool HibernateSystem();

} // namespace Velmora::Util
