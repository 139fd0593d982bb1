/*
 * Checks the choice of language and theme from the manager through to the menus, and the expansion
 * of style sheets. The fixture writes a small resources folder and builds a manager on it. A
 * choice made on the manager, or by triggering a menu entry that the handler passes on, ends as
 * calls recorded by an observer. The style sheet test needs no manager: it expands texts against
 * files in a folder of its own.
 */
#include "ProgramShell/LookAndFeelHandler.h"
#include "ProgramShell/LookAndFeelManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

using namespace Velmora::App;

namespace {

// Both kinds of change go into one list, so a test can compare their order as well as their
// content.
struct Observer : ILookAndFeelObserver
{
    void OnLocaleChanged(const std::string& locale) override { calls.push_back("locale " + locale); }
    void OnThemeChanged(const std::string& theme) override { calls.push_back("theme " + theme); }
    std::vector<std::string> calls;
};

// A resources folder with translations for German and French (empty .qm files are not loaded,
// but they make the locales available).
class LookAndFeel : public ::testing::Test
{
protected:
    // The files are written before the manager is built on the folder. Each QFile closes at the
    // end of its loop pass, which puts its content on disk by then.
    void SetUp() override
    {
        ASSERT_TRUE(m_resources.isValid());
        QDir().mkpath(m_resources.filePath("translations"));
        QDir().mkpath(m_resources.filePath("Styles"));
        for (const char* name : {"Reelsmith_de.qm", "Reelsmith_fr.qm"}) {
            QFile file(m_resources.filePath(QString("translations/") + name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        for (const char* theme : {"dark", "light"}) {
            QFile file(m_resources.filePath(QString("Styles/") + theme + ".qss"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Each sheet carries its theme's name as the colour, so searching the loaded text for
            // "dark" tells which one is in use.
            file.write(QByteArray("QWidget { color: ") + theme + "; }");
        }
        m_manager = std::make_shared<LookAndFeelManager>(Velmora::ioPath::FromQString(m_resources.path()),
                                                         "dark", std::list<std::string>{"Reelsmith"},
                                                         std::list<std::string>{});
        // Every test starts from English and dark, whatever the system's language. No observer is
        // attached yet, so this choice is not in the recorded calls.
        m_manager->Select("en", ILookAndFeelManager::themeDark);
    }

    // Puts a "*" before each checked entry, so that one comparison covers texts, order and check
    // marks.
    static QStringList Entries(const QMenu& menu)
    {
        QStringList entries;
        for (QAction* action : menu.actions())
            entries << (action->isChecked() ? "*" : "") + action->text();
        return entries;
    }

    // Declared before the manager so that it is destroyed after it: the folder outlasts the
    // fixture's hold on the manager.
    QTemporaryDir m_resources;
    std::shared_ptr<LookAndFeelManager> m_manager;
};

} // namespace

TEST_F(LookAndFeel, ObserversHearOnlyWhatChangedLocaleFirst)
{
    EXPECT_EQ(m_manager->GetLocaleList(), (std::list<std::string>{"en", "de", "fr"}));
    Observer observer;
    m_manager->AddObserver(&observer);
    m_manager->Select("de", ILookAndFeelManager::themeLight);
    m_manager->Select("de", ILookAndFeelManager::themeLight);
    m_manager->SelectTheme(ILookAndFeelManager::themeDark);
    m_manager->SelectLocale("xx"); // not available: the system's language or English
    // The first Select changes both values and gives two calls, the repeated one gives none, and
    // the theme change and the fallback to English give one each: four in all.
    EXPECT_EQ(observer.calls,
              (std::vector<std::string>{"locale de", "theme light", "theme dark", "locale en"}));
    EXPECT_NE(m_manager->GetStyleSheet().find("dark"), std::string::npos);

    // Switching to French would be a fifth call if the observer were still registered.
    m_manager->RemoveObserver(&observer);
    m_manager->SelectLocale("fr");
    EXPECT_EQ(observer.calls.size(), 4u);
}

TEST_F(LookAndFeel, TheLanguageMenuListsLocalesInTheirOwnLanguageAndSwitchesTheManager)
{
    QMenu languages, themes;
    Observer observer;
    m_manager->AddObserver(&observer);
    {
        // The handler lives in an inner scope, so the menus can be looked at after its destructor
        // has run.
        LookAndFeelHandler handler(m_manager, &languages, &themes, nullptr);
        handler.SetLocaleList(m_manager->GetLocaleList());
        handler.SelectLocale(m_manager->GetCurrentLocale());
        handler.SelectTheme(m_manager->GetCurrentTheme());
        EXPECT_EQ(Entries(languages), (QStringList{"*English", "Deutsch", "Fran\u00e7ais"}));
        EXPECT_EQ(Entries(themes), (QStringList{"*Dark", "Light"}));

        // Triggering acts like a click on the second entry, "Deutsch". The handler has to switch
        // the manager, and the check mark has to follow.
        languages.actions().at(1)->trigger();
        EXPECT_EQ(m_manager->GetCurrentLocale(), "de");
        EXPECT_EQ(Entries(languages), (QStringList{"English", "*Deutsch", "Fran\u00e7ais"}));
        themes.actions().at(1)->trigger();
        EXPECT_EQ(m_manager->GetCurrentTheme(), "light");
        // One call per click: updating the check marks must not select again and notify twice.
        EXPECT_EQ(observer.calls, (std::vector<std::string>{"locale de", "theme light"}));

        // A new list replaces the entries; Refresh keeps the check mark on the current one.
        handler.SetLocaleList({"en", "de"});
        handler.Refresh();
        EXPECT_EQ(Entries(languages), (QStringList{"English", "*Deutsch"}));
    }
    // The handler takes its entries with it; the menus stay.
    EXPECT_TRUE(languages.actions().isEmpty());
    EXPECT_TRUE(themes.actions().isEmpty());
    // The manager was given a plain pointer to a local object, so it is removed before that object
    // goes.
    m_manager->RemoveObserver(&observer);
}

// Both menus are null here, so the handler's calls have to work without touching one. A code with
// no known language is shown as it stands.
TEST_F(LookAndFeel, AHandlerWithoutMenusStillTracksTheChoice)
{
    LookAndFeelHandler handler(m_manager, nullptr, nullptr, nullptr);
    handler.SetLocaleList(m_manager->GetLocaleList());
    handler.SelectLocale("fr");
    handler.Refresh();
    EXPECT_EQ(LookAndFeelHandler::LocaleDisplayName("de"), "Deutsch");
    EXPECT_EQ(LookAndFeelHandler::LocaleDisplayName("zz"), "zz");
}

TEST(StyleSheetExpansion, IncludesNamesAndTheirUses)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto write = [&](const char* name, const QByteArray& text) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("rules.qss", "QLabel { color: @text; }\n@include \"more.qss\";\n");
    // The two files include each other, which would never end if a file could come in twice. The
    // second include of rules.qss becomes nothing, and the line ends left after both include lines
    // make the blank lines in the third case.
    write("more.qss", "QMenu { background: @menu; }\n@include \"rules.qss\";\n");
    struct Case
    {
        const char* sheet;
        const char* expected;
    };
    const Case cases[] = {
        // Names are replaced wherever they are used; a longer name is not taken for a shorter one.
        {"@text = #eee;\n@textMuted = #aaa;\nQLabel { color: @text; } QLineEdit { color: @textMuted; }",
         "QLabel { color: #eee; } QLineEdit { color: #aaa; }"},
        // A value may use the names before it; an unknown name stays as it is.
        {"@accent = #2a6fdb;\n@focus = 1px solid @accent;\nQLineEdit { border: @focus; color: @nope; }",
         "QLineEdit { border: 1px solid #2a6fdb; color: @nope; }"},
        // Included rules see the names the including sheet defines; each file comes in once.
        {"@text = #fff;\n@menu = #222;\n@include \"rules.qss\";",
         "QLabel { color: #fff; }\nQMenu { background: #222; }\n\n\n"},
        // A missing file is left out.
        {"@include \"missing.qss\";\nQWidget {}", "\nQWidget {}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandStyleSheet(c.sheet, folder.path() + "/").toStdString(), c.expected) << c.sheet;

    // The optional map receives the names without their "@" and with values already expanded: @b
    // becomes "1px solid". Nothing is included, so no folder is needed.
    QMap<QString, QString> names;
    ExpandStyleSheet("@a = 1px;\n@b = @a solid;\n", QString(), &names);
    EXPECT_EQ(names, (QMap<QString, QString>{{"a", "1px"}, {"b", "1px solid"}}));
}
