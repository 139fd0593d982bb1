/*
 * Fills a row of labels from the data roles of a preset item and keeps a clone of that item. The
 * clone lets the labels be filled again after a language change, when the list's own item may be
 * gone. Clicks on the customize button are passed on as a signal.
 */
#include "BottomPresetWidget.h"

#include "ui_BottomPresetWidget.h"

#include "Applications/Reelsmith/Presets/PresetItemRoles.h"

#include <QEvent>
#include <QListWidgetItem>

namespace Velmora {

BottomPresetWidget::BottomPresetWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::BottomPresetWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->customizeButton, &QPushButton::clicked, this, &BottomPresetWidget::SettingsButtonClicked);
}

BottomPresetWidget::~BottomPresetWidget() = default;

void BottomPresetWidget::SetCurrentPresetWidget(QListWidgetItem* item)
{
    if (!item || !item->data(PresetIdRole).isValid())
        return;
    SetPresetIcon(item->data(PresetIconRole).value<QIcon>());
    SetPresetName(item->data(PresetNameRole).toString());
    SetFormatName(item->data(PresetFormatRole).toString());
    SetResolution(item->data(PresetResolutionRole).toString());
    SetVideoCodecName(item->data(PresetVideoCodecRole).toString());
    SetAudioCodecName(item->data(PresetAudioCodecRole).toString());
    // RefillCurrentPresetItem() passes the held copy itself; replacing it then would delete the
    // very item the caller handed in.
    if (item != m_item.get())
        m_item.reset(item->clone());
}

void BottomPresetWidget::RefillCurrentPresetItem()
{
    if (m_item)
        SetCurrentPresetWidget(m_item.get());
}

void BottomPresetWidget::SetPresetIcon(const QIcon& icon)
{
    // This is the largest size asked for; the pixmap can be smaller if the icon has no image that
    // large.
    m_ui->presetIconLabel->setPixmap(icon.pixmap(32, 32, QIcon::Normal, QIcon::Off));
}

void BottomPresetWidget::SetPresetName(const QString& text)
{
    m_ui->presetNameLabel->setText(text);
}
void BottomPresetWidget::SetFormatName(const QString& text)
{
    m_ui->formatLabel->setText(text);
}
void BottomPresetWidget::SetResolution(const QString& text)
{
    m_ui->resolutionLabel->setText(text);
}
void BottomPresetWidget::SetVideoCodecName(const QString& text)
{
    m_ui->videoCodecLabel->setText(text);
}
void BottomPresetWidget::SetAudioCodecName(const QString& text)
{
    m_ui->audioCodecLabel->setText(text);
}

void BottomPresetWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This puts the form's own texts back into the labels, so the refill has to come after it.
        m_ui->retranslateUi(this);
        RefillCurrentPresetItem();
    }
    QWidget::changeEvent(event);
}

} // namespace Velmora
