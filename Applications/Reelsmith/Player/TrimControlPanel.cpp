/*
 * Passes the clicks of two form buttons on as the panel's own signals and lets the owner enable
 * each button separately.
 */
#include "Applications/Reelsmith/Player/TrimControlPanel.h"

#include "ui_TrimControlPanel.h"

#include <QEvent>

namespace Velmora {

TrimControlPanel::TrimControlPanel(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_TrimControlPanel>())
{
    // Must come before the connects, because it creates the buttons they use.
    m_ui->setupUi(this);
    connect(m_ui->addMarkerButton, &QToolButton::clicked, this, &TrimControlPanel::AddMarkerClicked);
    connect(m_ui->cutIntervalButton, &QToolButton::clicked, this, &TrimControlPanel::CutIntervalClicked);
}

TrimControlPanel::~TrimControlPanel() = default;

void TrimControlPanel::SetAddMarkerEnabled(bool enabled)
{
    m_ui->addMarkerButton->setEnabled(enabled);
}

void TrimControlPanel::SetCutButtonEnabled(bool enabled)
{
    m_ui->cutIntervalButton->setEnabled(enabled);
}

void TrimControlPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    // The base class gets every event, language changes included, since QWidget does its own
    // handling of state changes.
    QWidget::changeEvent(event);
}

} // namespace Velmora
