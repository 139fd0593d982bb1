#include "WatchFolder.h"

#include "Applications/Reelsmith/MainForm.h"

#include <glog/logging.h>

namespace Velmora::WatchFolder {

WatchFolder& WatchFolder::GetInstance()
{
    static WatchFolder instance;
    return instance;
}

void WatchFolder::Initialize(MainForm* mainForm, TranscoderModel* model)
{
    if (m_mainForm)
        disconnect(m_mainForm, nullptr, this, nullptr);
    m_mainForm = mainForm;
    m_model = model;
    if (m_mainForm) {
        connect(m_mainForm, &MainForm::EnableWatchFolder, this, &WatchFolder::OnEnableWatchFolder);
        connect(m_mainForm, &QObject::destroyed, this, [this] { m_mainForm = nullptr; });
    }
}

void WatchFolder::Enable(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    LOG(INFO) << "Watch folder mode " << (enabled ? "on" : "off");
    emit EnabledChanged(enabled);
}

void WatchFolder::OnEnableWatchFolder()
{
    Enable(true);
}

} // namespace Velmora::WatchFolder
