/*
 * Keeps the watch-folder switch and path, and ties them to the main window's signals. Initialize
 * makes the connections; window requests then reach Enable, which announces each real change
 * through two signals, one of them connected back to the window. Restoring the window switches the
 * mode off.
 */
#include "WatchFolder.h"

#include "Applications/Reelsmith/MainForm.h"
#include "LoomToolbox/SystemActions.h"

#include <glog/logging.h>

namespace Velmora::WatchFolder {

WatchFolder& WatchFolder::GetInstance()
{
    static WatchFolder instance;
    return instance;
}

void WatchFolder::Initialize(MainForm* mainForm, TranscoderModel* model)
{
    // Cut before connecting again, or a second call with the same window would run each slot twice
    // per signal.
    if (m_mainForm)
        disconnect(m_mainForm, nullptr, this, nullptr);
    disconnect(this, &WatchFolder::WatchFolderEnabled, nullptr, nullptr);
    m_mainForm = mainForm;
    m_model = model;
    if (m_mainForm) {
        connect(m_mainForm, &MainForm::EnableWatchFolder, this, &WatchFolder::OnEnableWatchFolder);
        connect(m_mainForm, &MainForm::RestoredFromTray, this, &WatchFolder::OnMainFormRestored);
        connect(m_mainForm, &MainForm::OpenWatchFolder, this, &WatchFolder::OnOpenWatchFolder);
        connect(m_mainForm, &MainForm::WatchFolderSettingsClicked, this, &WatchFolder::ShowSettingsDialog);
        connect(this, &WatchFolder::WatchFolderEnabled, m_mainForm, &MainForm::OnWatchFolderEnabled);
        // Without this, a later Initialize would call disconnect on a deleted window.
        connect(m_mainForm, &QObject::destroyed, this, [this] { m_mainForm = nullptr; });
    }
}

bool WatchFolder::IsWatchFolderAvailable() const
{
    return true;
}

void WatchFolder::SetWatchFolder(const QString& path)
{
    m_watchFolderPath = path;
}

void WatchFolder::Enable(bool enabled)
{
    // A repeated value emits nothing, so a receiver that calls back with the state just announced
    // cannot start a loop.
    if (m_enabled == enabled)
        return;
    // Stored before the signals go out, so directly called slots already read the new state from
    // IsEnabled.
    m_enabled = enabled;
    LOG(INFO) << "Watch folder mode " << (enabled ? "on" : "off");
    emit EnabledChanged(enabled);
    emit WatchFolderEnabled(enabled);
}

void WatchFolder::OnEnableWatchFolder()
{
    Enable(true);
}

void WatchFolder::OnMainFormRestored()
{
    if (m_enabled) {
        LOG(INFO) << "The converter shows up";
        Enable(false);
    }
}

void WatchFolder::OnOpenWatchFolder()
{
    if (IsWatchFolderConfigured())
        Util::SystemActions()->OpenFolder(m_watchFolderPath);
}

void WatchFolder::ShowSettingsDialog()
{
    LOG(INFO) << "The watch-folder settings window is not available yet";
}

} // namespace Velmora::WatchFolder
