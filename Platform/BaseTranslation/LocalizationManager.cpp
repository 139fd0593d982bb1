/*
 * Passes texts to the function given to SetTranslator, but only for the domains registered with
 * it; other texts come back unchanged. Function and domain list are replaced together under one
 * mutex.
 */
#include "LocalizationManager.h"

#include <algorithm>

namespace Velmora::Core {

LocalizationManager& LocalizationManager::Instance()
{
    static LocalizationManager manager;
    return manager;
}

void LocalizationManager::SetTranslator(Translator translator, const std::vector<std::string>& domains)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_translator = std::move(translator);
    m_domains = domains;
}

std::string LocalizationManager::Translate(const std::string& domain, const std::string& text,
                                           const std::string& context) const
{
    Translator translator;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(m_domains.begin(), m_domains.end(), domain) == m_domains.end())
            return text;
        // Copied so that the translator runs without the lock and may itself call this class
        // without deadlocking.
        translator = m_translator;
    }
    return translator ? translator(text, context) : text;
}

std::vector<std::string> LocalizationManager::GetDomains() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_domains;
}

} // namespace Velmora::Core
