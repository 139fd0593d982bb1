/*
 * Looks up link addresses by number in the customization, asking for a new reader on each call,
 * and passes a non-empty address to Util::OpenLink.
 */
#include "LinksManager.h"

#include "LoomToolbox/LinkOpening.h"

#include <glog/logging.h>

namespace Velmora::App {

LinksManager::LinksManager(std::shared_ptr<const ICustomizationManager> customization)
    : m_customization(std::move(customization))
{
}

QString LinksManager::GetUrl(int key) const
{
    // A missing customization or reader gives an empty address, which OpenUrl logs and answers
    // with false.
    if (!m_customization)
        return {};
    const auto reader = m_customization->GetReader();
    if (!reader)
        return {};
    return QString::fromStdString(reader->GetString("Links/" + std::to_string(key)));
}

bool LinksManager::OpenUrl(int key) const
{
    const QString address = GetUrl(key);
    if (address.isEmpty()) {
        LOG(WARNING) << "No address for link " << key;
        return false;
    }
    return Util::OpenLink(QUrl(address));
}

} // namespace Velmora::App
