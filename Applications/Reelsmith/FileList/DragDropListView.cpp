#include "DragDropListView.h"

#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "DataItemDelegate.h"
#include "DataItemWidget.h"
#include "RowBuilder.h"
#include "RowPictureCache.h"

#include "LoomToolbox/EventLoopTurn.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// Rows beyond each edge of the view that get their row widget ahead of being scrolled to; a few
// of them are made per turn of the event loop, so a jump to another page stays quick.
constexpr int kMarginRows = 6;
constexpr int kMarginRowsPerTurn = 2;
// Rows coming into sight that one turn of the event loop shows (opening their widgets if they have
// none), while the turn has used less than kRevealBudgetNs. Showing another item in a row widget
// and painting it costs a millisecond or two (up to 4 on a busy machine), so a page of rows comes
// into sight over a few short turns instead of one long one. The top row in sight always shows.
constexpr int kRevealsPerTurn = 2;
constexpr qint64 kRevealBudgetNs = 2000000;
// Pages either way of the rows in sight whose pictures are made ahead.
constexpr int kPicturesAheadPages = 3;

std::string LocalPathOf(const QUrl& url)
{
    return url.toLocalFile().toUtf8().toStdString();
}

} // namespace

DragDropListView::DragDropListView(QWidget* parent)
    : QListView(parent)
    , m_rowBuilder(std::make_unique<Velmora::RowBuilder>())
    , m_rowPictures(std::make_unique<Velmora::RowPictureCache>())
{
    m_rowWidgetsTimer.setObjectName("rowWidgets");
    m_rowWidgetsTimer.setSingleShot(true);
    m_rowWidgetsTimer.setInterval(0);
    connect(&m_rowWidgetsTimer, &QTimer::timeout, this, &DragDropListView::UpdateRowWidgets);
    m_rowPictures->OnMade([this](const QPersistentModelIndex& index) {
        if (auto* row = qobject_cast<Velmora::DataItemWidget*>(ExistingRowWidget(index)))
            row->ShowMadePicture();
    });
}

DragDropListView::~DragDropListView() = default;

DragDropListView* DragDropListView::Containing(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* view = qobject_cast<DragDropListView*>(w))
            return view;
    return nullptr;
}

void DragDropListView::InstallDragDropObserver(Velmora::Gui::IDragDropEventFilterObserver* observer)
{
    m_observers.RegisterEventHandler(observer);
}

void DragDropListView::RemoveDragDropObserver(Velmora::Gui::IDragDropEventFilterObserver* observer)
{
    m_observers.UnregisterEventHandler(observer);
}

void DragDropListView::OnElementDropped(const QModelIndex& index)
{
    if (selectionModel())
        selectionModel()->select(index, QItemSelectionModel::Select);
    setCurrentIndex(index);
}

void DragDropListView::mousePressEvent(QMouseEvent* event)
{
    m_pressPosition = event->localPos().toPoint();
    QListView::mousePressEvent(event);
}

namespace {
bool IsRemoveKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier;
}
} // namespace

bool DragDropListView::event(QEvent* event)
{
    // Delete on selected rows belongs to the list, before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && IsRemoveKey(static_cast<QKeyEvent*>(event))
        && selectionModel() && selectionModel()->hasSelection()) {
        event->accept();
        return true;
    }
    if (IsIdleFocusChange(event))
        return QAbstractScrollArea::event(event);
    return QListView::event(event);
}

bool DragDropListView::viewportEvent(QEvent* event)
{
    if (IsIdleFocusChange(event))
        return QAbstractScrollArea::viewportEvent(event);
    return QListView::viewportEvent(event);
}

bool DragDropListView::IsIdleFocusChange(const QEvent* event) const
{
    // With the same colours for an active and an inactive window, as the program's themes have,
    // the view's repaint on a focus change repainted every row in view for nothing, each time a
    // hint or a dialog took the focus (5-7 ms of a turn with 20 rows).
    return Velmora::IsSteadyActivationChange(*this, event);
}

void DragDropListView::keyPressEvent(QKeyEvent* event)
{
    if (IsRemoveKey(event) && selectionModel() && selectionModel()->hasSelection()) {
        event->accept();
        emit RemoveKeyPressed();
        return;
    }
    const bool plainSpace = event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier;
    if (plainSpace || event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        event->ignore();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void DragDropListView::SetBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, color.isValid() && color.alpha() == 255);
    viewport()->update();
}

void DragDropListView::paintEvent(QPaintEvent* event)
{
    QPainter(viewport()).fillRect(event->rect(), m_backgroundColor);
    const bool visible = verticalScrollBar() && verticalScrollBar()->isVisible();
    if (visible != m_scrollBarVisible) {
        m_scrollBarVisible = visible;
        emit ScrollBarVisibilityChanged(visible);
    }
    QListView::paintEvent(event);
}

bool DragDropListView::AcceptsExternalDrag(const QMimeData* data) const
{
    const QList<QUrl> urls = data->urls();
    for (auto it = urls.crbegin(); it != urls.crend(); ++it) {
        const std::string path = LocalPathOf(*it);
        bool taken = false;
        m_observers.PerformForEachEventHandler([&](Velmora::Gui::IDragDropEventFilterObserver* observer) {
            taken = taken || observer->HandleFileDrag(path);
        });
        if (taken)
            return true;
    }
    return false;
}

bool DragDropListView::IsForeignRowDrag(const QDropEvent* event) const
{
    if (event->source() == this || !model())
        return false;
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

int DragDropListView::GapRowAt(const QPoint& position) const
{
    QAbstractItemModel* rows = model();
    if (!rows || indexAt(position).isValid())
        return -1;
    const int count = rows->rowCount(rootIndex());
    auto rectOf = [&](int row) { return visualRect(rows->index(row, 0, rootIndex())); };
    // The first row that starts below the position.
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (rectOf(middle).top() <= position.y())
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0 || low >= count)
        return -1;
    const QRect above = rectOf(low - 1);
    const QRect below = rectOf(low);
    const bool inGap = position.y() > above.bottom() && position.y() < below.top();
    const bool besideRows = position.x() >= std::min(above.left(), below.left())
        && position.x() <= std::max(above.right(), below.right());
    return inGap && besideRows ? low : -1;
}

void DragDropListView::dropEvent(QDropEvent* event)
{
    if (IsForeignRowDrag(event)) {
        event->ignore();
        return;
    }
    if (!event->mimeData()->hasUrls()) {
        // A drop on the line between two rows goes between them (Qt would take it as a drop
        // on the empty area, which moves the row to the end).
        const int row = GapRowAt(event->pos());
        if (row >= 0 && model() && (model()->flags(rootIndex()) & Qt::ItemIsDropEnabled)) {
            if (model()->dropMimeData(event->mimeData(), event->dropAction(), row, 0, rootIndex()))
                event->acceptProposedAction();
            stopAutoScroll();
            setState(NoState);
            viewport()->update();
            return;
        }
        QListView::dropEvent(event);
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    // Observers may add rows or go away while handling a drop: one that goes away is not called.
    for (auto it = urls.crbegin(); it != urls.crend(); ++it) {
        const std::string path = LocalPathOf(*it);
        m_observers.PerformForEachEventHandler(
            [&](Velmora::Gui::IDragDropEventFilterObserver* observer) { observer->HandleFileDrop(path); });
    }
    event->acceptProposedAction();
}

void DragDropListView::scrollContentsBy(int dx, int dy)
{
    const int shownFirst = m_shown.first;
    const int shownLast = m_shown.last;
    QListView::scrollContentsBy(dx, dy);
    m_shown = SightNow();
    // The row widgets the scroll brought into sight wait out of it, to come in with the rows that
    // have none yet, top first, as many as the turn shows.
    if (dy != 0 && m_shown.first >= 0)
        for (RowWidgetEntry& entry : m_rowWidgets) {
            const int row = entry.index.row();
            if (entry.widget && !entry.held && row >= m_shown.first && row <= m_shown.last
                && (row < shownFirst || row > shownLast)) {
                entry.held = true;
                entry.widget->move(Velmora::DataItemDelegate::PARKED_POSITION);
            }
        }
    // Rows coming into sight get their widgets before they are painted.
    UpdateRowWidgets();
    emit Scrolled();
}

void DragDropListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    m_shown = Sight();
    ScheduleRowWidgets();
}

// Row widgets ------------------------------------------------------------------------------------

void DragDropListView::setModel(QAbstractItemModel* newModel)
{
    for (const auto& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    ReleaseAllRowWidgets();
    QListView::setModel(newModel);
    if (newModel) {
        auto releaseAll = [this] {
            ReleaseAllRowWidgets();
            ScheduleRowWidgets();
        };
        m_modelConnections = {
            connect(newModel, &QAbstractItemModel::rowsInserted, this, &DragDropListView::ScheduleRowWidgets),
            connect(newModel, &QAbstractItemModel::rowsRemoved, this, &DragDropListView::ScheduleRowWidgets),
            connect(newModel, &QAbstractItemModel::rowsMoved, this, &DragDropListView::ScheduleRowWidgets),
            connect(newModel, &QAbstractItemModel::modelAboutToBeReset, this, releaseAll),
            connect(newModel, &QAbstractItemModel::layoutChanged, this, releaseAll),
        };
    }
    ScheduleRowWidgets();
}

DragDropListView::Sight DragDropListView::SightNow()
{
    Sight sight;
    std::tie(sight.first, sight.last) = RowsInSight();
    sight.size = viewport()->size();
    if (sight.first >= 0) {
        sight.firstIndex = model()->index(sight.first, 0, rootIndex());
        sight.lastIndex = model()->index(sight.last, 0, rootIndex());
        sight.firstRect = visualRect(sight.firstIndex);
        sight.lastRect = visualRect(sight.lastIndex);
    }
    return sight;
}

void DragDropListView::doItemsLayout()
{
    // Laying the rows out again repaints all in sight. When that leaves them as they were shown (a
    // long list arriving part by part, its parts added below the rows in sight), the repaint is
    // skipped: painting the rows in sight took a few milliseconds at each part.
    QWidget* area = viewport();
    const bool quiet = model() && area->updatesEnabled();
    if (quiet)
        area->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListView::doItemsLayout();
    if (quiet) {
        area->setAttribute(Qt::WA_UpdatesDisabled, false);
        const Sight shown = m_shown;
        m_shown = SightNow();
        if (!(m_shown == shown))
            area->update();
    }
    PlaceRowWidgets();
    ScheduleRowWidgets();
}

void DragDropListView::updateGeometries()
{
    QListView::updateGeometries();
    PlaceRowWidgets();
}

void DragDropListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QVector<int>& roles)
{
    QAbstractItemDelegate* delegate = itemDelegate();
    // A file list row is as tall as its kind wants, and its kind (the join header is row 0)
    // changes only as rows come and go, which lays the rows out anyway. QListView would lay out
    // every row again after each change of data, and repaint every row in sight: with thousands
    // of rows, each finished probe would cost that.
    if (qobject_cast<Velmora::DataItemDelegate*>(delegate))
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
        QListView::dataChanged(topLeft, bottomRight, roles);
    if (!delegate || !topLeft.isValid() || !bottomRight.isValid())
        return;
    if (qobject_cast<Velmora::DataItemDelegate*>(delegate))
        m_rowPictures->Forget(topLeft, bottomRight);
    // Copied: a row's refresh may change the list of rows.
    const std::vector<RowWidgetEntry> rows = m_rowWidgets;
    for (const RowWidgetEntry& entry : rows)
        if (entry.widget && entry.index.isValid() && entry.index.parent() == topLeft.parent()
            && entry.index.row() >= topLeft.row() && entry.index.row() <= bottomRight.row())
            delegate->setEditorData(entry.widget, entry.index);
}

void DragDropListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        if (it->index.parent() == parent && it->index.row() >= start && it->index.row() <= end) {
            const RowWidgetEntry entry = *it;
            it = m_rowWidgets.erase(it);
            ReleaseRowWidget(entry);
        } else {
            ++it;
        }
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

bool DragDropListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (qobject_cast<Velmora::DataItemDelegate*>(itemDelegate()))
        return false;
    return QListView::edit(index, trigger, event);
}

void DragDropListView::ScheduleRowWidgets()
{
    if (!m_rowWidgetsTimer.isActive())
        m_rowWidgetsTimer.start();
}

std::pair<int, int> DragDropListView::RowsInSight() const
{
    QAbstractItemModel* rows = model();
    const int count = rows ? rows->rowCount(rootIndex()) : 0;
    if (count == 0)
        return {-1, -1};
    const QRect area = viewport()->rect();
    auto rectOf = [&](int row) { return visualRect(rows->index(row, 0, rootIndex())); };
    // Rows lie top to bottom in their order: binary searches on their rectangles.
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (rectOf(middle).bottom() < area.top())
            low = middle + 1;
        else
            high = middle;
    }
    if (low >= count || rectOf(low).top() > area.bottom())
        return {-1, -1};
    const int first = low;
    high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (rectOf(middle).top() <= area.bottom())
            low = middle + 1;
        else
            high = middle;
    }
    return {first, std::max(first, low - 1)};
}

QWidget* DragDropListView::ExistingRowWidget(const QModelIndex& index) const
{
    const RowWidgetEntry* entry = EntryOf(index);
    return entry ? entry->widget : nullptr;
}

QList<QWidget*> DragDropListView::GetRowWidgets() const
{
    QList<QWidget*> widgets;
    for (const RowWidgetEntry& entry : m_rowWidgets)
        if (entry.widget)
            widgets.append(entry.widget);
    return widgets;
}

bool DragDropListView::OpenRowWidget(int row)
{
    auto* delegate = qobject_cast<Velmora::DataItemDelegate*>(itemDelegate());
    const QModelIndex index = model()->index(row, 0, rootIndex());
    if (!delegate || !index.isValid() || ExistingRowWidget(index))
        return false;
    QStyleOptionViewItem option = viewOptions();
    option.rect = visualRect(index);
    QWidget* widget = delegate->createEditor(viewport(), option, index);
    if (!widget)
        return false;
    m_rowWidgets.push_back({QPersistentModelIndex(index), widget});
    widget->setGeometry(option.rect);
    if (!widget->isVisible())
        widget->show();
    return true;
}

void DragDropListView::ReleaseRowWidget(const RowWidgetEntry& entry)
{
    if (!entry.widget)
        return;
    // The file list's delegate parks the widgets it keeps; others go out of sight here.
    if (!qobject_cast<Velmora::DataItemDelegate*>(itemDelegate()))
        entry.widget->hide();
    if (QAbstractItemDelegate* delegate = itemDelegate())
        delegate->destroyEditor(entry.widget, entry.index);
    else
        entry.widget->deleteLater();
}

void DragDropListView::ReleaseAllRowWidgets()
{
    const std::vector<RowWidgetEntry> rows = std::move(m_rowWidgets);
    m_rowWidgets.clear();
    for (const RowWidgetEntry& entry : rows)
        ReleaseRowWidget(entry);
}

bool DragDropListView::TakeReveal(bool always)
{
    const quint64 turn = Velmora::EventLoopTurn::Number();
    if (turn != m_revealTurn) {
        m_revealTurn = turn;
        m_revealed = 0;
    }
    if (!always
        && (m_revealed >= kRevealsPerTurn
            || (m_revealed > 0 && Velmora::EventLoopTurn::SpentNs() >= kRevealBudgetNs)))
        return false;
    ++m_revealed;
    return true;
}

void DragDropListView::Reveal(RowWidgetEntry& entry)
{
    entry.held = false;
    if (entry.widget && entry.index.isValid())
        entry.widget->setGeometry(visualRect(entry.index));
}

const DragDropListView::RowWidgetEntry* DragDropListView::EntryOf(const QModelIndex& index) const
{
    for (const RowWidgetEntry& entry : m_rowWidgets)
        if (entry.index == index)
            return &entry;
    return nullptr;
}

DragDropListView::RowWidgetEntry* DragDropListView::EntryOf(const QModelIndex& index)
{
    return const_cast<RowWidgetEntry*>(std::as_const(*this).EntryOf(index));
}

bool DragDropListView::IsSightComplete() const
{
    // The sight is known since the last scroll or layout (a resize lays the rows out again).
    const auto [first, last] = m_shown.first >= 0 ? std::pair(m_shown.first, m_shown.last) : RowsInSight();
    for (int row = first; first >= 0 && row <= last; ++row) {
        const RowWidgetEntry* entry = EntryOf(model()->index(row, 0, rootIndex()));
        if (!entry || !entry->widget || entry->held)
            return false;
        if (auto* rowWidget = qobject_cast<Velmora::DataItemWidget*>(entry->widget.data());
            rowWidget && rowWidget->HasPendingBuild())
            return false;
    }
    return true;
}

void DragDropListView::PlaceRowWidgets()
{
    for (const RowWidgetEntry& entry : m_rowWidgets)
        if (entry.widget && entry.index.isValid() && !entry.held) {
            const QRect rect = visualRect(entry.index);
            if (entry.widget->geometry() != rect)
                entry.widget->setGeometry(rect);
        }
}

void DragDropListView::UpdateRowWidgets()
{
    m_rowWidgetsTimer.stop();
    QAbstractItemModel* rows = model();
    // Rows get widgets from the file list's own delegate only.
    if (!rows || !qobject_cast<Velmora::DataItemDelegate*>(itemDelegate()))
        return;
    // Rows that went away without notice (their index is no longer valid).
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        if (!it->index.isValid() || !it->widget) {
            const RowWidgetEntry entry = *it;
            it = m_rowWidgets.erase(it);
            ReleaseRowWidget(entry);
        } else {
            ++it;
        }
    }
    const auto [first, last] = RowsInSight();
    if (first < 0)
        return;

    // Release the widgets of rows two pages and more away from the view.
    const int page = last - first + 1;
    const int keepFrom = first - 2 * page - kMarginRows;
    const int keepTo = last + 2 * page + kMarginRows;
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        if (it->index.row() < keepFrom || it->index.row() > keepTo) {
            const RowWidgetEntry entry = *it;
            it = m_rowWidgets.erase(it);
            ReleaseRowWidget(entry);
        } else {
            ++it;
        }
    }

    // The pictures of the next pages either way are made on a worker meanwhile (a few pages
    // ahead: pictures made reach the view only after the input of its next turn).
    m_rowPictures->PrepareAhead(rows, first - kPicturesAheadPages * page, last + kPicturesAheadPages * page);
    // The rows in sight, top first, as many as one turn shows (a page jump finishes on the next
    // turns); then the margin a few rows at a time.
    for (int row = first; row <= last; ++row) {
        RowWidgetEntry* entry = EntryOf(rows->index(row, 0, rootIndex()));
        if (entry && !entry->held)
            continue;
        if (!TakeReveal(row == first)) {
            ScheduleRowWidgets();
            return;
        }
        if (entry)
            Reveal(*entry);
        else
            OpenRowWidget(row);
    }
    // Rows out of sight, and spare rows, wait for a turn with time left.
    if (!Velmora::EventLoopTurn::HasTimeForDeferrableWork()) {
        ScheduleRowWidgets();
        return;
    }
    const int count = rows->rowCount(rootIndex());
    int opened = 0;
    for (int step = 1; step <= kMarginRows; ++step) {
        for (const int row : {last + step, first - step}) {
            if (row < 0 || row >= count || ExistingRowWidget(rows->index(row, 0, rootIndex())))
                continue;
            if (opened == kMarginRowsPerTurn) {
                ScheduleRowWidgets();
                return;
            }
            opened += OpenRowWidget(row) ? 1 : 0;
        }
    }
    // The last rows of the margin were opened: spare rows come on the next turns.
    if (opened > 0) {
        ScheduleRowWidgets();
        return;
    }
    // Nothing else to do: a spare widget for the next pages, one per turn. Paging on, a row gives
    // its widget back only once it lies two pages and the margin behind: until then the rows
    // coming into sight take spare widgets (a widget made while paging holds a turn for several
    // milliseconds). Once that many rows behind have widgets, each page gives back about as many
    // as it takes: the spares wanted are those that make up the rows paging on keeps (two pages
    // and the margin behind, the page in sight and the margin ahead) and a page more, for pages
    // that take a row or two more than they give. Counting the spares alone, the list made more
    // of them while it was paged through, a row of dozens of widgets at a time.
    const int kept = 4 * page + 2 * kMarginRows;
    if (qobject_cast<Velmora::DataItemDelegate*>(itemDelegate())
            ->PrepareSpareRow(viewport(), rows, kept - int(m_rowWidgets.size())))
        ScheduleRowWidgets();
}

QWidget* DragDropListView::RowWidget(const QModelIndex& index)
{
    if (!index.isValid() || index.model() != model())
        return nullptr;
    if (!ExistingRowWidget(index)) {
        scrollTo(index);
        UpdateRowWidgets();
        if (!ExistingRowWidget(index))
            OpenRowWidget(index.row());
    }
    if (RowWidgetEntry* entry = EntryOf(index); entry && entry->held)
        Reveal(*entry);
    QWidget* widget = ExistingRowWidget(index);
    // Asked for by name (to rename the row, say): the row is complete now.
    if (auto* row = qobject_cast<Velmora::DataItemWidget*>(widget))
        row->FinishPendingBuild();
    return widget;
}

void DragDropListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!currentIndex().isValid() && !selected.indexes().isEmpty() && selectionModel())
        selectionModel()->setCurrentIndex(selected.indexes().first(), QItemSelectionModel::Current);
    QListView::selectionChanged(selected, deselected);
}

void DragDropListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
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
    if (QWidget* rowWidget = ExistingRowWidget(current)) {
        QPixmap image(rowWidget->size());
        image.fill(m_backgroundColor);
        rowWidget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter painter(&image);
        painter.setBrush(Qt::NoBrush);
        const QColor frame(255 - m_backgroundColor.red(), 255 - m_backgroundColor.green(),
                           255 - m_backgroundColor.blue(), m_backgroundColor.alpha() / 2);
        painter.setPen(QPen(frame, 2));
        painter.drawRect(0, 0, image.width(), image.height());
        painter.end();
        drag->setPixmap(image);
        drag->setHotSpot(m_pressPosition - rowWidget->pos());
    }
    drag->setMimeData(data);
    drag->exec(supportedActions, Qt::MoveAction);
}
