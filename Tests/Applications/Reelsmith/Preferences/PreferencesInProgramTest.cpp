// The preferences inside the program: the window's entries and the row badge open them, and
// every option chosen there acts where the program reads it (conversion, the end of a batch,
// the list, closing), shown through the real window, mediators, model and transcoders.
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Preferences/SettingsDialog.h"
#include "Applications/Reelsmith/Preferences/SettingsDialogUi.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Support/DialogAnswerer.h"
#include "Support/ModelItems.h"

#include "BaseSteward/CoreManager.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "MediaEngine/HardwareEncoders.h"
#include "ProgramShell/ILinksManager.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/ConverterCore.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/Settings.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Velmora;

namespace {

// Each test drives the preferences dialog through the window and then checks the stored setting,
// the model, the files on disk or the recorded system calls. Because the dialog is modal, its
// answer is queued with WhenPreferencesShow before the menu entry or badge is triggered, and the
// results are read once the trigger returns. Program bundles the window, mediator and model, and
// its Add and Convert run the event loop until background work settles. Application settings,
// codec policies, the hardware probe and the preset override are process-wide, so the fixture's
// TearDown resets them between tests.
constexpr int kTimeout = Velmora::Test::kGenerousMs;

// Gives each key a predictable address and opens it through SystemActions, so the fake installed
// by Program decides whether opening succeeds.
class FakeLinks : public App::ILinksManager
{
public:
    QString GetUrl(int key) const override { return QString("https://links.test/%1").arg(key); }
    bool OpenUrl(int key) const override { return Util::SystemActions()->OpenUrl(QUrl(GetUrl(key))); }
};

QStringList FilesIn(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover dot file would also break the exact
    // comparisons made with this list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A file that cannot be opened gives an empty array, which differs from the 32-byte digest of an
// empty file.
QByteArray Hash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// One matching call is enough; repeated calls give the same answer.
bool HasCall(const Util::RecordingSystemActions& fake, const QString& action)
{
    for (const auto& call : fake.calls)
        if (call.action == action)
            return true;
    return false;
}

// What the preferences showed when they came up, and the tab.
struct Shown
{
    // Stays false when no dialog came up, which is how callers tell that an entry or badge did
    // nothing.
    bool shown = false;
    // Not owned. Tests read it after the dialog has closed, so it relies on the form keeping the
    // dialog alive between openings.
    QWidget* tab = nullptr;
};

// Edits the preferences as a user would once they come up, then presses OK (or Cancel).
void WhenPreferencesShow(Velmora::Test::DialogAnswerer& answers, MainForm& form,
                         std::function<void(Ui_SettingsDialog&)> edit, Shown* shown = nullptr, bool ok = true)
{
    // The handler runs later, while the triggering call is still on the stack. It holds the form
    // by reference and `shown` as a pointer, so both must outlive that call; `edit` and `ok` are
    // copied.
    answers.ModalOf<SettingsDialog>([&form, edit, shown, ok](SettingsDialog& dialog) {
        EXPECT_EQ(&dialog, form.GetSettingsDialog());
        Ui_SettingsDialog& ui = dialog.GetUi();
        // Recorded before the edit runs, so it tells the tab the dialog opened on and not one the
        // edit switched to.
        if (shown)
            *shown = {true, ui.tabWidget->currentWidget()};
        if (edit)
            edit(ui);
        ui.buttonBox->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        EXPECT_FALSE(dialog.isVisible()) << "the preferences stayed open";
    });
}

// Clicks instead of calling setChecked, so handlers of the clicked signal run as they do for a
// user. A box already in the wanted state is left alone, since a click would flip it.
void SetBox(QCheckBox* box, bool checked)
{
    if (box->isChecked() != checked)
        box->click();
}

// The program: window, top-level mediator and model, converting into `output`.
class Program
{
public:
    // The mediator is built last because it takes the finished form and the model. The output
    // folder is set at once, so no conversion writes outside the folder the test chose.
    explicit Program(const QString& output)
    {
        form = std::make_unique<MainForm>(model);
        form->SetLinksManager(std::make_shared<FakeLinks>());
        mediator = std::make_unique<Mediator>(*form, model, nullptr);
        conversion = mediator->GetTranscoderMediator().get();
        conversion->GetDestinationDirectoryMediator()->SetDestinationDirectory(output);
    }
    // The mediator was built on the form and the model, so it goes first. The model, the dialog
    // answerer and the fake system actions are still alive while both are torn down.
    ~Program()
    {
        mediator.reset();
        form.reset();
    }

    // Opens the preferences from the settings menu and applies `edit` there.
    void Preferences(std::function<void(Ui_SettingsDialog&)> edit)
    {
        // The ASSERT checks below end only this helper; after such a failure the calling test
        // still continues.
        Shown shown;
        WhenPreferencesShow(alerts, *form, std::move(edit), &shown);
        // Looked up inside the menu by name, so the test also shows that the entry really belongs
        // to the settings menu.
        QAction* entry = form->findChild<QMenu*>("m_settingsMenu")->findChild<QAction*>("actionPreferences");
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        entry->trigger();
        ASSERT_TRUE(shown.shown);
        EXPECT_EQ(shown.tab->objectName(), "generalTab");
    }

    // Adds the files, waits until they are analysed and returns only the new uids. New items are
    // taken from the end of the uid list: with 2 items present and 1 path added, the result is the
    // third uid.
    std::vector<unsigned int> Add(const QStringList& paths)
    {
        const size_t before = model.GetItemCount();
        form->AddFiles(paths);
        const auto probed = [&] {
            // The count is checked first, because until every path has become an item there may be
            // no analysing item to notice.
            if (model.GetItemCount() != before + size_t(paths.size()))
                return false;
            for (unsigned int uid : model.GetItemUids())
                if (model.GetItemState(uid)->status == DIS_ANALYSING)
                    return false;
            // The list's own model must have caught up too, since the badge test finds its row
            // through it.
            return conversion->GetListModel()->GetItemCount() == model.GetItemCount();
        };
        EXPECT_TRUE(QTest::qWaitFor(probed, kTimeout));
        const std::vector<unsigned int> uids = model.GetItemUids();
        return std::vector<unsigned int>(uids.begin() + long(before), uids.end());
    }

    // Returns false when either wait times out. QSignalSpy::wait counts only signals that arrive
    // during the wait, so completion has to come through the event loop after the start signal
    // returns.
    bool Convert()
    {
        QSignalSpy completed(form.get(), &MainForm::AllTranscodingCompleted);
        emit form->ConvertStartClicked();
        return completed.wait(kTimeout)
            && QTest::qWaitFor([&] { return !(model.GetStatus() & TMS_CONVERTING); }, kTimeout);
    }

    // Already filled once an item is analysed, and read again after converting to learn the name
    // finally used.
    QString Destination(unsigned int uid) const
    {
        return QString::fromStdString(model.GetItemState(uid)->destination);
    }

    // Members are destroyed in reverse order, so the fake actions, declared first, cover the whole
    // life of the window and mediator.
    Util::ScopedSystemActions actions;
    Velmora::Test::DialogAnswerer alerts{QMessageBox::Ok};
    TranscoderModel model;
    std::unique_ptr<MainForm> form;
    std::unique_ptr<Mediator> mediator;
    // Borrowed from the mediator; not to be used after the mediator is reset.
    TranscoderMediator* conversion = nullptr;
};

class PreferencesInProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath("").toUtf8());
        // Fixes the preset the program starts with, so the tests do not depend on a preset chosen
        // elsewhere.
        Presets::SetCustomizationOverride([](const std::string& key) {
            return key == "DEFAULT_PRESET_ID" ? std::string("mp4_h264_same") : std::string();
        });
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_output.isValid());
        ASSERT_TRUE(m_sources.isValid());
        // The codec policies start-up gives the media core.
        Core::CoreManager::Instance()->SetEncoderPolicy(m_encoder);
        Core::CoreManager::Instance()->SetDecoderPolicy(m_decoder);
    }

    // Everything reset here lives longer than the fixture. Left in place, the policies, the fake
    // probe or a stored option would reach the next test in the process.
    void TearDown() override
    {
        Presets::SetCustomizationOverride({});
        Media::SetHardwareProbe(nullptr);
        Core::CoreManager::Instance()->SetEncoderPolicy(nullptr);
        Core::CoreManager::Instance()->SetDecoderPolicy(nullptr);
        auto& settings = Mediators::ApplicationSettings();
        // The keys are removed instead of being written back, so the next test reads the defaults.
        for (const char* key : {Settings::overWriteExistingFiles, Settings::openFoldersAfterConversion,
                                Settings::playSoundAfterConversion, Settings::losslessConversion,
                                Settings::detectLowVolume, Settings::extendedLogsEnabled})
            settings.Remove(key);
    }

    // A copy of a fixture in the sources folder.
    QString Source(const QString& fixture)
    {
        // Tests convert the copy, so the shared fixture stays untouched even when the output goes
        // into the source's folder. The existence check is needed for repeated calls, because
        // QFile::copy refuses to replace a file.
        const QString path = m_sources.filePath(fixture);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(QFile::copy(Velmora::Test::FixturePath(fixture), path));
        }
        return path;
    }

    // Kept apart from the sources, so a listing of this folder holds outputs only.
    QTemporaryDir m_output;
    QTemporaryDir m_sources;
    // The fixture keeps its own handles to the policies given to the core, so a test can ask them
    // directly what the dialog disabled.
    Proc::PolicyPtr m_encoder{new Proc::Policy("encoder")};
    Proc::PolicyPtr m_decoder{new Proc::Policy("decoder")};
};

} // namespace

// Three programs run in turn on the same source. The option stays stored between them, so each one
// chooses its own explicitly.
TEST_F(PreferencesInProgramTest, OverwriteReplacesAnOutputButNeverASource)
{
    const QString source = Source("video_2s.mp4");
    const QByteArray sourceHash = Hash(source);
    {
        // Overwrite chosen: an older file of the output's name is replaced, nothing else written.
        Program program(m_output.path());
        program.Preferences([](Ui_SettingsDialog& ui) { ui.fileOverwriteRadioButton->click(); });
        // The fallback is the opposite of the expected value, so a key that was never written
        // fails the check.
        EXPECT_TRUE(Mediators::ApplicationSettings().ReadBool(Settings::overWriteExistingFiles, false));
        const auto uids = program.Add({source});
        ASSERT_EQ(uids.size(), 1u);
        const QString target = program.Destination(uids[0]);
        // Plants 10 bytes under the exact output name; a size above 1000 afterwards shows that the
        // content was replaced.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older file");
        old.close();
        ASSERT_TRUE(program.Convert());
        EXPECT_EQ(program.model.GetItemState(uids[0])->status, DIS_FINISHED);
        // An exact list: a renamed second output or a leftover temporary file would fail it.
        EXPECT_EQ(FilesIn(m_output.path()), QStringList{QFileInfo(target).fileName()});
        EXPECT_GT(QFileInfo(target).size(), 1000);
    }
    const QStringList firstRun = FilesIn(m_output.path());
    const QByteArray firstHash = Hash(m_output.filePath(firstRun.value(0)));
    {
        // Rename chosen: the earlier output stays as it was and the new one gets a free name.
        Program program(m_output.path());
        program.Preferences([](Ui_SettingsDialog& ui) { ui.fileAutoRenameRadioButton->click(); });
        EXPECT_FALSE(Mediators::ApplicationSettings().ReadBool(Settings::overWriteExistingFiles, true));
        program.Add({source});
        ASSERT_TRUE(program.Convert());
        // One file from the first run plus the renamed one.
        EXPECT_EQ(FilesIn(m_output.path()).size(), 2);
        EXPECT_EQ(Hash(m_output.filePath(firstRun.value(0))), firstHash);
    }
    {
        // Overwrite chosen, converting into the source's own folder: the source is kept.
        Program program(m_sources.path());
        program.Preferences([](Ui_SettingsDialog& ui) { ui.fileOverwriteRadioButton->click(); });
        const auto uids = program.Add({source});
        ASSERT_TRUE(program.Convert());
        EXPECT_EQ(Hash(source), sourceHash);
        // Even with overwriting on, the output must move to another name when it would land on its
        // own source.
        EXPECT_NE(program.Destination(uids[0]), source);
        EXPECT_EQ(program.model.GetItemState(uids[0])->status, DIS_FINISHED);
    }
}

TEST_F(PreferencesInProgramTest, OpenFolderAndSoundActWhenTheBatchEnds)
{
    const QString source = Source("video_2s.mp4");
    struct Case
    {
        bool openFolder;
        bool sound;
    };
    // Each case turns on exactly one option, so it shows both that the option acts and that the
    // other one stays quiet when off.
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.openFolder);
        // A new folder and a new Program for each case: the recorded calls live in Program, so
        // none carry over from the case before.
        QTemporaryDir output;
        Program program(output.path());
        program.Preferences([&](Ui_SettingsDialog& ui) {
            SetBox(ui.openFolderCheckBox, c.openFolder);
            SetBox(ui.playSoundCheckBox, c.sound);
        });
        program.Add({source});
        ASSERT_TRUE(program.Convert());
        EXPECT_EQ(HasCall(program.actions.Fake(), "RevealFile"), c.openFolder);
        EXPECT_EQ(HasCall(program.actions.Fake(), "PlaySound"), c.sound);
    }
}

TEST_F(PreferencesInProgramTest, LosslessAndLowVolumeActOnTheList)
{
    Program program(m_output.path());
    // Used in place without a copy, because nothing is converted in this test.
    const QString quiet = Velmora::Test::FixturePath("audio_quiet.wav");
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // Added before the preferences change, so it shows the effect on an item already listed.
        // The same file is added in both rounds; the list grows from 0 to 2 and then to 4 items.
        const auto before = program.Add({Source("video_2s.mp4")});
        program.Preferences([&](Ui_SettingsDialog& ui) {
            SetBox(ui.losslessConversionCheckBox, on);
            SetBox(ui.detectVolumeCheckBox, on);
        });
        // Lossless copying is allowed, or not, for the items already listed and for new ones.
        EXPECT_EQ(program.model.IsLosslessConversionEnabled(), on);
        program.model.WaitForOwnChanges(); // the items changed by the model's thread
        EXPECT_EQ(program.model.GetItemState(before[0])->lossless, on);
        // Added after the change, so its analysis runs under the new choice; the quiet file is
        // flagged only while detection is on.
        const auto uids = program.Add({quiet});
        ASSERT_EQ(uids.size(), 1u);
        EXPECT_EQ(program.model.GetItemState(uids[0])->lowVolume, on);
        EXPECT_EQ(program.model.GetItemState(uids[0])->lossless, on);
    }
}

TEST_F(PreferencesInProgramTest, CancelLeavesTheProgramAsItWas)
{
    Program program(m_output.path());
    // Stored as true so that the click in the dialog unticks the box, giving Cancel a real change
    // to discard.
    Mediators::ApplicationSettings().Write(Settings::losslessConversion, true);
    WhenPreferencesShow(
        program.alerts, *program.form,
        [](Ui_SettingsDialog& ui) {
            ui.losslessConversionCheckBox->click();
            ui.fileOverwriteRadioButton->click();
        },
        nullptr, false);
    program.form->GetUi().actionPreferences->trigger();
    // The fallback of false makes this pass only if the stored true survived. The overwrite check
    // below also accepts a key that was never written.
    EXPECT_TRUE(Mediators::ApplicationSettings().ReadBool(Settings::losslessConversion, false));
    EXPECT_FALSE(Mediators::ApplicationSettings().ReadBool(Settings::overWriteExistingFiles, false));
}

TEST_F(PreferencesInProgramTest, AccelerationBadgeOpensTheAccelerationTab)
{
    // A machine with a working NVENC H.264 encoder, and conversions that re-encode.
    struct NvencOnly : Media::HardwareProbe
    {
        // Only this one encoder and the cuda device are reported as present, so no other
        // accelerator can be offered.
        bool IsBuilt(const std::string& encoder) override { return encoder == "h264_nvenc"; }
        bool CreateDevice(const std::string& api, std::string&) override { return api == "cuda"; }
        bool OpenSession(const std::string&, std::string&) override { return true; }
    };
    Media::SetHardwareProbe(std::make_shared<NvencOnly>());
    // Copied streams use no encoder, so the badge would have no accelerator to name. This and the
    // probe are in place before the program is built.
    Mediators::ApplicationSettings().Write(Settings::losslessConversion, false);
    Program program(m_output.path());
    program.form->resize(1180, 720);
    // The badge lookup asks isVisible, which is true only when the window itself is shown.
    program.form->show();
    // The badge tells which accelerator a conversion used.
    const auto uids = program.Add({Source("video_2s.mp4")});
    ASSERT_EQ(uids.size(), 1u);
    ASSERT_TRUE(program.Convert());
    auto* list = program.form->findChild<DragDropListView*>("files");
    ASSERT_NE(list, nullptr);
    // Rows are widgets the list reuses (and spare ones it keeps): the badge is looked up in the
    // item's own row just before each click.
    const auto badge = [&]() -> Converter::IconButton* {
        // The list may have no widget for the row at this moment; the lookup then gives null and
        // the callers keep waiting.
        QWidget* row = list->ExistingRowWidget(program.conversion->GetListModel()->GetIndexByUid(uids[0]));
        auto* button = row ? row->findChild<Converter::IconButton*>("accelerationButton") : nullptr;
        // A disabled badge (the row still waiting for the item's values) opens nothing when clicked.
        const bool live = button && button->isVisible() && button->isEnabled();
        return live && button->property("accelerationType") == "nvidia" ? button : nullptr;
    };
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return badge() != nullptr; }, kTimeout));

    // Whatever tab was open last time, the badge opens the accelerators.
    program.form->GetSettingsDialog()->GetUi().tabWidget->setCurrentIndex(1);
    Shown shown;
    // Looked up again because the row's widget may have changed since the last wait.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return badge() != nullptr; }, kTimeout));
    // No edit and Cancel: this opening only observes the tab and leaves the settings alone.
    WhenPreferencesShow(program.alerts, *program.form, {}, &shown, false);
    badge()->click();
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.tab->objectName(), "accelerationTab");
    auto& ui = program.form->GetSettingsDialog()->GetUi();
    // The dialog is closed by now, so isVisible would be false; isVisibleTo tells whether the box
    // would show with its tab.
    EXPECT_TRUE(ui.nvidiaConversionCheckBox->isVisibleTo(ui.accelerationTab));
    EXPECT_FALSE(ui.accelerationNoneLabel->isVisibleTo(ui.accelerationTab));
    EXPECT_EQ(ui.nvidiaConversionCheckBox->checkState(), Qt::Checked);

    // Unticked there: conversions encode in software again.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return badge() != nullptr; }, kTimeout));
    // Cleared so that the next check proves a second opening and not the first one.
    shown = {};
    WhenPreferencesShow(
        program.alerts, *program.form,
        [](Ui_SettingsDialog& ui) { SetBox(ui.nvidiaConversionCheckBox, false); }, &shown);
    badge()->click();
    ASSERT_TRUE(shown.shown);
    // OK must reach the very policy object the core was given in SetUp.
    EXPECT_TRUE(m_encoder->IsImplDisabled("h264", "nvenc"));
    EXPECT_EQ(ConverterCore::ConversionAcceleration("h264"), TF_NONE);
    // Planning a job from a copy of the item shows the encoder choice without running another
    // conversion.
    const ItemJob::Plan plan = ItemJob::BuildItemJob(*Velmora::Test::CopyOf(program.model, uids[0]), {});
    EXPECT_EQ(plan.job.video.encoder, "libx264");
    EXPECT_EQ(plan.acceleration, TF_NONE);
}

TEST_F(PreferencesInProgramTest, ChosenCloseActionActsWhenTheWindowCloses)
{
    // Each run in the same process gets its own settings name, so a repeated test does not find
    // the close action chosen earlier.
    static int run = 0;
    auto settings =
        std::make_shared<App::SettingsManager>(QString("PreferencesInProgram%1").arg(++run), "Velmora");
    settings->Write(Settings::watchFolderDirectory, QDir::tempPath());
    WatchFolder::WatchFolder::GetInstance().SetWatchFolder(QDir::tempPath());
    // Pretends a system tray exists, so the result does not depend on the desktop running the
    // test.
    MainForm::SetSystemTrayCheck([] { return true; });
    Velmora::Test::DialogAnswerer alerts(QMessageBox::Ok);
    TranscoderModel model;
    {
        MainForm form(model);
        form.SetSettingsManager(settings);
        form.show();
        Shown shown;
        WhenPreferencesShow(
            alerts, form,
            [](Ui_SettingsDialog& ui) {
                EXPECT_TRUE(ui.watchFolderCheckBox->isVisible());
                SetBox(ui.watchFolderCheckBox, true);
            },
            &shown);
        form.GetUi().actionPreferences->trigger();
        ASSERT_TRUE(shown.shown);

        // Closing now goes to watch-folder mode without asking.
        const size_t asked = alerts.Asked(Util::DialogKind::Modal).size();
        QSignalSpy enable(&form, &MainForm::EnableWatchFolder);
        // close() returns false because the window refuses to close and asks for watch-folder mode
        // instead.
        EXPECT_FALSE(form.close());
        // The preferences dialog was itself a modal request, so the count is compared with the one
        // before closing, not with zero.
        EXPECT_EQ(alerts.Asked(Util::DialogKind::Modal).size(), asked);
        EXPECT_EQ(enable.count(), 1);
    }
    // The tray check and the watch folder are shared by the whole process; they are put back once
    // the form is gone.
    MainForm::SetSystemTrayCheck({});
    WatchFolder::WatchFolder::GetInstance().SetWatchFolder(QString());
    WatchFolder::WatchFolder::GetInstance().Enable(false);
}

TEST_F(PreferencesInProgramTest, HelpLinksWithoutABrowserShowTheirAddress)
{
    Program program(m_output.path());
    // Makes the fake report failure, so OpenUrl returns false and the program has to show the
    // address itself.
    program.actions.Fake().result = false;
    QMenu* menu = program.form->findChild<QMenu*>("m_settingsMenu");
    for (const char* name : {"actionHelp", "actionFAQ"}) {
        SCOPED_TRACE(name);
        // Messages add up across the loop, so each entry is measured against the count just before
        // it.
        const size_t before = program.alerts.Messages().size();
        menu->findChild<QAction*>(name)->trigger();
        ASSERT_EQ(program.alerts.Messages().size(), before + 1);
        const Util::DialogRequest& record = program.alerts.Messages().back();
        EXPECT_EQ(record.level, Util::AlertBox::Error);
        EXPECT_TRUE(record.informativeText.startsWith("https://links.test/"))
            << record.informativeText.toStdString();
    }
    // Contact support goes the same way.
    const size_t before = program.alerts.Messages().size();
    menu->findChild<QAction*>("actionContactSupport")->trigger();
    EXPECT_EQ(program.alerts.Messages().size(), before + 1);
}
