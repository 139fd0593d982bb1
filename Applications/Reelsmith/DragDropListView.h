#pragma once

#include "Applications/Reelsmith/DragDropObserver.h"

#include <QColor>
#include <QListView>

#include <vector>

// The list view of the main window's file panel: hands files dragged in from outside to its
// observers, moves its own rows through the model's drag data and reports the current row,
// scrolling and the vertical scroll bar's visibility.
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
    void SetBackgroundColor(const QColor& color) { m_backgroundColor = color; }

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
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    bool AcceptsExternalDrag(const QMimeData* data) const;
    // Rows of the list dragged from anywhere but this view: their item uids mean nothing here.
    bool IsForeignRowDrag(const QDropEvent* event) const;

    std::vector<Velmora::Gui::IDragDropEventFilterObserver*> m_observers;
    QColor m_backgroundColor;
    bool m_scrollBarVisible = false;
    QPoint m_pressPosition;
};
