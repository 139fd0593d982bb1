#pragma once
// The program's second level: builds the conversion and player mediators and wires them to
// each other and to the main window; follows locale and theme changes; runs update checks;
// loads the hotkeys. GUI thread only.

#include "ProgramShell/ILookAndFeelManager.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QObject>

#include <boost/noncopyable.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Velmora {

class IItemAccess;
class MainForm;
class PlayerMediator;
class StatisticsHandler;
class TranscoderMediator;
namespace App {
class ICustomizationManager;
class LookAndFeelHandler;
class HotkeyManager;
} // namespace App
namespace Converter {
class ExternalStimulusController;
} // namespace Converter

class Mediator : public QObject, public App::ILookAndFeelObserver, private boost::noncopyable
{
    Q_OBJECT

public:
    Mediator(MainForm& mainForm, TranscoderModel& model,
             const std::shared_ptr<Converter::ExternalStimulusController>& controller);
    ~Mediator() override;

    void OnLocaleChanged(const std::string& locale) override;
    void OnThemeChanged(const std::string& theme) override;

    std::shared_ptr<TranscoderMediator> GetTranscoderMediator() const { return m_transcoderMediator; }
    std::shared_ptr<PlayerMediator> GetPlayerMediator() const { return m_playerMediator; }
    std::shared_ptr<StatisticsHandler> GetStatisticsHandler() const { return m_statistics; }
    std::shared_ptr<App::HotkeyManager> GetHotkeyManager() const { return m_hotkeyManager; }
    bool IsConversionStarted() const { return m_conversionStarted; }

signals:
    void WidgetModelItemChanged(uint32_t itemUid);

public slots:
    void UpdatePlayer();
    void OnAutoUpdateCheckRequested();
    void OnUpdateCheckRequested();
    void OnApplicationStarted();

private:
    void CheckForUpdates(bool automatic);
    void InitHotkeys();

    MainForm& m_mainForm;
    std::shared_ptr<App::ICustomizationManager> m_customization;
    std::shared_ptr<App::ILookAndFeelManager> m_lookAndFeel;
    std::unique_ptr<App::LookAndFeelHandler> m_lookAndFeelHandler;
    std::shared_ptr<App::HotkeyManager> m_hotkeyManager;
    std::shared_ptr<StatisticsHandler> m_statistics;
    // How the player and the editors reach the model's items.
    std::unique_ptr<IItemAccess> m_itemAccess;
    std::shared_ptr<PlayerMediator> m_playerMediator;
    std::shared_ptr<TranscoderMediator> m_transcoderMediator;
    std::shared_ptr<Converter::ExternalStimulusController> m_controller;
    bool m_conversionStarted = false;
};

} // namespace Velmora
