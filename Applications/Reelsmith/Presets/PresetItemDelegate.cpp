#include "Applications/Reelsmith/Presets/PresetItemDelegate.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>

#include <glog/logging.h>

namespace {
const QColor ICON_BACKGROUND_COLOR_DEFAULT(QStringLiteral("#1C202A"));
const QColor ICON_BACKGROUND_COLOR_HOVERED(QStringLiteral("#323948"));
const QColor ICON_BACKGROUND_COLOR_PRESSED(QStringLiteral("#3B99FB"));
const QColor TEXT_COLOR_DEFAULT(QStringLiteral("#A3A6B0"));
const QColor TEXT_COLOR(QStringLiteral("#FFFFFF"));
} // namespace

PresetItemDelegate::PresetItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize PresetItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(m_itemWidth + m_spacing, m_itemHeight);
}

void PresetItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem filled(option);
    initStyleOption(&filled, index);

    const QRect rect = option.rect;
    QColor pen = TEXT_COLOR_DEFAULT;
    QColor square = ICON_BACKGROUND_COLOR_DEFAULT;
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    if (enabled && option.state.testFlag(QStyle::State_MouseOver)) {
        pen = TEXT_COLOR;
        square = ICON_BACKGROUND_COLOR_HOVERED;
    }
    if (enabled && option.state.testFlag(QStyle::State_Selected)) {
        pen = TEXT_COLOR;
        square = ICON_BACKGROUND_COLOR_PRESSED;
    }

    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    const int w = sizes.isEmpty() ? -1 : sizes.first().width();
    const int h = sizes.isEmpty() ? -1 : sizes.first().height();
    if (w <= 0 || h <= 0) {
        LOG(ERROR) << QStringLiteral("Invalid preset icon: %1. Size: %2 x %3")
                          .arg(index.data(Qt::DisplayRole).toString())
                          .arg(w)
                          .arg(h)
                          .toStdString();
        return;
    }

    painter->save();
    const QRect iconRect(rect.x() + m_spacing + 8, rect.y() + 8, w, h);
    painter->fillRect(iconRect, square);
    painter->drawPixmap(iconRect, icon.pixmap(QSize(w, h), QIcon::Normal, QIcon::Off));

    const QString text = index.data(Qt::DisplayRole).toString();
    painter->setPen(pen);
    QFont font(QStringLiteral("Verdana Regular"));
    font.setPixelSize(11);
    painter->setFont(font);
    const QString elided = painter->fontMetrics().elidedText(text, Qt::ElideRight, 112);
    const QRect textRect(QPoint(rect.left() + 8, rect.top() + 116),
                         QPoint(rect.right() - 8, rect.bottom() - 8));
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, elided);
    painter->restore();
}
