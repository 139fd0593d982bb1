/*
 * Edits an item's volume, normalization and noise gate. User changes go from the controls through
 * the handlers straight into the item's audio settings, followed by signals that report the
 * change. SetEditorActive() goes the other way, from item to controls, with signals blocked so
 * that loading does not count as editing.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/AdjustAudioSettingsWidget.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/EditorControls.h"
#include "ui_AdjustAudioSettingsWidget.h"

#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

#include <QEvent>
#include <QIcon>
#include <QStyle>

#include <cmath>

namespace Velmora {

using Proc::SettingsAudioNoiseGate;
using Proc::SettingsFilterAudioVolume;

AdjustAudioSettingsWidget::AdjustAudioSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
    , m_ui(std::make_unique<Ui::AdjustAudioSettingsWidget>())
{
    m_ui->setupUi(this);
    // The base class uses this list for the applied flag and for removal, so a reset takes out
    // volume and noise gate together.
    m_classIds = {SettingsFilterAudioVolume::CLASS_ID, SettingsAudioNoiseGate::CLASS_ID};

    Converter::LinkSliderAndSpinBox(m_ui->volumeSlider, m_ui->volumeSpinBox, this,
                                    [this] { VolumeParametersChanged(); });
    connect(m_ui->normalizeVolumeCheckBox, &QCheckBox::toggled, this,
            &AdjustAudioSettingsWidget::VolumeParametersChanged);
    connect(m_ui->normalizeVolumeCheckBox, &QCheckBox::toggled, this,
            &AdjustAudioSettingsWidget::UpdateLowVolumeWarning);
    connect(m_ui->removeNoiseCheckBox, &QCheckBox::toggled, this,
            &AdjustAudioSettingsWidget::OnRemoveNoiseToggled);
    Converter::LinkSliderAndSpinBox(m_ui->noiseLevelSlider, m_ui->noiseLevelSpinBox, this,
                                    [this] { NoiseParametersChanged(); });
    Converter::ShowToolTipOnClick(m_ui->tooltipButton);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_ui->lowVolumeIconLabel->setPixmap(QIcon::fromTheme("dialog-warning").pixmap(iconSize));
    m_ui->lowVolumeWarningWidget->hide();
}

AdjustAudioSettingsWidget::~AdjustAudioSettingsWidget() = default;

void AdjustAudioSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    AbstractItemEditor::changeEvent(event);
}

// Volume and normalization share one settings object, so a change of either control writes both.
// The slider is in percent: 150 is stored as 1.5.
void AdjustAudioSettingsWidget::VolumeParametersChanged()
{
    if (m_currentItem)
        ItemEffects::Set(*m_currentItem, ItemEffects::Stream::Audio,
                         std::make_shared<SettingsFilterAudioVolume>(
                             m_ui->volumeSlider->value() / 100.0, m_ui->normalizeVolumeCheckBox->isChecked()),
                         {});
    emit ItemChanged();
    emit ChangeResetState(true);
}

void AdjustAudioSettingsWidget::NoiseParametersChanged()
{
    if (m_currentItem)
        ItemEffects::Set(*m_currentItem, ItemEffects::Stream::Audio,
                         std::make_shared<SettingsAudioNoiseGate>(double(m_ui->noiseLevelSlider->value())),
                         {});
    emit ItemChanged();
    emit ChangeResetState(true);
}

// Removes only the noise gate; the volume settings stay in the item.
void AdjustAudioSettingsWidget::EraseNoiseEffect()
{
    if (m_currentItem)
        ItemEffects::Remove(*m_currentItem, {SettingsAudioNoiseGate::CLASS_ID}, {});
    emit ItemChanged();
}

// The level controls are enabled only while noise removal is on. Ticking the box writes the level
// currently shown, so the gate takes effect without touching the slider.
void AdjustAudioSettingsWidget::OnRemoveNoiseToggled(bool checked)
{
    m_ui->noiseLevelSpinBox->setEnabled(checked);
    m_ui->noiseLevelSlider->setEnabled(checked);
    if (checked)
        NoiseParametersChanged();
    else
        EraseNoiseEffect();
}

void AdjustAudioSettingsWidget::UpdateLowVolumeWarning()
{
    m_ui->lowVolumeWarningWidget->setVisible(m_lowVolume && !m_ui->normalizeVolumeCheckBox->isChecked());
}

void AdjustAudioSettingsWidget::ResetToDefaults()
{
    // Without the blocker, each setter below would run a handler and write defaults into the
    // current item.
    const Converter::ChildSignalBlocker block(this);
    m_ui->normalizeVolumeCheckBox->setChecked(false);
    m_ui->removeNoiseCheckBox->setChecked(false);
    // Set by hand because OnRemoveNoiseToggled() does not run while signals are blocked; for the
    // same reason slider and spin box are both given their value.
    m_ui->noiseLevelSlider->setEnabled(false);
    m_ui->noiseLevelSpinBox->setEnabled(false);
    m_ui->noiseLevelSlider->setValue(-30);
    m_ui->noiseLevelSpinBox->setValue(-30);
    m_ui->volumeSpinBox->setValue(100);
    m_ui->volumeSlider->setValue(100);
}

// The argument is ignored in favour of the same {} used when storing. The settings are removed
// first, and the blocked reset that follows does not put them back.
void AdjustAudioSettingsWidget::ResetEffects(const std::string&)
{
    AbstractItemEditor::ResetEffects({});
    ResetToDefaults();
}

void AdjustAudioSettingsWidget::SetEditorActive()
{
    AbstractItemEditor::SetEditorActive();
    bool found = false;
    if (m_currentItem) {
        // The controls show what the item holds; the item already holds it, so nothing is
        // written back while they are set.
        const Converter::ChildSignalBlocker block(this);
        if (auto volume = std::dynamic_pointer_cast<SettingsFilterAudioVolume>(
                ItemEffects::Find(*m_currentItem, SettingsFilterAudioVolume::CLASS_ID, {}))) {
            // Rounding matters here: 0.29 * 100.0 comes out just below 29, and cutting it off
            // would show 28.
            const int percent = int(std::lround(volume->volume * 100.0));
            m_ui->volumeSlider->setValue(percent);
            m_ui->volumeSpinBox->setValue(percent);
            m_ui->normalizeVolumeCheckBox->setChecked(volume->normalize);
            found = true;
        }
        if (auto gate = std::dynamic_pointer_cast<SettingsAudioNoiseGate>(
                ItemEffects::Find(*m_currentItem, SettingsAudioNoiseGate::CLASS_ID, {}))) {
            // Cuts toward zero, so a threshold of -30.7 shows as -30; the item keeps its exact
            // value until the user changes the level.
            const int level = int(std::trunc(gate->threshold));
            m_ui->removeNoiseCheckBox->setChecked(true);
            m_ui->noiseLevelSlider->setEnabled(true);
            m_ui->noiseLevelSpinBox->setEnabled(true);
            m_ui->noiseLevelSlider->setValue(level);
            m_ui->noiseLevelSpinBox->setValue(level);
            found = true;
        }
    }
    // Acts once, then clears its flag. It stands outside the blocker's scope on purpose: if the
    // box was not ticked yet, the toggle runs VolumeParametersChanged() and writes normalization
    // into the item. Apply is switched on after the base class switched it off.
    if (m_normalizeMode) {
        m_ui->normalizeVolumeCheckBox->setChecked(true);
        m_normalizeMode = false;
        emit ChangeApplyState(true);
    }
    emit ChangeAppliedState(found);
    emit ChangeResetState(found);
    m_lowVolume = m_currentItem && m_currentItem->IsLowVolume();
    // Called directly because ticking the normalize box under the blocker does not reach it, and
    // m_lowVolume has just changed.
    UpdateLowVolumeWarning();
}

} // namespace Velmora
