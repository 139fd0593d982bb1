#pragma once

#include "TranscodeBase/TranscoderModel.h"

#include <QObject>

namespace Velmora {
class MainForm;
}

namespace Velmora::WatchFolder {

// The process-wide watch-folder service: converts files that appear in a watched folder.
class WatchFolder : public QObject
{
    Q_OBJECT

public:
    static WatchFolder& GetInstance();

    // Binds the service to the main window and the model and connects the window's signals.
    void Initialize(MainForm* mainForm, TranscoderModel* model);
    bool IsEnabled() const { return m_enabled; }
    void Enable(bool enabled);

public slots:
    void OnEnableWatchFolder();

signals:
    void EnabledChanged(bool enabled);
    void ConvertFile(const QString& path);
    void RemoveItemFromModel(uint32_t uid);
    void ShowTrayMessage(const QString& title, const QString& text);

private:
    WatchFolder() = default;

    MainForm* m_mainForm = nullptr;
    TranscoderModel* m_model = nullptr;
    bool m_enabled = false;
};

} // namespace Velmora::WatchFolder
