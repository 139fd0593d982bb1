#pragma once

#include "BaseFacets/Version.h"
#include "UpgradeInspector/UpdateKeys.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace Velmora::App {

// Told about the update prompt that a check shows.
class IUpdateManagerObserver
{
public:
    // Called when the prompt offering `available` over the installed `current` is shown.
    virtual void UpdateShowEvent(const Core::Version& current, const Core::Version& available) = 0;
    // Called when the user accepts the offered update.
    virtual void UpdateClickEvent(const Core::Version& current, const Core::Version& available) = 0;
    virtual void BeforeShowEvent() = 0;
    virtual void AfterShowEvent() = 0;
    virtual ~IUpdateManagerObserver() = default;
};

// The update check. This build never reaches the network: a check finds no newer version unless
// one was offered locally with SetOfferedVersion (tests, packagers' own channels).
class UpdateManager
{
public:
    // Runs a check on the GUI thread. An automatic check shows nothing when there is no update;
    // a check asked for by the user says that the program is up to date. `parentWidget`, when it
    // has a target, gives the parent of the messages; otherwise `parent` is used when it is a
    // widget. Observers are told about the prompt of an offered update, in list order.
    static void CheckForUpdates(QObject* parent, bool automatic,
                                const std::function<QWidget*()>& parentWidget,
                                const QList<IUpdateManagerObserver*>& observers);

    // The installed version (the application's version text).
    static Core::Version CurrentVersion();
    // Offers `version` to later checks; std::nullopt restores "no update".
    static void SetOfferedVersion(const std::optional<Core::Version>& version);
    // Number of checks run in this process.
    static int CheckCount();
};

} // namespace Velmora::App
