#pragma once
// The file list's item delegate: answers each request for a row widget (createEditor) with one
// row widget bound to the row, wires it to the list model and to itself, refreshes it when the
// row changes (setEditorData), keeps released row widgets for reuse, and keeps the rows' heights.
// It shows a row's effect list (the model holds no widgets).

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include <QPoint>
#include <QPointer>
#include <QStyledItemDelegate>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Velmora {

class EffectListController;
class MediaFileListModel;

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
    // A released row widget is kept (parked) for the next row that comes into sight, up to a
    // few pages of them; building a row costs far more than showing another item in it.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // Most row widgets kept for reuse.
    static constexpr int SPARE_ROWS = 32;
    // Where kept row widgets wait, shown, in the view's viewport: far to the left of every row
    // (the list never scrolls sideways by more than a few pixels).
    static constexpr QPoint PARKED_POSITION{-100000, 0};
    int GetSpareRowCount() const { return int(m_spare.size()); }
    // Starts one more row widget ahead of need (a view calls this when it has nothing else to
    // do), so that the first pages scrolled to show other items in ready widgets; its main page
    // is built a stage per turn. False when `wanted` (or SPARE_ROWS) are kept already; true when
    // a row was started or one is still being built (call again on a later turn). The widget
    // waits in `parent`, out of sight.
    bool PrepareSpareRow(QWidget* parent, QAbstractItemModel* model, int wanted);

signals:
    void ItemQualityEditorRequested(uint32_t itemUid, QWidget* requester);
    void OutputPathEditorRequested(uint32_t itemUid, QWidget* requester);
    void OpenAccelerationSettingsRequested();
    void AccelerationAvailableChanged();
    void RowMainPageShown();
    void ShowPlayer();
    void ThemeChanged();
    void BlockingInterfaceSignal(bool block);
    void ItemSelected(uint32_t itemUid);
    void NeedToUpdateItem(uint32_t itemUid);
    void ExtractSubtitles(uint32_t itemUid, int streamIndex);
    // `accepted`: the preset the quality editor handed to the item.
    void ApplyBitrateToAllRequested(uint32_t itemUid, const Velmora::TrimmedPreset& accepted);
    // From the effect list of a row.
    void RemoveEffects(uint32_t itemUid, std::set<GUIEffectId> effectIds);
    void NeedToTrackRemoveEffect(std::string effectName);
    void NeedToTrackEffectsClicked();

private:
    void ShowEffectList(const MediaFileListModel& list, const QPersistentModelIndex& index,
                        QWidget* requester);
    DataItemWidget* NewRow(const QModelIndex& index, QWidget* parent, QAbstractItemModel* model) const;
    // The measuring row's size hint, kept for the rest of the current turn of the event loop:
    // the view asks for every row's size at each layout of the list, and the row widget worked
    // its margins out with the style sheet at each call (up to 50 ms for 10,000 rows). A change
    // of the look comes in a turn of its own.
    QSize RowSizeHint() const;

    DataItemWidget* m_prototype;
    std::unique_ptr<EffectListController> m_effects;
    mutable QSize m_rowSizeHint;
    mutable std::vector<QPointer<DataItemWidget>> m_spare;
    mutable QPointer<QAbstractItemModel> m_rowsModel;
    mutable bool m_bitrateConnected = false;
    mutable bool m_blocked = false;
};

} // namespace Velmora
