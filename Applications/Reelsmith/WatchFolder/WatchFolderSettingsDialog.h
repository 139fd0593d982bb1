#pragma once

#include "Applications/Reelsmith/MainWindow/MainForm.h"

#include <QDialog>

#include <boost/intrusive_ptr.hpp>

#include <memory>

class QAction;
class QListWidgetItem;
class Ui_WatchFolderSettingsDialog;
class WatchFolderDirectoryMediator;

namespace Velmora {

namespace ClientAPI {
class PresetStorage;
} // namespace ClientAPI
namespace WatchFolder {
class WatchFolder;
} // namespace WatchFolder

// Where the user sets up watch-folder mode: the folder, what happens to the originals, start at
// login, tray notifications; shows the preset the conversions use and opens the log. Edits and
// stores the settings only; the service starts watching when it is accepted.
class WatchFolderSettingsDialog : public QDialog, public virtual IWidgetProvider
{
    Q_OBJECT
    Q_INTERFACES(IWidgetProvider)

public:
    // The name of the login start entry.
    static const QString LauncherName;

    explicit WatchFolderSettingsDialog(QWidget* parent);
    ~WatchFolderSettingsDialog() override;

    void Initialize(boost::intrusive_ptr<ClientAPI::PresetStorage> presets,
                    WatchFolder::WatchFolder* watchFolder, MainForm* mainForm);

    // IWidgetProvider
    QComboBox* GetDestinationComboBox() const override;
    void ShowErrorBox(const QString& title, const QString& text) const override;

    void RetranslateUi();
    void UpdateViewLogText();
    // Makes the login start entry (the program with the watch-folder switch) exist or not.
    static void AddToStartup(bool enable);
    WatchFolderDirectoryMediator* GetMediator() const { return m_mediator; }
    Ui_WatchFolderSettingsDialog& GetUi() const { return *m_ui; }

signals:
    void OpenWatchFolder();
    void ShowLog();
    void ClearLog();

public slots:
    void Apply();
    void Cancel();
    void OnPresetItemChanged(QListWidgetItem* item);
    void OnLogUpdated();
    void OnShowLogDialog();
    void OnDestinationChanged(const QString& dest);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui_WatchFolderSettingsDialog> m_ui;
    WatchFolderDirectoryMediator* m_mediator = nullptr;
    WatchFolder::WatchFolder* m_watchFolder = nullptr;
    MainForm* m_mainForm = nullptr;
    QAction* m_openAction = nullptr;
    bool m_firstSetup = false;
    bool m_autoStart = false;
    bool m_trayMessages = true;
};

} // namespace Velmora
