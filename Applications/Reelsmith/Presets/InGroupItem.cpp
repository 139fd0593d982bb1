/*
 * Shows presets as rows, partly through a widget and partly through an item delegate. SetGroupItem
 * copies the texts and the acceleration type out of a list item's data roles into labels, and the
 * stored type later decides which help text the tooltip button opens. The delegate reads the same
 * type from the model index and paints highlight, badge and separator, using no state but its
 * width flag. The numbers of the icon roles double as the values of the acceleration type, so both
 * classes switch on them.
 */
#include "Applications/Reelsmith/Presets/InGroupItem.h"

#include "Applications/Reelsmith/Presets/PresetItemRoles.h"
#include "ui_InGroupItem.h"

#include <QApplication>
#include <QLabel>
#include <QListWidgetItem>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

namespace Velmora {

// The header declares both colours extern, which gives these constants external linkage. They are
// built during static initialisation, so static initialisers in other source files can't rely on
// them yet.
const QColor ITEM_BORDER_COLOR(QStringLiteral("#6C6E81"));
const QColor ITEM_HIGHLIGHT_COLOR(QStringLiteral("#3B99FB"));

InGroupItem::InGroupItem(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_InGroupItem>())
{
    m_ui->setupUi(this);
    connect(m_ui->tooltipButton, &QPushButton::clicked, this, &InGroupItem::OnTooltipButtonClicked);
}

// Defined here because unique_ptr needs the complete Ui_InGroupItem to delete it, and the header
// only forward-declares that class.
InGroupItem::~InGroupItem() = default;

// A null item, or one without a preset id, leaves the row as it was. Pictures are not read from
// the item; they come in through SetPresetIcon and SetAccelerationIcon.
void InGroupItem::SetGroupItem(QListWidgetItem* item)
{
    if (!item || !item->data(PresetIdRole).isValid())
        return;
    SetPresetName(item->data(PresetNameRole).toString());
    SetFormatName(item->data(PresetFormatRole).toString());
    SetResolution(item->data(PresetResolutionRole).toString());
    SetVideoCodecName(item->data(PresetVideoCodecRole).toString());
    SetAudioCodecName(item->data(PresetAudioCodecRole).toString());
    m_accelerationType = item->data(AccelerationIconRole).toInt();
    if (m_accelerationType == NoAccelerationIconRole)
        ShowTooltipButton(false);
}

void InGroupItem::SetPresetName(const QString& text)
{
    m_ui->presetName->setText(text);
}
void InGroupItem::SetFormatName(const QString& text)
{
    m_ui->format->setText(text);
}
void InGroupItem::SetResolution(const QString& text)
{
    m_ui->resolution->setText(text);
}
void InGroupItem::SetVideoCodecName(const QString& text)
{
    m_ui->videoCodec->setText(text);
}

void InGroupItem::SetAudioCodecName(const QString& text)
{
    if (text.isEmpty())
        m_ui->audioCodec->hide();
    else
        m_ui->audioCodec->setText(text);
}

void InGroupItem::SetPresetIcon(const QIcon& icon)
{
    m_ui->presetIcon->setPixmap(icon.pixmap(QSize(69, 64), QIcon::Normal, QIcon::Off));
}

void InGroupItem::SetAccelerationIcon(const QIcon& icon)
{
    m_ui->accelerationIcon->setPixmap(icon.pixmap(QSize(88, 32)));
}

void InGroupItem::ShowTooltipButton(bool show)
{
    m_ui->tooltipButton->setVisible(show);
}

// The tr() arguments are lookup keys for the translation files; without a matching translation Qt
// shows the key itself. Any type not listed gives an empty string, which ShowTooltip takes as
// nothing to show.
QString InGroupItem::TooltipText() const
{
    switch (m_accelerationType) {
    case SwiftpassIconRole:
        return tr("Tooltip in InGroupItem for SwiftPass Acceleration");
    case IntelIconRole:
        return tr("Tooltip in InGroupItem for Intel Acceleration");
    case NvidiaIconRole:
        return tr("Tooltip in InGroupItem for Nvidia Acceleration");
    case AmdIconRole:
        return tr("Tooltip in InGroupItem for Amd Acceleration");
    default:
        return QString();
    }
}

void InGroupItem::OnTooltipButtonClicked()
{
    // A zero timer runs ShowTooltip from the event loop, after the button has finished handling
    // its click. With this as context object, the call is dropped if the row is destroyed first.
    QTimer::singleShot(0, this, &InGroupItem::ShowTooltip);
}

void InGroupItem::ShowTooltip()
{
    const QString text = TooltipText();
    if (text.isEmpty())
        return;
    QToolTip::showText(m_ui->tooltipButton->mapToGlobal(QPoint(0, 0)), text, m_ui->tooltipButton);
}

InGroupItemDelegate::InGroupItemDelegate(bool wide, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_wide(wide)
{
}

// Selected and hovered rows share one picture. A hovered Intel row, for example, gives
// ":/PresetsWidget/ingroupitem_icon_intel_hovered_pressed.png"; an unlisted type gives a null
// icon, whose pixmap draws nothing.
QIcon InGroupItemDelegate::GetAdditionalIcon(int type, QStyle::State state) const
{
    const QString suffix = (state & (QStyle::State_Selected | QStyle::State_MouseOver))
        ? QStringLiteral("_hovered_pressed.png")
        : QStringLiteral("_normal.png");
    QString base;
    switch (type) {
    case SwiftpassIconRole:
        base = QStringLiteral(":/PresetsWidget/ingroupitem_icon_swiftpass");
        break;
    case IntelIconRole:
        base = QStringLiteral(":/PresetsWidget/ingroupitem_icon_intel");
        break;
    case NvidiaIconRole:
        base = QStringLiteral(":/PresetsWidget/ingroupitem_icon_nvenc");
        break;
    case AmdIconRole:
        base = QStringLiteral(":/PresetsWidget/ingroupitem_icon_amf");
        break;
    default:
        return QIcon();
    }
    return QIcon(base + suffix);
}

// The base class paint is not called, so the delegate itself draws neither the text nor the icon
// of the index.
void InGroupItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    painter->save();
    QStyleOptionViewItem filled(option);
    initStyleOption(&filled, index);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    // The fills come first because anything painted before them would be covered.
    if (selected)
        painter->fillRect(option.rect, ITEM_HIGHLIGHT_COLOR);
    if (hovered)
        painter->fillRect(option.rect, ITEM_HIGHLIGHT_COLOR);

    if (index.model()) {
        const QVariant type = index.data(AccelerationIconRole);
        if (type.isValid() && type.toInt() != NoAccelerationIconRole) {
            const QPixmap badge = GetAdditionalIcon(type.toInt(), option.state).pixmap(QSize(88, 32));
            // The badge is placed relative to the text area the style computes, so it moves with
            // the style's margins and icon space.
            const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &filled, option.widget);
            painter->drawPixmap(textRect.topLeft() + QPoint(340, 24), badge);
        }
    }
    painter->setPen(ITEM_BORDER_COLOR);
    painter->drawLine(option.rect.left(), option.rect.top() + 80, option.rect.left() + 500,
                      option.rect.top() + 80);
    painter->restore();
}

// The height of 80 matches the offset of the separator line in paint; change them together.
QSize InGroupItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_wide ? QSize(476, 80) : QSize(460, 80);
}

} // namespace Velmora
