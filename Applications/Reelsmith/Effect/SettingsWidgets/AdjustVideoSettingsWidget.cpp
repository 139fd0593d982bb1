/*
 * Keeps a panel of linked sliders, counters and check boxes in step with two settings on the
 * current item, one for colour and one for denoising. A change runs from the control through a
 * write method, which builds a fresh setting from the controls, to ItemEffects and then to the
 * change signals. Activation goes the other way and fills the controls from the stored settings.
 * While controls are filled by code their signals are blocked, so whatever a signal would have
 * updated, such as the linked partner or an enabled state, has to be set by hand there.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/AdjustVideoSettingsWidget.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/EditorControls.h"
#include "ui_AdjustVideoSettingsWidget.h"

#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

#include <QEvent>

#include <cmath>

namespace Velmora {

using Proc::SettingsEffectDenoiseChromaLuma;
using Proc::SettingsEffectMagicEnhance;

namespace {
// In slider units, ten to one strength step: 40 stands for a strength of 4.0.
constexpr int kDefaultNoise = 40;
} // namespace

AdjustVideoSettingsWidget::AdjustVideoSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
    , m_ui(std::make_unique<Ui::AdjustVideoSettingsWidget>())
{
    m_ui->setupUi(this);
    m_classIds = {SettingsEffectMagicEnhance::CLASS_ID, SettingsEffectDenoiseChromaLuma::CLASS_ID};

    // Each row ties a slider and its counter to the method that writes their setting. Noise has
    // its own writer because it lives in a separate setting.
    const struct
    {
        QSpinBox* edit;
        QSlider* slider;
        void (AdjustVideoSettingsWidget::*write)();
    } pairs[] = {
        {m_ui->saturationValueEdit, m_ui->saturationSlider, &AdjustVideoSettingsWidget::ChangeAdjustValues},
        {m_ui->contrastValueEdit, m_ui->contrastSlider, &AdjustVideoSettingsWidget::ChangeAdjustValues},
        {m_ui->hueValueEdit, m_ui->hueSlider, &AdjustVideoSettingsWidget::ChangeAdjustValues},
        {m_ui->brightnessValueEdit, m_ui->brightnessSlider, &AdjustVideoSettingsWidget::ChangeAdjustValues},
        {m_ui->noiseSpin, m_ui->noiseSlider, &AdjustVideoSettingsWidget::ChangeDenoiseValues},
    };
    for (const auto& pair : pairs) {
        // Copied out of the row because the lambda outlives this local table.
        const auto write = pair.write;
        Converter::LinkSliderAndSpinBox(pair.slider, pair.edit, this, [this, write] { (this->*write)(); });
    }
    Converter::ShowToolTipOnClick(m_ui->tooltip);
    Converter::ShowToolTipOnClick(m_ui->denoiseTooltip);
    for (QCheckBox* box :
         {m_ui->autoContrastCheckBox, m_ui->magicEnhanceCheckBox, m_ui->autoWhiteBalanceCheckBox})
        connect(box, &QCheckBox::stateChanged, this, &AdjustVideoSettingsWidget::ChangeAdjustValues);
    connect(m_ui->denoiseCheckBox, &QCheckBox::stateChanged, this,
            &AdjustVideoSettingsWidget::OnDenoiseToggled);
}

AdjustVideoSettingsWidget::~AdjustVideoSettingsWidget() = default;

// Negative positions wrap round the circle, so -90 is stored as 270. Adding 360 to -180 would give
// 180, which reads back as the opposite end of the slider; 181 keeps it on the negative side and
// reads back as -179.
int AdjustVideoSettingsWidget::HueFromSlider(int slider)
{
    if (slider == -180)
        return 181;
    return slider < 0 ? slider + 360 : slider;
}

// Values up to 180 stay as they are and larger ones become negative: 270 gives -90, 359 gives -1.
int AdjustVideoSettingsWidget::SliderFromHue(int hue)
{
    return hue <= 180 ? hue : hue - 360;
}

void AdjustVideoSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    AbstractItemEditor::changeEvent(event);
}

// Magic enhance takes over auto contrast, the levels and saturation; auto contrast alone takes
// over only brightness and contrast. Hue and white balance stay available in both cases. Only the
// enabled state changes here, so a disabled slider keeps its value and that value is still
// written.
void AdjustVideoSettingsWidget::UpdateCheckBoxStates()
{
    const bool magic = m_ui->magicEnhanceCheckBox->isChecked();
    const bool manualLevels = !magic && !m_ui->autoContrastCheckBox->isChecked();
    m_ui->autoContrastCheckBox->setEnabled(!magic);
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->brightnessSlider), static_cast<QWidget*>(m_ui->brightnessValueEdit),
          static_cast<QWidget*>(m_ui->contrastSlider), static_cast<QWidget*>(m_ui->contrastValueEdit)})
        w->setEnabled(manualLevels);
    m_ui->saturationSlider->setEnabled(!magic);
    m_ui->saturationValueEdit->setEnabled(!magic);
}

// The setting is rebuilt from all colour controls, whichever one changed. Without an item nothing
// is stored, but the signals still go out.
void AdjustVideoSettingsWidget::ChangeAdjustValues()
{
    UpdateCheckBoxStates();
    if (m_currentItem) {
        auto s = std::make_shared<SettingsEffectMagicEnhance>();
        s->SetBrightness(m_ui->brightnessSlider->value());
        s->SetContrast(m_ui->contrastSlider->value());
        s->hue = HueFromSlider(m_ui->hueSlider->value());
        // The slider is a percentage offset from neutral: 0 gives 1.0, 50 gives 1.5 and -100 gives
        // 0.
        s->SetSaturation(m_ui->saturationSlider->value() / 100.0 + 1.0);
        s->autoContrast = m_ui->autoContrastCheckBox->isChecked() ? 1 : 0;
        s->magicEnhance = m_ui->magicEnhanceCheckBox->isChecked() ? 1 : 0;
        s->autoWhiteBalance = m_ui->autoWhiteBalanceCheckBox->isChecked() ? 1 : 0;
        ItemEffects::Set(*m_currentItem, ItemEffects::Stream::Video, s, {});
    }
    emit ItemChanged();
    emit ChangeResetState(true);
}

void AdjustVideoSettingsWidget::ChangeDenoiseValues()
{
    if (m_currentItem) {
        const double x = m_ui->noiseSlider->value() / 10.0;
        ItemEffects::Set(*m_currentItem, ItemEffects::Stream::Video,
                         std::make_shared<SettingsEffectDenoiseChromaLuma>(
                             SettingsEffectDenoiseChromaLuma::FromStrength(x)),
                         {});
    }
    emit ItemChanged();
    emit ChangeResetState(true);
}

// Takes out the denoise setting alone; the colour setting stays on the item.
void AdjustVideoSettingsWidget::ResetDenoise()
{
    if (m_currentItem)
        ItemEffects::Remove(*m_currentItem, {SettingsEffectDenoiseChromaLuma::CLASS_ID}, {});
    emit ItemChanged();
    emit ChangeResetState(true);
}

// Ticking the box stores the strength the slider already shows, without waiting for it to be
// moved.
void AdjustVideoSettingsWidget::OnDenoiseToggled(int state)
{
    m_ui->noiseSlider->setEnabled(state != 0);
    m_ui->noiseSpin->setEnabled(state != 0);
    if (state != 0)
        ChangeDenoiseValues();
    else
        ResetDenoise();
}

void AdjustVideoSettingsWidget::ResetToDefaults()
{
    // Without the block each control set below would write a half-reset setting into the item.
    const Converter::ChildSignalBlocker block(this);
    for (QSlider* s : {m_ui->brightnessSlider, m_ui->contrastSlider, m_ui->hueSlider, m_ui->saturationSlider})
        s->setValue(0);
    for (QSpinBox* s :
         {m_ui->brightnessValueEdit, m_ui->contrastValueEdit, m_ui->hueValueEdit, m_ui->saturationValueEdit})
        s->setValue(0);
    m_ui->magicEnhanceCheckBox->setChecked(false);
    m_ui->autoContrastCheckBox->setChecked(false);
    m_ui->autoWhiteBalanceCheckBox->setChecked(false);
    m_ui->noiseSpin->setValue(kDefaultNoise);
    m_ui->noiseSlider->setValue(kDefaultNoise);
    // The toggle handler does not run while signals are blocked, so the noise controls are
    // disabled here.
    m_ui->noiseSlider->setEnabled(false);
    m_ui->noiseSpin->setEnabled(false);
    m_ui->denoiseCheckBox->setChecked(false);
    UpdateCheckBoxStates();
}

void AdjustVideoSettingsWidget::ResetEffects(const std::string& tag)
{
    AbstractItemEditor::ResetEffects(tag);
    ResetToDefaults();
    emit ChangeAppliedState(false);
    emit ChangeResetState(false);
}

void AdjustVideoSettingsWidget::SetEditorActive()
{
    AbstractItemEditor::SetEditorActive();
    bool found = false;
    if (m_currentItem) {
        // The controls show what the item holds; nothing is written back while they are set.
        const Converter::ChildSignalBlocker block(this);
        // The cast gives null when the item holds no such setting, and the colour controls are
        // then left as they are.
        if (auto s = std::dynamic_pointer_cast<SettingsEffectMagicEnhance>(
                ItemEffects::Find(*m_currentItem, SettingsEffectMagicEnhance::CLASS_ID, {}))) {
            // Rounding matters for saturation: a stored 1.15 minus 1.0 times 100 comes out just
            // below 15 in floating point, and truncation would show 14.
            const struct
            {
                QSlider* slider;
                QSpinBox* edit;
                int value;
            } values[] = {
                {m_ui->brightnessSlider, m_ui->brightnessValueEdit, s->brightness},
                {m_ui->contrastSlider, m_ui->contrastValueEdit, s->contrast},
                {m_ui->hueSlider, m_ui->hueValueEdit, SliderFromHue(s->hue)},
                {m_ui->saturationSlider, m_ui->saturationValueEdit,
                 int(std::lround((s->saturation - 1.0) * 100.0))},
            };
            for (const auto& v : values) {
                v.slider->setValue(v.value);
                v.edit->setValue(v.value);
            }
            m_ui->magicEnhanceCheckBox->setChecked(s->magicEnhance != 0);
            m_ui->autoContrastCheckBox->setChecked(s->autoContrast != 0);
            m_ui->autoWhiteBalanceCheckBox->setChecked(s->autoWhiteBalance != 0);
            found = true;
        }
        if (auto d = std::dynamic_pointer_cast<SettingsEffectDenoiseChromaLuma>(
                ItemEffects::Find(*m_currentItem, SettingsEffectDenoiseChromaLuma::CLASS_ID, {}))) {
            // The first strength is the slider value divided by ten, so 4.0 brings the slider back
            // to 40; the other strengths are not needed.
            const int noise = int(std::lround(d->strengths[0] * 10.0));
            m_ui->denoiseCheckBox->setChecked(true);
            m_ui->noiseSlider->setEnabled(true);
            m_ui->noiseSpin->setEnabled(true);
            m_ui->noiseSlider->setValue(noise);
            m_ui->noiseSpin->setValue(noise);
            found = true;
        }
        // Has to follow the check boxes, whose blocked signals did not refresh the enabled states.
        UpdateCheckBoxStates();
    }
    // Either setting alone is enough to count as applied and to offer a reset.
    emit ChangeAppliedState(found);
    emit ChangeResetState(found);
}

} // namespace Velmora
