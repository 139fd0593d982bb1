/*
 * Compares a locally offered version with the installed one and, if it is newer, asks the user
 * about it. SetOfferedVersion stores the offer, and each later CheckForUpdates works on its own
 * copy. Observers are called in stages around the prompt, each stage finishing for the whole list
 * before the next begins.
 */
#include "UpdateManager.h"

#include "LoomToolbox/AlertBox.h"

#include <QCoreApplication>
#include <QWidget>

#include <glog/logging.h>

#include <atomic>
#include <mutex>

namespace Velmora::App {

namespace {

// Guards g_offered only; the check counter is atomic and needs no lock.
std::mutex g_mutex;
std::optional<Core::Version> g_offered;
std::atomic<int> g_checks{0};

QString Tr(const char* text)
{
    return QCoreApplication::translate("Velmora::App::UpdateManager", text);
}

std::string ToText(const Core::Version& version)
{
    return version.ToString(".");
}

} // namespace

Core::Version UpdateManager::CurrentVersion()
{
    // Parsed afresh on each call, so the application version must be set before the first check.
    return Core::Util::VersionFromString(QCoreApplication::applicationVersion().toStdString());
}

void UpdateManager::SetOfferedVersion(const std::optional<Core::Version>& version)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_offered = version;
}

int UpdateManager::CheckCount()
{
    return g_checks.load();
}

void UpdateManager::CheckForUpdates(QObject* parent, bool automatic,
                                    const std::function<QWidget*()>& parentWidget,
                                    const QList<IUpdateManagerObserver*>& observers)
{
    // Counted before any decision, so checks that find nothing are included.
    ++g_checks;
    QWidget* owner = parentWidget ? parentWidget() : nullptr;
    if (!owner && parent && parent->isWidgetType())
        owner = static_cast<QWidget*>(parent);

    // The lock covers just the copy. Holding it during the prompt would deadlock an observer that
    // calls SetOfferedVersion on this thread.
    std::optional<Core::Version> offered;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        offered = g_offered;
    }
    const Core::Version current = CurrentVersion();
    // An offer equal to the installed version counts as no update.
    if (!offered || *offered <= current) {
        LOG(INFO) << "Update check" << (automatic ? " (automatic)" : "") << ": no update";
        if (!automatic) {
            Util::AlertBox::Exec(Util::AlertBox::Information, QString(),
                                 Tr("Update checks are not available in this version."), QMessageBox::Ok,
                                 owner);
        }
        return;
    }

    LOG(INFO) << "Update check: version " << ToText(*offered) << " is offered";
    // Null observers are skipped. The others must stay alive, and the list unchanged, until the
    // prompt has closed and the last stage has run.
    for (IUpdateManagerObserver* observer : observers)
        if (observer)
            observer->BeforeShowEvent();
    for (IUpdateManagerObserver* observer : observers)
        if (observer)
            observer->UpdateShowEvent(current, *offered);
    const int answer = Util::AlertBox::Exec(Util::AlertBox::Question, QString(),
                                            Tr("Version %1 is available. Would you like to get it?")
                                                .arg(QString::fromStdString(ToText(*offered))),
                                            QMessageBox::Yes | QMessageBox::No, owner);
    if (answer == QMessageBox::Yes) {
        for (IUpdateManagerObserver* observer : observers)
            if (observer)
                observer->UpdateClickEvent(current, *offered);
    }
    // Runs whatever the answer was, so each BeforeShowEvent is matched by an AfterShowEvent.
    for (IUpdateManagerObserver* observer : observers)
        if (observer)
            observer->AfterShowEvent();
}

} // namespace Velmora::App
