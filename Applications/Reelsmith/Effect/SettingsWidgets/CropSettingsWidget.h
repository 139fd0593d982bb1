#pragma once
// The "Crop" editor. The kept area is held as fractions of the source picture; the user drags
// the crop frame on the player or types the kept width and height, optionally locked to an
// aspect ratio. The frame goes to the player's overlay (IEffectParameterChangeHandler) and the
// crop in source pixels into the item's video edit stream (empty tag). The written crop always
// lies inside the picture and has even sizes.

#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameSettings.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include <QRectF>

#include <memory>

namespace Ui {
class CropSettingsWidget;
} // namespace Ui

namespace Velmora::Proc {
class SettingsEffectCrop;
} // namespace Velmora::Proc

namespace Velmora {

class CropSettingsWidget : public Converter::AbstractItemEditor,
                           public Converter::ISelectionFrameEventListener
{
    Q_OBJECT

public:
    explicit CropSettingsWidget(QWidget* parent = nullptr);
    ~CropSettingsWidget() override;

    void SetEffectParameterChangeHandler(IEffectParameterChangeHandler* handler) { m_handler = handler; }

    void OnActiveItemChanged(unsigned int uid) override;
    void SetEditorActive() override;
    void ResetEffects(const std::string& tag) override;
    void ApplyEffect() override;
    void ResetToDefaults() override;
    bool HasDefaultSettings() override;

    void SettingsChanged(const SelectionFrameSettings& frame) override;

    // The crop in source pixels that a frame (fractions) and a kept size give on a W x H picture:
    // sizes even, the area inside the picture.
    static Proc::SettingsEffectCrop PixelCrop(const QRectF& fractions, int width, int height, int sourceWidth,
                                              int sourceHeight);

public slots:
    // Sends the frame to the overlay again, and writes the crop when it moved since the last write.
    void ResendEffectSettings();

public:
    QRectF CropRect() const { return m_crop; }
    double AspectRatio() const { return m_aspectRatio; }
    Ui::CropSettingsWidget* Form() const { return m_ui.get(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void OnWidthSpinnerChanged();
    void OnHeightSpinnerChanged();
    void OnSizeTyped();
    // The crop takes the fields' size and stays inside the picture.
    void KeepSizeFromFields();
    void OnAspectModeChanged();
    void OnKeepAspectChanged(int state);
    void RefillAspectComboBox();
    void UpdateAspectRatio();
    void UpdateEffectInController();
    void ApplyEffectLocal();
    void ShowOriginalSize();
    void EmitResetState();

    std::unique_ptr<Ui::CropSettingsWidget> m_ui;
    IEffectParameterChangeHandler* m_handler = nullptr;
    double m_aspectRatio = 1.0;
    int m_sourceWidth = 640;
    int m_sourceHeight = 480;
    QRectF m_crop;
    QRectF m_written;
    bool m_cropPresent = false;
};

} // namespace Velmora
