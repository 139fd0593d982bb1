#pragma once
// The modal "Preferences" window: interface language, updates, statistics consent, low-volume
// detection, extended logs, the tutorial, the close action, output names, what follows a batch,
// lossless conversion and the hardware accelerators. A refresh (UpdateSettings) reads every
// option from the settings stores into a working copy; OK writes them back, Cancel writes
// nothing. GUI thread only.

#include "BaseSteward/Policy.h"
#include "SetupFacets/FormatConstants.h"

#include <QDialog>
#include <QString>

#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QLayout;
class QSignalMapper;
class Ui_SettingsDialog;

namespace Velmora::App {
class ICustomizationManager;
class ILinksManager;
class ILookAndFeelManager;
class ISettingsManager;
} // namespace Velmora::App

namespace Velmora {

class SettingsDialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString linkStyle READ GetLinkStyle WRITE SetLinkStyle)

public:
    enum Tab {
        General = 0,
        Convert = 1,
        Acceleration = 2
    };
    using AcceleratorType = Conf::IFormatCodecVideo::AcceleratorType;

    static const QString LEARN_MORE_SIZE;

    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // The services the dialog works with. Unset ones are those of the application object; without
    // one, the stores the mediators use, the application store standing for the product store.
    void SetSettingsManagers(std::shared_ptr<App::ISettingsManager> settings,
                             std::shared_ptr<App::ISettingsManager> productSettings);
    void SetCustomizationManager(std::shared_ptr<App::ICustomizationManager> customization);
    void SetLookAndFeel(std::shared_ptr<App::ILookAndFeelManager> lookAndFeel);
    void SetLinksManager(std::shared_ptr<const App::ILinksManager> links);

    // Reloads everything from the stores and opens the tab (any other value opens General).
    void UpdateSettings(int tab);

    bool GetShowIntroTutorial() const;
    void SetShowIntroTutorial(bool show);
    void SetShowIntroTutorialSettingsVisible(bool visible);

    QString GetLinkStyle() const { return m_linkStyle; }
    void SetLinkStyle(const QString& style) { m_linkStyle = style; }

    Ui_SettingsDialog& GetUi() const { return *m_ui; }

signals:
    void OpenglImplementationChangeRequested(bool software);

public slots:
    void OnMultiCoreSupportChanged(bool state);
    void OnOverwriteChanged(bool state);
    void OnOpenFolderChanged(bool state);
    void OnPlaySoundChanged(bool state);
    void OnDetectVolumeChanged(bool state);
    void OnLosslessConversionChanged(bool state);
    void OnSendStatisticsChanged(bool state);
    void OnAutoDetectChanged(bool state);
    void OnAutoDownloadUpdateChanged(bool state);
    void OnExtendedLogsChanged(bool state);
    void OnAutoDeinterlaceChanged(bool state);
    void OnAutoUpdateChanged(bool state);
    void OnWatchFolderChanged(bool state);
    void OnOKButtonClicked();
    // Writes one accelerator's box into both codec policies.
    void OnAccelerationStateChanged(int acceleratorType);
    void DisableTristateForCheckBox(QWidget* checkbox);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<App::ISettingsManager> AppSettings() const;
    std::shared_ptr<App::ISettingsManager> ProductSettings() const;
    std::shared_ptr<App::ICustomizationManager> Customization() const;
    std::shared_ptr<App::ILookAndFeelManager> LookAndFeel() const;
    QString GetUrl(int key) const;

    void GetCurrentSettings(const std::shared_ptr<App::ISettingsManager>& settings);
    void FillLanguages();
    void ConfigureUiComponents(bool watchFolderVisible,
                               const std::shared_ptr<App::ISettingsManager>& settings);
    void SetItemsVisibilityForMac();
    void CreateLinksText();
    void GetAutoDownloadUpdateSetting(const std::shared_ptr<App::ISettingsManager>& settings);
    void SetAutoDownloadUpdateSetting(const std::shared_ptr<App::ISettingsManager>& settings);
    void UpdateAccelerationGroup();
    void ApplyAccelerationChoices();
    void ApplyCodecPolicy();
    void Save();
    void OnLinkActivated(const QString& link);

    Ui_SettingsDialog* m_ui = nullptr;
    Proc::PolicyPtr m_encoderPolicy;
    Proc::PolicyPtr m_decoderPolicy;
    std::map<AcceleratorType, QCheckBox*> m_accelerators;
    // The state each accelerator's box showed after the last refresh: only boxes the user changed
    // are written into the policies.
    std::map<AcceleratorType, Qt::CheckState> m_shownAcceleratorStates;
    QSignalMapper* m_tristateMapper = nullptr;
    bool m_probeAccelerators = true;

    std::shared_ptr<App::ISettingsManager> m_settings;
    std::shared_ptr<App::ISettingsManager> m_productSettings;
    std::shared_ptr<App::ICustomizationManager> m_customization;
    std::shared_ptr<App::ILookAndFeelManager> m_lookAndFeel;
    std::shared_ptr<const App::ILinksManager> m_links;

    QLayout* m_openglRow = nullptr;
    QLayout* m_autoDetectRow = nullptr;

    bool m_multiCoreSupport = false;
    bool m_overwriteExistingFiles = false;
    bool m_openFolders = false;
    bool m_playSound = false;
    bool m_losslessConversion = false;
    bool m_autoDeinterlace = false;
    std::string m_deinterlaceMethod;
    bool m_autoUpdate = false;
    bool m_autoDownloadUpdate = false;
    bool m_sendStatistics = false;
    bool m_autoDetect = false;
    bool m_walkthrough = false;
    bool m_closeToWatchFolder = false;
    bool m_detectLowVolume = false;
    bool m_extendedLogs = false;
    bool m_watchFolderOptionChanged = false;

    QString m_linkStyle;
};

} // namespace Velmora
