#pragma once
// Hands converted files to the export modules and turns their reports into item statuses.

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Applications/Reelsmith/Export/ExportModule.h"
#include "LoomToolbox/FunctorExecutionForwarder.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QList>
#include <QObject>

#include <map>
#include <memory>
#include <string>

class QWidget;

namespace Velmora {

class ExportManager : public QObject, public virtual MediaExporter::IExportModuleEventListener
{
    Q_OBJECT

public:
    // The items of `model`, which outlives the manager.
    ExportManager(TranscoderModel& model, QObject* parent = nullptr);
    // `items` outlives the manager.
    ExportManager(IItemAccess& items, QObject* parent = nullptr);
    ~ExportManager() override;

    // Creates the modules and listens to them. Called once.
    void Initialize();
    // For tests and for modules added later: replaces the module under its id.
    void AddModule(const std::shared_ptr<MediaExporter::IExportModule>& module);

    QList<QWidget*> GetExporterWidgets() const;
    // Whether a conversion may start as far as export is concerned.
    bool RecheckModules();
    void ExportFile(unsigned int itemUid);
    void Flush();
    void OnPresetChanged(boost::intrusive_ptr<const Conf::IPreset> preset);

    // Reached only through the GUI adapter: always on the GUI thread.
    void FileStateChanged(const ioPath& path, int moduleId,
                          MediaExporter::ExporterTask::State state) override;

signals:
    void Exported(const std::string& moduleName, bool success,
                  const std::map<std::string, std::string>& moduleParameters);

private:
    // Re-posts every module report to the GUI thread.
    class ExportManagerGUIAdapter : public MediaExporter::IExportModuleEventListener
    {
    public:
        explicit ExportManagerGUIAdapter(MediaExporter::IExportModuleEventListener& receiver);
        void FileStateChanged(const ioPath& path, int moduleId,
                              MediaExporter::ExporterTask::State state) override;
        void Reset() { m_forwarder.reset(); }

    private:
        MediaExporter::IExportModuleEventListener& m_receiver;
        std::unique_ptr<Util::FunctorExecutionForwarder> m_forwarder;
    };

    std::map<int, std::shared_ptr<MediaExporter::IExportModule>> m_modules;
    std::unique_ptr<IItemAccess> m_modelItems; // null: the items were lent
    IItemAccess& m_items;
    std::map<ioPath, MediaExporter::ExporterTask> m_tasks;
    ExportManagerGUIAdapter m_adapter;
};

} // namespace Velmora
