#pragma once
// The row of effect buttons above the video in the editing window: one checkable button per
// editor page (the watermark button serves both the captions and the image watermark).
// A click checks that button alone and announces the page; the buttons are enabled by what the
// current item offers (video, sound, still image, picture preset), and a button whose editor
// is not in the panel yet stays disabled. A small mark on a button tells that its effect is
// applied to the item.

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"

#include <QMap>
#include <QWidget>

#include <memory>
#include <set>
#include <string>

class Ui_EffectsToolBar;

namespace Velmora {

namespace Converter {
class EffectsToolBarButton;
} // namespace Converter

class EffectsToolBar : public QWidget
{
    Q_OBJECT

public:
    explicit EffectsToolBar(QWidget* parent = nullptr);
    ~EffectsToolBar() override;

    // Same as a click on the id's button; an id without a button unchecks all and is still announced.
    void ActivateEffect(const GUIEffectId& id);
    void HandleButtonClick(const GUIEffectId& id);
    void DropCheckedState();
    void SetChecked(const GUIEffectId& id);
    // The ids whose editors exist in the panel; the buttons of the others stay disabled with a
    // "not available yet" tool tip. All ids count as present until this is called.
    void SetPresentEditors(const std::set<GUIEffectId>& ids);

    Converter::EffectsToolBarButton* GetButton(const GUIEffectId& id) const;

public slots:
    void UpdateAvailableEffectsButtons(bool hasVideo, bool hasAudio, bool isImage, bool picturePreset);
    void SetEffectApplied(const GUIEffectId& id, bool applied);

signals:
    void EffectActivated(const GUIEffectId& id);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool IsPresent(const GUIEffectId& id) const;
    void ApplyEnabling();

    std::unique_ptr<Ui_EffectsToolBar> m_ui;
    QMap<std::string, Converter::EffectsToolBarButton*> m_buttons;
    bool m_watermarkApplied = false;
    bool m_captionsApplied = false;
    // The last availability told (all true until the first item).
    bool m_hasVideo = true, m_hasAudio = true, m_isImage = false, m_picturePreset = false;
    bool m_availabilityKnown = false;
    std::set<GUIEffectId> m_present;
    bool m_presentKnown = false;
};

} // namespace Velmora
