#pragma once
// Adds converted files to the media library application. That application does not exist on
// this system: the module is never available, and every file handed to it fails to export
// (the item then shows the "application cannot be found" status).

#include "Applications/Reelsmith/Export/ExportModule.h"
#include "BaseFacets/WorkPool.h"

#include <QPointer>

#include <atomic>
#include <mutex>

class QCheckBox;

namespace Velmora::MediaExporter {

class ITunesExportModule : public IExportModule
{
public:
    static constexpr int MODULE_ID = 1;

    ITunesExportModule();
    ~ITunesExportModule() override;

    void SetEventListener(IExportModuleEventListener* listener) override;
    bool IsAvailable() const override { return false; }
    void OnPresetChanged(boost::intrusive_ptr<const Conf::IPreset> preset) override;
    void Export(const ioPath& path) override;
    void Flush() override;
    bool IsEnabled() const override { return m_enabled; }
    QWidget* GetWidget() override;
    int GetModuleId() const override { return MODULE_ID; }
    std::string GetName() const override { return "iTunes"; }
    std::map<std::string, std::string> GetParameters() const override;
    bool HandleUnavailable() override { return true; }
    void Recheck() override {}

    void SetEnabled(bool enabled);

private:
    std::atomic<bool> m_enabled{false};
    std::mutex m_mutex;
    IExportModuleEventListener* m_listener = nullptr;
    QPointer<QCheckBox> m_widget;
    Core::WorkPool m_worker;
};

} // namespace Velmora::MediaExporter
