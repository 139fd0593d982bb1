#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CloseConformationDialog;
} // namespace Ui

namespace Velmora {

namespace App {
class ISettingsManager;
} // namespace App

// Asked when the window closes: keep the program converting in watch-folder mode, or exit.
// The choice can be remembered; without a configured watch folder the program just exits.
class CloseConformationDialog : public QDialog
{
    Q_OBJECT

public:
    enum Action {
        MinimizeToWatchFolder = 0,
        Exit = 1
    };

    explicit CloseConformationDialog(QWidget* parent = nullptr,
                                     std::shared_ptr<App::ISettingsManager> settings = {});
    ~CloseConformationDialog() override;

    // True when the dialog need not be shown: the choice is remembered, or there is no choice.
    bool DontShow() const;
    int GetSelectedAction() const { return m_selectedAction; }

    // Stores the selected action and the remember flag.
    void SaveSettings();

    Ui::CloseConformationDialog& GetUi() { return *m_ui; }

public slots:
    void OnAccept();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadSettings();

    std::unique_ptr<Ui::CloseConformationDialog> m_ui;
    std::shared_ptr<App::ISettingsManager> m_settings;
    int m_selectedAction = MinimizeToWatchFolder;
    bool m_dontShow = false;
    bool m_watchFolderConfigured = false;
};

} // namespace Velmora
