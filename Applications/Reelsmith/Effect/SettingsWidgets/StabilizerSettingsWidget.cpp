/*
 * Edits the stabilizer settings of the current item through linked sliders and spin boxes and a
 * zoom list. A user change ends in OnEnabledChange, which reads the controls into a new settings
 * object, stores it in the item and announces the change. The opposite path, ShowSettings, fills
 * the controls with signals blocked, so that displaying settings does not write them back.
 * m_current holds the settings last shown or built, and may be the same object the item holds.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/StabilizerSettingsWidget.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/EditorControls.h"
#include "ui_StabilizerSettingsWidget.h"

#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

#include <QEvent>

namespace Velmora::Converter {

using Proc::SettingsEffectStabilizer;

StabilizerSettingsWidget::StabilizerSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
    , m_ui(std::make_unique<Ui::StabilizerSettingsWidget>())
{
    m_ui->setupUi(this);
    m_classIds = {SettingsEffectStabilizer::CLASS_ID};
    // The list must have its entries before ResetToDefaults selects one, as an index cannot be set
    // in an empty box. Both run before the value signals are connected, so this setup stores
    // nothing.
    FillOptimalZoomBox();
    ResetToDefaults();
    m_ui->indicator->hide();
    connect(m_ui->advancedSettingsButton, &QToolButton::clicked, this,
            &StabilizerSettingsWidget::ShowAdvancedSettings);
    m_ui->advancedSettingsButton->setCheckable(true);
    m_ui->advancedSettingsButton->setChecked(false);
    // setChecked does not emit clicked, so the advanced rows have to be hidden by a direct call.
    ShowAdvancedSettings(false);
    ChangeAdvancedButtonState();

    connect(m_ui->optzoomComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &StabilizerSettingsWidget::OnEnabledChange);
    const std::pair<QSpinBox*, QSlider*> pairs[] = {
        {m_ui->accuracySpinBox, m_ui->accuracySlider},
        {m_ui->shakinessSpinBox, m_ui->shakinessSlider},
        {m_ui->stepsizeSpinBox, m_ui->stepsizeSlider},
        {m_ui->smoothingSpinBox, m_ui->smoothingSlider},
    };
    // Each linked pair reports through the same handler as the zoom list, so any control leads to
    // one full set of settings.
    for (const auto& [spin, slider] : pairs)
        LinkSliderAndSpinBox(slider, spin, this, [this] { OnEnabledChange(); });
}

StabilizerSettingsWidget::~StabilizerSettingsWidget() = default;

std::shared_ptr<SettingsEffectStabilizer> StabilizerSettingsWidget::InitDefaultSettings()
{
    return std::make_shared<SettingsEffectStabilizer>();
}

// The zoom entries are added in code, so they are refilled after the form's own texts.
void StabilizerSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        FillOptimalZoomBox();
    }
    AbstractItemEditor::changeEvent(event);
}

void StabilizerSettingsWidget::ShowAdvancedSettings(bool show)
{
    m_ui->stepsizeWidget->setVisible(show);
    m_ui->smoothingWidget->setVisible(show);
    m_ui->optzoomWidget->setVisible(show);
}

// Rebuilds the entries in the current language and keeps the selection. With index 2 selected,
// clear() drops it to -1, adding entries makes it 0, and the last step restores 2. On the first
// fill the index is -1 and the first entry stays selected.
void StabilizerSettingsWidget::FillOptimalZoomBox()
{
    // Without the block, these index changes would reach OnEnabledChange and write a passing value
    // into the item.
    const QSignalBlocker block(m_ui->optzoomComboBox);
    const int index = m_ui->optzoomComboBox->currentIndex();
    m_ui->optzoomComboBox->clear();
    m_ui->optzoomComboBox->addItems({tr("Disabled"), tr("Static"), tr("Adaptive")});
    if (index != -1)
        m_ui->optzoomComboBox->setCurrentIndex(index);
}

// Marks the advanced button when a value behind it differs from the defaults, so the change shows
// even while the rows are hidden. Accuracy and shakiness are left out because their controls are
// not among those rows.
void StabilizerSettingsWidget::ChangeAdvancedButtonState()
{
    const SettingsEffectStabilizer defaults;
    const bool changed = m_ui->stepsizeSlider->value() != defaults.stepSize
        || m_ui->smoothingSlider->value() != defaults.smoothing
        || m_ui->optzoomComboBox->currentIndex() != defaults.optZoom;
    SetStyleProperty(m_ui->advancedSettingsButton, "isChanged", changed);
}

void StabilizerSettingsWidget::OnEnabledChange()
{
    ChangeAdvancedButtonState();
    // A new object each time: m_current may be shared with the item after SetEditorActive, and
    // editing it in place would alter the stored settings directly.
    auto settings = std::make_shared<SettingsEffectStabilizer>();
    settings->firstFlag = 1;
    settings->secondFlag = 1;
    settings->accuracy = m_ui->accuracySlider->value();
    settings->shakiness = m_ui->shakinessSlider->value();
    settings->stepSize = m_ui->stepsizeSlider->value();
    settings->smoothing = m_ui->smoothingSlider->value();
    // The list position is the stored value, 0 for Disabled, 1 for Static and 2 for Adaptive, so
    // the order of the entries must not change.
    settings->optZoom = m_ui->optzoomComboBox->currentIndex();
    m_current = settings;
    // Without an item the settings stay in m_current only, yet the signals below are still sent.
    if (m_currentItem)
        ItemEffects::Set(*m_currentItem, ItemEffects::Stream::Video, settings, {});
    emit ItemChanged();
    emit ChangeResetState(true);
}

// Sets slider and spin box separately, so the two agree without relying on the link between them
// while signals are blocked.
void StabilizerSettingsWidget::ShowSettings(const SettingsEffectStabilizer& s)
{
    const ChildSignalBlocker block(this);
    m_ui->accuracySlider->setValue(s.accuracy);
    m_ui->accuracySpinBox->setValue(s.accuracy);
    m_ui->shakinessSlider->setValue(s.shakiness);
    m_ui->shakinessSpinBox->setValue(s.shakiness);
    m_ui->stepsizeSlider->setValue(s.stepSize);
    m_ui->stepsizeSpinBox->setValue(s.stepSize);
    m_ui->smoothingSlider->setValue(s.smoothing);
    m_ui->smoothingSpinBox->setValue(s.smoothing);
    m_ui->optzoomComboBox->setCurrentIndex(s.optZoom);
    ChangeAdvancedButtonState();
}

// Changes the page only. Taking the effect off the item is not done here, which is why
// ResetEffects calls the base class first.
void StabilizerSettingsWidget::ResetToDefaults()
{
    m_current = InitDefaultSettings();
    ShowSettings(*m_current);
}

bool StabilizerSettingsWidget::HasDefaultSettings()
{
    return m_current && m_ui->accuracySlider->value() == m_current->accuracy
        && m_ui->shakinessSlider->value() == m_current->shakiness
        && m_ui->stepsizeSlider->value() == m_current->stepSize
        && m_ui->smoothingSlider->value() == m_current->smoothing
        && m_ui->optzoomComboBox->currentIndex() == m_current->optZoom;
}

// Stores the values now on display, so the effect can be applied without touching a control.
void StabilizerSettingsWidget::ApplyEffect()
{
    AbstractItemEditor::ApplyEffect();
    OnEnabledChange();
}

// The name is ignored, as the page handles a single effect.
void StabilizerSettingsWidget::ResetEffects(const std::string&)
{
    AbstractItemEditor::ResetEffects({});
    ResetToDefaults();
}

void StabilizerSettingsWidget::SetEditorActive()
{
    AbstractItemEditor::SetEditorActive();
    bool found = false;
    if (m_currentItem) {
        // The cast gives null when nothing is stored or the stored object is of another type; both
        // count as not found.
        if (auto stored = std::dynamic_pointer_cast<SettingsEffectStabilizer>(
                ItemEffects::Find(*m_currentItem, SettingsEffectStabilizer::CLASS_ID, {}))) {
            ShowSettings(*stored);
            // Shares the stored object rather than copying it, so it must be treated as read-only
            // from here on.
            m_current = stored;
            found = true;
        }
    }
    emit ChangeAppliedState(found);
    emit ChangeResetState(found);
    emit ChangeApplyState(true);
}

} // namespace Velmora::Converter
