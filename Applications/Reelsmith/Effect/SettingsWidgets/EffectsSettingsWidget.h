#pragma once
// The one-click effects page: seven effect tiles the user toggles, a header, a note about
// playback speed and a banner link to more effects. The page writes no settings itself: tile
// clicks go out as EffectStateChanged(state, effect id) and the one-click effects controller
// puts the settings into the item and checks the tiles (SetEffectChecked) and Apply
// (SetUncommittedEffects).

#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"
#include "Velmora/Pointers.h"

#include <QToolButton>

#include <string>
#include <vector>

class QLabel;

namespace Velmora {

// The button of a tile: paints a checked or a hover picture over itself (pictures from the style
// sheet's paths; a frame and a check mark when none is given).
class VisualEffectPreset : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(
        QString pathToFrameAndCheckmark READ GetPathToFrameAndCheckmark WRITE SetPathToFrameAndCheckmark)
    Q_PROPERTY(QString pathToFrameHover READ GetPathToFrameHover WRITE SetPathToFrameHover)

public:
    explicit VisualEffectPreset(QWidget* parent = nullptr);

    QString GetPathToFrameAndCheckmark() const { return m_checkedPath; }
    void SetPathToFrameAndCheckmark(const QString& path);
    QString GetPathToFrameHover() const { return m_hoverPath; }
    void SetPathToFrameHover(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void PaintOverlay(QImage& image);

private:
    QString m_checkedPath, m_hoverPath;
    QImage m_checked, m_hover;
};

namespace Converter {

class VisualEffectPreview : public QWidget
{
    Q_OBJECT

public:
    VisualEffectPreview(QWidget* parent, const std::string& effectId);
    ~VisualEffectPreview() override;

    void SetText(const QString& text);
    QString GetText() const;
    bool IsChecked() const;
    void SetChecked(bool checked);
    const std::string& GetEffectId() const { return m_effectId; }
    VisualEffectPreset* GetButton() const { return m_button; }

signals:
    void PresetClicked();

private:
    std::string m_effectId;
    VisualEffectPreset* m_button = nullptr;
    QLabel* m_label = nullptr;
};

class EffectsSettingsWidget : public AbstractItemEditor
{
    Q_OBJECT

public:
    explicit EffectsSettingsWidget(QWidget* parent = nullptr);
    ~EffectsSettingsWidget() override;

    void SetEditorActive() override;
    void ResetEffects(const std::string& tag) override;
    void ResetToDefaults() override {}
    bool HasDefaultSettings() override;

    void SetEffectChecked(const std::string& effectId, bool checked);
    void SetUncommittedEffects(bool uncommitted);
    void OnEffectClicked(VisualEffectPreview* tile);

    const std::vector<VisualEffectPreview*>& GetTiles() const { return m_tiles; }
    VisualEffectPreview* GetTile(const std::string& effectId) const;

signals:
    void EffectStateChanged(bool state, const std::string& effectName);
    void ResetAllEffects();
    void RequestEffectsUpdate();
    void MoreEffectsClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    bool AnyChecked() const;

    std::vector<VisualEffectPreview*> m_tiles;
    QLabel* m_header = nullptr;
    QLabel* m_bottomText = nullptr;
};

} // namespace Converter
} // namespace Velmora
