/*
 * Switches between two editors held in one stack and tells listeners which one is in front. Button
 * clicks, real or made by SetWatermarkButtonActive, reach ShowPage, and the stack's currentChanged
 * then leads to UpdateActiveEffect. That last step stays silent unless one of the editors is
 * active.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkWidget.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkSettingsWidget.h"
#include "ui_WatermarkWidget.h"

#include <QEvent>
#include <QLabel>

namespace Velmora {

WatermarkWidget::WatermarkWidget(QWidget* parent, Converter::AbstractItemEditor* captions)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::WatermarkWidget>())
    , m_watermark(new WatermarkSettingsWidget)
    , m_captions(captions)
{
    m_ui->setupUi(this);
    m_watermark->setObjectName("ImageWatermark");
    // The order of the addWidget calls gives the page numbers used below, so the image editor goes
    // in before the captions.
    m_ui->stackedWidget->addWidget(m_watermark);
    if (m_captions) {
        m_captions->setObjectName("Captions");
        m_ui->stackedWidget->addWidget(m_captions);
    } else {
        // The label fills the captions' place in the stack, and the disabled button sends no
        // clicks.
        auto* later = new QLabel(tr("Not available yet"));
        later->setAlignment(Qt::AlignCenter);
        m_ui->stackedWidget->addWidget(later);
        m_ui->captions->setEnabled(false);
        m_ui->captions->setToolTip(tr("Not available yet"));
    }
    connect(m_ui->stackedWidget, &QStackedWidget::currentChanged, this, &WatermarkWidget::UpdateActiveEffect);
    connect(m_ui->image, &QToolButton::clicked, this, [this] { ShowPage(0); });
    connect(m_ui->captions, &QToolButton::clicked, this, [this] { ShowPage(1); });
    connect(m_watermark, &Converter::AbstractItemEditor::ChangeAppliedState, this,
            [this](bool state) { UpdateAppliedState(GUI_EFFECT_WATERMARK, state); });
    if (m_captions)
        connect(m_captions, &Converter::AbstractItemEditor::ChangeAppliedState, this,
                [this](bool state) { UpdateAppliedState(GUI_EFFECT_CAPTIONS, state); });
    ShowPage(m_captions ? 1 : 0);
}

WatermarkWidget::~WatermarkWidget() = default;

void WatermarkWidget::ShowPage(int page)
{
    m_ui->stackedWidget->setCurrentIndex(page);
    // A checkable button toggles itself when clicked, so a second click on the page already shown
    // would uncheck it without these two lines.
    m_ui->image->setChecked(page == 0);
    m_ui->captions->setChecked(page == 1);
}

// With `image` false and the captions button disabled, the current page stays.
void WatermarkWidget::SetWatermarkButtonActive(bool image)
{
    if (image)
        m_ui->image->click();
    else if (m_ui->captions->isEnabled())
        m_ui->captions->click();
}

void WatermarkWidget::UpdateActiveEffect()
{
    const bool active = m_watermark->IsEditorActive() || (m_captions && m_captions->IsEditorActive());
    if (!active)
        return;
    if (m_ui->stackedWidget->currentIndex() == 1)
        emit CaptionsActivated();
    else
        emit ImageWatermarkActivated();
}

void WatermarkWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

} // namespace Velmora
