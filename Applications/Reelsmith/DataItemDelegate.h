#pragma once
// The file list's item delegate: answers each persistent-editor request with one row widget
// bound to the row, wires it to the list model and to itself, and keeps the rows' heights.

#include <QStyledItemDelegate>

#include <cstdint>

namespace Velmora {

class DataItemWidget;

class DataItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Height of the join header row.
    static constexpr int JOIN_HEADER_HEIGHT = 34;

    explicit DataItemDelegate(QObject* parent = nullptr);
    ~DataItemDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void ItemQualityEditorRequested(uint32_t itemUid, QWidget* requester);
    void OutputPathEditorRequested(uint32_t itemUid, QWidget* requester);
    void OpenAccelerationSettingsRequested();
    void AccelerationAvailableChanged();
    void ShowPlayer();
    void ThemeChanged();
    void BlockingInterfaceSignal(bool block);
    void ItemSelected(uint32_t itemUid);
    void NeedToUpdateItem(uint32_t itemUid);
    void ExtractSubtitles(uint32_t itemUid);
    void ApplyBitrateToAllRequested(uint32_t itemUid);

private:
    DataItemWidget* m_prototype;
    mutable bool m_bitrateConnected = false;
    mutable bool m_blocked = false;
};

} // namespace Velmora
