/*
 * Keeps two checkable buttons exclusive by hand: the stored mode decides, and the checked states
 * are derived from it. A click runs through OnClicked, which stores the new mode and then emits
 * ChangeViewMode. A mode set from outside goes straight to SetCheckedViewMode and emits nothing.
 * Enabling and showing treat the mode as bits and leave the stored mode alone.
 */
#include "Applications/Reelsmith/Player/PlayerViewModeWidget.h"

#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace Velmora::Converter {

struct PlayerViewModeWidget::Impl
{
    QHBoxLayout* mainLayout = nullptr;
    LoomPane* mainFrame = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    QPushButton* input = nullptr;
    QPushButton* output = nullptr;
    // While this is PVM_NONE neither button is checked, so a first click on either one counts as a
    // change.
    int mode = PVM_NONE;
};

PlayerViewModeWidget::PlayerViewModeWidget(QWidget* parent)
    : QWidget(parent)
    , m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.mainLayout = new QHBoxLayout(this);
    d.mainLayout->setContentsMargins(0, 0, 0, 0);
    d.mainFrame = new LoomPane(this);
    d.mainFrame->setObjectName("mainFrame");
    d.mainLayout->addWidget(d.mainFrame);
    d.buttonsLayout = new QHBoxLayout(d.mainFrame);
    d.buttonsLayout->setContentsMargins(0, 4, 0, 4);
    d.input = new QPushButton(d.mainFrame);
    d.input->setObjectName("viewModeInputButton");
    d.input->setCheckable(true);
    d.input->setFocusPolicy(Qt::NoFocus);
    d.output = new QPushButton(d.mainFrame);
    d.output->setObjectName("viewModeOutputButton");
    d.output->setCheckable(true);
    d.output->setFocusPolicy(Qt::NoFocus);
    d.buttonsLayout->addStretch();
    d.buttonsLayout->addWidget(d.input);
    d.buttonsLayout->addWidget(d.output);
    d.buttonsLayout->addStretch();
    // Connected to clicked, not toggled: setChecked does not emit clicked, so updating the buttons
    // from code cannot re-enter OnClicked.
    connect(d.input, &QPushButton::clicked, this, [this] { OnClicked(PVM_INPUT); });
    connect(d.output, &QPushButton::clicked, this, [this] { OnClicked(PVM_OUTPUT); });
    RetranslateUi();
}

PlayerViewModeWidget::~PlayerViewModeWidget() = default;

QPushButton* PlayerViewModeWidget::GetInputButton() const
{
    return m_impl->input;
}
QPushButton* PlayerViewModeWidget::GetOutputButton() const
{
    return m_impl->output;
}
int PlayerViewModeWidget::GetMode() const
{
    return m_impl->mode;
}

void PlayerViewModeWidget::OnClicked(PlayerViewMode mode)
{
    Impl& d = *m_impl;
    // Undo the button's own toggle first.
    d.input->setChecked(d.mode == PVM_INPUT);
    d.output->setChecked(d.mode == PVM_OUTPUT);
    // With mode PVM_INPUT, a click on Input has already unchecked it; the lines above check it
    // again and nothing is emitted.
    if (d.mode == mode)
        return;
    SetCheckedViewMode(mode);
    // Emitted after the mode is stored, so a directly connected slot already reads the new value
    // from GetMode.
    emit ChangeViewMode(mode);
}

// Compares for equality, unlike the bit tests below: PVM_BOTH is stored but leaves both buttons
// unchecked.
void PlayerViewModeWidget::SetCheckedViewMode(Velmora::PlayerViewMode mode)
{
    m_impl->input->setChecked(mode == PVM_INPUT);
    m_impl->output->setChecked(mode == PVM_OUTPUT);
    m_impl->mode = mode;
}

void PlayerViewModeWidget::SetEnabledViewMode(Velmora::PlayerViewMode mode, bool enabled)
{
    // PVM_BOTH is 3, so 3 & 1 and 3 & 2 both hold and both buttons change; PVM_NONE changes
    // neither.
    if (mode & PVM_INPUT)
        m_impl->input->setEnabled(enabled);
    if (mode & PVM_OUTPUT)
        m_impl->output->setEnabled(enabled);
}

void PlayerViewModeWidget::SetVisibleViewMode(Velmora::PlayerViewMode mode, bool visible)
{
    if (mode & PVM_INPUT)
        m_impl->input->setVisible(visible);
    if (mode & PVM_OUTPUT)
        m_impl->output->setVisible(visible);
}

void PlayerViewModeWidget::RetranslateUi()
{
    m_impl->input->setText(tr("Input"));
    m_impl->input->setToolTip(tr("Play the source file as it is"));
    m_impl->output->setText(tr("Output"));
    m_impl->output->setToolTip(tr("Play the expected result: output size, frame rate, effects and cuts"));
}

void PlayerViewModeWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}

} // namespace Velmora::Converter
