// Rows dragged within the list, and files or rows dropped on it.
#include "MediaFileListModel.h"

#include <QDataStream>
#include <QMimeData>

#include <glog/logging.h>

#include <algorithm>

namespace Velmora {

QStringList MediaFileListModel::mimeTypes() const
{
    return {itemUidMimeFormat};
}

QMimeData* MediaFileListModel::mimeData(const QModelIndexList& indexes) const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.row() >= 0 && i.column() >= 0 && i.model())
            stream << qint32(data(i, MFMR_UID).toInt());
    auto* mime = new QMimeData();
    mime->setData(itemUidMimeFormat, bytes);
    return mime;
}

bool MediaFileListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                      const QModelIndex& parent)
{
    if (!data || !data->hasFormat(itemUidMimeFormat) || !EditAllowed("move rows"))
        return false;

    // Every dragged uid of this list, once, in list order.
    std::vector<unsigned int> dragged;
    {
        QByteArray bytes = data->data(itemUidMimeFormat);
        QDataStream stream(&bytes, QIODevice::ReadOnly);
        while (!stream.atEnd()) {
            qint32 value = 0;
            stream >> value;
            if (stream.status() != QDataStream::Ok)
                break;
            const unsigned int uid = unsigned(value);
            if (uid != 0 && GetItemPosition(uid) >= 0
                && std::find(dragged.begin(), dragged.end(), uid) == dragged.end())
                dragged.push_back(uid);
        }
    }
    std::sort(dragged.begin(), dragged.end(),
              [this](unsigned int a, unsigned int b) { return GetItemPosition(a) < GetItemPosition(b); });

    if (!dragged.empty()) {
        const int h = JoinOffset();
        const int count = int(m_uids.size());
        const int firstMoved = GetItemPosition(dragged.front());
        // The gap (0..count) of the current list the rows go into.
        int gap = count;
        if (parent.isValid() && parent.model() == this && parent.row() - h >= 0 && parent.row() - h < count) {
            // Dropped on a row: the moved rows take that row's place.
            const int target = parent.row() - h;
            gap = firstMoved < target ? target + 1 : target;
        } else if (row >= 0) {
            gap = std::clamp(row - h, 0, count); // above the header row: the top
        }
        int insertAt = gap;
        for (unsigned int uid : dragged)
            if (GetItemPosition(uid) < gap)
                --insertAt;
        if (MoveIntoGap(dragged, gap)) {
            emit ElementDropped(index(insertAt + h, 0));
            if (h == 1)
                emit dataChanged(index(0, 0), index(0, 0));
        }
    }
    m_model.ReorderItems(m_uids);
    return true;
}

bool MediaFileListModel::MoveIntoGap(const std::vector<unsigned int>& dragged, int gap)
{
    // Runs of dragged rows that lie next to each other, as [first, last] positions in list order;
    // a run does not cross the gap.
    std::vector<std::pair<int, int>> runs;
    for (unsigned int uid : dragged) {
        const int p = GetItemPosition(uid);
        if (!runs.empty() && runs.back().second + 1 == p && p != gap)
            runs.back().second = p;
        else
            runs.emplace_back(p, p);
    }
    const int h = JoinOffset();
    bool moved = false;
    auto move = [&](int first, int last, int destination) {
        // `destination`: the row the run goes before, in the positions before the move.
        if (destination >= first && destination <= last + 1)
            return;
        beginMoveRows(QModelIndex(), first + h, last + h, QModelIndex(), destination + h);
        std::vector<unsigned int> run(m_uids.begin() + first, m_uids.begin() + last + 1);
        m_uids.erase(m_uids.begin() + first, m_uids.begin() + last + 1);
        const int at = destination > last ? destination - (last - first + 1) : destination;
        m_uids.insert(m_uids.begin() + at, run.begin(), run.end());
        m_positionsStale = true;
        endMoveRows();
        moved = true;
    };
    // The runs above the gap, the last first, each to just above the ones already moved there;
    // then those below it, the first first, each to just below the ones already there. A move
    // shifts only rows between the run and its place, so the runs still to move keep their
    // positions.
    const auto below =
        std::find_if(runs.begin(), runs.end(), [gap](const auto& run) { return run.first >= gap; });
    int top = gap;
    for (auto it = std::make_reverse_iterator(below); it != runs.rend(); ++it) {
        move(it->first, it->second, top);
        top -= it->second - it->first + 1;
    }
    int bottom = gap;
    for (auto it = below; it != runs.end(); ++it) {
        move(it->first, it->second, bottom);
        bottom += it->second - it->first + 1;
    }
    return moved;
}

} // namespace Velmora
