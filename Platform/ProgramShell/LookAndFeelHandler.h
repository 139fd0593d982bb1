#pragma once

#include "ProgramShell/ILookAndFeelManager.h"

#include <QObject>
#include <QPointer>

#include <list>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QMenu;

namespace Velmora::App {

// Fills a language menu (and optionally a theme menu) with one checkable entry per choice and
// selects the picked locale or theme in the look-and-feel manager. Language entries are named in
// their own language; the check mark follows SelectLocale/SelectTheme. GUI thread only.
class LookAndFeelHandler : public QObject
{
    Q_OBJECT
public:
    // Either menu may be null. The menus stay owned by their windows; the entries are removed
    // when the handler is destroyed.
    LookAndFeelHandler(std::shared_ptr<ILookAndFeelManager> manager, QMenu* languageMenu, QMenu* themeMenu,
                       QObject* parent);
    ~LookAndFeelHandler() override;

    void SetLocaleList(const std::list<std::string>& locales);
    void SelectLocale(const std::string& locale);
    void SelectTheme(const std::string& theme);
    // Brings the entries' texts and check marks up to date (after a language change).
    void Refresh();

    // Display name of a locale code, in its own language ("Deutsch" for "de").
    static QString LocaleDisplayName(const std::string& locale);

private:
    void OnLocalePicked(QAction* action);
    void OnThemePicked(QAction* action);
    void FillThemes();
    static void Check(QActionGroup* group, const std::string& value);

    std::shared_ptr<ILookAndFeelManager> m_manager;
    QPointer<QMenu> m_languageMenu;
    QPointer<QMenu> m_themeMenu;
    QActionGroup* m_locales;
    QActionGroup* m_themes;
    std::string m_locale;
    std::string m_theme;
};

} // namespace Velmora::App
