#pragma once

#include <QStyledItemDelegate>

// Paints a preset or group tile: a coloured square with the picture and the elided name below.
class PresetItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PresetItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int m_itemWidth = 128;
    int m_itemHeight = 144;
    int m_spacing = 0;
};
