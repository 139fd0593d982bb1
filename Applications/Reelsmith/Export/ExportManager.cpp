/*
 * Sends finished files to the enabled export modules and follows their answers per output path.
 * ExportFile records a task, the modules report to the adapter, and the adapter forwards each
 * report to FileStateChanged. There the module's own state decides the Exported signal, while the
 * state combined over the modules decides the item's status. Modules must be added before
 * ExportFile, since a file goes only to those registered at that moment.
 */
#include "ExportManager.h"

#include "Applications/Reelsmith/Export/ITunesExportModule.h"

#include <QWidget>

#include <glog/logging.h>

namespace Velmora {

using MediaExporter::ExporterTask;

ExportManager::ExportManagerGUIAdapter::ExportManagerGUIAdapter(
    MediaExporter::IExportModuleEventListener& receiver)
    : m_receiver(receiver)
    , m_forwarder(std::make_unique<Util::FunctorExecutionForwarder>())
{
}

// The arguments are captured by value because the functor may run after this call has returned.
// After Reset there is no forwarder and a report is dropped.
void ExportManager::ExportManagerGUIAdapter::FileStateChanged(const ioPath& path, int moduleId,
                                                              ExporterTask::State state)
{
    if (!m_forwarder)
        return;
    MediaExporter::IExportModuleEventListener* receiver = &m_receiver;
    m_forwarder->Forward(
        [receiver, path, moduleId, state] { receiver->FileStateChanged(path, moduleId, state); });
}

// m_modelItems is declared before m_items in the class, so the access object exists when the
// reference is bound to it. Swapping the two members would dereference an empty pointer.
ExportManager::ExportManager(TranscoderModel& model, QObject* parent)
    : QObject(parent)
    , m_modelItems(std::make_unique<ModelItemAccess>(model))
    , m_items(*m_modelItems)
    , m_adapter(*this)
{
}

ExportManager::ExportManager(IItemAccess& items, QObject* parent)
    : QObject(parent)
    , m_items(items)
    , m_adapter(*this)
{
}

ExportManager::~ExportManager()
{
    // Modules first, so nothing reports any more; then drop the reports still waiting.
    m_modules.clear();
    m_adapter.Reset();
}

void ExportManager::Initialize()
{
    AddModule(std::make_shared<MediaExporter::ITunesExportModule>());
}

void ExportManager::AddModule(const std::shared_ptr<MediaExporter::IExportModule>& module)
{
    if (!module)
        return;
    m_modules[module->GetModuleId()] = module;
    module->SetEventListener(&m_adapter);
}

QList<QWidget*> ExportManager::GetExporterWidgets() const
{
    // An export that cannot work here (no such application on this system) is not offered.
    QList<QWidget*> widgets;
    for (const auto& entry : m_modules)
        if (entry.second->IsAvailable())
            if (QWidget* widget = entry.second->GetWidget())
                widgets.append(widget);
    return widgets;
}

bool ExportManager::RecheckModules()
{
    bool result = true;
    for (const auto& entry : m_modules) {
        const auto& module = entry.second;
        module->Recheck();
        // After one refusal `result` stays false and no further module is asked, but the loop goes
        // on so that the rest are still rechecked. With two enabled, unavailable modules, if the
        // first returns false, the second gets Recheck but not HandleUnavailable.
        if (module->IsEnabled() && !module->IsAvailable() && result)
            result = module->HandleUnavailable();
    }
    return result;
}

void ExportManager::ExportFile(unsigned int itemUid)
{
    const ItemStatePtr item = m_items.GetItemState(itemUid);
    if (!item || item->status != DIS_FINISHED)
        return;
    const ioPath path(item->destination);
    // Stored before the modules are called, because a report whose path has no task is ignored.
    // Exporting the same path again replaces the task and so forgets the earlier module states.
    m_tasks[path] = ExporterTask(std::to_string(itemUid), path);
    for (const auto& entry : m_modules)
        if (entry.second->IsEnabled())
            entry.second->Export(path);
}

void ExportManager::Flush()
{
    for (const auto& entry : m_modules)
        entry.second->Flush();
}

void ExportManager::OnPresetChanged(boost::intrusive_ptr<const Conf::IPreset> preset)
{
    for (const auto& entry : m_modules)
        entry.second->OnPresetChanged(preset);
}

void ExportManager::FileStateChanged(const ioPath& path, int moduleId, ExporterTask::State state)
{
    const auto taskIt = m_tasks.find(path);
    if (taskIt == m_tasks.end())
        return;
    ExporterTask& task = taskIt->second;
    task.SetState(moduleId, state);
    const ExporterTask::State overall = task.GetState();

    unsigned int uid = 0;
    try {
        // The id is the item uid that ExportFile wrote as text.
        uid = static_cast<unsigned int>(std::stoul(task.GetId()));
    } catch (const std::exception&) {
        return;
    }
    // The item may have gone while the export ran; then neither the signal nor a status follows.
    if (!m_items.GetItemState(uid))
        return;

    const auto moduleIt = m_modules.find(moduleId);
    if (moduleIt == m_modules.end()) {
        LOG(ERROR) << "Export report from an unknown module " << moduleId;
        return;
    }
    const std::string name = moduleIt->second->GetName();
    const auto parameters = moduleIt->second->GetParameters();
    if (state == ExporterTask::StateFailed)
        emit Exported(name, false, parameters);
    else if (state == ExporterTask::StateDone)
        emit Exported(name, true, parameters);

    // If module 1 fails while module 2 is in progress, Exported(false) has gone out for module 1,
    // yet the item shows DIS_EXPORTING. When module 2 is done, the combined state is failed and
    // the item gets DIS_EXPORT_APP_NOT_FOUND.
    switch (overall) {
    case ExporterTask::StateInProgress:
        m_items.UpdateItem(uid, [](DataItem& item) { item.SetStatus(DIS_EXPORTING); }, {});
        break;
    case ExporterTask::StateFailed:
        m_items.UpdateItem(uid, [](DataItem& item) { item.SetStatus(DIS_EXPORT_APP_NOT_FOUND); }, {});
        break;
    case ExporterTask::StateDone:
        m_items.UpdateItem(uid, [](DataItem& item) { item.SetStatus(DIS_FINISHED); }, {});
        break;
    default:
        break;
    }
}

} // namespace Velmora
