#pragma once
// Hands the video quality editor widget to its controller and links the controller to the main
// window: preview-clip requests and reports, apply to all, bitrate type. Holds a shared
// reference to both, no reference to the window (only the connections link them).

#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include <QObject>
#include <QSharedPointer>

#include <memory>

namespace Velmora {
class MainForm;
} // namespace Velmora

namespace Velmora::Converter {

class VideoQualityController;
class VideoQualityEditorWidget;

class VideoQualityMediator : public QObject, public IQualityEditorMediator
{
    Q_OBJECT

public:
    VideoQualityMediator(std::shared_ptr<VideoQualityController> controller,
                         QSharedPointer<VideoQualityEditorWidget> widget, MainForm& form);
    ~VideoQualityMediator() override;

private:
    void Initialize(MainForm& form);

    std::shared_ptr<VideoQualityController> m_controller;
    QSharedPointer<VideoQualityEditorWidget> m_widget;
};

} // namespace Velmora::Converter
