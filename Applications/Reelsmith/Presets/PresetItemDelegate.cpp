/*
 * Draws one tile of an item view: sizeHint gives the cell, paint its contents. NameLines wraps the
 * name first, because the number of lines fixes the height of the text block, and the picture is
 * then scaled into what is left above it. Measuring and drawing both use NameFont, so the breaks
 * computed in NameLines are the ones that reach the screen.
 */
#include "Applications/Reelsmith/Presets/PresetItemDelegate.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>

#include <algorithm>

#include <glog/logging.h>

namespace {
const QColor ICON_BACKGROUND_COLOR_DEFAULT(QStringLiteral("#1C202A"));
const QColor ICON_BACKGROUND_COLOR_HOVERED(QStringLiteral("#323948"));
const QColor ICON_BACKGROUND_COLOR_PRESSED(QStringLiteral("#3B99FB"));
const QColor TEXT_COLOR_DEFAULT(QStringLiteral("#A3A6B0"));
const QColor TEXT_COLOR(QStringLiteral("#FFFFFF"));
const int kMargin = 8;     // around the picture
const int kTextMargin = 4; // beside and below the name
const int kMaxLines = 3;

QFont NameFont()
{
    QFont font(QStringLiteral("Verdana Regular"));
    font.setPixelSize(11);
    return font;
}
} // namespace

PresetItemDelegate::PresetItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize PresetItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(m_itemWidth + m_spacing, m_itemHeight);
}

// Packs whole words greedily, measuring each longer candidate before taking it. The first word of
// a line is taken unmeasured, so one wider than the tile gets a line of its own and is elided
// there. With the default sizes a line has 128 - 2 * 4 = 120 pixels. A blank name gives an empty
// list.
QStringList PresetItemDelegate::NameLines(const QString& name) const
{
    const QFontMetrics metrics(NameFont());
    const int width = m_itemWidth - 2 * kTextMargin;
    QStringList lines;
    QString line;
    const QStringList words = name.simplified().split(' ', Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        const QString longer = line.isEmpty() ? words[i] : line + ' ' + words[i];
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        // Two lines are stored and the third is full, so the remaining words are joined on to make
        // it too long, which produces the ellipsis.
        if (lines.size() + 1 == kMaxLines) {
            line += ' ' + words.mid(i).join(' '); // elided below
            break;
        }
        lines << metrics.elidedText(line, Qt::ElideRight, width);
        line = words[i];
    }
    if (!line.isEmpty())
        lines << metrics.elidedText(line, Qt::ElideRight, width);
    return lines;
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
    // Tested after hover, so a selected tile under the mouse gets the pressed colour. A disabled
    // tile keeps the defaults.
    if (enabled && option.state.testFlag(QStyle::State_Selected)) {
        pen = TEXT_COLOR;
        square = ICON_BACKGROUND_COLOR_PRESSED;
    }

    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    const int w = sizes.isEmpty() ? -1 : sizes.first().width();
    const int h = sizes.isEmpty() ? -1 : sizes.first().height();
    // Without a usable size nothing can be scaled, so the tile stays blank, name included.
    if (w <= 0 || h <= 0) {
        LOG(ERROR) << QStringLiteral("Invalid preset icon: %1. Size: %2 x %3")
                          .arg(index.data(Qt::DisplayRole).toString())
                          .arg(w)
                          .arg(h)
                          .toStdString();
        return;
    }

    // The name takes the lines it needs (two at least, so that most pictures keep one size);
    // the picture, centred above it, gives up what the name needs.
    const QStringList lines = NameLines(index.data(Qt::DisplayRole).toString());
    const QFontMetrics metrics(NameFont());
    const int textHeight = int(std::max<qsizetype>(lines.size(), 2)) * metrics.lineSpacing();
    const QRect column(rect.x() + m_spacing, rect.y(), m_itemWidth, rect.height());
    const QRect textRect(column.left() + kTextMargin, column.bottom() - kTextMargin - textHeight + 1,
                         column.width() - 2 * kTextMargin, textHeight);
    // In a default tile at y = 0 this is 128 - textHeight. A line spacing of 14 gives 100 for two
    // lines and 86 for three, so a 96 x 96 picture stays whole, then shrinks to 86 x 86. Bounding
    // the width by w keeps small pictures from being enlarged.
    const int room = textRect.top() - kMargin / 2 - (column.top() + kMargin);
    const QSize iconSize = QSize(w, h).scaled(QSize(w, std::min(h, room)), Qt::KeepAspectRatio);
    const QRect iconRect(column.left() + (column.width() - iconSize.width()) / 2, column.top() + kMargin,
                         iconSize.width(), iconSize.height());

    painter->save();
    // Fills just the picture's own rectangle, so the colour shows through its transparent pixels.
    painter->fillRect(iconRect, square);
    painter->drawPixmap(iconRect, icon.pixmap(iconSize, QIcon::Normal, QIcon::Off));
    painter->setPen(pen);
    painter->setFont(NameFont());
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, lines.join('\n'));
    painter->restore();
}
