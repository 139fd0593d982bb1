/*
 * Keeps a map from effect ids to buttons and drives clicks, check marks, enabling and applied
 * marks through it. A click ends in HandleButtonClick, which moves the check mark and emits
 * EffectActivated. Enabling depends on two inputs that may arrive in either order: the editors
 * present and what the current item offers. Both setters store their input and let ApplyEnabling
 * work out all buttons afresh.
 */
#include "Applications/Reelsmith/Effect/EffectsToolBar.h"

#include "Applications/Reelsmith/Effect/EffectsToolBarButton.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"

#include "ui_EffectsToolBar.h"

#include <QEvent>
#include <QIcon>

namespace Velmora {

using Converter::EffectsToolBarButton;

EffectsToolBar::EffectsToolBar(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_EffectsToolBar>())
{
    RegisterEffectMetaTypes();
    m_ui->setupUi(this);
    m_buttons.insert(GUI_EFFECT_STABILIZER, m_ui->effectStabilizeButton);
    m_buttons.insert(GUI_EFFECT_ADJUST_AUDIO, m_ui->effectAdjustAudioButton);
    m_buttons.insert(GUI_EFFECT_ADJUST_COLORS, m_ui->effectAdjustVideoButton);
    m_buttons.insert(GUI_EFFECT_EFFECTS, m_ui->effectEffectsButton);
    m_buttons.insert(GUI_EFFECT_SUBTITLES, m_ui->effectSubtitlesButton);
    m_buttons.insert(GUI_EFFECT_WATERMARK, m_ui->effectWatermarkButton);
    // Two ids share this button, so loops over the map meet it twice.
    m_buttons.insert(GUI_EFFECT_CAPTIONS, m_ui->effectWatermarkButton);
    m_buttons.insert(GUI_EFFECT_CROP, m_ui->effectCropButton);
    m_buttons.insert(GUI_EFFECT_ROTATE, m_ui->effectRotateButton);
    m_buttons.insert(GUI_EFFECT_TRIM, m_ui->effectTrimButton);
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        // The watermark button opens the captions side of the watermark page.
        if (it.key() == GUI_EFFECT_WATERMARK)
            continue;
        // With both ids connected, one click on the shared button would announce two pages. The id
        // is copied because the lambda outlives the iterator.
        const GUIEffectId id = it.key();
        connect(it.value(), &QPushButton::clicked, this, [this, id] { HandleButtonClick(id); });
    }

    const std::pair<EffectsToolBarButton*, const char*> icons[] = {
        {m_ui->effectStabilizeButton, ":/TopPanel/MenuTools/stabilization.png"},
        {m_ui->effectAdjustAudioButton, ":/TopPanel/MenuTools/audio.png"},
        {m_ui->effectAdjustVideoButton, ":/TopPanel/MenuTools/adjustments.png"},
        {m_ui->effectEffectsButton, ":/TopPanel/MenuTools/effects.png"},
        {m_ui->effectSubtitlesButton, ":/TopPanel/MenuTools/subtitles.png"},
        {m_ui->effectWatermarkButton, ":/TopPanel/MenuTools/watermark.png"},
        {m_ui->effectCropButton, ":/TopPanel/MenuTools/crop.png"},
        {m_ui->effectRotateButton, ":/TopPanel/MenuTools/rotate.png"},
        {m_ui->effectTrimButton, ":/TopPanel/MenuTools/trim.png"},
    };
    for (const auto& [button, path] : icons)
        button->setIcon(QIcon(path));
}

EffectsToolBar::~EffectsToolBar() = default;

EffectsToolBarButton* EffectsToolBar::GetButton(const GUIEffectId& id) const
{
    // An id without a button gives null, which callers taking ids from outside must check.
    return m_buttons.value(id, nullptr);
}

void EffectsToolBar::ActivateEffect(const GUIEffectId& id)
{
    HandleButtonClick(id);
}

void EffectsToolBar::HandleButtonClick(const GUIEffectId& id)
{
    // A click on a checkable button toggles it, so a second click on the active one would leave it
    // unchecked; clearing all and checking again repairs that. setChecked does not emit clicked,
    // so this does not call itself.
    DropCheckedState();
    if (EffectsToolBarButton* button = GetButton(id))
        button->setChecked(true);
    emit EffectActivated(id);
}

void EffectsToolBar::DropCheckedState()
{
    for (EffectsToolBarButton* button : m_buttons)
        button->setChecked(false);
}

// Leaves the other buttons as they are and announces nothing; call DropCheckedState first to mark
// one button alone.
void EffectsToolBar::SetChecked(const GUIEffectId& id)
{
    if (EffectsToolBarButton* button = GetButton(id))
        button->setChecked(true);
}

void EffectsToolBar::SetPresentEditors(const std::set<GUIEffectId>& ids)
{
    m_present = ids;
    // Tells an empty set, which disables every button, from a set not given yet, which disables
    // none.
    m_presentKnown = true;
    ApplyEnabling();
}

bool EffectsToolBar::IsPresent(const GUIEffectId& id) const
{
    if (!m_presentKnown)
        return true;
    // The shared button is usable as soon as either editor exists: with only captions present, the
    // watermark id counts as present too.
    if (id == GUI_EFFECT_WATERMARK || id == GUI_EFFECT_CAPTIONS)
        return m_present.count(GUI_EFFECT_WATERMARK) || m_present.count(GUI_EFFECT_CAPTIONS);
    return m_present.count(id) != 0;
}

void EffectsToolBar::UpdateAvailableEffectsButtons(bool hasVideo, bool hasAudio, bool isImage,
                                                   bool picturePreset)
{
    m_hasVideo = hasVideo;
    m_hasAudio = hasAudio;
    m_isImage = isImage;
    m_picturePreset = picturePreset;
    m_availabilityKnown = true;
    ApplyEnabling();
}

void EffectsToolBar::ApplyEnabling()
{
    const bool v = m_hasVideo;
    // For a sound file without a picture preset only audio and trim stay available. Captions has
    // no row because its button is already covered by the watermark row. Each id listed here needs
    // an entry in m_buttons, as the loop uses the button unchecked.
    const std::pair<const GUIEffectId*, bool> rules[] = {
        {&GUI_EFFECT_ROTATE, v},
        {&GUI_EFFECT_WATERMARK, v},
        {&GUI_EFFECT_ADJUST_COLORS, v},
        {&GUI_EFFECT_CROP, v},
        {&GUI_EFFECT_STABILIZER, v && !m_isImage && !m_picturePreset},
        {&GUI_EFFECT_SUBTITLES, v},
        {&GUI_EFFECT_ADJUST_AUDIO, m_hasAudio},
        {&GUI_EFFECT_EFFECTS, v},
        {&GUI_EFFECT_TRIM, (v || m_hasAudio) && !m_picturePreset},
    };
    const QString unsupported =
        QCoreApplication::translate("EffectsToolBar", "Not available for the selected format");
    for (const auto& [id, available] : rules) {
        EffectsToolBarButton* button = GetButton(*id);
        const bool present = IsPresent(*id);
        const bool allowed = !m_availabilityKnown || available;
        button->setEnabled(present && allowed);
        // A missing editor takes precedence in the tool tip over an unsuitable format.
        if (!present)
            button->setToolTip(NotAvailableYetText());
        else
            button->setToolTip(allowed ? QString() : unsupported);
    }
}

void EffectsToolBar::SetEffectApplied(const GUIEffectId& id, bool applied)
{
    EffectsToolBarButton* button = GetButton(id);
    if (!button)
        return;
    // The two states are kept apart so that removing the captions leaves the mark lit while a
    // watermark is still applied.
    if (id == GUI_EFFECT_WATERMARK)
        m_watermarkApplied = applied;
    else if (id == GUI_EFFECT_CAPTIONS)
        m_captionsApplied = applied;
    if (id == GUI_EFFECT_WATERMARK || id == GUI_EFFECT_CAPTIONS)
        button->SetEffectsIndicatorVisible(m_watermarkApplied || m_captionsApplied);
    else
        button->SetEffectsIndicatorVisible(applied);
}

void EffectsToolBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // Must follow retranslateUi: the tool tips are set in code, so they have to be renewed in
        // the new language.
        ApplyEnabling();
    }
    QWidget::changeEvent(event);
}

} // namespace Velmora
