// The list while a batch starts and ends.
#include "MediaFileListModel.h"

namespace Velmora {

// Moves the "starting" mark from the rows of the previous call to the given ones; an empty list
// just clears the old marks. Uids without a helper are skipped without notice.
void MediaFileListModel::ShowRowsStarting(const std::vector<unsigned int>& uids, bool untilValues)
{
    const auto helperOf = [this](unsigned int uid) -> MediaFileDataHelper* {
        // The joined row's helper is held outside m_helpers, so its uid is compared first.
        if (m_joinedHelper && uid == m_joinedHelper->GetUid())
            return m_joinedHelper.get();
        const auto it = m_helpers.find(uid);
        return it != m_helpers.end() ? it->second.data() : nullptr;
    };
    // Old marks come off before new ones go on: a uid in both lists would otherwise end up at No.
    for (unsigned int uid : m_startingUids)
        if (MediaFileDataHelper* helper = helperOf(uid))
            helper->SetStarting(MediaFileDataHelper::Starting::No);
    m_startingUids = uids;
    const auto starting =
        untilValues ? MediaFileDataHelper::Starting::UntilValues : MediaFileDataHelper::Starting::Shown;
    for (unsigned int uid : uids)
        if (MediaFileDataHelper* helper = helperOf(uid))
            helper->SetStarting(starting);
    // One announcement for the whole list: the view refreshes only the rows in sight.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {MFMR_STATUS});
}

void MediaFileListModel::OnAllTranscodingCompleted(bool success, const std::vector<ioPath>& paths)
{
    emit AllTranscodingCompleted(success, paths);
}

void MediaFileListModel::OnAllTranscodingAborted(const std::vector<ioPath>& paths)
{
    emit AllTranscodingAborted(paths);
}

} // namespace Velmora
