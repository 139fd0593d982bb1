// Keeping the list view, the list model and the main window in step, and the list commands.
#include "TranscoderMediator.h"

#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "ConsumerFacade/MediaSourceInfo.h"
#include "LoomAvControls/FileInfoDialog.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/Formatters.h"

#include <QItemSelectionModel>

#include <algorithm>

namespace Velmora {

namespace {
// A default-constructed QModelIndex has row and column -1 and no model, so "not found" answers of
// that kind fail here.
bool IsValidIndex(const QModelIndex& index)
{
    return index.row() >= 0 && index.column() >= 0 && index.model() != nullptr;
}
} // namespace

void TranscoderMediator::OnItemsAdded(const QModelIndex&, int start, int end)
{
    DragDropListView* view = m_mainForm.GetListView();
    if (!view)
        return;
    // The view gives the rows their widgets as they come into sight.
    Q_UNUSED(end);
    KickSelectionStatusTimer();
    // With nothing selected, row 0 is selected, not the first added row. selectedRows(0) counts
    // only fully selected rows, so clearSelection first drops any partial selection.
    if (QItemSelectionModel* selection = view->selectionModel()) {
        if (selection->selectedRows(0).isEmpty()) {
            selection->clearSelection();
            selection->select(m_listModel->index(0, 0), QItemSelectionModel::Select);
        }
    }
    // A long list reaches the list in parts: its first row stays current (and in sight) while
    // the later parts arrive, as when the list arrives at once.
    if (!m_listModel->IsInsertingLaterPart())
        view->setCurrentIndex(m_listModel->index(start, 0));
}

void TranscoderMediator::OnItemsRemoved(const QModelIndex&, int, int)
{
    KickSelectionStatusTimer();
    UpdateJoinState();
    ScrollItemsIfNeeded();
}

// In Qt an empty `roles` means that anything may have changed. std::all_of is true for an empty
// list, so without the isEmpty test such a change would be taken for the list's own and no item
// would be announced.
void TranscoderMediator::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QVector<int>& roles)
{
    // What the list itself shows of a batch (starting, paused) changes no item: the player is
    // not told (for thousands of rows at once).
    const bool listsOwn = !roles.isEmpty() && std::all_of(roles.begin(), roles.end(), [](int role) {
        return role == MFMR_STATUS || role == MFMR_CONVERSION_PAUSED;
    });
    // Both ends are included: rows 3 to 5 announce 3, 4 and 5. An invalid pair of indexes (row -1)
    // starts at 0 and ends at -1, so nothing is announced.
    for (int row = std::max(topLeft.row(), 0); !listsOwn && row <= bottomRight.row(); ++row) {
        const unsigned int uid = m_listModel->GetUidByIndex(size_t(row));
        if (uid != 0)
            emit WidgetModelItemChanged(uid);
    }
    // These three run even when the loop was skipped for the list's own roles.
    KickSelectionStatusTimer();
    UpdateJoinState();
    ScrollItemsIfNeeded();
}

void TranscoderMediator::ScrollItemsIfNeeded()
{
    if (!m_model.IsJoinModeEnabled())
        return;
    const ItemStatePtr joined = m_model.GetItemState(m_model.GetJoinedItemUid());
    if (!joined)
        return;
    // Either sign of failure is enough: the conversion error status, or an error code set while
    // the status says something else.
    if (joined->status == DIS_CONVERSION_ERROR || joined->error.GetErrorCode() != 0) {
        if (DragDropListView* view = m_mainForm.GetListView())
            view->scrollToTop();
    }
}

// A negative row means that no row is current. It becomes uid 0, which is still stored and
// announced, so listeners must accept 0 as "no item".
void TranscoderMediator::OnCurrentRowChanged(int indexRow)
{
    const unsigned int uid = indexRow < 0 ? 0 : m_listModel->GetUidByIndex(size_t(indexRow));
    SetCurrentItemUid(uid);
    emit CurrentItemChanged(uid);
}

void TranscoderMediator::RemoveItemFromModel(uint32_t itemUid)
{
    // Only what the list shows; during a batch, only an item the batch is done with.
    if (!IsValidIndex(m_listModel->GetIndexByUid(itemUid)))
        return;
    m_listModel->RemoveItemByUid(itemUid);
}

void TranscoderMediator::OnRemoveSelectedFiles()
{
    DragDropListView* view = m_mainForm.GetListView();
    if (!view || !view->selectionModel())
        return;
    QModelIndexList rows = view->selectionModel()->selectedRows(0);
    // Rows are removed from the bottom up, because each removal shifts the rows below it. With
    // rows 1 and 4 selected, removing 1 first would turn 4 into 3, and the second call would hit
    // the wrong row.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    // Plain row numbers are kept because a QModelIndex must not be used after the model has
    // changed.
    std::vector<int> numbers;
    for (const QModelIndex& index : rows)
        numbers.push_back(index.row());

    // While rows go one by one the view's current row may change several times; those passing
    // changes must not reach OnCurrentRowChanged.
    disconnect(view, &DragDropListView::currentRowChanged, this, &TranscoderMediator::OnCurrentRowChanged);
    for (int row : numbers)
        m_listModel->RemoveItem(size_t(row));
    connect(view, &DragDropListView::currentRowChanged, this, &TranscoderMediator::OnCurrentRowChanged);

    // The numbers run downwards, so the last is the topmost removed row. Removing 5 and 3 selects
    // row 2, just above the gap; removing row 0, or having nothing selected, selects row 0.
    const int topmost = numbers.empty() ? 0 : numbers.back();
    const int select = topmost > 0 ? topmost - 1 : 0;
    view->selectionModel()->select(m_listModel->index(select, 0), QItemSelectionModel::Select);
}

void TranscoderMediator::OnRemoveAllFiles(bool requireConfirmation)
{
    if (m_listModel->GetItemCount() == 0)
        return;
    // Callers passing false empty the list without a question; otherwise any answer but Yes leaves
    // it untouched.
    if (requireConfirmation) {
        Util::AlertBox box(Util::AlertBox::Question, QString(), tr("Remove all files?"),
                           QMessageBox::Yes | QMessageBox::No, nullptr,
                           Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box.SetInformativeText(tr("All files will be removed from the list.  Are you sure?"));
        if (box.Exec() != QMessageBox::Yes)
            return;
    }
    m_listModel->RemoveAllFiles();
}

void TranscoderMediator::OnDuplicateSelectedFiles()
{
    DragDropListView* view = m_mainForm.GetListView();
    if (!view || !view->selectionModel())
        return;
    // The uids are gathered before the single DuplicateItems call, so rows it inserts cannot
    // disturb this walk over the selection. Their order is that of selectedRows, which Qt does not
    // promise to sort.
    std::vector<unsigned int> uids;
    for (const QModelIndex& index : view->selectionModel()->selectedRows(0)) {
        const unsigned int uid = m_listModel->GetUidByIndex(size_t(std::max(index.row(), 0)));
        if (uid != 0)
            uids.push_back(uid);
    }
    if (!uids.empty())
        m_listModel->DuplicateItems(uids);
}

void TranscoderMediator::ShowFileInfo(uint32_t itemUid)
{
    const ItemStatePtr item = m_model.GetItemState(itemUid);
    if (!item)
        return;
    const DataItemStatus status = item->status;
    // Items still being analysed, or whose file could not be opened or is unsupported, get no
    // dialog and no message.
    if (status == DIS_ANALYSING || status == DIS_CANNOT_OPEN || status == DIS_UNSUPPORTED)
        return;
    const auto info = ClientAPI::MediaSourceInfo::Create(ioPath(item->inputPath), item->inputToRead);
    Gui::FileInfoDialog::Show(Util::Utf8ToQString(item->title), info, &m_mainForm);
}

} // namespace Velmora
