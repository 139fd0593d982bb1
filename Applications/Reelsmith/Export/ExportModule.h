#pragma once
// Export modules hand a converted file on to another application. A module reports the state
// of every file it was given to its listener, from its own thread.

#include "BaseFacets/ioPath.h"
#include "SetupFacets/IPreset.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <string>

class QWidget;

namespace Velmora::MediaExporter {

// One export of one output file, followed per module.
class ExporterTask
{
public:
    enum State : int {
        StateUnknown = 0,
        StateInProgress = 1,
        StateFailed = 2,
        StateDone = 3,
    };

    ExporterTask() = default;
    ExporterTask(std::string id, ioPath path)
        : m_id(std::move(id))
        , m_path(std::move(path))
    {
    }

    const std::string& GetId() const { return m_id; }
    const ioPath& GetPath() const { return m_path; }

    void SetState(int moduleId, State state) { m_states[moduleId] = state; }
    State GetState(int moduleId) const
    {
        const auto it = m_states.find(moduleId);
        return it == m_states.end() ? StateUnknown : it->second;
    }
    // In progress while any module works on it, else failed when any module failed, else done
    // when at least one module finished; unknown while no module reported.
    State GetState() const
    {
        bool failed = false;
        bool done = false;
        for (const auto& entry : m_states) {
            if (entry.second == StateInProgress)
                return StateInProgress;
            failed = failed || entry.second == StateFailed;
            done = done || entry.second == StateDone;
        }
        return failed ? StateFailed : done ? StateDone : StateUnknown;
    }

private:
    std::string m_id;
    ioPath m_path;
    std::map<int, State> m_states;
};

class IExportModuleEventListener
{
public:
    virtual ~IExportModuleEventListener() = default;
    virtual void FileStateChanged(const ioPath& path, int moduleId, ExporterTask::State state) = 0;
};

class IExportModule
{
public:
    virtual ~IExportModule() = default;

    virtual void SetEventListener(IExportModuleEventListener* listener) = 0;
    virtual bool IsAvailable() const = 0;
    virtual void OnPresetChanged(boost::intrusive_ptr<const Conf::IPreset> preset) = 0;
    virtual void Export(const ioPath& path) = 0;
    virtual void Flush() = 0;
    virtual bool IsEnabled() const = 0;
    // Option widget for the share menu, or null. The caller takes ownership of the widget
    // (the main window deletes the widgets it installs); the module only keeps a guarded
    // pointer to it.
    virtual QWidget* GetWidget() = 0;
    virtual int GetModuleId() const = 0;
    virtual std::string GetName() const = 0;
    virtual std::map<std::string, std::string> GetParameters() const = 0;
    // Called when the module is enabled but cannot work; true lets the conversion go on.
    virtual bool HandleUnavailable() = 0;
    virtual void Recheck() = 0;
};

} // namespace Velmora::MediaExporter
