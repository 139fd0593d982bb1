/*
 * Carries edits from the widget to the controller and the resulting quality, level and size back
 * to the widget. An edit updates the controller, asks for a prediction and refreshes the view;
 * size reports come back separately through OutputSizeStatusChanged. With a null controller or
 * widget nothing is connected.
 */
#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityMediator.h"

#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityController.h"
#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityEditorWidget.h"
#include "Applications/Reelsmith/QualityEditor/QualityEditorLink.h"

#include <QSignalBlocker>

namespace Velmora::Converter {

ImageQualityMediator::ImageQualityMediator(std::shared_ptr<ImageQualityController> controller,
                                           QSharedPointer<ImageQualityEditorWidget> widget,
                                           QualityEditorLink& link)
    : m_controller(std::move(controller))
    , m_widget(std::move(widget))
{
    Initialize(link);
}

ImageQualityMediator::~ImageQualityMediator() = default;

void ImageQualityMediator::Initialize(QualityEditorLink& link)
{
    if (!m_controller || !m_widget)
        return;
    ImageQualityEditorWidget* w = m_widget.data();
    ImageQualityController* c = m_controller.get();
    connect(w, &ImageQualityEditorWidget::QualityChanged, this, &ImageQualityMediator::OnQualityEdited);
    connect(w, &ImageQualityEditorWidget::Reset, this, &ImageQualityMediator::OnEditorReset);
    connect(c, &ImageQualityController::OutputSizeStatusChanged, this,
            &ImageQualityMediator::OnOutputSizeStatusChanged);
    connect(w, &ImageQualityEditorWidget::ApplyToAllChanged, c,
            &ImageQualityController::SetApplyQualityToAll);
    connect(c, &ImageQualityController::ApplyQualityToAll, &link, &QualityEditorLink::ApplyBitrateToAll);
    {
        // Setting the limits can move the controls' values. Unblocked, that would reach
        // OnQualityEdited and replace the item's stored quality with one nobody chose.
        const QSignalBlocker blocker(w);
        w->SetMinQuality(ImageQualityController::GetWorstQuality());
        w->SetMaxQuality(ImageQualityController::GetBestQuality());
    }
    UpdateEditorView();
    c->SetSizePredictor(ItemSizePredictorFactory::CreateImageSizePredictor());
    // Comes after the connections and the predictor, so the first status reaches the widget and
    // the request left from the controller's construction is started.
    c->PredictOutputSize();
}

void ImageQualityMediator::OnQualityEdited(int quality)
{
    m_controller->SetQuality(quality);
    // Returns without a signal when the VBR value is unchanged and no request is pending.
    m_controller->PredictOutputSize();
    UpdateEditorView();
}

void ImageQualityMediator::OnEditorReset()
{
    // Reset already requests the new prediction itself, so only the view is left to refresh.
    m_controller->Reset();
    UpdateEditorView();
    m_widget->hide();
}

void ImageQualityMediator::OnOutputSizeStatusChanged()
{
    const IItemSizePredictor::Status status = m_controller->GetOutputSizeStatus();
    // Until the measurement tells (it may wait behind others), the row's estimate is shown.
    const auto [low, high] = m_controller->GetEstimatedSize();
    m_widget->SetEstimatedSize(low, high);
    m_widget->SetSizeStatus(status);
    // Must follow SetSizeStatus, which has just written the estimate or "Undefined" into the same
    // label.
    if (status == IItemSizePredictor::STATUS_AVAILABLE)
        m_widget->SetSize((unsigned long)m_controller->GetOutputSize());
}

void ImageQualityMediator::UpdateEditorView()
{
    m_widget->SetQuality(m_controller->GetQuality());
    m_widget->SetQualityText(GetQualityText(m_controller->GetQualityLevel()));
    m_widget->SetResetEnabled(m_controller->IsCustomQuality());
}

} // namespace Velmora::Converter
