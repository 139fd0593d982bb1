#pragma once

#include "BaseFacets/ioPath.h"
#include "ProgramShell/ILookAndFeelManager.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <QMap>
#include <QString>

#include <list>
#include <memory>
#include <string>
#include <vector>

class QTranslator;

namespace Velmora::App {

// Expands a style sheet: a line '@include "file.qss";' is replaced by that file of the folder
// (each file once, its own includes expanded), a line "@name = value;" defines a name and is
// removed, and every later "@name" is replaced by its value. Undefined names stay as they are.
// `names`, when given, receives the defined names and their values.
QString ExpandStyleSheet(const QString& sheet, const QString& folder,
                         QMap<QString, QString>* names = nullptr);

// Reads translations "<domain>_<locale>.qm" from "<resources>/translations" and the style
// sheet "<resources>/Styles/<theme>.qss" (falling back to "<themeName>.qss" there), expanded.
class LookAndFeelManager : public ILookAndFeelManager
{
public:
    LookAndFeelManager(const ioPath& resourcesFolder, const std::string& themeName,
                       const std::list<std::string>& domains, const std::list<std::string>& extraFolders);
    ~LookAndFeelManager() override;

    std::vector<std::string> GetLocales() const override;
    const std::list<std::string>& GetLocaleList() const override;
    const std::string& GetCurrentLocale() const override { return m_locale; }
    const std::string& GetCurrentTheme() const override { return m_theme; }
    void Select(const std::string& locale, const std::string& theme) override;
    std::string GetStyleSheet() const override;
    void AddObserver(ILookAndFeelObserver* observer) override;
    void RemoveObserver(ILookAndFeelObserver* observer) override;

    const std::list<std::string>& GetDomains() const { return m_domains; }
    QString TranslationsFolder() const;

private:
    void LoadTranslations();
    void UnloadTranslations();

    QString m_resources;
    std::string m_themeName;
    std::list<std::string> m_domains;
    std::list<std::string> m_extraFolders;
    std::string m_locale;
    std::string m_theme;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    Core::EventHandlerList<ILookAndFeelObserver> m_observers;
    mutable std::list<std::string> m_localeList;
    bool m_selected = false;
};

} // namespace Velmora::App
