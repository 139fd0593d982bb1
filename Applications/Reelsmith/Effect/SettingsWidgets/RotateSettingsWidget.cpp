/*
 * Turns clicks on the rotate and flip buttons into named actions for a controller and connects the
 * lossless-save panel to the page's own signals. A click runs through OnRotationEffect, which
 * sends the action out and then announces the change. When the page becomes active it asks the
 * controller for the item's state and publishes the answer. Lossy flags arrive from outside and
 * decide what the panel offers, and while a lossless save runs the four buttons are switched off
 * and later put back as they were.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/ItemLosslessSaverWidget.h"

#include "TuningSets/EffectSettings.h"

#include "ui_RotateSettingsWidget.h"

#include <QEvent>
#include <QIcon>
#include <QMessageBox>

namespace Velmora {

RotateSettingsWidget::RotateSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
    , m_ui(std::make_unique<Ui_RotateSettingsWidget>())
{
    // The page stands for two kinds of effect, since turning and flipping are stored under
    // separate class ids.
    m_classIds = {Proc::SettingsEffectTranspose::CLASS_ID, Proc::SettingsEffectFlip::CLASS_ID};
    m_ui->setupUi(this);
    // Needs setupUi first, which creates the panel that receives the texts.
    SetPanelTexts();
    const std::pair<QToolButton*, const char*> icons[] = {
        {m_ui->rotateCounterClockwiseButton, "object-rotate-left"},
        {m_ui->rotateClockwiseButton, "object-rotate-right"},
        {m_ui->flipHorizontallyButton, "object-flip-horizontal"},
        {m_ui->flipVerticallyButton, "object-flip-vertical"},
    };
    // QIcon::fromTheme gives an empty icon when the theme lacks the name, so the button would then
    // show no picture.
    for (const auto& [button, icon] : icons) {
        button->setIcon(QIcon::fromTheme(icon));
        button->setIconSize(QSize(22, 22));
    }
    // Pairs each button with the action name it sends. GetButton holds the same mapping in
    // reverse, so a change here has to be made there too.
    const std::pair<QToolButton*, const std::string*> actions[] = {
        {m_ui->rotateClockwiseButton, &NAME_EFFECT_ROTATE_CLOCKWISE},
        {m_ui->rotateCounterClockwiseButton, &NAME_EFFECT_ROTATE_COUNTER_CLOCKWISE},
        {m_ui->flipHorizontallyButton, &NAME_EFFECT_FLIP_HORIZONTALLY},
        {m_ui->flipVerticallyButton, &NAME_EFFECT_FLIP_VERTICALLY},
    };
    for (const auto& [button, name] : actions) {
        // The lambda needs a copy of its own, because the table and the loop's bindings are gone
        // once the constructor returns.
        const std::string action = *name;
        connect(button, &QToolButton::clicked, this, [this, action] { OnRotationEffect(action); });
    }
    Converter::ItemLosslessSaverWidget* saver = m_ui->itemLosslessSaverWidget;
    // Nothing is offered until the first OnLossyFlagsChanged tells what the item allows.
    saver->SetLosslessSaveEnabled(false);
    saver->SetClearAllEffectsEnabled(false);
    connect(saver, &Converter::ItemLosslessSaverWidget::LosslessSaveRequested, this,
            &RotateSettingsWidget::LosslessRotateRequested);
    connect(saver, &Converter::ItemLosslessSaverWidget::LosslessSaveAborted, this,
            &RotateSettingsWidget::LosslessRotateAborted);
    // The click clears nothing yet: it only asks, naming this page's effect. ClearEffectsRequested
    // follows from ShowResetEffectsForItemAlertBox once the user has agreed.
    connect(saver, &Converter::ItemLosslessSaverWidget::ClearAllEffectsRequested, this,
            [this] { emit CurrentEditorsEffectsRequested(GUI_EFFECT_ROTATE); });
}

RotateSettingsWidget::~RotateSettingsWidget() = default;

// Supplies the panel texts that belong to rotation. Kept apart from the constructor because
// changeEvent runs it again. The widget name and the settings key are identifiers and so stay
// outside tr().
void RotateSettingsWidget::SetPanelTexts()
{
    Converter::ItemLosslessSaverWidget* saver = m_ui->itemLosslessSaverWidget;
    saver->SetTextToolTip(tr("<b>Rotate without converting</b>"),
                          tr("Need to rotate the file without changing other parameters?<br> Click the 'Save "
                             "without conversion' button"),
                          "losslessRotateToolTip", "dont_show_lossless_rotate_tooltip");
    saver->SetClearAllEffectsToolTip(
        tr("<b>Reset applied tools</b><br>Press to reset currently applied tools and "
           "to enable saving the rotate file without converting"));
    saver->SetTextQuestionMarkToolTip(
        tr("Rotation without conversion is possible<br> only for MP4, MOV, M4V-files, "
           "which did not change any parameters."));
}

// SetEffectState goes first so that, with a direct connection, the controller has dealt with the
// action before listeners of ItemChanged look at the item. The state is true on every click, even
// when the same flip is pressed twice; working out the combined result is left to the receiver.
void RotateSettingsWidget::OnRotationEffect(const std::string& name)
{
    emit SetEffectState(true, name);
    emit ItemChanged();
    emit ChangeResetState(true);
}

// FindEffectRequest must be connected directly, as m_effectFound is read on the very next line. It
// is not cleared beforehand, so the receiver has to report false as well as true, or the answer
// for the previous item would remain.
void RotateSettingsWidget::SetEditorActive()
{
    AbstractItemEditor::SetEditorActive();
    emit FindEffectRequest();
    SetApplied(m_effectFound);
    emit ChangeAppliedState(m_effectFound);
    emit ChangeResetState(m_effectFound);
}

// Any one of the three flags blocks the panel, and so does an item without an applied rotation,
// where there is nothing to save. For an applied rotation with only LOSSY_EFFECTS_APPLIED set,
// blocked is false and the panel offers the reset instead of the save.
void RotateSettingsWidget::OnLossyFlagsChanged(Velmora::Proc::LossyFlags flags)
{
    const bool blocked =
        (flags & (LOSSY_NOT_POSSIBLE | LOSSY_NO_PRESET | LOSSY_ROTATION_NOT_KEPT)) || !IsAppliedEffect();
    m_ui->itemLosslessSaverWidget->FollowLossyFlags(blocked, flags);
}

// Calls are expected in pairs, true and then false. The state is saved before the buttons are
// switched off; a second true in a row would save the switched-off state, and a false without an
// earlier true would load the initial m_controls, which is all off.
void RotateSettingsWidget::UpdateLosslessRotateProgressStatus(bool inProgress)
{
    m_ui->itemLosslessSaverWidget->SetProgressEnabled(inProgress);
    if (inProgress) {
        SaveControlsState(m_controls);
        // A default ControlsState has all four flags false, so loading it disables every rotate
        // and flip button.
        LoadControlsState(ControlsState());
    } else {
        // Brings back the state from the start of the save, overriding changes made to the buttons
        // meanwhile.
        LoadControlsState(m_controls);
    }
}

void RotateSettingsWidget::UpdateLosslessRotateProgress(const Velmora::Progress& progress)
{
    m_ui->itemLosslessSaverWidget->SetProgress(progress);
}

void RotateSettingsWidget::ShowLosslessRotateTooltip()
{
    if (isVisible())
        m_ui->itemLosslessSaverWidget->ShowToolTip();
}

// Anything but Cancel counts as consent, so the Ok button, captioned "Reset effects", leads to the
// request.
void RotateSettingsWidget::ShowResetEffectsForItemAlertBox(const QString& text)
{
    if (m_ui->itemLosslessSaverWidget->ShowAlertBox(text) != QMessageBox::Cancel)
        emit ClearEffectsRequested();
}

void RotateSettingsWidget::SetRotateCounterClockwiseButtonEnabled(bool e)
{
    m_ui->rotateCounterClockwiseButton->setEnabled(e);
}
void RotateSettingsWidget::SetRotateClockwiseButtonEnabled(bool e)
{
    m_ui->rotateClockwiseButton->setEnabled(e);
}
void RotateSettingsWidget::SetFlipHorizontallyButtonEnabled(bool e)
{
    m_ui->flipHorizontallyButton->setEnabled(e);
}
void RotateSettingsWidget::SetFlipVerticallyButtonEnabled(bool e)
{
    m_ui->flipVerticallyButton->setEnabled(e);
}
bool RotateSettingsWidget::IsRotateCounterClockwiseButtonEnabled() const
{
    return m_ui->rotateCounterClockwiseButton->isEnabled();
}
bool RotateSettingsWidget::IsRotateClockwiseButtonEnabled() const
{
    return m_ui->rotateClockwiseButton->isEnabled();
}
bool RotateSettingsWidget::IsFlipHorizontallyButtonEnabled() const
{
    return m_ui->flipHorizontallyButton->isEnabled();
}
bool RotateSettingsWidget::IsFlipVerticallyButtonEnabled() const
{
    return m_ui->flipVerticallyButton->isEnabled();
}

// isEnabled() is also false when a parent widget is disabled, so take the state while the page
// itself is enabled; otherwise LoadControlsState would later turn off buttons that were on.
void RotateSettingsWidget::SaveControlsState(ControlsState& state) const
{
    state.counterClockwise = IsRotateCounterClockwiseButtonEnabled();
    state.clockwise = IsRotateClockwiseButtonEnabled();
    state.flipHorizontally = IsFlipHorizontallyButtonEnabled();
    state.flipVertically = IsFlipVerticallyButtonEnabled();
}

void RotateSettingsWidget::LoadControlsState(const ControlsState& state)
{
    SetRotateCounterClockwiseButtonEnabled(state.counterClockwise);
    SetRotateClockwiseButtonEnabled(state.clockwise);
    SetFlipHorizontallyButtonEnabled(state.flipHorizontally);
    SetFlipVerticallyButtonEnabled(state.flipVertically);
}

Converter::ItemLosslessSaverWidget* RotateSettingsWidget::GetLosslessSaver() const
{
    return m_ui->itemLosslessSaverWidget;
}

// Finds the button that sends the given action. An unknown name yields nullptr, which callers have
// to check for.
QToolButton* RotateSettingsWidget::GetButton(const std::string& actionName) const
{
    if (actionName == NAME_EFFECT_ROTATE_CLOCKWISE)
        return m_ui->rotateClockwiseButton;
    if (actionName == NAME_EFFECT_ROTATE_COUNTER_CLOCKWISE)
        return m_ui->rotateCounterClockwiseButton;
    if (actionName == NAME_EFFECT_FLIP_HORIZONTALLY)
        return m_ui->flipHorizontallyButton;
    if (actionName == NAME_EFFECT_FLIP_VERTICALLY)
        return m_ui->flipVerticallyButton;
    return nullptr;
}

// retranslateUi covers the texts from the form; the panel's texts are set in code and need the
// second call.
void RotateSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        SetPanelTexts();
    }
    AbstractItemEditor::changeEvent(event);
}

} // namespace Velmora
