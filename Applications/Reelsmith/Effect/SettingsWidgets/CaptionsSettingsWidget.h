#pragma once
// The captions editor: a text with its font, fill and outline colours and transparency, placed
// with its frame on the player. Every change goes to the player's overlay
// (IEffectParameterChangeHandler) and into the item's video edit stream as a watermark mixer
// tagged GUI_EFFECT_CAPTIONS: the caption rendered at the output size (through a PNG in the
// temporary folder, removed once read), its place and its opacity. Opening the editor shows the
// item's own caption, its frame included.

#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameSettings.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include "TranscodeBase/CaptionsGenerator.h"

#include <QColor>
#include <QFont>
#include <QRectF>

#include <functional>
#include <memory>

namespace Ui {
class CaptionsSettingsWidget;
} // namespace Ui

namespace Velmora {

class CaptionsSettingsWidget : public Converter::AbstractItemEditor,
                               public Converter::ISelectionFrameEventListener
{
    Q_OBJECT

public:
    explicit CaptionsSettingsWidget(QWidget* parent = nullptr);
    ~CaptionsSettingsWidget() override;

    void SetEffectParameterChangeHandler(IEffectParameterChangeHandler* handler) { m_handler = handler; }
    void SetAlert(std::function<void(const QString&)> alert) { m_alert = std::move(alert); }
    // Where caption pictures are made; the system's temporary folder by default.
    void SetTemporaryFolder(const QString& folder) { m_tempFolder = folder; }
    // The picture file of the current item's caption (made and removed while writing).
    QString CaptionPicturePath() const;

    void SetEditorActive() override;
    void ResetEffects(const std::string& tag) override;
    void ApplyEffect() override;
    void ResetToDefaults() override;
    bool HasDefaultSettings() override;
    std::string GetEffectTag() const override;

    void SettingsChanged(const SelectionFrameSettings& frame) override;

    QRectF Frame() const { return m_generator.frame; }
    QFont CaptionFont() const { return m_generator.style.font; }
    Ui::CaptionsSettingsWidget* Form() const { return m_ui.get(); }

public slots:
    void ResendEffectSettings();
    void TextColorSelected(const QColor& color);
    void OutlineColorSelected(const QColor& color);
    void FontSelected(const QFont& font);

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateControls();
    void UpdateOnChangedControls();
    void UpdateEffectInController();
    void ApplyEffectLocal();
    void ShowColors();
    void PickColor(bool fill);
    void SelectFontClicked();
    void Alert(const QString& text);

    std::unique_ptr<Ui::CaptionsSettingsWidget> m_ui;
    IEffectParameterChangeHandler* m_handler = nullptr;
    std::function<void(const QString&)> m_alert;
    QString m_tempFolder;
    CaptionsGenerator m_generator;
    bool m_settingsPresent = false;
};

} // namespace Velmora
