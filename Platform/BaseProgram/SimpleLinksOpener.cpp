/*
 * Opens a link by key or address, returning false without trying when there is no links manager or
 * the address is empty or invalid.
 */
#include "SimpleLinksOpener.h"

#include "LoomToolbox/LinkOpening.h"

namespace Velmora::App {

SimpleLinksOpener::SimpleLinksOpener(std::shared_ptr<const ILinksManager> links)
    : m_links(std::move(links))
{
}

bool SimpleLinksOpener::Open(int key) const
{
    return m_links && OpenAddress(m_links->GetUrl(key));
}

bool SimpleLinksOpener::OpenAddress(const QString& address)
{
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid())
        return false;
    return Util::OpenLink(url);
}

} // namespace Velmora::App
