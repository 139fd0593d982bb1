#pragma once
// Hands the video quality editor widget to its controller and links the controller to the window
// through the editor's link: preview-clip requests and reports, apply to all, bitrate type. Holds a shared
// reference to both, no reference to the window (only the connections link them).

#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include <QObject>
#include <QSharedPointer>

#include <memory>

namespace Velmora::Converter {

class VideoQualityController;
class VideoQualityEditorWidget;
class QualityEditorLink;

class VideoQualityMediator : public QObject, public IQualityEditorMediator
{
    Q_OBJECT

public:
    VideoQualityMediator(std::shared_ptr<VideoQualityController> controller,
                         QSharedPointer<VideoQualityEditorWidget> widget, QualityEditorLink& link);
    ~VideoQualityMediator() override;

private:
    void Initialize(QualityEditorLink& link);

    std::shared_ptr<VideoQualityController> m_controller;
    QSharedPointer<VideoQualityEditorWidget> m_widget;
};

} // namespace Velmora::Converter
