#pragma once
// The image watermark editor: a picture file, its transparency and whether its proportions are
// kept; the user places and sizes it with its frame on the player. Every change goes to the
// player's overlay (IEffectParameterChangeHandler) and, with a picture, into the item's video
// edit stream as a watermark mixer tagged GUI_EFFECT_WATERMARK (the picture, its place and size
// in source pixels, its opacity). Opening the editor shows the item's own watermark; a picture
// that cannot be read is told to the user and leaves the editor usable.

#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameSettings.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>

namespace Ui {
class WatermarkSettingsWidget;
} // namespace Ui

namespace Velmora {

class WatermarkSettingsWidget : public Converter::AbstractItemEditor,
                                public Converter::ISelectionFrameEventListener
{
    Q_OBJECT

public:
    explicit WatermarkSettingsWidget(QWidget* parent = nullptr);
    ~WatermarkSettingsWidget() override;

    void SetEffectParameterChangeHandler(IEffectParameterChangeHandler* handler) { m_handler = handler; }

    void SetEditorActive() override;
    void ResetEffects(const std::string& tag) override;
    void ApplyEffect() override;
    void ResetToDefaults() override;
    bool HasDefaultSettings() override { return m_image.isNull(); }
    std::string GetEffectTag() const override;

    void SettingsChanged(const SelectionFrameSettings& frame) override;

    // Takes the picture file as if chosen in the file dialog; false when it is no picture.
    bool ChooseFile(const QString& path);
    QRectF Frame() const { return m_frame; }
    Ui::WatermarkSettingsWidget* Form() const { return m_ui.get(); }

public slots:
    void ResendEffectSettings();

protected:
    void changeEvent(QEvent* event) override;

private:
    void BrowseClicked();
    void OnUserChange();
    void UpdateEffectInController();
    void ApplyEffectLocal();
    void UpdateUiState();
    void Alert(const QString& text);

    std::unique_ptr<Ui::WatermarkSettingsWidget> m_ui;
    IEffectParameterChangeHandler* m_handler = nullptr;
    QImage m_image;
    bool m_settingsPresent = false;
    QRectF m_frame;
};

} // namespace Velmora
