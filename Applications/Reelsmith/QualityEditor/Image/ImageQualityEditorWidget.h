#pragma once
// The popup in which the user sets the quality of an output picture (1..100 percent) with a
// slider or a spin box; it shows the quality level and the predicted size of the picture, with
// a loading animation when a prediction runs longer than half a second (the estimate stays
// meanwhile). GUI thread only.

#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include "TranscodeBase/ItemSizePredictor.h"
#include "Velmora/Pointers.h"

#include <QString>

namespace Velmora::Converter {

class ImageQualityEditorWidget : public LoomPane
{
    Q_OBJECT
    Q_PROPERTY(QString loadingAnimation READ GetLoadingAnimation WRITE SetLoadingAnimation)

public:
    static constexpr int kLoadingDelayMs = 500;

    explicit ImageQualityEditorWidget(QWidget* parent = nullptr);
    ~ImageQualityEditorWidget() override;

    QString GetLoadingAnimation() const;
    void SetLoadingAnimation(const QString& fileName);

    // Sets the slider and the spin box without emitting QualityChanged.
    void SetQuality(int quality);
    int GetQuality() const;
    void SetMinQuality(int quality);
    void SetMaxQuality(int quality);
    void SetQualityText(const QString& text);
    // The size label shows the measured size (SetSize) once the status says it is available,
    // and the estimate meanwhile ("Undefined" without one). A measurement running longer than
    // kLoadingDelayMs shows the loading animation, beside the estimate when there is one.
    void SetSizeStatus(IItemSizePredictor::Status status);
    void SetSize(unsigned long size);
    // Lower and upper estimate in bytes; 0, 0: none.
    void SetEstimatedSize(uint64_t low, uint64_t high);
    void SetResetEnabled(bool enabled);
    void SetApplyToAll(bool apply);

signals:
    void QualityChanged(int quality);
    void ApplyToAllChanged(bool apply);
    void Reset();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct UI;

    void OnSpinboxValueEdited(int value);
    void OnSliderValueEdited(int value);

    PropagateConstPtr<UI> m_ui;
};

} // namespace Velmora::Converter
