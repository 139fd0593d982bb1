// The window's menus as a user meets them: the menu bar, the top panel's menus, the list's
// context menu; every entry triggered and its effect observed through signals, the recording
// system actions and the list itself.
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/OutputPathEditor.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "ConsumerFacade/PresetStorage.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/DvdVolumes.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/AboutBoxDialog.h"
#include "ProgramShell/ILinksManager.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/DialogAnswerer.h"
#include "Support/ModelItems.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Velmora;
using Test::WaitFor;

namespace {

// Addresses are made up from the key, and opening one goes through the system actions.
class FakeLinks : public App::ILinksManager
{
public:
    // The key becomes the last part of the address, so two keys never share one and a test can
    // rebuild the expected address from the key alone.
    QString GetUrl(int key) const override { return QString("https://links.test/%1").arg(key); }
    // Goes through the system actions rather than straight to the desktop, so the fixture's fake
    // records the call and its argument, and the tests read both back from its list of calls.
    bool OpenUrl(int key) const override { return Util::SystemActions()->OpenUrl(QUrl(GetUrl(key))); }
};

// One menu entry, either as a table expects it or as read from a live menu. Text and shortcut are
// compared directly; the name is compared separately, through Names().
struct Entry
{
    // Filled in only by the expected tables. VisibleEntries() leaves it null, so it must not be
    // read from the entries that function returns.
    const char* name;
    QString text;
    // The key in portable spelling, such as "Ctrl+O"; empty when the entry has no shortcut.
    QString shortcut;
};

// Reads what a user would see, in menu order. It skips separators and hidden actions by the same
// test as Names(), so index i in both results means the same action; change one filter and the
// other has to follow.
QList<Entry> VisibleEntries(const QMenu* menu)
{
    QList<Entry> entries;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        // PortableText gives the same spelling on each platform and in each language, whereas
        // native text would make the expected tables depend on the desktop running the tests.
        entries.append({nullptr, action->text(), action->shortcut().toString(QKeySequence::PortableText)});
    }
    return entries;
}

// Lists the visible entries by object name. For an entry that opens a submenu the name is taken
// from the submenu, not from the action, which is why names such as "menuWhen_complete" or
// "m_localesMenu" appear among the action names.
QStringList Names(const QMenu* menu)
{
    QStringList names;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible())
            names << (action->menu() ? action->menu()->objectName() : action->objectName());
    }
    return names;
}

// Looks only at the menu's direct actions and does not go down into submenus, so an entry of a
// submenu must be looked up in that submenu. Hidden actions are found too, unlike in Names(). The
// result is null when nothing has the name.
QAction* Find(const QMenu* menu, const QString& name)
{
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// Gives each test a shown window on a model of its own, joined by a mediator, with settings,
// links, message answers and system actions replaced by test versions. Sources and outputs live in
// temporary folders that go away with the fixture.
class MainWindowMenusTest : public ::testing::Test
{
protected:
    // The settings and customization overrides are installed before the window is built, so that
    // anything the constructor reads through Presets already comes from the test. The mediator
    // comes after the window because it is given a reference to it.
    void SetUp() override
    {
        ASSERT_TRUE(m_sources.isValid());
        ASSERT_TRUE(m_outputs.isValid());
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
        // The counter lasts as long as the process, so the tests get "MainWindowMenusTest1",
        // "MainWindowMenusTest2" and so on, and a value one test writes is not stored under the
        // name another test uses.
        static int run = 0;
        m_settings =
            std::make_shared<App::SettingsManager>(QString("MainWindowMenusTest%1").arg(++run), "Velmora");
        Presets::SetSettingsOverride(m_settings);
        // Only the default preset has an answer; every other key gets an empty string.
        Presets::SetCustomizationOverride([](const std::string& key) {
            return key == "DEFAULT_PRESET_ID" ? std::string("mp4_h264_same") : std::string();
        });
        m_window = std::make_unique<MainForm>(m_model);
        m_window->SetSettingsManager(m_settings);
        m_window->SetLinksManager(std::make_shared<FakeLinks>());
        m_mediator = std::make_unique<TranscoderMediator>(nullptr, *m_window, m_model);
        m_window->resize(1180, 720);
        m_window->show();
        // Sends the output to the temporary folder instead of whatever destination the window
        // would start with.
        m_window->OnDestinationDirectoryChanged(m_outputs.path(), false);
    }

    // Takes things down in the reverse order of SetUp: the mediator refers to the window and goes
    // first, then the window, and the overrides are lifted only when nothing built on them is
    // left.
    void TearDown() override
    {
        // The DVD test installs a source that refers to a local variable of its own body. That
        // variable is gone by now, so the source is dropped before anything else happens.
        Util::SetMountedVolumesSource({});
        m_mediator.reset();
        m_window.reset();
        Presets::SetSettingsOverride(nullptr);
        Presets::SetCustomizationOverride({});
    }

    // Puts a copy of a fixture into the temporary source folder under the wanted name and returns
    // its path. QFile::copy does not overwrite, so the names used within one test have to differ.
    QString Source(const QString& fixture, const QString& name)
    {
        const QString path = m_sources.filePath(name);
        QFile::copy(Velmora::Test::FixturePath(fixture), path);
        return path;
    }

    // Adds the files and waits until every row is ready.
    void AddReady(const QStringList& files)
    {
        // Counting from what is already there lets a test add files more than once: with two rows
        // present and one file added, the wait is for three. A failed ASSERT here leaves only this
        // helper, and the calling test carries on.
        const size_t before = m_model.GetItemCount();
        m_window->AddFiles(files);
        ASSERT_TRUE(WaitFor([&] {
            return m_model.GetItemCount() == before + size_t(files.size()) && Ui().start->isEnabled();
        }));
    }

    // Makes the row both the only selected one and the current one. Clearing the selection does
    // not move the current index, so the two are set separately.
    void SelectRow(int row)
    {
        QItemSelectionModel* selection = Ui().files->selectionModel();
        selection->clearSelection();
        const QModelIndex index = Ui().files->model()->index(row, 0);
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Ui().files->setCurrentIndex(index);
        // Delivers queued signals and posted events, so that what follows the selection is up to
        // date before the test looks at it.
        QCoreApplication::processEvents();
    }

    // Asks the list for its context menu at the row (the list's own request, which also comes
    // while its viewport is blocked) and hands the open menu to `inspect`.
    bool WithContextMenu(int row, const std::function<void(QMenu&)>& inspect)
    {
        // The centre of the row in viewport coordinates. The row must be laid out in the view,
        // since visualRect() gives an empty rectangle for an index that is not shown.
        const QPoint pos = Ui().files->visualRect(Ui().files->model()->index(row, 0)).center();
        // A signal can be invoked by name through the meta-object. The position travels with it,
        // so the menu is asked for this row whatever row is selected.
        return WhileMenuOpen(inspect, [&] {
            QMetaObject::invokeMethod(Ui().files, "customContextMenuRequested", Q_ARG(QPoint, pos));
        });
    }

    // Runs `open`, which may block in the menu's own event loop, and calls `inspect` from inside
    // that loop. Returns whether a menu really came up; when none did, `inspect` is not called, so
    // checks placed inside it prove nothing unless the result is checked too.
    bool WhileMenuOpen(const std::function<void(QMenu&)>& inspect, const std::function<void()>& open)
    {
        bool opened = false;
        // The timer has to be set before `open` runs. A menu started with exec() holds up the
        // caller until it closes, so only something already waiting in the event queue can reach
        // it.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                opened = true;
                inspect(*menu);
                // Closing the menu ends its event loop and lets `open` return; without this a menu
                // run with exec() would wait for a user for ever.
                menu->close();
            }
        });
        open();
        // When `open` shows no menu, or one that does not block, the timer has not fired yet. It
        // fires here, while the local variables it refers to still exist.
        QCoreApplication::processEvents();
        return opened;
    }

    // A right click (a context-menu event) on the widget.
    bool WithContextMenuAt(QWidget* target, QPoint pos, const std::function<void(QMenu&)>& inspect)
    {
        // The event is sent, not posted, so the widget's handler, and with it any menu that
        // handler runs, takes place inside the call.
        return WhileMenuOpen(inspect, [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
            QApplication::sendEvent(target, &event);
        });
    }

    // A picture of the window with the open menu drawn where it shows.
    void SaveMenuShot(QMenu* menu, const QString& name)
    {
        // A menu shown with popup() returns at once, so the picture waits until it is visible.
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); })) << name.toStdString();
        const QPoint origin = m_window->mapToGlobal(QPoint(0, 0));
        // An open menu is a window of its own and its position is in screen coordinates; taking
        // away the window's origin puts both into the same system.
        const QRect menuRect(menu->pos() - origin, menu->size());
        // The picture covers both, even where the menu sticks out. A 200 by 300 menu at (-20, 30)
        // over the 1180 by 720 window gives a 1200 by 720 picture that starts at x = -20, so the
        // window is drawn at (20, 0) and the menu at (0, 30).
        const QRect all = QRect(QPoint(0, 0), m_window->size()).united(menuRect);
        QPixmap shot(all.size());
        // A new pixmap has undefined contents, and the corners that neither the window nor the
        // menu covers would otherwise show them.
        shot.fill(Qt::black);
        QPainter painter(&shot);
        painter.drawPixmap(-all.topLeft(), m_window->grab());
        painter.drawPixmap(menuRect.topLeft() - all.topLeft(), menu->grab());
        // Painting has to be finished before the pixmap is saved.
        painter.end();
        EXPECT_TRUE(shot.save(Velmora::Test::ArtefactFolder() + "/menu_" + name + ".png"));
    }

    Ui_MainFormClass& Ui() { return m_window->GetUi(); }

    // Members are destroyed from the last to the first, so the model outlives the window and the
    // mediator that refer to it, and the system actions stay replaced until the end.
    Util::ScopedSystemActions m_systemActions;
    // Message boxes are answered Yes unless a test changes that with AnswerEveryMessage(). File
    // dialogs and modal windows get their answers from the queue a test fills beforehand.
    Velmora::Test::DialogAnswerer m_alerts{QMessageBox::Yes};
    std::shared_ptr<App::SettingsManager> m_settings;
    QTemporaryDir m_sources;
    QTemporaryDir m_outputs;
    TranscoderModel m_model;
    std::unique_ptr<MainForm> m_window;
    std::unique_ptr<TranscoderMediator> m_mediator;
};

} // namespace

// Checks the menu bar against a written table: titles, then for each menu the order, names, texts
// and shortcuts of its visible entries. Adding, moving or renaming an entry means changing the
// table as well.
TEST_F(MainWindowMenusTest, MenuBarHoldsEveryEntryWithItsTextAndKey)
{
    QStringList titles;
    for (QAction* action : Ui().menuBar->actions())
        titles << action->text();
    // Texts are compared exactly, including the space that some of them begin with.
    EXPECT_EQ(titles, (QStringList{"File", " Edit", "Convert", "Playback", "Settings", "Window", "Help"}));

    struct Menu
    {
        QMenu* menu;
        QList<Entry> entries;
    };
    // Each row holds a menu and its entries from top to bottom. A submenu stands in its parent
    // under its own object name, and "When complete" also has a row of its own because the check
    // does not go down into submenus.
    const Menu menus[] = {
        {Ui().menuFile,
         {{"actionAdd_Video", "Add Video...", "Ctrl+O"},
          {"actionAdd_Audio", "Add Audio...", ""},
          {"actionAdd_DVD", "Add DVD...", ""},
          {"actionAdd_Image", "Add Image...", ""},
          {"actionAdd_Folder", "Add Folder...", "Ctrl+F"},
          {"actionFile_Information", "File Information", ""},
          {"action_Quit_Velmora_Reelsmith", " Quit", "Ctrl+Q"}}},
        {Ui().menuEdit,
         {{"actionTrim", "Trim", ""},
          {"actionRotate", "Rotate", ""},
          {"actionStabilization", "Stabilization", ""},
          {"actionWatermark", "Watermark", ""},
          {"actionCrop", "Crop", ""},
          {"actionAdjustments", "Adjustments", ""},
          {"actionAudio", "Audio", ""},
          {"actionSubtitles", "Subtitles", ""},
          {"actionEffects", "Effects", ""},
          {"actionDuplicate", "Duplicate", "Ctrl+D"},
          {"actionRemove", "Remove", "Del"},
          {"actionRemove_All", "Remove All", "Shift+Del"},
          {"actionSelect_All", "Select All", "Ctrl+A"}}},
        {Ui().menuConvert,
         {{"actionConvert", "Convert", "Ctrl+F5"},
          {"actionStop", "Stop", ""},
          {"actionPause", "Pause", ""},
          {"menuWhen_complete", "When complete", ""}}},
        {Ui().menuWhen_complete,
         {{"actionDoNothing", "Do nothing", ""},
          {"actionShutDown", "Shut down", ""},
          {"actionDoHybernate", "Hibernate", ""}}},
        {Ui().menuPlayback, {{"actionShow_Player", " Show Player", ""}}},
        {Ui().menuTools,
         {{"actionPreferences", " Preferences...", ""},
          {"actionWatch_Folder", " Watch Folder", ""},
          {"m_localesMenu", " Language", ""}}},
        {Ui().menuWindow,
         {{"actionMinimize", "Minimize", "Ctrl+M"},
          {"actionZoom", "Zoom", ""},
          {"actionBring_all_to_Front", "Bring to Front", ""}}},
        {Ui().menuHelp,
         {{"actionHelp_mac", " Help Topics", "F1"},
          {"actionFAQ_mac", " FAQ", ""},
          {"actionContact_support_mac", " Contact support", ""},
          {"leave_feedback_mac", " Leave Feedback", ""},
          {"action_Check_For_Updates_mac", " Check for Updates", ""},
          {"action_About_Velmora_Reelsmith", " About product", ""}}},
    };
    for (const Menu& menu : menus) {
        // Names the menu in every failure below, since the same checks run for each of them.
        SCOPED_TRACE(menu.menu->objectName().toStdString());
        const QList<Entry> seen = VisibleEntries(menu.menu);
        // Stops the test on a different count, because the loop below uses one index for both
        // lists and would run past the end of the shorter one. The message lists the names found,
        // which shows what was added or lost.
        ASSERT_EQ(seen.size(), menu.entries.size()) << Names(menu.menu).join(", ").toStdString();
        const QStringList names = Names(menu.menu);
        for (int i = 0; i < seen.size(); ++i) {
            const QString expectedName = menu.entries[i].name;
            EXPECT_EQ(names[i], expectedName);
            EXPECT_EQ(seen[i].text, menu.entries[i].text) << expectedName.toStdString();
            EXPECT_EQ(seen[i].shortcut, menu.entries[i].shortcut) << expectedName.toStdString();
        }
    }
    // Nothing of another desktop's application menu is shown.
    EXPECT_EQ(m_window->findChild<QMenu*>("menuMacOSMenu"), nullptr);
    // Fails only if the action is visible and also sits on some widget. An action that belongs to
    // no menu or toolbar may stay visible by its own flag, since nobody can see it.
    EXPECT_FALSE(Ui().action_Hide->isVisible() && !Ui().action_Hide->associatedWidgets().isEmpty());
}

// Walks through the entries in one long session where the steps build on each other: two files are
// added, Duplicate makes three, and the last steps need all three to be there before Remove
// empties the list.
TEST_F(MainWindowMenusTest, EachEnabledEntryDoesWhatItSays)
{
    AddReady({Source("video_tone.mp4", "a.mp4"), Source("video_2s.mp4", "b.mp4")});
    SelectRow(0);
    // A reference to the recorder's own list, so that clear() below empties the recorder and not a
    // copy.
    auto& calls = m_systemActions.Fake().calls;

    // Links and the windows they open.
    struct Link
    {
        QAction* action;
        int key;
    };
    for (const Link& link : {Link{Ui().actionHelp_mac, HELP_URL_menu}, Link{Ui().actionFAQ_mac, FAQ_URL_menu},
                             Link{Ui().actionContact_support_mac, CONTACT_SUPPORT_menu}}) {
        // Emptied for each link, so that exactly one call afterwards proves this entry opened one
        // address, and the one for its own key.
        calls.clear();
        ASSERT_TRUE(link.action->isEnabled()) << link.action->objectName().toStdString();
        link.action->trigger();
        ASSERT_EQ(calls.size(), 1) << link.action->objectName().toStdString();
        EXPECT_EQ(calls[0].action, "OpenUrl");
        EXPECT_EQ(calls[0].arguments, QStringList{QString("https://links.test/%1").arg(link.key)});
    }
    QString aboutUrl;
    // The handler must be in place before the entry is triggered, because the box is modal and
    // would otherwise have nobody to answer it. The cast to a reference throws if some other
    // dialog comes up.
    m_alerts.Modal([&](QDialog& box) { aboutUrl = dynamic_cast<App::AboutBoxDialog&>(box).GetUrl(); });
    Ui().action_About_Velmora_Reelsmith->trigger();
    EXPECT_EQ(aboutUrl, QString("https://links.test/%1").arg(HOMEPAGE_URL_menuabout));

    // Entries that hand their request on as signals.
    struct Signal
    {
        QAction* action;
        const char* signal;
    };
    // The signals have different signatures, so they are named with SIGNAL() strings, which fit in
    // one table where member pointers of different types would not.
    const Signal signalEntries[] = {
        {Ui().action_Check_For_Updates_mac, SIGNAL(CheckForUpdatesRequested())},
        {Ui().actionDuplicate, SIGNAL(DuplicateRowsTriggered())},
        {Ui().actionFile_Information, SIGNAL(FileInfoClickedInMenu(uint32_t))},
    };
    for (const Signal& entry : signalEntries) {
        QSignalSpy spy(m_window.get(), entry.signal);
        // Sends the signal a real opening of the menu would send, so that whatever refreshes the
        // Edit entries has run before one is triggered.
        Ui().menuEdit->aboutToShow();
        entry.action->trigger();
        EXPECT_EQ(spy.count(), 1) << entry.action->objectName().toStdString();
    }
    // Closes any dialog these entries left open under the window, so that it does not stay in
    // front during the steps below.
    for (auto* dialog : m_window->findChildren<QDialog*>())
        dialog->close();
    EXPECT_EQ(m_model.GetItemCount(), 3u) << "Duplicate added a row";

    // Adding from the File menu opens the matching dialog.
    const size_t askedBefore = m_alerts.Asked().size();
    // Answers are queued in the order the entries are triggered: three file dialogs, then one
    // folder dialog. All are empty, as when the user cancels, so the list still has its three
    // items afterwards.
    m_alerts.OpenFiles({}).OpenFiles({}).OpenFiles({}).Folder(QString());
    for (QAction* add :
         {Ui().actionAdd_Video, Ui().actionAdd_Audio, Ui().actionAdd_Image, Ui().actionAdd_Folder})
        add->trigger();
    // Four more dialogs asked for and no answer left over: each entry opened one dialog, of the
    // kind that was queued.
    EXPECT_EQ(m_alerts.Asked().size(), askedBefore + 4);
    EXPECT_EQ(m_alerts.Pending(), 0u);

    // The when-complete choice, wherever made, shows everywhere.
    std::vector<WhenCompleteMode> modes;
    QObject::connect(m_window.get(), &MainForm::WhenCompleteModeChanged,
                     [&](WhenCompleteMode mode) { modes.push_back(mode); });
    // One choice is made in the menu bar and the other in the window's own when-complete menu. The
    // recorded modes must come in that order, and the last one must then be checked in the menu
    // bar and in the settings menu too.
    Ui().actionDoHybernate->trigger();
    Find(m_window->GetWhenCompleteMenu(), "actionShutDown")->trigger();
    EXPECT_EQ(modes, (std::vector<WhenCompleteMode>{WhenCompleteHibernate, WhenCompleteShutDown}));
    EXPECT_TRUE(Ui().actionShutDown->isChecked());
    EXPECT_FALSE(Ui().actionDoHybernate->isChecked());
    QMenu* settingsWhenComplete = m_window->GetSettingsMenu()->findChild<QMenu*>("afterConversionMenu");
    ASSERT_NE(settingsWhenComplete, nullptr);
    EXPECT_TRUE(Find(settingsWhenComplete, "actionShutDown")->isChecked());
    // Goes back to doing nothing, so the rest of the test does not run with shutting down chosen.
    Ui().actionDoNothing->trigger();

    // Window entries act on the window.
    Ui().actionZoom->trigger();
    EXPECT_TRUE(WaitFor([&] { return m_window->isMaximized(); }));
    // The same entry undoes itself. The window system may change the state later, so each change
    // is waited for instead of being read at once.
    Ui().actionZoom->trigger();
    EXPECT_TRUE(WaitFor([&] { return !m_window->isMaximized(); }));
    Ui().actionMinimize->trigger();
    EXPECT_TRUE(WaitFor([&] { return m_window->isMinimized(); }));
    Ui().actionBring_all_to_Front->trigger();
    EXPECT_TRUE(WaitFor([&] { return !m_window->isMinimized(); }));

    // Select All, then Remove asks nothing and takes every row; Remove All asks first.
    ASSERT_TRUE(WaitFor([&] { return Ui().files->model()->rowCount() == 3; }));
    Ui().actionSelect_All->trigger();
    EXPECT_EQ(Ui().files->selectionModel()->selectedRows(0).size(), 3);
    // Messages are counted from here, so only what Remove All asks is measured.
    const size_t alertsBefore = m_alerts.Messages().size();
    m_alerts.AnswerEveryMessage(QMessageBox::No);
    Ui().menuEdit->aboutToShow();
    ASSERT_TRUE(Ui().actionRemove_All->isEnabled());
    Ui().actionRemove_All->trigger();
    ASSERT_EQ(m_alerts.Messages().size(), alertsBefore + 1) << "Remove All asks while the list is not empty";
    EXPECT_EQ(m_model.GetItemCount(), 3u) << "answered No: the list stays";
    m_alerts.AnswerEveryMessage(QMessageBox::Yes);
    // Select All is still in effect because the No above left the list alone, so Remove takes all
    // three rows.
    Ui().actionRemove->trigger();
    EXPECT_TRUE(WaitFor([&] { return m_model.GetItemCount() == 0; }));
}

// Covers the settings, add-media and tools menus of the top panel: which entries they show, that
// each has an icon, and where the links and dialogs lead.
TEST_F(MainWindowMenusTest, TopPanelMenusHoldTheirEntriesAndEachDoesWhatItSays)
{
    AddReady({Source("video_tone.mp4", "a.mp4")});
    SelectRow(0);
    auto& calls = m_systemActions.Fake().calls;
    // Returns the visible entries that have no icon, so an empty list is the good result and a
    // failure names the entries that lack one.
    auto pictured = [](const QMenu* menu) {
        QStringList bare;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isVisible() && action->icon().isNull())
                bare << action->objectName();
        return bare;
    };

    // The settings menu: its entries in order, each with its picture.
    QMenu* settings = m_window->GetSettingsMenu();
    EXPECT_EQ(
        Names(settings),
        (QStringList{"actionPreferences", "m_localesMenu", "afterConversionMenu", "actionHelp", "actionFAQ",
                     "actionContactSupport", "actionLeaveFeedback", "actionCheckForUpdates",
                     "visitHomePageAction", "socialNetworksMenu", "actionAbout"}));
    EXPECT_EQ(pictured(settings), QStringList());
    QMenu* social = settings->findChild<QMenu*>("socialNetworksMenu");
    ASSERT_NE(social, nullptr);
    // Its links, the social networks' included, each open their own address.
    struct Link
    {
        const QMenu* menu;
        const char* name;
        int key;
    };
    // Each link says which menu holds it, because Find() does not look into submenus and the
    // social entries are only found in theirs.
    const Link links[] = {{settings, "actionHelp", HELP_URL_menu},
                          {settings, "actionFAQ", FAQ_URL_menu},
                          {settings, "actionContactSupport", CONTACT_SUPPORT_menu},
                          {settings, "visitHomePageAction", HOMEPAGE_URL_menu},
                          {social, "visitVkontakteAction", VKONTAKTE_URL_menu},
                          {social, "visitOdnoklassnikiAction", ODNOKLASSNIKI_URL_menu},
                          {social, "visitFacebookAction", FACEBOOK_URL_menu},
                          {social, "visitInstagramAction", INSTAGRAM_URL_menu},
                          {social, "visitYoutubeAction", YOU_TUBE_URL_menu}};
    for (const Link& link : links) {
        calls.clear();
        QAction* action = Find(link.menu, link.name);
        ASSERT_NE(action, nullptr) << link.name;
        action->trigger();
        ASSERT_EQ(calls.size(), 1) << link.name;
        EXPECT_EQ(calls[0].action, "OpenUrl") << link.name;
        EXPECT_EQ(calls[0].arguments, QStringList{QString("https://links.test/%1").arg(link.key)})
            << link.name;
    }
    QSignalSpy updates(m_window.get(), &MainForm::CheckForUpdatesRequested);
    Find(settings, "actionCheckForUpdates")->trigger();
    EXPECT_EQ(updates.count(), 1);
    QString aboutUrl;
    m_alerts.Modal([&](QDialog& box) { aboutUrl = dynamic_cast<App::AboutBoxDialog&>(box).GetUrl(); });
    Find(settings, "actionAbout")->trigger();
    EXPECT_EQ(aboutUrl, QString("https://links.test/%1").arg(HOMEPAGE_URL_menuabout));

    // The add-media menu, rebuilt as it opens: each entry asks for its kind of file.
    QMenu* add = m_window->GetAddMediaMenu();
    // Opening is imitated by its signal alone. The entries and the DVD submenu are looked up only
    // after it, since the rebuild may replace what was there before.
    add->aboutToShow();
    EXPECT_EQ(Names(add),
              (QStringList{"addVideoAction", "addAudioAction", "addImagesAction", "addDvdMenu",
                           "addFolderAction"}));
    EXPECT_EQ(pictured(add), QStringList());
    QStringList dialogs;
    // Video, audio and pictures are looked for where the user keeps each (folders that exist).
    for (auto location :
         {QStandardPaths::MoviesLocation, QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation})
        QDir().mkpath(QStandardPaths::writableLocation(location));
    const size_t askedBefore = m_alerts.Asked().size();
    // Five answers for five entries: three file dialogs, one folder dialog for Add Folder and one
    // for the DVD folder entry, which is triggered last.
    m_alerts.OpenFiles({}).OpenFiles({}).OpenFiles({}).Folder(QString()).Folder(QString());
    QMenu* dvd = add->findChild<QMenu*>("addDvdMenu");
    ASSERT_NE(dvd, nullptr);
    for (QAction* action :
         {Find(add, "addVideoAction"), Find(add, "addAudioAction"), Find(add, "addImagesAction"),
          Find(add, "addFolderAction"), Find(dvd, "addDVDFolderAction")})
        action->trigger();
    // Joins each title with its start folder, so two dialogs count as the same only if both agree.
    for (size_t i = askedBefore; i < m_alerts.Asked().size(); ++i)
        dialogs << m_alerts.Asked()[i].title + " in " + m_alerts.Asked()[i].folder;
    EXPECT_EQ(dialogs.size(), 5) << dialogs.join(", ").toStdString();
    // Joined before removeDuplicates() changes the list, so that a failure message still shows all
    // the dialogs.
    const QString asked = dialogs.join(" | ");
    // removeDuplicates() returns how many strings it took out; zero means that all were different.
    EXPECT_EQ(dialogs.removeDuplicates(), 0) << "each entry opens its own dialog: " << asked.toStdString();

    // The Tools menu: the nine effects and the watch folder, each with its picture.
    QMenu* tools = m_window->GetToolsMenu();
    tools->aboutToShow();
    EXPECT_EQ(Names(tools),
              (QStringList{"trimAction", "rotateAction", "stabilizerAction", "watermarkAction", "cropAction",
                           "adjustColorsAction", "adjustAudioAction", "subtitlesAction", "effectsAction",
                           "watchFolderAction"}));
    QStringList texts;
    for (const Entry& entry : VisibleEntries(tools))
        texts << entry.text;
    // The wording differs from the Edit menu for the same effects: "Flip and Rotate" here is
    // "Rotate" there, and "Audio Adjustments" is "Audio".
    EXPECT_EQ(texts,
              (QStringList{"Trim", "Flip and Rotate", "Stabilization", "Watermark", "Crop", "Adjustments",
                           "Audio Adjustments", "Subtitles", "Effects", "Watch Folder"}));
    EXPECT_EQ(pictured(tools), QStringList());
}

// Drives Convert, Pause, Resume and Stop on a window that no mediator is attached to. The test
// plays the model's part by handing the window its status, and watches only the signals that come
// out.
TEST_F(MainWindowMenusTest, ConvertEntriesDriveTheBatch)
{
    // A window of its own, so that nothing really converts.
    TranscoderModel model;
    MainForm window(model);
    window.SetSettingsManager(m_settings);
    Ui_MainFormClass& ui = window.GetUi();
    QSignalSpy started(&window, &MainForm::ConvertStartClicked);
    QSignalSpy paused(&window, &MainForm::ConvertPauseClicked);
    QSignalSpy resumed(&window, &MainForm::ConvertResumeClicked);
    QSignalSpy stopped(&window, &MainForm::ConvertStopClicked);
    // The status is a set of bits. With this one, 5 in all, Stop must be disabled while Convert
    // still sends its signal; with 25 further down, Convert must be disabled.
    window.OnTranscoderModelStatusChanged(1 | 4);
    EXPECT_FALSE(ui.actionStop->isEnabled());
    ui.actionConvert->trigger();
    EXPECT_EQ(started.count(), 1);
    window.OnTranscoderModelStatusChanged(1 | 8 | 16);
    EXPECT_FALSE(ui.actionConvert->isEnabled());
    ui.actionPause->trigger();
    EXPECT_EQ(paused.count(), 1);
    // No new status was sent since the trigger, so the window itself swaps Pause for Resume, and
    // swaps them back below.
    EXPECT_FALSE(ui.actionPause->isVisible()) << "the menu offers Resume while paused";
    ASSERT_TRUE(ui.actionResume->isVisible());
    ui.actionResume->trigger();
    EXPECT_EQ(resumed.count(), 1);
    EXPECT_TRUE(ui.actionPause->isVisible());
    EXPECT_FALSE(ui.actionResume->isVisible());
    // Stopping asks first. The fixture's default answer is Yes, and the signal is expected after
    // it.
    ui.actionStop->trigger();
    EXPECT_EQ(stopped.count(), 1) << "answered Yes";
}

TEST_F(MainWindowMenusTest, ARepeatedStatusChangesNoWidgetsState)
{
    // While analysing, every finished probe announces the same status: nothing of the window may
    // change back and forth (each change repaints it).
    AddReady({Source("video_tone.mp4", "a.mp4")});
    constexpr uint analysing = TMS_HAS_ITEMS | TMS_ANALYSING | TMS_HAS_READY_ITEMS;
    // The first announcement may change widgets and is sent before the filter is installed; only
    // the repeats after it must change nothing.
    m_window->OnTranscoderModelStatusChanged(analysing);
    // Collects the names of widgets whose enabled state changes. Qt sends this event only on a
    // real change, so setting the same value again is not counted.
    struct Changes : QObject
    {
        QStringList changed;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::EnabledChange && watched->isWidgetType())
                changed << watched->objectName();
            // Returning false lets every event go on to its receiver; the filter only watches.
            return false;
        }
    } changes;
    // A filter on the application object sees the events of all objects in the main thread, so no
    // widget of the window has to be listed.
    qApp->installEventFilter(&changes);
    for (int i = 0; i < 3; ++i)
        m_window->OnTranscoderModelStatusChanged(analysing);
    qApp->removeEventFilter(&changes);
    EXPECT_TRUE(changes.changed.isEmpty()) << changes.changed.join(", ").toStdString();
}

// Tests both sides of SetWindowAvailable(): at first some entries are disabled with a "not yet"
// tip, and once the windows are announced they are enabled, drop the tip and send their requests.
TEST_F(MainWindowMenusTest, EntriesOfLaterWindowsWaitDisabledAndSaySo)
{
    const QString notYet = MainForm::NotAvailableYetText();
    AddReady({Source("video_tone.mp4", "a.mp4")});
    SelectRow(0);
    QMenu* tools = m_window->GetToolsMenu();
    // Builds the tools menu's entries, which the lookups below need.
    tools->aboutToShow();
    // The watch-folder settings came with the conversion control.
    EXPECT_TRUE(Ui().actionWatch_Folder->isEnabled());
    EXPECT_TRUE(Find(tools, "watchFolderAction")->isEnabled());
    // One entry for the player and three for the effect editor, with Trim taken from both the Edit
    // and the tools menu, since each has an action of its own.
    QList<QAction*> waiting = {Ui().actionShow_Player, Ui().actionTrim, Ui().actionEffects,
                               Find(tools, "trimAction")};
    for (QAction* action : waiting) {
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        EXPECT_EQ(action->toolTip(), notYet) << action->objectName().toStdString();
    }
    // The feedback form is there from the start.
    for (QAction* action :
         {Ui().leave_feedback_mac, Find(m_window->GetSettingsMenu(), "actionLeaveFeedback")}) {
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        EXPECT_NE(action->toolTip(), notYet) << action->objectName().toStdString();
    }
    // The help comes with the window itself: its button is live at once.
    EXPECT_TRUE(Ui().helpButton->isEnabled());
    EXPECT_EQ(Ui().helpButton->toolTip(), "Show Help");
    // The action exists but is hidden. Find() still returns it, while Names() leaves it out, which
    // is why the tools menu's list elsewhere does not mention it.
    EXPECT_FALSE(Find(tools, "gifMakerAction")->isVisible());
    // The preferences come with the window.
    for (QAction* action : {Ui().actionPreferences, Find(m_window->GetSettingsMenu(), "actionPreferences")})
        EXPECT_TRUE(action->isEnabled() && action->toolTip() != notYet);

    // Announced windows: the entries follow their own rules and lose the note.
    for (auto window : {MainForm::DeferredWindow::Player, MainForm::DeferredWindow::EffectEditor,
                        MainForm::DeferredWindow::WatchFolderSettings, MainForm::DeferredWindow::Preferences,
                        MainForm::DeferredWindow::Feedback, MainForm::DeferredWindow::Tutorials})
        m_window->SetWindowAvailable(window, true);
    // The effect entries follow the values the list is sent for the current item. (The tools
    // menu makes its entries anew each time it shows: they are looked up after.)
    EXPECT_TRUE(WaitFor([&] {
        // The signal is sent again at each try, because the entries are refreshed when the menu
        // opens and the values they depend on may arrive between two tries.
        Ui().menuEdit->aboutToShow();
        return Ui().actionTrim->isEnabled() && Ui().actionEffects->isEnabled();
    }));
    tools->aboutToShow();
    waiting = {Ui().actionShow_Player,
               Ui().actionPreferences,
               Ui().actionWatch_Folder,
               Ui().leave_feedback_mac,
               Ui().actionTrim,
               Ui().actionEffects,
               Find(tools, "trimAction"),
               Find(tools, "watchFolderAction"),
               Find(m_window->GetSettingsMenu(), "actionPreferences")};
    for (QAction* action : waiting) {
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        EXPECT_NE(action->toolTip(), notYet) << action->objectName().toStdString();
    }
    EXPECT_TRUE(Ui().helpButton->isEnabled());
    EXPECT_EQ(Ui().helpButton->toolTip(), "Show Help");

    // They are wired to the windows' requests (the watch-folder dialog itself is not run here).
    QObject::disconnect(m_window.get(), &MainForm::WatchFolderSettingsClicked,
                        &WatchFolder::WatchFolder::GetInstance(), nullptr);
    // Spies and the tracking connection are set up just before the triggers, so nothing from the
    // steps above is counted.
    QSignalSpy player(m_window.get(), &MainForm::ShowPlayer);
    QSignalSpy watchFolder(m_window.get(), &MainForm::WatchFolderSettingsClicked);
    std::vector<std::string> tracked;
    QObject::connect(m_window.get(), &MainForm::NeedToTrackToolsMenuClicked,
                     [&](const std::string& action) { tracked.push_back(action); });
    Ui().actionShow_Player->trigger();
    Ui().actionWatch_Folder->trigger();
    Find(tools, "watchFolderAction")->trigger();
    EXPECT_EQ(player.count(), 1);
    // The menu bar's entry and the tools menu's entry both send this request, yet just one action
    // is tracked for the two.
    EXPECT_EQ(watchFolder.count(), 2);
    EXPECT_EQ(tracked, std::vector<std::string>{"WATCH_FOLDER_TOOLS_ACTION"});
}

// Checks which of the nine effects can be used for a video with sound, a sound file and a still
// image, and that opening the menu repeatedly does not make one click count several times.
TEST_F(MainWindowMenusTest, EffectEntriesFollowTheCurrentItem)
{
    // Without this the effect entries would stay disabled whatever item is chosen, as the test of
    // the later windows shows.
    m_window->SetWindowAvailable(MainForm::DeferredWindow::EffectEditor, true);
    AddReady({Source("video_tone.mp4", "av.mp4"), Source("audio_stereo.wav", "sound.wav"),
              Source("image.png", "picture.png")});
    const std::vector<std::string> keys = {
        GUI_EFFECT_TRIM,         GUI_EFFECT_ROTATE,    GUI_EFFECT_STABILIZER,
        GUI_EFFECT_WATERMARK,    GUI_EFFECT_CROP,      GUI_EFFECT_ADJUST_COLORS,
        GUI_EFFECT_ADJUST_AUDIO, GUI_EFFECT_SUBTITLES, GUI_EFFECT_EFFECTS};
    // The order here fixes the place of each digit in the strings below.
    QList<QAction*> edit = {Ui().actionTrim,      Ui().actionRotate,    Ui().actionStabilization,
                            Ui().actionWatermark, Ui().actionCrop,      Ui().actionAdjustments,
                            Ui().actionAudio,     Ui().actionSubtitles, Ui().actionEffects};
    // Opens the Edit menu by its signal and writes one digit per effect, 1 for enabled.
    // "100000100" has its ones in places one and seven, which are Trim and Audio.
    auto enabled = [&] {
        Ui().menuEdit->aboutToShow();
        QString bits;
        for (QAction* action : edit)
            bits += action->isEnabled() ? '1' : '0';
        return bits;
    };
    // Trim, Rotate, Stabilization, Watermark, Crop, Adjustments, Audio, Subtitles, Effects.
    struct Case
    {
        int row;
        // Null leaves the model's preset as it is.
        const char* preset;
        QString expected;
    };
    // The rows are in the order the files were added. The picture preset comes last because it
    // changes the model's general preset and would affect any case after it: for the same image
    // only the first digit, Trim, goes from 1 to 0.
    const Case cases[] = {
        {0, nullptr, "111111111"},    // video with sound
        {1, nullptr, "100000100"},    // sound only: Trim and Audio
        {2, nullptr, "110111011"},    // still image: no Stabilization, no Audio
        {2, "jpg_same", "010111011"}, // image made into a picture: no Trim either
    };
    auto storage = ClientAPI::PresetStorage::Create();
    storage->LoadPresets(ioPath::FromQString(Velmora::Test::ResourcePath("Presets/StandardPresets.json")),
                         ioPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        if (c.preset)
            m_model.UpdateGeneralPreset(storage->GetPreset(c.preset));
        SelectRow(c.row);
        // The menu follows the list's copy of the items, which a changed preset reaches with the
        // items' events.
        EXPECT_TRUE(WaitFor([&] { return enabled() == c.expected; })) << enabled().toStdString();
    }
    Ui().files->selectionModel()->clearSelection();
    // Clearing the selection leaves the current index in place, so a row that is current but not
    // selected must not enable anything.
    EXPECT_EQ(enabled(), "000000000") << "no selected row: nothing to edit";

    // Opened several times, an entry opens the editor once and is counted once.
    SelectRow(0);
    // Each call sends the opening signal once more. If an opening connected the entries again, the
    // single click below would send several requests and be tracked several times.
    for (int i = 0; i < 3; ++i)
        enabled();
    QSignalSpy editor(m_window.get(), &MainForm::ShowEditor);
    std::vector<std::string> tracked;
    QObject::connect(m_window.get(), &MainForm::NeedToTrackToolsMenuClicked,
                     [&](const std::string& action) { tracked.push_back(action); });
    Ui().actionCrop->trigger();
    // The page is noted on the item by the model's thread, before the editor's copy is made.
    const DataItemPtr copy = Velmora::Test::CopyOf(m_model, m_model.GetItemUids().at(0));
    // Checked before use, because the next line reads through the pointer.
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetInitialEffectId(), GUI_EFFECT_CROP);
    EXPECT_EQ(editor.count(), 1);
    EXPECT_EQ(tracked, std::vector<std::string>{GUI_EFFECT_CROP});
}

// Follows the list's context menu through its states: an empty list, ready rows, a running
// conversion and an item still being analysed.
TEST_F(MainWindowMenusTest, ContextMenuFollowsTheRowsAndTheConversion)
{
    // The empty list offers to add files.
    QStringList emptyEntries;
    // With no rows the event goes to the label that invites files, two pixels inside its corner,
    // and not to the list.
    ASSERT_TRUE(WithContextMenuAt(Ui().dragHereLabel, QPoint(2, 2),
                                  [&](QMenu& menu) { emptyEntries = Names(&menu); }));
    EXPECT_EQ(emptyEntries, (QStringList{"addVideoContext", "addAudioContext", "addDvdContext"}));

    AddReady({Source("video_tone.mp4", "a.mp4"), Source("video_2s.mp4", "b.mp4")});
    SelectRow(0);
    // A right click on a row.
    EXPECT_TRUE(WithContextMenuAt(Ui().files->viewport(),
                                  Ui().files->visualRect(Ui().files->model()->index(1, 0)).center(),
                                  [](QMenu& menu) { EXPECT_EQ(menu.objectName(), "contextMenu"); }));
    // Opens the menu at a row, checks its entries and returns one digit each for Duplicate,
    // Remove, Remove All, Rename and File Information.
    auto states = [&](int row) {
        QString bits;
        EXPECT_TRUE(WithContextMenu(row, [&](QMenu& menu) {
            EXPECT_EQ(Names(&menu),
                      (QStringList{"addDuplicateContext", "addRemoveContext", "addRemoveAllContext",
                                   "addRenameContext", "addFileInformationContext"}));
            for (QAction* action : menu.actions()) {
                if (!action->isSeparator())
                    bits += action->isEnabled() ? '1' : '0';
            }
        }));
        return bits;
    };
    // Row 0 is selected and the menu is opened at row 1, where everything must be enabled.
    EXPECT_EQ(states(1), "11111");
    // The model is told that it is converting without any file being converted; the window is then
    // waited for until it has taken this over.
    m_model.SetTranscoding(true, false);
    ASSERT_TRUE(WaitFor([&] { return m_window->IsConverting(); }));
    SelectRow(0);
    // The helper's false result is what is tested: the request was sent and no menu came up.
    EXPECT_FALSE(WithContextMenu(0, [](QMenu&) {})) << "rows cannot be chosen or edited while converting";
    m_model.SetTranscoding(false, false);
    // Hands the window the model's present status at once instead of waiting for it to arrive.
    m_window->OnTranscoderModelStatusChanged(m_model.GetStatus());
    const unsigned int first = m_model.GetItemUids().at(0);
    ASSERT_TRUE(
        Velmora::Test::ChangeItem(m_model, first, [](DataItem& item) { item.SetStatus(DIS_ANALYSING); }));
    SelectRow(0);
    // The ones are Remove, Remove All and File Information; the zeros are Duplicate and Rename.
    EXPECT_EQ(states(0), "01101") << "an item still being analysed can be removed, not duplicated or renamed";
    ASSERT_TRUE(Velmora::Test::ChangeItem(m_model, first, [](DataItem& item) { item.SetStatus(DIS_READY); }));

    // Remove All from the context menu asks too.
    m_alerts.AnswerEveryMessage(QMessageBox::No);
    const size_t asked = m_alerts.Messages().size();
    // The entry is triggered while the menu is open, as a click would do. The answer is No, so one
    // message more and two items still in the list are expected.
    WithContextMenu(0, [&](QMenu& menu) { Find(&menu, "addRemoveAllContext")->trigger(); });
    EXPECT_EQ(m_alerts.Messages().size(), asked + 1);
    EXPECT_EQ(m_model.GetItemCount(), 2u);
}

// Row 0 is selected but the menu is opened at row 1, so the editor's item shows which of the two
// the entry goes by.
TEST_F(MainWindowMenusTest, RenameActsOnTheRowUnderThePointer)
{
    AddReady({Source("video_tone.mp4", "first.mp4"), Source("video_2s.mp4", "second.mp4")});
    SelectRow(0);
    OutputPathEditor* editor = m_window->GetOutputPathEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(WithContextMenu(1, [&](QMenu& menu) { Find(&menu, "addRenameContext")->trigger(); }));
    ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
    EXPECT_EQ(editor->GetItemUid(), m_model.GetItemUids().at(1))
        << "the row under the pointer, not the selection";
    editor->hide();
}

// Uses folders in place of discs: one is reported as a mounted volume with a label, the other is
// only remembered in the settings.
TEST_F(MainWindowMenusTest, DvdSubmenuListsVolumesAndTheRememberedFolder)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("disc/VIDEO_TS");
    QDir(root.path()).mkpath("film/VIDEO_TS");
    const QString disc = root.filePath("disc");
    Util::SetMountedVolumesSource([&] { return QList<Util::MountedVolume>{{disc, "HOLIDAY"}}; });
    // The remembered path ends in VIDEO_TS. The menu shows the folder above it, while the signal
    // checked below carries the full path.
    m_settings->Write(Settings::lastDVDDirectory, root.filePath("film/VIDEO_TS"));

    QSignalSpy dvd(m_window.get(), &MainForm::AddDVD);
    // popup() sends the opening signal, which rebuilds the menu, and returns at once, so the
    // submenu can be searched right after it.
    m_window->GetAddMediaMenu()->popup(m_window->mapToGlobal(QPoint(10, 40)));
    QMenu* menu = m_window->GetAddMediaMenu()->findChild<QMenu*>("addDvdMenu");
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{disc + " (HOLIDAY)", root.filePath("film"), "Load DVD Folder"}));
    // Place 1 is the remembered folder, after the single mounted volume.
    menu->actions().at(1)->trigger();
    ASSERT_EQ(dvd.count(), 1);
    EXPECT_EQ(dvd[0][0].value<ioPath>().ToQString(), root.filePath("film/VIDEO_TS"));
    m_window->GetAddMediaMenu()->hide();

    // A remembered folder on the mounted disc itself is listed once.
    m_settings->Write(Settings::lastDVDDirectory, disc + "/VIDEO_TS");
    m_window->GetAddMediaMenu()->popup(m_window->mapToGlobal(QPoint(10, 40)));
    // Looked up again instead of keeping the earlier pointer, because the menu was rebuilt when it
    // opened.
    menu = m_window->GetAddMediaMenu()->findChild<QMenu*>("addDvdMenu");
    texts.clear();
    for (QAction* action : menu->actions())
        texts << action->text();
    // Two entries, not three: the remembered folder lies on the disc that is already listed with
    // its label.
    EXPECT_EQ(texts, (QStringList{disc + " (HOLIDAY)", "Load DVD Folder"}));
    m_window->GetAddMediaMenu()->hide();
}

// Saves a picture of each menu at the place where it opens. Nothing is compared; the test fails
// only if a menu does not show or a picture cannot be saved.
TEST_F(MainWindowMenusTest, ScreenshotOfEachMenu)
{
    AddReady({Source("video_tone.mp4", "a.mp4")});
    SelectRow(0);
    QMenuBar* bar = Ui().menuBar;
    for (QAction* entry : bar->actions()) {
        QMenu* menu = entry->menu();
        // The title's rectangle is relative to the menu bar, so the bar's own position is added
        // before going to screen coordinates. The menu then opens right under its title.
        menu->popup(m_window->mapToGlobal(bar->actionGeometry(entry).bottomLeft() + bar->pos()));
        SaveMenuShot(menu, menu->objectName());
        menu->hide();
    }
    // A top panel button, the menu it stands for and the name its picture is saved under: "tools"
    // becomes "menu_tools.png".
    struct Button
    {
        QToolButton* button;
        QMenu* menu;
        const char* name;
    };
    const Button buttons[] = {{Ui().addMediaButton, m_window->GetAddMediaMenu(), "addMedia"},
                              {Ui().toolsButton, m_window->GetToolsMenu(), "tools"},
                              {Ui().settingsButton, m_window->GetSettingsMenu(), "settings"}};
    for (const Button& b : buttons) {
        b.menu->popup(b.button->mapToGlobal(QPoint(0, b.button->height())));
        SaveMenuShot(b.menu, b.name);
        b.menu->hide();
    }
    // The picture is taken inside the callback, since the helper closes the menu as soon as the
    // callback returns.
    ASSERT_TRUE(WithContextMenu(0, [&](QMenu& menu) { SaveMenuShot(&menu, "context"); }));
    // Puts the window into its converting state for the when-complete and tray pictures; no file
    // is converted.
    m_model.SetTranscoding(true, false);
    m_window->OnTranscoderModelStatusChanged(m_model.GetStatus());
    QMenu* whenComplete = m_window->GetWhenCompleteMenu();
    whenComplete->popup(Ui().onFinishedConvertationMenu->mapToGlobal(QPoint(0, 0)));
    SaveMenuShot(whenComplete, "whenComplete");
    whenComplete->hide();
    QMenu* tray = m_window->GetTrayMenu();
    // Lines up the menu's right edge with the window's: in a window 1180 wide, a menu 200 wide
    // starts at 980.
    tray->popup(m_window->mapToGlobal(QPoint(m_window->width() - tray->sizeHint().width(), 0)));
    SaveMenuShot(tray, "tray");
    tray->hide();
    // Ends the pretended conversion, so that the window is not taken down while the model still
    // counts as converting.
    m_model.SetTranscoding(false, false);
}
