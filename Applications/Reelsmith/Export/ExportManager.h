#pragma once
// Hands converted files to the export modules and turns their reports into item statuses.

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

// The items the manager exports: their published states, and a status handed to their owner,
// which sets it and announces the change. Any thread; neither call waits.
class IExportItems
{
public:
    virtual ~IExportItems() = default;
    virtual ItemStatePtr GetItemState(unsigned int uid) const = 0;
    virtual void SetItemStatus(unsigned int uid, DataItemStatus status) = 0;
};

class ExportManager : public QObject, public virtual MediaExporter::IExportModuleEventListener
{
    Q_OBJECT

public:
    // The items of `model`, which outlives the manager.
    ExportManager(TranscoderModel& model, QObject* parent = nullptr);
    // `items` outlives the manager.
    ExportManager(IExportItems& items, QObject* parent = nullptr);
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
    std::unique_ptr<IExportItems> m_modelItems; // null: the items were lent
    IExportItems& m_items;
    std::map<ioPath, MediaExporter::ExporterTask> m_tasks;
    ExportManagerGUIAdapter m_adapter;
};

} // namespace Velmora
