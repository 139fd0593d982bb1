#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// Paints a preset or group tile: a coloured square with the picture and the name below, wrapped
// at spaces onto as many lines as the tile holds (the picture gives up room for a third line).
class PresetItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PresetItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The lines the tile shows of its name; the last one ends in an ellipsis when the name does
    // not fit.
    QStringList NameLines(const QString& name) const;

    int m_itemWidth = 128;
    int m_itemHeight = 144;
    int m_spacing = 0;
};
