#pragma once
// The captions editor: a text with its font, fill and outline colours and transparency, placed
// with its frame on the player. Every change goes to the player's overlay
// (IEffectParameterChangeHandler) and into the item's video edit stream as a watermark mixer
// tagged GUI_EFFECT_CAPTIONS: the caption rendered at the output size (through a PNG in a private
// folder of the temporary folder, created anew and removed once read), its place and its opacity.
// Opening the editor shows the item's own caption, its frame included.
//
// Changes are gathered for one frame's time before the overlay hears of them, and the picture is
// made on a worker (the last change always wins), so typing into a long caption never holds the
// GUI thread; Apply makes a pending picture at once.

#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameSettings.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include "TranscodeBase/CaptionsGenerator.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace Ui {
class CaptionsSettingsWidget;
} // namespace Ui

namespace Velmora {
class DataItem;
namespace Gui {
class LatestPictureMaker;
} // namespace Gui
} // namespace Velmora

namespace Velmora {

class CaptionsSettingsWidget : public Converter::AbstractItemEditor,
                               public Converter::ISelectionFrameEventListener
{
    Q_OBJECT

public:
    explicit CaptionsSettingsWidget(QWidget* parent = nullptr);
    ~CaptionsSettingsWidget() override;

    void SetEffectParameterChangeHandler(IEffectParameterChangeHandler* handler) { m_handler = handler; }
    // Where the private folder of the caption pictures is made; the system's temporary folder
    // by default.
    void SetTemporaryFolder(const QString& folder);
    // The picture file of the current item's caption (made and removed while writing), inside
    // the private folder.
    QString CaptionPicturePath() const;
    // Every change has reached the overlay and the item.
    bool IsUpToDate() const;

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
    // Makes the item's caption picture: on the worker, or at once when `now`.
    void ApplyEffectLocal(bool now = false);
    void PictureMade(const QImage& picture);
    void DropPendingWork();
    QString PictureFolder() const;
    void ShowColors();
    void PickColor(bool fill);
    void SelectFontClicked();
    void Alert(const QString& text);

    std::unique_ptr<Ui::CaptionsSettingsWidget> m_ui;
    IEffectParameterChangeHandler* m_handler = nullptr;
    QString m_tempFolder;
    // Shared with the jobs that write into it, so it outlives a job still running.
    mutable std::shared_ptr<QTemporaryDir> m_pictureFolder;
    CaptionsGenerator m_generator;
    QTimer m_updateTimer;
    std::unique_ptr<Gui::LatestPictureMaker> m_pictureMaker;
    // What the picture being made is for.
    struct PictureRequest
    {
        std::weak_ptr<DataItem> item;
        QRect pixels;
        QSize size;
        int transparency = 0;
        CaptionStyle style;
    } m_request;
    bool m_settingsPresent = false;
};

} // namespace Velmora
