#pragma once

#include "TranscodeBase/TranscoderModel.h"

#include <QObject>
#include <QString>

namespace Velmora {
class MainForm;
} // namespace Velmora

namespace Velmora::WatchFolder {

// The process-wide watch-folder service: converts files that appear in a watched folder.
// What the main window needs of it exists here; the watching itself and its settings dialog
// come with the watch-folder window.
class WatchFolder : public QObject
{
    Q_OBJECT

public:
    static WatchFolder& GetInstance();

    // Binds the service to the main window and the model and connects the window's signals.
    void Initialize(MainForm* mainForm, TranscoderModel* model);
    bool IsEnabled() const { return m_enabled; }
    // False when another running program holds the watch folder.
    bool IsWatchFolderAvailable() const;
    // True when a folder to watch is set.
    bool IsWatchFolderConfigured() const { return !m_watchFolderPath.isEmpty(); }
    QString GetWatchFolder() const { return m_watchFolderPath; }

public slots:
    void SetWatchFolder(const QString& path);
    void Enable(bool enabled);
    void OnEnableWatchFolder();
    // Leaves watch-folder mode when the window comes back from the tray.
    void OnMainFormRestored();
    void OnOpenWatchFolder();
    void ShowSettingsDialog();

signals:
    void EnabledChanged(bool enabled);
    void WatchFolderEnabled(bool enabled);
    void ConvertFile(const QString& path);
    void RemoveItemFromModel(uint32_t uid);
    void ShowTrayMessage(const QString& title, const QString& text);

private:
    WatchFolder() = default;

    MainForm* m_mainForm = nullptr;
    TranscoderModel* m_model = nullptr;
    bool m_enabled = false;
    QString m_watchFolderPath;
};

} // namespace Velmora::WatchFolder
