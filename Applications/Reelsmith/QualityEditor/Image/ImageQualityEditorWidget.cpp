/*
 * Shows a quality percentage in a slider and a spin box that mirror each other, and reports a
 * user's change once through QualityChanged. The size label is driven by three setters sharing the
 * stored estimate and the last status: SetEstimatedSize supplies the fallback text, SetSizeStatus
 * switches between waiting and finished, and SetSize puts the measured value over the fallback.
 * They are meant to be called in that order, because a finished status writes the estimate into
 * the label.
 */
#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityEditorWidget.h"

#include "LoomControls/ExtendedLabel.h"
#include "LoomToolbox/Formatters.h"

#include "ui_ImageQualityEditorWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMovie>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

namespace Velmora::Converter {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("ItemQualityEditor", text);
}

} // namespace

// Adds to the generated form the state behind the size label, which the timer callback and the
// size setters share.
struct ImageQualityEditorWidget::UI : Ui::ImageQualityEditorForm
{
    QMovie* loadingAnimation = nullptr;
    QTimer loadingDelay;
    // Holds an IItemSizePredictor::Status. The timer callback checks it before showing the
    // animation, and SetEstimatedSize checks it before replacing the label's text.
    int lastSizeStatus = 0;
    QString estimate; // the estimated size as shown; empty: none

    void Setup(ImageQualityEditorWidget* w)
    {
        // Creates the form's widgets, so it has to come before every line that touches them.
        setupUi(w);
        loadingAnimation = new QMovie(w);
        loadingAnimation->setObjectName("loadingAnimation");
        loadingIndicator->setMovie(loadingAnimation);
        loadingIndicator->hide();
        applyToAllLabel->SetDisplayMode(Gui::ExtendedLabel::ShowAllWrapped);
        loadingDelay.setSingleShot(true);
        loadingDelay.setInterval(kLoadingDelayMs);
        QObject::connect(&loadingDelay, &QTimer::timeout, w, [this] {
            if (lastSizeStatus != IItemSizePredictor::STATUS_RUNNING)
                return;
            // With an estimate the label stays beside the animation; without one the animation
            // takes its place.
            if (estimate.isEmpty())
                currentSizeLabel->hide();
            loadingIndicator->show();
            loadingAnimation->start();
        });
        currentQualityLabel->setText(Tr("Undefined"));
        Retranslate();
    }

    void Retranslate()
    {
        topLabel->setText(Tr("Set the preferred output quality:"));
        qualityLabel->setText(Tr("Quality:"));
        sizeLabel->setText(Tr("Size:"));
        resetButton->setText(Tr("Reset"));
        applyToAllLabel->SetOriginalText(Tr("Apply quality to all files"));
    }
};

ImageQualityEditorWidget::ImageQualityEditorWidget(QWidget* parent)
    : LoomPane(parent)
    , m_ui(new UI)
{
    m_ui->Setup(this);
    setAutoFillBackground(true);
    // The factory returns null when the style is unavailable, and the pane then keeps its current
    // style. setStyle does not take ownership, so the style is parented to the pane to be deleted
    // with it.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) {
        fusion->setParent(this);
        setStyle(fusion);
    }
    UI& ui = *m_ui;
    connect(ui.qualitySpinbox, qOverload<int>(&QSpinBox::valueChanged), this,
            &ImageQualityEditorWidget::OnSpinboxValueEdited);
    connect(ui.qualitySlider, &QSlider::valueChanged, this, &ImageQualityEditorWidget::OnSliderValueEdited);
    connect(ui.resetButton, &QPushButton::clicked, this, &ImageQualityEditorWidget::Reset);
    // A click on the label acts like a click on the box, whose stateChanged then emits
    // ApplyToAllChanged.
    connect(ui.applyToAllLabel, &Gui::ExtendedLabel::clicked, ui.applyToAllCheckBox, &QCheckBox::toggle);
    connect(ui.applyToAllCheckBox, &QCheckBox::stateChanged, this,
            [this](int state) { emit ApplyToAllChanged(state == Qt::Checked); });
}

ImageQualityEditorWidget::~ImageQualityEditorWidget() = default;

QString ImageQualityEditorWidget::GetLoadingAnimation() const
{
    return m_ui->loadingAnimation->fileName();
}

void ImageQualityEditorWidget::SetLoadingAnimation(const QString& fileName)
{
    m_ui->loadingAnimation->setFileName(fileName);
}

void ImageQualityEditorWidget::OnSpinboxValueEdited(int value)
{
    {
        // Without the blocker the slider's valueChanged would run OnSliderValueEdited and emit
        // QualityChanged a second time for one edit.
        const QSignalBlocker blocker(m_ui->qualitySlider);
        m_ui->qualitySlider->setValue(value);
    }
    emit QualityChanged(value);
}

void ImageQualityEditorWidget::OnSliderValueEdited(int value)
{
    {
        const QSignalBlocker blocker(m_ui->qualitySpinbox);
        m_ui->qualitySpinbox->setValue(value);
    }
    emit QualityChanged(value);
}

// Both controls are blocked, so a QualityChanged handler can call this to refresh the view without
// starting a loop.
void ImageQualityEditorWidget::SetQuality(int quality)
{
    const QSignalBlocker sliderBlocker(m_ui->qualitySlider);
    const QSignalBlocker spinBlocker(m_ui->qualitySpinbox);
    m_ui->qualitySlider->setValue(quality);
    m_ui->qualitySpinbox->setValue(quality);
}

int ImageQualityEditorWidget::GetQuality() const
{
    return m_ui->qualitySlider->value();
}

// Qt moves a value lying outside the new range to its edge, so this can emit QualityChanged; a
// caller that does not want that blocks the widget's signals. The same goes for SetMaxQuality.
void ImageQualityEditorWidget::SetMinQuality(int quality)
{
    m_ui->qualitySlider->setMinimum(quality);
    m_ui->qualitySpinbox->setMinimum(quality);
}

void ImageQualityEditorWidget::SetMaxQuality(int quality)
{
    m_ui->qualitySlider->setMaximum(quality);
    m_ui->qualitySpinbox->setMaximum(quality);
}

void ImageQualityEditorWidget::SetQualityText(const QString& text)
{
    m_ui->currentQualityLabel->setText(text);
}

void ImageQualityEditorWidget::SetSizeStatus(IItemSizePredictor::Status status)
{
    UI& ui = *m_ui;
    ui.lastSizeStatus = status;
    if (status == IItemSizePredictor::STATUS_RUNNING) {
        if (!ui.estimate.isEmpty())
            ui.currentSizeLabel->setText(ui.estimate);
        // Repeated running reports do not restart the delay: with reports at 0 ms and 300 ms the
        // animation still appears at 500 ms.
        if (!ui.loadingDelay.isActive())
            ui.loadingDelay.start();
        return;
    }
    // Whatever ended the prediction, the animation stops: a failure shows the estimate, or
    // "Undefined" without one.
    ui.loadingAnimation->stop();
    ui.loadingIndicator->hide();
    // Stopping the timer keeps the animation from appearing after a prediction that ended within
    // the delay.
    ui.loadingDelay.stop();
    ui.currentSizeLabel->show();
    ui.currentSizeLabel->setText(ui.estimate.isEmpty() ? Tr("Undefined") : ui.estimate);
}

void ImageQualityEditorWidget::SetSize(unsigned long size)
{
    m_ui->currentSizeLabel->setText(Util::FormatFileSize((long long)size, -1, 0, 1000));
}

void ImageQualityEditorWidget::SetEstimatedSize(uint64_t low, uint64_t high)
{
    UI& ui = *m_ui;
    const QString lower = Util::FormatFileSize((long long)low, -1, 0, 1000);
    const QString upper = Util::FormatFileSize((long long)high, -1, 0, 1000);
    // An upper bound of 0 means no estimate. Bounds that differ in bytes but format to the same
    // text are shown as one size, not as a range.
    ui.estimate = high == 0 ? QString() : lower == upper ? upper : QString("%1 - %2").arg(lower, upper);
    // A measured size on display is not overwritten, but the new estimate is kept for the next
    // run.
    if (ui.lastSizeStatus != IItemSizePredictor::STATUS_AVAILABLE) {
        ui.currentSizeLabel->setText(ui.estimate.isEmpty() ? Tr("Undefined") : ui.estimate);
        // Brings the label back if the delay's timeout had hidden it for want of an estimate.
        ui.currentSizeLabel->show();
    }
}

void ImageQualityEditorWidget::SetResetEnabled(bool enabled)
{
    m_ui->resetButton->setEnabled(enabled);
}

// Changing the box from code emits ApplyToAllChanged just as a click does; setting the state it
// already has emits nothing.
void ImageQualityEditorWidget::SetApplyToAll(bool apply)
{
    m_ui->applyToAllCheckBox->setChecked(apply);
}

void ImageQualityEditorWidget::changeEvent(QEvent* event)
{
    LoomPane::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->Retranslate();
}

void ImageQualityEditorWidget::showEvent(QShowEvent* event)
{
    LoomPane::showEvent(event);
    // Takes the focus off the spin box each time the pane is shown.
    m_ui->qualitySpinbox->clearFocus();
}

} // namespace Velmora::Converter
