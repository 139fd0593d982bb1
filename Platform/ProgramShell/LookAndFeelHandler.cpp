/*
 * Keeps two groups of checkable menu entries, one for locales and one for themes, in step with the
 * look-and-feel manager. A pick runs from the group's triggered signal to the manager, and the
 * manager's resulting choice is then read back to set the check marks. The last selected locale
 * and theme are remembered here, so the marks can be restored when entries are rebuilt or their
 * texts renewed.
 */
#include "LookAndFeelHandler.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>

#include <glog/logging.h>

namespace Velmora::App {

namespace {
// Dynamic property that carries an entry's code. Comparisons use it and not the text, because the
// text changes with the language.
const char* const CodeProperty = "lookAndFeelCode";
} // namespace

LookAndFeelHandler::LookAndFeelHandler(std::shared_ptr<ILookAndFeelManager> manager, QMenu* languageMenu,
                                       QMenu* themeMenu, QObject* parent)
    : QObject(parent)
    , m_manager(std::move(manager))
    , m_languageMenu(languageMenu)
    , m_themeMenu(themeMenu)
    , m_locales(new QActionGroup(this))
    , m_themes(new QActionGroup(this))
{
    m_locales->setExclusive(true);
    m_themes->setExclusive(true);
    connect(m_locales, &QActionGroup::triggered, this, &LookAndFeelHandler::OnLocalePicked);
    connect(m_themes, &QActionGroup::triggered, this, &LookAndFeelHandler::OnThemePicked);
    FillThemes();
}

LookAndFeelHandler::~LookAndFeelHandler()
{
    // The entries belong to the groups (children of this object); take them out of the menus first.
    for (QAction* action : m_locales->actions()) {
        // The menus are held by QPointer, which turns null when a window has already destroyed its
        // menu.
        if (m_languageMenu)
            m_languageMenu->removeAction(action);
    }
    for (QAction* action : m_themes->actions()) {
        if (m_themeMenu)
            m_themeMenu->removeAction(action);
    }
}

QString LookAndFeelHandler::LocaleDisplayName(const std::string& locale)
{
    // Qt names the bare "en" after its default territory ("American English").
    if (locale == "en")
        return QStringLiteral("English");
    // QLocale falls back to the C locale for a code it does not know; such a code is shown as it
    // stands.
    const QLocale qlocale(QString::fromStdString(locale));
    QString name = qlocale.language() == QLocale::C ? QString() : qlocale.nativeLanguageName();
    if (name.isEmpty())
        return QString::fromStdString(locale);
    name[0] = name[0].toUpper();
    return name;
}

void LookAndFeelHandler::SetLocaleList(const std::list<std::string>& locales)
{
    // actions() returns a copy of the list, so entries can be taken out of the group and deleted
    // while looping.
    for (QAction* action : m_locales->actions()) {
        if (m_languageMenu)
            m_languageMenu->removeAction(action);
        m_locales->removeAction(action);
        delete action;
    }
    for (const std::string& code : locales) {
        auto* action = new QAction(LocaleDisplayName(code), m_locales);
        action->setCheckable(true);
        action->setProperty(CodeProperty, QString::fromStdString(code));
        action->setObjectName(QString::fromStdString("locale_" + code));
        if (m_languageMenu)
            m_languageMenu->addAction(action);
    }
    // The new entries start unchecked. The remembered locale is marked again if the new list has
    // it; otherwise no entry is checked.
    Check(m_locales, m_locale);
}

void LookAndFeelHandler::SelectLocale(const std::string& locale)
{
    m_locale = locale;
    Check(m_locales, m_locale);
}

void LookAndFeelHandler::SelectTheme(const std::string& theme)
{
    m_theme = theme;
    Check(m_themes, m_theme);
}

void LookAndFeelHandler::Refresh()
{
    for (QAction* action : m_locales->actions())
        action->setText(LocaleDisplayName(action->property(CodeProperty).toString().toStdString()));
    for (QAction* action : m_themes->actions()) {
        const std::string code = action->property(CodeProperty).toString().toStdString();
        // The texts are looked up again on each call, so they follow the translators installed at
        // that time. A code other than the light theme's gets the dark label.
        action->setText(code == ILookAndFeelManager::themeLight
                            ? QCoreApplication::translate("Velmora::App::LookAndFeelHandler", "Light")
                            : QCoreApplication::translate("Velmora::App::LookAndFeelHandler", "Dark"));
    }
    Check(m_locales, m_locale);
    Check(m_themes, m_theme);
}

void LookAndFeelHandler::FillThemes()
{
    for (const std::string& code : {ILookAndFeelManager::themeDark, ILookAndFeelManager::themeLight}) {
        // Created without a text; the Refresh at the end names the entries and sets their marks.
        auto* action = new QAction(m_themes);
        action->setCheckable(true);
        action->setProperty(CodeProperty, QString::fromStdString(code));
        action->setObjectName(QString::fromStdString("theme_" + code));
        if (m_themeMenu)
            m_themeMenu->addAction(action);
    }
    Refresh();
}

void LookAndFeelHandler::Check(QActionGroup* group, const std::string& value)
{
    const QString code = QString::fromStdString(value);
    // setChecked emits toggled but not triggered, so marking an entry from code does not come back
    // as a pick. A value that matches no entry leaves the whole group unchecked.
    for (QAction* action : group->actions())
        action->setChecked(action->property(CodeProperty).toString() == code);
}

void LookAndFeelHandler::OnLocalePicked(QAction* action)
{
    const std::string code = action->property(CodeProperty).toString().toStdString();
    VLOG(30) << "Language picked: " << code;
    m_locale = code;
    // Picking the entry that is already current does not select it in the manager again.
    if (m_manager && code != m_manager->GetCurrentLocale())
        m_manager->SelectLocale(code);
    // The manager may have chosen another locale than the one asked for.
    if (m_manager)
        SelectLocale(m_manager->GetCurrentLocale());
}

void LookAndFeelHandler::OnThemePicked(QAction* action)
{
    const std::string code = action->property(CodeProperty).toString().toStdString();
    m_theme = code;
    if (m_manager && code != m_manager->GetCurrentTheme())
        m_manager->SelectTheme(code);
    // As with locales, the mark follows what the manager reports, which may differ from the entry
    // clicked.
    if (m_manager)
        SelectTheme(m_manager->GetCurrentTheme());
}

} // namespace Velmora::App
