/*
 * Measures an arrival by row counts instead of tracking single files. Expect stores the row count
 * at the start and restarts two timers. OnRowsInserted, called by the model and by the gather
 * timer, ends the arrival once enough rows exist, and the wait timer ends it regardless; both lead
 * to Finish, which scrolls and shows the note.
 */
#include "Applications/Reelsmith/MainWindow/AddedFilesNote.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLabel>

namespace Velmora {

AddedFilesNote::AddedFilesNote(QAbstractItemView* list)
    : QObject(list)
    , m_list(list)
{
    m_note = new QLabel(list->viewport());
    m_note->setObjectName("addedFilesNote");
    // The note lies over the list, so clicks on it must pass through to the rows beneath.
    m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_note->hide();
    for (QTimer* timer : {&m_gather, &m_waitRows, &m_hide})
        timer->setSingleShot(true);
    m_gather.setInterval(kGatherMs);
    m_waitRows.setInterval(kWaitRowsMs);
    m_hide.setInterval(kShowMs);
    connect(&m_gather, &QTimer::timeout, this, &AddedFilesNote::OnRowsInserted);
    connect(&m_waitRows, &QTimer::timeout, this, &AddedFilesNote::Finish);
    connect(&m_hide, &QTimer::timeout, m_note, &QWidget::hide);
}

void AddedFilesNote::Expect(int files)
{
    if (files <= 0 || !m_list || !m_list->model())
        return;
    if (m_firstRow < 0) {
        m_firstRow = m_list->model()->rowCount();
        m_expected = 0;
        connect(m_list->model(), &QAbstractItemModel::rowsInserted, this, &AddedFilesNote::OnRowsInserted,
                Qt::UniqueConnection);
    }
    // With 10 rows in the list, Expect(2) and then Expect(1) keep 10 as the start and wait for 13
    // rows.
    m_expected += files;
    m_gather.start();
    m_waitRows.start();
}

QString AddedFilesNote::ShownText() const
{
    return m_note->isVisible() ? m_note->text() : QString();
}

void AddedFilesNote::OnRowsInserted()
{
    // Rows that land while files are still being gathered are not lost: the gather timer calls
    // this again when it runs out.
    if (m_firstRow < 0 || m_gather.isActive() || !m_list || !m_list->model())
        return;
    if (m_list->model()->rowCount() - m_firstRow >= m_expected)
        Finish();
}

void AddedFilesNote::Finish()
{
    m_waitRows.stop();
    const int first = m_firstRow;
    m_firstRow = -1;
    if (!m_list || !m_list->model())
        return;
    // After a timeout this can be less than expected, so the note tells what really arrived.
    const int added = m_list->model()->rowCount() - first;
    if (first < 0 || added <= 0)
        return;
    m_list->scrollTo(m_list->model()->index(first, 0), QAbstractItemView::PositionAtTop);
    m_note->setText(added == 1 ? QCoreApplication::translate("AddedFilesNote", "1 file added")
                               : QCoreApplication::translate("AddedFilesNote", "%1 files added").arg(added));
    m_note->adjustSize();
    const QWidget* viewport = m_list->viewport();
    m_note->move((viewport->width() - m_note->width()) / 2, viewport->height() - m_note->height() - 12);
    m_note->show();
    m_note->raise();
    m_hide.start();
}

} // namespace Velmora
