#pragma once
// The watermark page of the effect panel: "Image" and "Captions" buttons over a stack with the
// image watermark editor (page 0) and the captions editor (page 1). It tells which editor is in
// front and forwards their applied state under their effect ids. Without a captions editor the
// "Captions" button is disabled and the page shows the image editor.

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"

#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class WatermarkWidget;
} // namespace Ui

namespace Velmora {

namespace Converter {
class AbstractItemEditor;
} // namespace Converter
class WatermarkSettingsWidget;

class WatermarkWidget : public QWidget
{
    Q_OBJECT

public:
    // `captions` (may be null) is taken as page 1.
    explicit WatermarkWidget(QWidget* parent = nullptr, Converter::AbstractItemEditor* captions = nullptr);
    ~WatermarkWidget() override;

    WatermarkSettingsWidget* GetWatermarkWidget() const { return m_watermark; }
    Converter::AbstractItemEditor* GetCaptionsWidget() const { return m_captions; }
    void UpdateAppliedState(const std::string& id, bool state) { emit AppliedChanged(id, state); }

public slots:
    void SetWatermarkButtonActive(bool image);
    void UpdateActiveEffect();

signals:
    void ImageWatermarkActivated();
    void CaptionsActivated();
    void AppliedChanged(std::string id, bool state);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowPage(int page);

    std::unique_ptr<Ui::WatermarkWidget> m_ui;
    WatermarkSettingsWidget* m_watermark = nullptr;
    Converter::AbstractItemEditor* m_captions = nullptr;
};

} // namespace Velmora
