/*
 * Sorts incoming drags in a list view: rows from another source are refused, files go to the
 * observers, and the rest, such as its own rows, goes to Qt's item view code. Enter, move and drop
 * each test for foreign rows first, so such a drag never reaches the base class. An outgoing drag
 * starts from the position stored at mouse press and carries the current row alone. The view also
 * paints its own background and reports key presses, scrolling and current row changes as signals.
 */
#include "DragDropListView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

namespace {

// QUrl::toLocalFile gives an empty string for a URL that is not a local file, so observers must
// expect an empty path.
std::string LocalPathOf(const QUrl& url)
{
    return url.toLocalFile().toUtf8().toStdString();
}

} // namespace

DragDropListView::DragDropListView(QWidget* parent)
    : QListView(parent)
{
}

DragDropListView::~DragDropListView() = default;

// Adding an observer twice has no effect, so it hears each path once. The pointer is not owned and
// must not be null, because the drag code calls it unchecked.
void DragDropListView::InstallDragDropObserver(Velmora::Gui::IDragDropEventFilterObserver* observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void DragDropListView::RemoveDragDropObserver(Velmora::Gui::IDragDropEventFilterObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

void DragDropListView::OnElementDropped(const QModelIndex& index)
{
    if (selectionModel())
        selectionModel()->select(index, QItemSelectionModel::Select);
    setCurrentIndex(index);
}

void DragDropListView::mousePressEvent(QMouseEvent* event)
{
    // Kept in viewport coordinates for startDrag, which runs only after the mouse has moved away
    // from this point.
    m_pressPosition = event->localPos().toPoint();
    QListView::mousePressEvent(event);
}

namespace {
bool IsRemoveKey(const QKeyEvent* event)
{
    // An exact match on the modifiers: Shift+Delete, for instance, is not a remove key.
    return event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier;
}
} // namespace

bool DragDropListView::event(QEvent* event)
{
    // Delete on selected rows belongs to the list, before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && IsRemoveKey(static_cast<QKeyEvent*>(event))
        && selectionModel() && selectionModel()->hasSelection()) {
        // Accepting the override makes Qt send the key as an ordinary press, which keyPressEvent
        // then turns into RemoveKeyPressed.
        event->accept();
        return true;
    }
    return QListView::event(event);
}

void DragDropListView::keyPressEvent(QKeyEvent* event)
{
    if (IsRemoveKey(event) && selectionModel() && selectionModel()->hasSelection()) {
        event->accept();
        emit RemoveKeyPressed();
        return;
    }
    const bool plainSpace = event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier;
    // Ignored keys travel on to the parent widget instead of moving or selecting rows. Space
    // counts only without modifiers, the arrows with any.
    if (plainSpace || event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        event->ignore();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void DragDropListView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QListView::paintEvent opens its own on the same
        // viewport; the rows are then drawn over the fill.
        QPainter painter(viewport());
        painter.setPen(QPen(QBrush(Qt::transparent), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(QBrush(m_backgroundColor, Qt::SolidPattern));
        painter.drawRect(viewport()->rect());
    }
    const bool visible = verticalScrollBar() && verticalScrollBar()->isVisible();
    // Checked at each paint but announced only on a change; a bar hidden from the start sends
    // nothing.
    if (visible != m_scrollBarVisible) {
        m_scrollBarVisible = visible;
        emit ScrollBarVisibilityChanged(visible);
    }
    QListView::paintEvent(event);
}

// One observer wanting one of the files is enough to accept the whole drag. This is asked again on
// every drag move, so HandleFileDrag should be quick and free of side effects.
bool DragDropListView::AcceptsExternalDrag(const QMimeData* data) const
{
    const QList<QUrl> urls = data->urls();
    for (auto it = urls.crbegin(); it != urls.crend(); ++it) {
        const std::string path = LocalPathOf(*it);
        for (auto* observer : m_observers) {
            if (observer->HandleFileDrag(path))
                return true;
        }
    }
    return false;
}

bool DragDropListView::IsForeignRowDrag(const QDropEvent* event) const
{
    if (event->source() == this || !model())
        return false;
    // A drag counts as a row drag when it offers any format of the model. The model must therefore
    // not list the URL format, or dragged files would be refused here.
    for (const QString& format : model()->mimeTypes()) {
        if (event->mimeData()->hasFormat(format))
            return true;
    }
    return false;
}

void DragDropListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (IsForeignRowDrag(event)) {
        event->ignore();
        return;
    }
    if (event->mimeData()->hasUrls() && AcceptsExternalDrag(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QAbstractItemView::dragEnterEvent(event);
}

void DragDropListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (IsForeignRowDrag(event)) {
        event->ignore();
        return;
    }
    if (event->mimeData()->hasUrls() && AcceptsExternalDrag(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QListView::dragMoveEvent(event);
}

void DragDropListView::dropEvent(QDropEvent* event)
{
    if (IsForeignRowDrag(event)) {
        event->ignore();
        return;
    }
    // Without URLs this is a move of the view's own rows, which the base class passes to the
    // model.
    if (!event->mimeData()->hasUrls()) {
        QListView::dropEvent(event);
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    // Observers may add rows or go away while handling a drop: work on a copy of the list.
    const auto observers = m_observers;
    // Paths are handed over last to first: a drop of A, B, C reaches each observer as C, B, A.
    for (auto it = urls.crbegin(); it != urls.crend(); ++it) {
        const std::string path = LocalPathOf(*it);
        for (auto* observer : observers)
            observer->HandleFileDrop(path);
    }
    event->acceptProposedAction();
}

void DragDropListView::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, so receivers of Scrolled find the rows at their new positions.
    QListView::scrollContentsBy(dx, dy);
    emit Scrolled();
}

void DragDropListView::selectionChanged(const QItemSelection& selected,
                                        const QItemSelection& deselected)
{
    // A selection made while no row is current also makes its first index current, which leads to
    // currentChanged and its signal.
    if (!currentIndex().isValid() && !selected.indexes().isEmpty() && selectionModel())
        selectionModel()->setCurrentIndex(selected.indexes().first(), QItemSelectionModel::Current);
    QListView::selectionChanged(selected, deselected);
}

void DragDropListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The row is -1 when there is no current index any more.
    emit currentRowChanged(current.row());
    QListView::currentChanged(current, previous);
}

void DragDropListView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndex current = currentIndex();
    if (!model())
        return;
    QMimeData* data = model()->mimeData(QModelIndexList{current});
    if (!data)
        return;
    auto* drag = new QDrag(this);
    if (QWidget* rowWidget = indexWidget(current)) {
        QPixmap image(rowWidget->size());
        image.fill(m_backgroundColor);
        rowWidget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter painter(&image);
        painter.setBrush(Qt::NoBrush);
        // The frame takes the inverted background colour at half its opacity: (30, 40, 50, 255)
        // gives (225, 215, 205, 127).
        const QColor frame(255 - m_backgroundColor.red(), 255 - m_backgroundColor.green(),
                           255 - m_backgroundColor.blue(), m_backgroundColor.alpha() / 2);
        painter.setPen(QPen(frame, 2));
        painter.drawRect(0, 0, image.width(), image.height());
        // Painting must end before the pixmap is copied into the drag.
        painter.end();
        drag->setPixmap(image);
        // Places the picture under the cursor as the row was gripped: a press at (50, 130) on a
        // row at (0, 100) gives (50, 30).
        drag->setHotSpot(m_pressPosition - rowWidget->pos());
    }
    drag->setMimeData(data);
    // The result is not used, so unlike Qt's own startDrag the view removes no row after a move;
    // that is left to the model's drop handling.
    drag->exec(supportedActions, Qt::MoveAction);
}
