#include "RowPictureCache.h"

#include "Applications/Reelsmith/Common/MediaFileModelRoles.h"

#include <QAbstractItemModel>
#include <QPainter>

#include <algorithm>
#include <string>

namespace Velmora {

QImage RowPictureCache::ShownImage(const PreviewPicture& picture, const QSize& size)
{
    const QImage image = picture.ToImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A picture standing up (a phone clip shown as it is displayed) in a lying box, or the other
    // way round, is fitted whole instead of being squeezed into the box's shape.
    const bool crosswise = !image.isNull() && size.width() > 0 && size.height() > 0
        && (image.width() > image.height()) != (size.width() > size.height())
        && image.width() != image.height();
    if (!crosswise)
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage fitted = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage boxed(size, QImage::Format_ARGB32_Premultiplied);
    boxed.fill(Qt::transparent);
    QPainter painter(&boxed);
    painter.drawImage((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted);
    return boxed;
}

RowPictureCache::RowPictureCache()
    : m_worker([] {
        Core::WorkPool::Options options = Core::WorkPool::Background("rs-pictures");
        // A picture that cannot be made is not shown; the row keeps what it showed.
        options.onError = [](const std::string&) {};
        return options;
    }())
{
}

RowPictureCache::~RowPictureCache()
{
    // Before the QObject goes: a running job posts its picture to it.
    m_worker.Join();
}

void RowPictureCache::WaitForWorker() const
{
    m_worker.WaitIdle();
}

template <typename Predicate>
void RowPictureCache::StopMaking(Predicate predicate)
{
    const auto stopped = std::stable_partition(m_making.begin(), m_making.end(),
                                               [&](const Making& making) { return !predicate(making); });
    for (auto it = stopped; it != m_making.end(); ++it)
        it->wanted->store(false);
    m_making.erase(stopped, m_making.end());
}

template <typename Predicate>
void RowPictureCache::Drop(Predicate predicate)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), predicate), m_entries.end());
}

QPixmap RowPictureCache::Find(const QModelIndex& row, const QSize& size)
{
    m_shownSize = size;
    Drop([](const Entry& entry) { return !entry.row.isValid(); });
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.row == row && entry.picture.size() == size;
    });
    return it == m_entries.end() ? QPixmap() : it->picture;
}

void RowPictureCache::Keep(const QModelIndex& row, const QPixmap& picture)
{
    Drop([&](const Entry& entry) { return entry.row == row || !entry.row.isValid(); });
    m_entries.push_back({QPersistentModelIndex(row), picture});
    while (m_entries.size() > m_capacity)
        m_entries.pop_front();
}

void RowPictureCache::Forget(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    auto changed = [&](const QPersistentModelIndex& row) {
        return !row.isValid()
            || (row.model() == topLeft.model() && row.parent() == topLeft.parent()
                && row.row() >= topLeft.row() && row.row() <= bottomRight.row());
    };
    Drop([&](const Entry& entry) { return changed(entry.row); });
    StopMaking([&](const Making& making) { return changed(making.row); });
}

void RowPictureCache::PrepareAhead(const QAbstractItemModel* model, int first, int last)
{
    if (!model || !m_shownSize.isValid())
        return;
    const QSize size = m_shownSize;
    StopMaking([&](const Making& making) {
        return making.row.model() != model || making.row.row() < first || making.row.row() > last;
    });
    // Room for the rows asked for and as many more, so that pictures made ahead do not push
    // out those of the rows in sight.
    m_capacity = std::max(kKept, size_t(2 * (last - first + 1)));
    for (int r = std::max(0, first); r <= last && r < model->rowCount(); ++r) {
        const QModelIndex row = model->index(r, 0);
        // What is kept or being made first: the model's roles take its items' locks, which
        // probing workers hold meanwhile, and most rows asked for again have their picture.
        if (!Find(row, size).isNull() || IsMakingFor(row)
            || row.data(MFMR_ROW_KIND).toInt() == MFIS_JOIN_HEADER
            || row.data(MFMR_PREVIEW_TYPE).toInt() != MFIPT_PREVIEW)
            continue;
        const QVariant kept = row.data(MFMR_PREVIEW_PICTURE);
        if (kept.canConvert<PreviewPicture>())
            Post(row, kept.value<PreviewPicture>(), size);
    }
}

bool RowPictureCache::IsMakingFor(const QModelIndex& row) const
{
    return std::any_of(m_making.begin(), m_making.end(),
                       [&](const Making& making) { return making.row == row; });
}

void RowPictureCache::Make(const QModelIndex& row, const PreviewPicture& picture, const QSize& size)
{
    m_shownSize = size;
    if (!IsMakingFor(row))
        Post(row, picture, size);
}

void RowPictureCache::Post(const QModelIndex& row, const PreviewPicture& picture, const QSize& size)
{
    const quint64 ticket = ++m_lastTicket;
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    m_making.push_back({QPersistentModelIndex(row), ticket, wanted});
    m_worker.Post([this, ticket, wanted, picture, size] {
        if (!wanted->load())
            return;
        QImage image = ShownImage(picture, size);
        QMetaObject::invokeMethod(
            this, [this, ticket, image] { Made(ticket, image); }, Qt::QueuedConnection);
    });
}

void RowPictureCache::Made(quint64 ticket, const QImage& image)
{
    const auto it = std::find_if(m_making.begin(), m_making.end(),
                                 [&](const Making& making) { return making.ticket == ticket; });
    if (it == m_making.end())
        return;
    const QPersistentModelIndex row = it->row;
    m_making.erase(it);
    if (!row.isValid() || image.isNull())
        return;
    Keep(row, QPixmap::fromImage(image));
    if (m_onMade)
        m_onMade(row);
}

} // namespace Velmora
