#pragma once

#include "Applications/Reelsmith/FileList/DragDropObserver.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <QColor>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

namespace Velmora {
class RowBuilder;
class RowPictureCache;
} // namespace Velmora

// The list view of the main window's file panel: hands files dragged in from outside to its
// observers, moves its own rows through the model's drag data and reports the current row,
// scrolling and the vertical scroll bar's visibility.
//
// Every row is drawn by its row widget, made by the item delegate (createEditor) and refreshed by
// it (setEditorData) whenever the row's data change. The view keeps row widgets only for the rows
// in sight and a margin around them; a widget whose row goes far out of sight is handed back to
// the delegate (destroyEditor), which keeps a few for the next rows. So a list of thousands of
// files costs a few pages of widgets, and scrolling shows other items in the same widgets. The
// view owns what its rows share: the builder of their pages and the pictures they showed.
class DragDropListView : public QListView
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ GetBackgroundColor WRITE SetBackgroundColor)

public:
    explicit DragDropListView(QWidget* parent = nullptr);
    ~DragDropListView() override;

    void InstallDragDropObserver(Velmora::Gui::IDragDropEventFilterObserver* observer);
    void RemoveDragDropObserver(Velmora::Gui::IDragDropEventFilterObserver* observer);

    QColor GetBackgroundColor() const { return m_backgroundColor; }
    // An opaque colour makes the viewport opaque: what lies under it is not painted, and a scroll
    // moves the pixels already painted (a transparent viewport repaints all it shows at each
    // scroll, and every background under it).
    void SetBackgroundColor(const QColor& color);

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;

    // The builder of the row widgets' pages and the cache of their pictures.
    Velmora::RowBuilder& GetRowBuilder() const { return *m_rowBuilder; }
    Velmora::RowPictureCache& GetRowPictures() const { return *m_rowPictures; }
    // The list view `widget` lies in (a row widget's parent is the view's viewport), or null.
    static DragDropListView* Containing(QWidget* widget);

    // The row widget of a row, made now when the row has none (the row is scrolled into sight
    // first); null for an invalid index.
    QWidget* RowWidget(const QModelIndex& index);
    // The row widget a row has now, or null.
    QWidget* ExistingRowWidget(const QModelIndex& index) const;
    // Opens the row widgets of the rows in sight (as many as one turn allows; the rest follow on
    // the next turns) and releases those far away now (normally this runs on the next turn of
    // the event loop after a change).
    void UpdateRowWidgets();
    int GetRowWidgetCount() const { return int(m_rowWidgets.size()); }
    // Every row in sight shows its row widget, built (rows coming into sight at once show a few
    // per turn of the event loop).
    bool IsSightComplete() const;
    QList<QWidget*> GetRowWidgets() const;
    // The row just below a viewport position that lies on the line between two rows (where a
    // dropped row goes); -1 when the position lies on a row or outside the rows.
    int GapRowAt(const QPoint& position) const;

public slots:
    void OnElementDropped(const QModelIndex& index);

signals:
    void currentRowChanged(int row);
    void ScrollBarVisibilityChanged(bool visible);
    void Scrolled();
    // Delete was pressed while rows are selected.
    void RemoveKeyPressed();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    // File-list rows are never edited through the view: each always shows its row widget.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    bool AcceptsExternalDrag(const QMimeData* data) const;
    // Rows of the list dragged from anywhere but this view: their item uids mean nothing here.
    bool IsForeignRowDrag(const QDropEvent* event) const;
    // A change of the window's focus that changes no colour of the list.
    bool IsIdleFocusChange(const QEvent* event) const;
    struct RowWidgetEntry
    {
        QPersistentModelIndex index;
        QPointer<QWidget> widget;
        // Kept out of sight until a later turn: more rows came into sight at once than one turn
        // paints.
        bool held = false;
    };

    // What the view shows: the rows in sight, where they lie, and the viewport's size.
    struct Sight
    {
        int first = -1;
        int last = -1;
        QPersistentModelIndex firstIndex;
        QPersistentModelIndex lastIndex;
        QRect firstRect;
        QRect lastRect;
        QSize size;
        bool operator==(const Sight& other) const
        {
            return first == other.first && last == other.last && firstIndex == other.firstIndex
                && lastIndex == other.lastIndex && firstRect == other.firstRect && lastRect == other.lastRect
                && size == other.size;
        }
    };
    Sight SightNow();

    void ScheduleRowWidgets();
    // First and last row whose rectangle meets the viewport; (-1, -1) when none does.
    std::pair<int, int> RowsInSight() const;
    bool OpenRowWidget(int row);
    void ReleaseRowWidget(const RowWidgetEntry& entry);
    void ReleaseAllRowWidgets();
    void PlaceRowWidgets();
    // Takes one of the current turn's reveals of a row coming into sight; false when they are
    // spent, unless `always`.
    bool TakeReveal(bool always);
    void Reveal(RowWidgetEntry& entry);
    // The entry of a row that has a row widget, or null.
    const RowWidgetEntry* EntryOf(const QModelIndex& index) const;
    RowWidgetEntry* EntryOf(const QModelIndex& index);

    // Mutable: asking the observers whether they take a drag is a const question of the view.
    mutable Velmora::Core::EventHandlerList<Velmora::Gui::IDragDropEventFilterObserver> m_observers;
    QColor m_backgroundColor;
    bool m_scrollBarVisible = false;
    QPoint m_pressPosition;
    // The rows that have a row widget, and their widgets.
    std::vector<RowWidgetEntry> m_rowWidgets;
    QTimer m_rowWidgetsTimer;
    // What the viewport was last painted or scrolled to show.
    Sight m_shown;
    // The turn of the event loop whose reveals are counted, and how many it took.
    quint64 m_revealTurn = 0;
    int m_revealed = 0;
    std::vector<QMetaObject::Connection> m_modelConnections;
    std::unique_ptr<Velmora::RowBuilder> m_rowBuilder;
    std::unique_ptr<Velmora::RowPictureCache> m_rowPictures;
};
