#include "LookAndFeelManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <glog/logging.h>

#include <algorithm>

namespace Velmora::App {

const std::string ILookAndFeelManager::locale = "locale";
const std::string ILookAndFeelManager::localeUnknown = "";
const std::string ILookAndFeelManager::theme = "theme";
const std::string ILookAndFeelManager::themeDark = "dark";
const std::string ILookAndFeelManager::themeLight = "light";

namespace {
const char* const ProgramDomain = "Reelsmith";
}

LookAndFeelManager::LookAndFeelManager(const ioPath& resourcesFolder, const std::string& themeName,
                                       const std::list<std::string>& domains,
                                       const std::list<std::string>& extraFolders)
    : m_resources(resourcesFolder.ToQString())
    , m_themeName(themeName)
    , m_domains(domains)
    , m_extraFolders(extraFolders)
    , m_theme(themeDark)
{
}

LookAndFeelManager::~LookAndFeelManager()
{
    UnloadTranslations();
}

QString LookAndFeelManager::TranslationsFolder() const
{
    return m_resources + "/translations";
}

std::vector<std::string> LookAndFeelManager::GetLocales() const
{
    std::vector<std::string> locales{"en"};
    const QDir folder(TranslationsFolder());
    const QString prefix = QString(ProgramDomain) + '_';
    for (const QString& file : folder.entryList({prefix + "*.qm"}, QDir::Files, QDir::Name)) {
        const std::string code = file.mid(prefix.size()).chopped(3).toStdString();
        if (!code.empty() && std::find(locales.begin(), locales.end(), code) == locales.end())
            locales.push_back(code);
    }
    return locales;
}

const std::list<std::string>& LookAndFeelManager::GetLocaleList() const
{
    const std::vector<std::string> locales = GetLocales();
    m_localeList.assign(locales.begin(), locales.end());
    return m_localeList;
}

void LookAndFeelManager::Select(const std::string& requestedLocale, const std::string& requestedTheme)
{
    const std::vector<std::string> locales = GetLocales();
    auto available = [&](const std::string& code) {
        return std::find(locales.begin(), locales.end(), code) != locales.end();
    };
    std::string chosen = requestedLocale;
    if (chosen.empty() || !available(chosen)) {
        const std::string system = QLocale::system().name().left(2).toStdString();
        chosen = available(system) ? system : "en";
    }
    const std::string chosenTheme = requestedTheme.empty() ? themeDark : requestedTheme;
    const bool localeChanged = chosen != m_locale || !m_selected;
    m_selected = true;
    const bool themeChanged = chosenTheme != m_theme;
    m_locale = chosen;
    m_theme = chosenTheme;
    if (localeChanged)
        LoadTranslations();
    // Observers may remove themselves while being told.
    const std::vector<ILookAndFeelObserver*> observers(m_observers);
    if (localeChanged) {
        for (ILookAndFeelObserver* observer : observers)
            observer->OnLocaleChanged(m_locale);
    }
    if (themeChanged) {
        for (ILookAndFeelObserver* observer : observers)
            observer->OnThemeChanged(m_theme);
    }
}

void LookAndFeelManager::LoadTranslations()
{
    UnloadTranslations();
    if (m_locale == "en")
        return;
    const QString locale = QString::fromStdString(m_locale);
    QStringList folders{TranslationsFolder(), QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
    for (const std::string& extra : m_extraFolders)
        folders.prepend(QString::fromStdString(extra));
    for (const std::string& domain : m_domains) {
        auto translator = std::make_unique<QTranslator>();
        for (const QString& folder : folders) {
            if (translator->load(QString::fromStdString(domain) + '_' + locale, folder))
                break;
        }
        if (translator->isEmpty())
            continue;
        if (QCoreApplication::instance())
            QCoreApplication::installTranslator(translator.get());
        m_translators.push_back(std::move(translator));
    }
    VLOG(30) << "Loaded " << m_translators.size() << " translation domains for " << m_locale;
}

void LookAndFeelManager::UnloadTranslations()
{
    for (auto& translator : m_translators) {
        if (QCoreApplication::instance())
            QCoreApplication::removeTranslator(translator.get());
    }
    m_translators.clear();
}

std::string LookAndFeelManager::GetStyleSheet() const
{
    const QString styles = m_resources + "/Styles/";
    for (const QString& name : {QString::fromStdString(m_theme), QString::fromStdString(m_themeName)}) {
        QFile file(styles + name + ".qss");
        if (!name.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // Relative image addresses in the sheet are taken from the styles folder.
            QString sheet = QString::fromUtf8(file.readAll());
            sheet.replace("url(:styles/", "url(" + styles);
            return sheet.toStdString();
        }
    }
    LOG(WARNING) << "No style sheet found in " << styles.toStdString();
    return {};
}

void LookAndFeelManager::AddObserver(ILookAndFeelObserver* observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void LookAndFeelManager::RemoveObserver(ILookAndFeelObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

} // namespace Velmora::App
