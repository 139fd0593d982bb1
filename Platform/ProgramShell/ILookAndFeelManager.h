#pragma once

#include <list>
#include <string>
#include <vector>

namespace Velmora::App {

// Told when the look-and-feel manager switches locale or theme.
class ILookAndFeelObserver
{
public:
    virtual ~ILookAndFeelObserver() = default;
    virtual void OnLocaleChanged(const std::string& locale) = 0;
    virtual void OnThemeChanged(const std::string& theme) = 0;
};

// Locale, theme, translations and the style sheet of the program.
class ILookAndFeelManager
{
public:
    // Settings key of the chosen locale, and its value before any choice.
    static const std::string locale;
    static const std::string localeUnknown;
    // Settings key of the chosen theme, and the themes.
    static const std::string theme;
    static const std::string themeDark;
    static const std::string themeLight;

    virtual ~ILookAndFeelManager() = default;

    // Locales with translations, as "en", "de", ...; always holds "en" first.
    virtual std::vector<std::string> GetLocales() const = 0;
    virtual const std::list<std::string>& GetLocaleList() const = 0;
    virtual const std::string& GetCurrentLocale() const = 0;
    virtual const std::string& GetCurrentTheme() const = 0;
    // Selects locale and theme; an unknown or unavailable locale selects the system's language
    // when translations exist for it, else "en". Loads the translations of every domain and tells
    // the observers about what changed: OnLocaleChanged first, then OnThemeChanged.
    virtual void Select(const std::string& locale, const std::string& theme) = 0;
    void SelectLocale(const std::string& code) { Select(code, GetCurrentTheme()); }
    void SelectTheme(const std::string& name) { Select(GetCurrentLocale(), name); }
    virtual std::string GetStyleSheet() const = 0;

    virtual void AddObserver(ILookAndFeelObserver* observer) = 0;
    virtual void RemoveObserver(ILookAndFeelObserver* observer) = 0;
};

} // namespace Velmora::App
