/*
 * Connects a video quality controller with its editor widget and with the editor's link. The
 * constructor gives the widget to the controller and then joins the signals both ways: clip
 * progress and status come in from the link, while clip requests, aborts, apply to all and bitrate
 * type go out to it.
 */
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityMediator.h"

#include "Applications/Reelsmith/QualityEditor/QualityEditorLink.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityController.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityEditorWidget.h"

namespace Velmora::Converter {

VideoQualityMediator::VideoQualityMediator(std::shared_ptr<VideoQualityController> controller,
                                           QSharedPointer<VideoQualityEditorWidget> widget,
                                           QualityEditorLink& link)
    : m_controller(std::move(controller))
    , m_widget(std::move(widget))
{
    Initialize(link);
}

VideoQualityMediator::~VideoQualityMediator() = default;

void VideoQualityMediator::Initialize(QualityEditorLink& link)
{
    // Without a controller nothing is connected and the mediator only holds the widget.
    if (!m_controller)
        return;
    m_controller->SetEditorWidget(m_widget);
    VideoQualityController* c = m_controller.get();
    // Lambda connections have the mediator as context and end with it; the link outlives every
    // mediator (the editor's factory owns both).
    connect(&link, &QualityEditorLink::PreviewClipProgressUpdated, c,
            &VideoQualityController::SetPreviewClipProgress);
    connect(&link, &QualityEditorLink::PreviewClipStatusUpdated, c,
            &VideoQualityController::SetPreviewClipStatus);
    // The connections made without a lambda have the controller and the link as their ends, so
    // they last until one of those is destroyed, even if the mediator goes earlier.
    connect(c, &VideoQualityController::ApplyBitrateToAll, &link, &QualityEditorLink::ApplyBitrateToAll);
    connect(c, &VideoQualityController::PreviewClipAborted, &link, &QualityEditorLink::PreviewClipAborted);
    connect(c, &VideoQualityController::PreviewClipRequested, this,
            [&link](unsigned int uid, avTime duration) { emit link.PreviewClipRequested(uid, duration); });
    connect(c, &VideoQualityController::BitrateTypeChanged, this,
            [&link](BitrateType type) { emit link.BitrateTypeChanged(int(type)); });
}

} // namespace Velmora::Converter
