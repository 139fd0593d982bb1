/*
 * Answers each exported file with "in progress" and then "failed", since there is no media library
 * application to hand it to. The answers come from a worker, so the listener pointer is shared
 * between threads and guarded by m_mutex. The enabled flag and the check box are kept equal in
 * both directions.
 */
#include "ITunesExportModule.h"

#include <QCheckBox>
#include <QCoreApplication>

#include <glog/logging.h>

namespace Velmora::MediaExporter {

ITunesExportModule::ITunesExportModule()
    : m_worker(Core::WorkPool::Background("rs-export"))
{
}

ITunesExportModule::~ITunesExportModule()
{
    {
        // The lock ends with this block, before Join: a queued job takes the same mutex and could
        // never finish if it were still held.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listener = nullptr;
    }
    m_worker.Join(); // what is queued would find no listener
}

void ITunesExportModule::SetEventListener(IExportModuleEventListener* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = listener;
}

void ITunesExportModule::OnPresetChanged(boost::intrusive_ptr<const Conf::IPreset>) {}

void ITunesExportModule::Export(const ioPath& path)
{
    // Reported from a thread of the module, as a real hand-over to another program would be.
    m_worker.Post([this, path] {
        // Held across both reports, so a listener gets the pair or nothing, and SetEventListener
        // waits until they are delivered. A listener must not call SetEventListener from inside
        // its report, as the mutex is not recursive.
        std::lock_guard<std::mutex> inner(m_mutex);
        if (!m_listener)
            return;
        m_listener->FileStateChanged(path, MODULE_ID, ExporterTask::StateInProgress);
        LOG(WARNING) << "Cannot export \"" << path.utf8()
                     << "\": the media library application is not installed";
        m_listener->FileStateChanged(path, MODULE_ID, ExporterTask::StateFailed);
    });
}

void ITunesExportModule::Flush()
{
    m_worker.WaitIdle();
}

QWidget* ITunesExportModule::GetWidget()
{
    if (!m_widget) {
        m_widget = new QCheckBox(
            QCoreApplication::translate("Velmora::MediaExporter::ITunesExportModule", "Add to iTunes"));
        m_widget->setObjectName("iTunesExportCheckBox");
        m_widget->setChecked(m_enabled);
        if (!IsAvailable()) {
            m_widget->setEnabled(false);
            m_widget->setToolTip(
                QCoreApplication::translate("Velmora::MediaExporter::ITunesExportModule",
                                            "Not available: there is no iTunes media library on Linux."));
        }
        // Connected after the initial setChecked, so only later toggles write m_enabled.
        QObject::connect(m_widget, &QCheckBox::toggled, m_widget, [this](bool on) { m_enabled = on; });
    }
    return m_widget;
}

std::map<std::string, std::string> ITunesExportModule::GetParameters() const
{
    return {{"available", "false"}};
}

void ITunesExportModule::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_widget)
        m_widget->setChecked(enabled);
}

} // namespace Velmora::MediaExporter
