/*
 * Shows one preset in detail, reading its values from the data roles of a list item and picking a
 * stacked page from its acceleration badge. SetCurrentPresetItem() is the entry point: it fills
 * the labels, selects the page and then stores a clone of the item. A language change replays that
 * clone through the same path. Both buttons only emit signals, so the owner decides what they
 * open.
 */
#include "CurrentPresetWidget.h"

#include "ui_CurrentPresetWidget.h"

#include "Applications/Reelsmith/Presets/PresetItemRoles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QListWidgetItem>
#include <QToolTip>

namespace Velmora {

namespace {

QString TrPreset(const char* text)
{
    return QCoreApplication::translate("CurrentPresetWidget", text);
}

} // namespace

CurrentPresetWidget::CurrentPresetWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::CurrentPresetWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->customizeButton, &QPushButton::clicked, this, &CurrentPresetWidget::SettingsButtonClicked);
    connect(m_ui->allFormatsButton, &QPushButton::clicked, this,
            &CurrentPresetWidget::AllFormatsButtonClicked);
    // These are the source texts used as translation keys, so a change here also needs a change in
    // the translation files.
    const std::pair<QToolButton*, const char*> tips[] = {
        {m_ui->amdTooltipButton, "Tooltip in PresetsWidget for AMD Acceleration"},
        {m_ui->intelTooltipButton, "Tooltip in PresetsWidget for Intel Acceleration"},
        {m_ui->nvidiaTooltipButton, "Tooltip in PresetsWidget for Nvidia Acceleration"},
        {m_ui->swiftpassTooltipButton, "Tooltip in PresetsWidget for SwiftPass Acceleration"}};
    for (const auto& [tipButton, text] : tips) {
        // Lambdas cannot capture structured bindings before C++20, hence the two plain variables.
        // The text pointer outlives the loop because it points to a string literal.
        QToolButton* anchor = tipButton;
        const char* tip = text;
        anchor->setToolTip(TrPreset(tip));
        // A click shows the tip without the hover delay, and translating inside the lambda makes
        // it follow the language in force at that moment.
        connect(anchor, &QToolButton::clicked, this, [anchor, tip] {
            QToolTip::showText(anchor->mapToGlobal(QPoint(0, 0)), TrPreset(tip), anchor);
        });
    }
    m_ui->accelerationStackedWidget->setCurrentWidget(m_ui->defaultPage);
}

CurrentPresetWidget::~CurrentPresetWidget() = default;

void CurrentPresetWidget::SetCurrentPresetItem(QListWidgetItem* item)
{
    if (!item || !item->data(PresetIdRole).isValid())
        return;
    SetPresetIcon(item->data(PresetIconRole).value<QIcon>());
    SetPresetName(item->data(PresetNameRole).toString());
    // Without the check, toInt() would turn a missing role into 0 and the preset would be labelled
    // "Popular"; -1 yields an empty group name instead.
    SetGroupName(GetPresetTypeName(
        item->data(PresetGroupTypeRole).isValid() ? item->data(PresetGroupTypeRole).toInt() : -1));
    SetFormatName(item->data(PresetFormatRole).toString());
    SetResolution(item->data(PresetResolutionRole).toString());
    SetVideoCodecName(item->data(PresetVideoCodecRole).toString());
    SetAudioCodecName(item->data(PresetAudioCodecRole).toString());
    SetAccelerationDescription(item);
    // The clone is a snapshot: a badge written to the list row later appears here only after
    // another call with that row. The held copy is not cloned onto itself, since that would delete
    // the item being shown.
    if (item != m_item.get())
        m_item.reset(item->clone());
}

void CurrentPresetWidget::RefillCurrentPresetItem()
{
    if (m_item)
        SetCurrentPresetItem(m_item.get());
}

void CurrentPresetWidget::SetPresetIcon(const QIcon& icon)
{
    m_ui->presetIcon->setPixmap(icon.pixmap(150, 150));
}

void CurrentPresetWidget::SetPresetName(const QString& text)
{
    m_ui->presetNameLabel->setText(text);
}
void CurrentPresetWidget::SetGroupName(const QString& text)
{
    m_ui->groupNameLabel->setText(text);
}
void CurrentPresetWidget::SetFormatName(const QString& text)
{
    m_ui->formatNameLabel->setText(text);
}
void CurrentPresetWidget::SetResolution(const QString& text)
{
    m_ui->resolutionValueLabel->setText(text);
}
void CurrentPresetWidget::SetVideoCodecName(const QString& text)
{
    m_ui->videoCodecLabel->setText(text);
}
void CurrentPresetWidget::SetAudioCodecName(const QString& text)
{
    m_ui->audioCodecLabel->setText(text);
}

QString CurrentPresetWidget::GetPresetTypeName(int type)
{
    // The position in the table is the group type, so the order must not change: type 3 gives
    // "Audio", while -1 and 6 give an empty string.
    static const char* const names[] = {"Popular", "Devices", "Video", "Audio", "Images", "Users"};
    if (type < 0 || type >= int(std::size(names)))
        return {};
    return QCoreApplication::translate("PresetsWidget", names[type]);
}

void CurrentPresetWidget::SetAccelerationDescription(QListWidgetItem* item)
{
    // A null item, or a badge value without a case below, keeps this page.
    QWidget* page = m_ui->defaultPage;
    switch (item ? item->data(AccelerationIconRole).toInt() : 0) {
    case SwiftpassIconRole:
        page = m_ui->swiftpassPage;
        break;
    case IntelIconRole:
        page = m_ui->intelPage;
        break;
    case NvidiaIconRole:
        page = m_ui->nvidiaPage;
        break;
    case AmdIconRole:
        page = m_ui->amdPage;
        break;
    default:
        break;
    }
    m_ui->accelerationStackedWidget->setCurrentWidget(page);
}

void CurrentPresetWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The refill must follow, since this call resets label texts to those of the form.
        m_ui->retranslateUi(this);
        RefillCurrentPresetItem();
    }
    QWidget::changeEvent(event);
}

} // namespace Velmora
