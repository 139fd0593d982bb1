/*
 * Chooses the locale and theme, installs the matching translators and builds the style sheet for
 * the current theme. Select is the centre: it settles on valid values, stores them, swaps the
 * translators and only then tells the observers, so an observer that asks back sees the new state.
 * Available locales are found by listing the translations folder on each request, not from a
 * cache. The style sheet is likewise read and expanded on each call, first by including files and
 * then by replacing names.
 */
#include "LookAndFeelManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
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
} // namespace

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
    // Translators still installed are withdrawn from the application before their owner goes.
    UnloadTranslations();
}

QString LookAndFeelManager::TranslationsFolder() const
{
    return m_resources + "/translations";
}

std::vector<std::string> LookAndFeelManager::GetLocales() const
{
    // English is listed first and needs no file, as LoadTranslations installs nothing for it.
    std::vector<std::string> locales{"en"};
    const QDir folder(TranslationsFolder());
    const QString prefix = QString(ProgramDomain) + '_';
    for (const QString& file : folder.entryList({prefix + "*.qm"}, QDir::Files, QDir::Name)) {
        // For "Reelsmith_de.qm" the ten characters of the prefix are skipped and the three of
        // ".qm" cut off, leaving "de".
        const std::string code = file.mid(prefix.size()).chopped(3).toStdString();
        if (!code.empty() && std::find(locales.begin(), locales.end(), code) == locales.end())
            locales.push_back(code);
    }
    return locales;
}

const std::list<std::string>& LookAndFeelManager::GetLocaleList() const
{
    // The returned reference is to a member that the next call fills anew, so a caller that needs
    // the list longer must copy it.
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
    // A requested locale must match a listed code exactly. Otherwise the first two letters of the
    // system locale are tried, "de" for "de_DE", and then English, so the chosen code is never
    // empty.
    if (chosen.empty() || !available(chosen)) {
        const std::string system = QLocale::system().name().left(2).toStdString();
        chosen = available(system) ? system : "en";
    }
    const std::string chosenTheme = requestedTheme.empty() ? themeDark : requestedTheme;
    // The first call counts as a locale change, so translations are loaded and observers told even
    // when the result is English. The theme starts as dark, so a first choice of dark is not
    // reported.
    const bool localeChanged = chosen != m_locale || !m_selected;
    m_selected = true;
    const bool themeChanged = chosenTheme != m_theme;
    m_locale = chosen;
    m_theme = chosenTheme;
    if (localeChanged)
        LoadTranslations();
    // Observers may remove themselves or others while being told.
    if (localeChanged)
        m_observers.PerformForEachEventHandler(
            [this](ILookAndFeelObserver* o) { o->OnLocaleChanged(m_locale); });
    if (themeChanged)
        m_observers.PerformForEachEventHandler(
            [this](ILookAndFeelObserver* o) { o->OnThemeChanged(m_theme); });
}

void LookAndFeelManager::LoadTranslations()
{
    // The old translators go first, also for English, where nothing replaces them.
    UnloadTranslations();
    if (m_locale == "en")
        return;
    const QString locale = QString::fromStdString(m_locale);
    QStringList folders{TranslationsFolder(), QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
    // Each extra folder is put in front, so the last one given is searched first: extras A and B
    // give the order B, A, the program's own folder, Qt's folder.
    for (const std::string& extra : m_extraFolders)
        folders.prepend(QString::fromStdString(extra));
    for (const std::string& domain : m_domains) {
        auto translator = std::make_unique<QTranslator>();
        for (const QString& folder : folders) {
            // The first folder that holds the domain's file wins; later folders are not merged in.
            if (translator->load(QString::fromStdString(domain) + '_' + locale, folder))
                break;
        }
        // A domain without a file for this locale is skipped, and its texts stay untranslated.
        if (translator->isEmpty())
            continue;
        if (QCoreApplication::instance())
            QCoreApplication::installTranslator(translator.get());
        // The application keeps only a plain pointer to an installed translator; this list owns it
        // and keeps it alive. Qt asks the latest installed first, so a later domain wins over an
        // earlier one for the same text.
        m_translators.push_back(std::move(translator));
    }
    VLOG(30) << "Loaded " << m_translators.size() << " translation domains for " << m_locale;
}

void LookAndFeelManager::UnloadTranslations()
{
    // Each translator is removed from the application before the list destroys it.
    for (auto& translator : m_translators) {
        if (QCoreApplication::instance())
            QCoreApplication::removeTranslator(translator.get());
    }
    m_translators.clear();
}

namespace {

const QRegularExpression& IncludeLine()
{
    static const QRegularExpression include(
        QStringLiteral("^[ \\t]*@include[ \\t]+\"([^\"]+)\"[ \\t]*;[ \\t]*$"),
        QRegularExpression::MultilineOption);
    return include;
}

// Replaces every include line by the named file of the folder, itself expanded; a file is taken once.
QString ExpandIncludes(QString text, const QString& folder, QStringList& seen)
{
    QRegularExpressionMatch match;
    while ((match = IncludeLine().match(text)).hasMatch()) {
        const QString name = match.captured(1);
        QString included;
        if (!seen.contains(name)) {
            // The name is noted before the file is opened, and the list is shared by the nested
            // calls. Two files that include each other therefore end the recursion, and a repeated
            // include becomes empty text.
            seen << name;
            QFile file(folder + name);
            if (file.open(QIODevice::ReadOnly | QIODevice::Text))
                included = ExpandIncludes(QString::fromUtf8(file.readAll()), folder, seen);
            else
                LOG(WARNING) << "Style sheet " << (folder + name).toStdString() << " cannot be read";
        }
        // The inserted text has already been expanded, so the search, which starts again from the
        // top, finds only the include lines still left in this text.
        text.replace(match.capturedStart(), match.capturedLength(), included);
    }
    return text;
}

} // namespace

QString ExpandStyleSheet(const QString& sheet, const QString& folder, QMap<QString, QString>* names)
{
    QStringList seen;
    const QString text = ExpandIncludes(sheet, folder, seen);
    // "@name = value;" on a line of its own defines a name; a value may use the names before it.
    static const QRegularExpression definition(
        QStringLiteral("^[ \\t]*@([A-Za-z][A-Za-z0-9_]*)[ \\t]*=[ \\t]*([^\\n]*?)[ \\t]*;[ \\t]*(\\n|$)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression use(QStringLiteral("@([A-Za-z][A-Za-z0-9_]*)"));
    QMap<QString, QString> values;
    // Makes one pass and does not scan the inserted values again. An undefined name does not move
    // the copy position, so it goes into the output unchanged with the text that follows.
    auto substitute = [&values](const QString& input) {
        QString output;
        int last = 0;
        auto uses = use.globalMatch(input);
        while (uses.hasNext()) {
            const QRegularExpressionMatch found = uses.next();
            const auto value = values.constFind(found.captured(1));
            if (value == values.constEnd())
                continue;
            output += input.midRef(last, found.capturedStart() - last);
            output += *value;
            last = found.capturedEnd();
        }
        return output + input.midRef(last);
    };
    QString body;
    int last = 0;
    auto definitions = definition.globalMatch(text);
    while (definitions.hasNext()) {
        const QRegularExpressionMatch found = definitions.next();
        body += text.midRef(last, found.capturedStart() - last);
        // The value is resolved with the names known so far. After "@a = 4px;" the line "@b = @a
        // solid;" stores "4px solid", and a later change of @a does not alter @b.
        values.insert(found.captured(1), substitute(found.captured(2)));
        last = found.capturedEnd();
    }
    body += text.midRef(last);
    if (names)
        *names = values;
    // The body is filled in after all definitions are read, so a use above its definition is
    // replaced too, and a name defined twice has its last value throughout.
    return substitute(body);
}

std::string LookAndFeelManager::GetStyleSheet() const
{
    const QString styles = m_resources + "/Styles/";
    // The current theme's sheet is tried first, then the one under the fixed theme name. An empty
    // name is passed over.
    for (const QString& name : {QString::fromStdString(m_theme), QString::fromStdString(m_themeName)}) {
        QFile file(styles + name + ".qss");
        if (!name.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QString sheet = ExpandStyleSheet(QString::fromUtf8(file.readAll()), styles);
            // Relative image addresses in the sheet are taken from the styles folder.
            sheet.replace("url(:styles/", "url(" + styles);
            return sheet.toStdString();
        }
    }
    LOG(WARNING) << "No style sheet found in " << styles.toStdString();
    return {};
}

void LookAndFeelManager::AddObserver(ILookAndFeelObserver* observer)
{
    m_observers.RegisterEventHandler(observer);
}

void LookAndFeelManager::RemoveObserver(ILookAndFeelObserver* observer)
{
    m_observers.UnregisterEventHandler(observer);
}

} // namespace Velmora::App
