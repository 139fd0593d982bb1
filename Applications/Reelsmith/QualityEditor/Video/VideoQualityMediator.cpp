#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityMediator.h"

#include "Applications/Reelsmith/MainForm.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityController.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityEditorWidget.h"

namespace Velmora::Converter {

VideoQualityMediator::VideoQualityMediator(std::shared_ptr<VideoQualityController> controller,
                                           QSharedPointer<VideoQualityEditorWidget> widget, MainForm& form)
    : m_controller(std::move(controller))
    , m_widget(std::move(widget))
{
    Initialize(form);
}

VideoQualityMediator::~VideoQualityMediator() = default;

void VideoQualityMediator::Initialize(MainForm& form)
{
    if (!m_controller)
        return;
    m_controller->SetEditorWidget(m_widget);
    VideoQualityController* c = m_controller.get();
    // Lambda connections have the mediator as context and end with it; the window outlives every
    // mediator (it owns the editor's factory).
    connect(&form, &MainForm::PreviewClipProgressUpdated, c, &VideoQualityController::SetPreviewClipProgress);
    connect(&form, &MainForm::PreviewClipStatusUpdated, c, &VideoQualityController::SetPreviewClipStatus);
    connect(c, &VideoQualityController::ApplyBitrateToAll, &form, &MainForm::ApplyBitrateToAll);
    connect(c, &VideoQualityController::PreviewClipAborted, &form, &MainForm::PreviewClipAborted);
    connect(c, &VideoQualityController::PreviewClipRequested, this,
            [&form](unsigned int uid, avTime duration) { emit form.PreviewClipRequested(uid, duration); });
    connect(c, &VideoQualityController::BitrateTypeChanged, this,
            [&form](BitrateType type) { emit form.BitrateTypeChanged(int(type)); });
}

} // namespace Velmora::Converter
