#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Core {

// Translates texts of the media libraries' message domains through a function the program
// provides (text, context) -> translated text. Thread-safe.
class LocalizationManager
{
public:
    using Translator = std::function<std::string(const std::string& text, const std::string& context)>;

    static LocalizationManager& Instance();

    void SetTranslator(Translator translator, const std::vector<std::string>& domains);
    // The text translated when the domain was registered, otherwise the text itself.
    std::string Translate(const std::string& domain, const std::string& text,
                          const std::string& context) const;
    std::vector<std::string> GetDomains() const;

private:
    mutable std::mutex m_mutex;
    Translator m_translator;
    std::vector<std::string> m_domains;
};

} // namespace Velmora::Core
