// The preferences window on its own: what a refresh shows, what Cancel and OK write, the
// hardware accelerators and their codec policies, failures, and its links.
#include "Applications/Reelsmith/Preferences/SettingsDialog.h"
#include "Applications/Reelsmith/Preferences/SettingsDialogUi.h"
#include "Support/DialogAnswerer.h"

#include "BaseFacets/Logging.h"
#include "BaseProgram/CustomizationManager.h"
#include "BaseSteward/CoreManager.h"
#include "CompressionRuleKeeper/CodecPolicyController.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/ILinksManager.h"
#include "ProgramShell/ILookAndFeelManager.h"
#include "ProgramShell/ISettingsManager.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/Settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <map>
#include <set>

using namespace Velmora;

namespace {

// A settings store in memory that remembers which keys were written.
class MemoryStore : public App::ISettingsManager
{
public:
    // A missing key gives the caller's default and is not stored, so a read never shows up in the
    // values or in the written keys.
    QVariant ReadValue(const std::string& key, const QVariant& defaultValue) const override
    {
        const auto value = values.find(key);
        return value == values.end() ? defaultValue : value->second;
    }
    // The key is recorded even when the value equals the stored one. The tests rely on this to
    // tell "written again" from "left alone".
    void WriteValue(const std::string& key, const QVariant& value) override
    {
        values[key] = value;
        written.insert(key);
    }
    bool Contains(const std::string& key) const override { return values.count(key) != 0; }
    // Only the value goes; a key written earlier stays in the written set until the test clears
    // it.
    void Remove(const std::string& key) override { values.erase(key); }
    void Sync() override {}
    QString GetId() const override { return "memory"; }

    // Public so that a test can seed options directly. Seeding this way bypasses the written set,
    // which then holds the dialog's own writes only.
    std::map<std::string, QVariant> values;
    std::set<std::string> written;
};

// The shipped customization with the three answers the dialog asks for under the test's control.
class Customization : public App::CustomizationManager
{
public:
    Customization()
        : App::CustomizationManager(ioPath("ClipvaneCustom.ini"))
    {
    }
    int GetStoreType() const override { return storeType; }
    bool IsStatisticsDisabled() const override { return statisticsDisabled; }
    bool IsUpdatesDisabled() const override { return updatesDisabled; }

    // Read at each call, so a test may change them on a dialog that already exists; the next
    // refresh sees the new answers.
    int storeType = 0;
    bool statisticsDisabled = false;
    bool updatesDisabled = false;
};

// Offers three languages, with "en" current. Select ignores the theme and observers are dropped,
// so a change of language notifies nobody here.
class LookAndFeel : public App::ILookAndFeelManager
{
public:
    std::vector<std::string> GetLocales() const override { return {m_list.begin(), m_list.end()}; }
    const std::list<std::string>& GetLocaleList() const override { return m_list; }
    const std::string& GetCurrentLocale() const override { return current; }
    const std::string& GetCurrentTheme() const override { return m_theme; }
    void Select(const std::string& locale, const std::string&) override { current = locale; }
    std::string GetStyleSheet() const override { return {}; }
    void AddObserver(App::ILookAndFeelObserver*) override {}
    void RemoveObserver(App::ILookAndFeelObserver*) override {}

    // Public so that a test can name a language that is not in the list.
    std::string current = "en";

private:
    std::list<std::string> m_list{"en", "de", "fr"};
    std::string m_theme = "dark";
};

// Builds each address from its key, so a test can tell from the number which link the dialog asked
// for. Opening goes through SystemActions, where a test can put a fake in place of the real
// browser.
class Links : public App::ILinksManager
{
public:
    QString GetUrl(int key) const override { return QString("https://links.test/%1?a=1&b=2").arg(key); }
    bool OpenUrl(int key) const override { return Util::SystemActions()->OpenUrl(QUrl(GetUrl(key))); }
};

// Codec lists per implementation: what the hardware probe would have found.
class Factory : public RefCounted<Core::ICodecFactory>
{
public:
    // The integer argument is ignored: the same lists come back whatever the dialog passes.
    std::vector<std::string> GetAvailableDecoderImpls(int) const override { return decoderImpls; }
    std::vector<std::string> GetAvailableEncoderImpls(int) const override { return encoderImpls; }
    std::vector<std::string> GetDecoders(const std::string& impl) const override
    {
        return Find(decoders, impl);
    }
    std::vector<std::string> GetEncoders(const std::string& impl) const override
    {
        return Find(encoders, impl);
    }

    std::vector<std::string> decoderImpls, encoderImpls;
    // Keyed by implementation name, then the codecs it handles, such as "nvenc" with "h264" and
    // "hevc". An implementation can be listed above without an entry here.
    std::map<std::string, std::vector<std::string>> decoders, encoders;

private:
    static std::vector<std::string> Find(const std::map<std::string, std::vector<std::string>>& lists,
                                         const std::string& impl)
    {
        // An implementation without an entry, such as "default" in the tests below, has no codecs;
        // the lookup returns an empty list and leaves the map as it is.
        const auto list = lists.find(impl);
        return list == lists.end() ? std::vector<std::string>{} : list->second;
    }
};

// Runs the real dialog over in-memory stores and a made-up codec probe. The factory and the
// policies go into the process-wide CoreManager, so SetUp installs them for each test and TearDown
// takes them out again. The fixture keeps pointers to the same objects, which lets a test change
// what the dialog will find at its next refresh and inspect what OK did to it.
class PreferencesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath("").toUtf8());
        // The reference count is inside the object (RefCounted), so the fixture and the
        // CoreManager can share it through separate intrusive pointers.
        m_factory.reset(new Factory);
        Core::CoreManager::Instance()->SetCodecFactory(m_factory);
        m_encoder.reset(new Proc::Policy("encoder"));
        m_decoder.reset(new Proc::Policy("decoder"));
        Core::CoreManager::Instance()->SetEncoderPolicy(m_encoder);
        Core::CoreManager::Instance()->SetDecoderPolicy(m_decoder);
        m_customization = std::make_shared<Customization>();
        m_lookAndFeel = std::make_shared<LookAndFeel>();
    }

    void TearDown() override
    {
        // The dialog goes first, while the factory and the policies are still installed, so its
        // destruction never meets an emptied CoreManager.
        m_dialog.reset();
        Core::CoreManager::Instance()->SetCodecFactory(nullptr);
        Core::CoreManager::Instance()->SetEncoderPolicy(nullptr);
        Core::CoreManager::Instance()->SetDecoderPolicy(nullptr);
        // The log level is global to the process. Without this, a test that ends with extended
        // logs on would leave level 4000 to the next one.
        Logging::SetLogLevel(0);
    }

    // Creates the dialog at the first call and refreshes it at each call, so calling it again
    // stands for reopening the window. The managers are handed over before the first refresh. The
    // same window is reused; a test that needs a new one resets m_dialog first.
    SettingsDialog& Dialog()
    {
        if (!m_dialog) {
            m_dialog = std::make_unique<SettingsDialog>();
            m_dialog->SetSettingsManagers(m_app, m_product);
            m_dialog->SetCustomizationManager(m_customization);
            m_dialog->SetLookAndFeel(m_lookAndFeel);
            m_dialog->SetLinksManager(std::make_shared<Links>());
        }
        m_dialog->UpdateSettings(SettingsDialog::General);
        return *m_dialog;
    }
    // Valid only once Dialog() has run, as it dereferences m_dialog without creating it.
    Ui_SettingsDialog& Ui() { return m_dialog->GetUi(); }

    // Presses OK; true when the dialog accepted.
    bool PressOk()
    {
        // A new spy for each press, so earlier acceptances don't count. click() runs the dialog's
        // handler before it returns, so the count is final on the next line. Zero means that the
        // dialog refused.
        QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
        Ui().buttonBox->button(QDialogButtonBox::Ok)->click();
        return accepted.count() == 1;
    }

    // Forgets which keys were written but keeps the values, so the next refresh still reads the
    // same options.
    void ClearWrites()
    {
        m_app->written.clear();
        m_product->written.clear();
    }

    // Two separate stores, as the dialog takes them: most options go to this one, while
    // statistics, updates and language go to the product's. The tests check each key in the store
    // where it belongs.
    std::shared_ptr<MemoryStore> m_app = std::make_shared<MemoryStore>();
    std::shared_ptr<MemoryStore> m_product = std::make_shared<MemoryStore>();
    std::shared_ptr<Customization> m_customization;
    std::shared_ptr<LookAndFeel> m_lookAndFeel;
    boost::intrusive_ptr<Factory> m_factory;
    Proc::PolicyPtr m_encoder, m_decoder;
    // Empty until Dialog() is called, so a test can seed the stores and the policies before the
    // window first reads them.
    std::unique_ptr<SettingsDialog> m_dialog;
};

} // namespace

TEST_F(PreferencesDialogTest, CancelWritesNothingAndOkWritesTheOptions)
{
    // The seeds mix true and false, so a box that ignored its stored value would not pass by
    // showing one fixed state.
    m_app->values[Settings::openFoldersAfterConversion] = false;
    m_app->values[Settings::playSoundAfterConversion] = true;
    m_app->values[Settings::overWriteExistingFiles] = false;
    m_app->values[Settings::detectLowVolume] = true;
    m_app->values[Settings::losslessConversion] = true;
    m_app->values[Settings::extendedLogsEnabled] = false;
    m_product->values[App::ISettingsManager::KEY_STATISTICS] = true;
    Dialog();
    EXPECT_FALSE(Ui().openFolderCheckBox->isChecked());
    EXPECT_TRUE(Ui().playSoundCheckBox->isChecked());
    EXPECT_TRUE(Ui().fileAutoRenameRadioButton->isChecked());
    EXPECT_TRUE(Ui().statisticsCheckBox->isChecked());
    // Counted rather than searched for, so a link put into the text twice would fail as well. The
    // number is the key the dialog passed to GetUrl.
    EXPECT_EQ(Ui().losslessConversionLinkLabel->text().count("https://links.test/38"), 1);
    EXPECT_TRUE(Ui().statisticsLearnMore->text().contains("https://links.test/73"));
    // The first refresh stores the background-download default at once.
    EXPECT_EQ(m_product->written, std::set<std::string>{Settings::autoDownloadUpdate});

    // Every option changed, then Cancel: nothing is written, and the next refresh shows the store.
    const auto toggleAll = [&] {
        // click() takes the same path as a user's press. The boxes flip whatever they show, while
        // the radio button always ends on "overwrite", so the result depends on the state the last
        // refresh left.
        for (QCheckBox* box : {Ui().openFolderCheckBox, Ui().playSoundCheckBox, Ui().detectVolumeCheckBox,
                               Ui().losslessConversionCheckBox, Ui().extendedLogsEnabledCheckBox})
            box->click();
        Ui().fileOverwriteRadioButton->click();
    };
    // Drops the download default that the first refresh wrote; otherwise the product store would
    // not be empty after Cancel.
    ClearWrites();
    toggleAll();
    m_dialog->reject();
    EXPECT_TRUE(m_app->written.empty());
    EXPECT_TRUE(m_product->written.empty() || m_product->written == std::set<std::string>{});
    Dialog();
    EXPECT_FALSE(Ui().openFolderCheckBox->isChecked());
    EXPECT_TRUE(Ui().fileAutoRenameRadioButton->isChecked()) << "the stored choice, not the cancelled one";

    // The same changes with OK: every option is written with the user's value; the consent,
    // the close action and the tutorial's visibility are not, as they did not change.
    toggleAll();
    // Cleared after the refresh and the toggles, so the keys found below were written by OK
    // itself.
    ClearWrites();
    ASSERT_TRUE(PressOk());
    // Each of these six values is the opposite of its seed at the top of the test, so an option
    // that OK skipped would still hold the old value and fail.
    EXPECT_EQ(m_app->values[Settings::openFoldersAfterConversion], true);
    EXPECT_EQ(m_app->values[Settings::playSoundAfterConversion], false);
    EXPECT_EQ(m_app->values[Settings::overWriteExistingFiles], true);
    EXPECT_EQ(m_app->values[Settings::detectLowVolume], false);
    EXPECT_EQ(m_app->values[Settings::losslessConversion], false);
    EXPECT_EQ(m_app->values[Settings::extendedLogsEnabled], true);
    for (const char* key :
         {Settings::enableMultiCoreSupport, Settings::walkthroughEnabled, Settings::showIntroTutorial,
          Settings::enableAutoDeinterlace, Settings::deviceAutoDetect})
        EXPECT_EQ(m_app->written.count(key), 1u) << key;
    // The product store splits here: the update choice is written although nobody touched it, the
    // consent only when it changed.
    EXPECT_EQ(m_product->written.count(App::ISettingsManager::KEY_AUTOUPDATE), 1u);
    EXPECT_EQ(m_product->written.count(App::ISettingsManager::KEY_STATISTICS), 0u);
    EXPECT_EQ(m_app->written.count(Settings::selectedCloseAction), 0u);
    EXPECT_EQ(m_app->written.count(Settings::dontShowCloseDialog), 0u);
    EXPECT_EQ(m_app->written.count(Settings::showSettingsIntroTutorialCheckbox), 0u);

    // A changed consent is written.
    Dialog();
    emit Ui().statisticsLabel->clicked(); // the option's text toggles its box
    EXPECT_FALSE(Ui().statisticsCheckBox->isChecked());
    // Toggling must not write by itself to count here: the value below is compared after OK, and
    // the store still held true from the start of the test.
    ClearWrites();
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(m_product->values[App::ISettingsManager::KEY_STATISTICS], false);
}

TEST_F(PreferencesDialogTest, OnlyACloseButtonInTheTitleBar)
{
    const Qt::WindowFlags flags = Dialog().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "without it the window manager adds its own buttons";
    for (const Qt::WindowType unwanted :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags & unwanted) << unwanted;
}

// Each entry of the list carries the language code as its data and a readable name as its text.
// The code is what gets stored, in the product store.
TEST_F(PreferencesDialogTest, LanguageIsStoredAsItsCode)
{
    Dialog();
    QComboBox* languages = Ui().languageComboBox;
    // One entry for each of the three languages that LookAndFeel offers.
    ASSERT_EQ(languages->count(), 3);
    EXPECT_EQ(languages->currentData().toString(), "en");
    // findData gives -1 for a code that is not listed, which would clear the selection; the stored
    // "de" checked below shows that the entry was found.
    languages->setCurrentIndex(languages->findData("de"));
    EXPECT_NE(languages->currentText(), "de") << "the list shows names";
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(m_product->values[App::ILookAndFeelManager::locale].toString(), "de");

    // A current language that is not offered selects nothing, and OK keeps the stored choice.
    m_lookAndFeel->current = "xx";
    Dialog();
    // Nothing in the list has the data "xx", so no entry is selected. OK must then leave out the
    // language rather than store an empty code over the "de" from the first half.
    EXPECT_EQ(Ui().languageComboBox->currentIndex(), -1);
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(m_product->values[App::ILookAndFeelManager::locale].toString(), "de");
}

TEST_F(PreferencesDialogTest, UpdatesAndBackgroundDownload)
{
    // Both options start as true, so the false values after OK can only come from the untick.
    m_product->values[App::ISettingsManager::KEY_AUTOUPDATE] = true;
    m_product->values[Settings::autoDownloadUpdate] = true;
    Dialog();
    EXPECT_TRUE(Ui().autoDownloadUpdateCheckBox->isChecked());
    EXPECT_TRUE(Ui().autoDownloadUpdateCheckBox->isEnabled());

    // Unticking the update check unticks and disables the download; OK stores false for both.
    Ui().autoUpdateCheckBox->click();
    EXPECT_FALSE(Ui().autoDownloadUpdateCheckBox->isChecked());
    EXPECT_FALSE(Ui().autoDownloadUpdateCheckBox->isEnabled());
    EXPECT_FALSE(Ui().autoDownloadUpdateLabel->isEnabled());
    ASSERT_TRUE(PressOk());
    // The user clicked only the update box; the download choice is stored as false because its box
    // was unticked along with it.
    EXPECT_EQ(m_product->values[App::ISettingsManager::KEY_AUTOUPDATE], false);
    EXPECT_EQ(m_product->values[Settings::autoDownloadUpdate], false);

    // A store build neither loads nor saves the download choice; with updates and statistics
    // switched off by the customization their rows go, the comment and the link stay.
    m_customization->storeType = 1;
    // The dialog holds this same object, so the new answers apply at the next Dialog() call
    // without building another window.
    m_customization->updatesDisabled = true;
    m_customization->statisticsDisabled = true;
    // The first half left false in the store, and an unticked box would then prove nothing. With
    // true stored, an unticked box shows that the value was not read.
    m_product->values[Settings::autoDownloadUpdate] = true;
    ClearWrites();
    Dialog();
    // Shown before the visibility checks: in a hidden window each row would count as invisible,
    // whatever the customization says.
    m_dialog->show();
    EXPECT_FALSE(Ui().autoUpdateCheckBox->isVisible());
    EXPECT_FALSE(Ui().statisticsCheckBox->isVisible());
    EXPECT_TRUE(Ui().statisticsLearnMore->isVisible());
    EXPECT_TRUE(Ui().autoDownloadUpdateComment->isVisible());
    EXPECT_FALSE(Ui().autoDownloadUpdateCheckBox->isChecked()) << "not loaded";
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(m_product->written.count(Settings::autoDownloadUpdate), 0u);
}

// The box is tied to a number: action 1 shows it unticked, and ticking it stores 0. The row
// appears only while a watched folder is set.
TEST_F(PreferencesDialogTest, CloseActionRowAndWrites)
{
    Dialog();
    m_dialog->show();
    EXPECT_FALSE(Ui().watchFolderCheckBox->isVisible()) << "no watched folder";
    EXPECT_FALSE(Ui().watchFolderLine->isVisible());

    // Added while the window is open; the refresh that follows has to bring the row into view
    // without a new dialog.
    m_app->values[Settings::watchFolderDirectory] = "/watched";
    m_app->values[Settings::selectedCloseAction] = 1;
    Dialog();
    EXPECT_TRUE(Ui().watchFolderCheckBox->isVisible());
    EXPECT_FALSE(Ui().watchFolderCheckBox->isChecked());
    // The refresh may have written something of its own; only what OK writes matters for an
    // untouched box.
    ClearWrites();
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(m_app->written.count(Settings::selectedCloseAction), 0u);

    // Ticked and unticked again: both keys are written, the action as it was.
    Dialog();
    Ui().watchFolderCheckBox->click();
    // Two clicks bring the box back to where it was, yet OK still writes. What counts is that the
    // user touched the row, not that its state differs.
    Ui().watchFolderCheckBox->click();
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(m_app->values[Settings::selectedCloseAction], 1);
    // This key was never seeded, so finding true here proves the write; the action alone could
    // not, as it was 1 before.
    EXPECT_EQ(m_app->values[Settings::dontShowCloseDialog], true);

    Dialog();
    emit Ui().watchFolderLabel->clicked();
    ASSERT_TRUE(PressOk());
    // The label ticks the box that action 1 had left unticked, so the stored action turns from 1
    // to 0.
    EXPECT_EQ(m_app->values[Settings::selectedCloseAction], 0);
}

TEST_F(PreferencesDialogTest, ExtendedLogsSwitchTheLogLevelAtOnce)
{
    Dialog();
    // A precondition: at 4000 already, the test could not see the level change on OK.
    ASSERT_NE(Logging::GetLogLevel(), 4000);
    Ui().extendedLogsEnabledCheckBox->click();
    EXPECT_NE(Logging::GetLogLevel(), 4000) << "nothing before OK";
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(Logging::GetLogLevel(), 4000);
    EXPECT_EQ(Logging::GetLogBufLevel(), -1);
    Dialog();
    // The stored option is true now, so the refreshed box is ticked and this click unticks it.
    Ui().extendedLogsEnabledCheckBox->click();
    ASSERT_TRUE(PressOk());
    EXPECT_NE(Logging::GetLogLevel(), 4000);
}

TEST_F(PreferencesDialogTest, TabsFollowTheRequest)
{
    Dialog();
    m_dialog->UpdateSettings(SettingsDialog::Acceleration);
    EXPECT_EQ(Ui().tabWidget->currentWidget(), Ui().accelerationTab);
    m_dialog->UpdateSettings(SettingsDialog::Convert);
    EXPECT_EQ(Ui().tabWidget->currentWidget(), Ui().convertTab);
    // 7 stands for a request that matches none of the tabs asked for above. The Convert tab is
    // current at this point, so landing on General is a real change and not a leftover.
    m_dialog->UpdateSettings(7);
    EXPECT_EQ(Ui().tabWidget->currentWidget(), Ui().generalTab);
}

// A row depends on what the factory lists, and the state of its box on the encoder policy. The
// same window is refreshed after the lists change, so the dialog has to ask the factory again each
// time.
TEST_F(PreferencesDialogTest, AcceleratorRowsShowWhatTheProbeFound)
{
    // Nothing found: no accelerator row, a sentence says so.
    Dialog();
    m_dialog->UpdateSettings(SettingsDialog::Acceleration);
    m_dialog->show();
    // Held as plain widgets so that one loop can check them all; the object name in the message
    // tells which row failed.
    QWidget* const rows[] = {Ui().nvidiaConversionCheckBox, Ui().intelHWConversionCheckBox,
                             Ui().intelSWConversionCheckBox, Ui().amdConversionCheckBox};
    for (QWidget* row : rows)
        EXPECT_FALSE(row->isVisible()) << row->objectName().toStdString();
    EXPECT_TRUE(Ui().accelerationNoneLabel->isVisible());

    // NVENC with two encoders, one of them off in the policy: shown partially checked.
    m_factory->encoderImpls = {"default", "nvenc"};
    m_factory->encoders["nvenc"] = {"h264", "hevc"};
    // The policy is kept for each pair of codec and implementation. With "h264" on and "hevc" off
    // for NVENC, neither checked nor unchecked would be true, hence the partial state.
    m_encoder->SetImplEnabled("hevc", "nvenc", false);
    m_dialog->UpdateSettings(SettingsDialog::Acceleration);
    EXPECT_TRUE(Ui().nvidiaConversionCheckBox->isVisible());
    EXPECT_TRUE(Ui().nvidiaConversionCheckBox->isEnabled());
    EXPECT_FALSE(Ui().accelerationNoneLabel->isVisible());
    EXPECT_FALSE(Ui().amdConversionCheckBox->isVisible());
    EXPECT_EQ(Ui().nvidiaConversionCheckBox->checkState(), Qt::PartiallyChecked);
}

// A box has one state for several codecs, so it cannot always show what the policies hold. Writing
// back untouched boxes would therefore lose settings: a partial box would level its codecs, and an
// unchecked Intel box would switch off decoders that are on.
TEST_F(PreferencesDialogTest, OkWritesOnlyTheAcceleratorsTheUserChanged)
{
    // Intel hardware decodes but encodes nothing (it shows unchecked); NVENC is partly off.
    m_factory->decoderImpls = {"default", "qsv"};
    m_factory->encoderImpls = {"default", "nvenc"};
    m_factory->decoders["qsv"] = {"h264", "hevc"};
    m_factory->encoders["nvenc"] = {"h264", "hevc"};
    m_encoder->SetImplEnabled("hevc", "nvenc", false);
    // make_pair keeps copies of what both policies return, so the comparison after OK is against
    // the state before the dialog was opened.
    const auto before = std::make_pair(m_encoder->GetOverrides(), m_decoder->GetOverrides());
    Dialog();
    m_dialog->UpdateSettings(SettingsDialog::Acceleration);
    // Two decoders are on here, but there are no encoders, and the box shows unchecked all the
    // same.
    EXPECT_EQ(Ui().intelHWConversionCheckBox->checkState(), Qt::Unchecked);
    EXPECT_EQ(Ui().nvidiaConversionCheckBox->checkState(), Qt::PartiallyChecked);

    // Untouched boxes leave the policies as they were.
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(std::make_pair(m_encoder->GetOverrides(), m_decoder->GetOverrides()), before);
    // Would fail if OK took the unchecked Intel box at its word and disabled its decoders.
    EXPECT_FALSE(m_decoder->IsImplDisabled("h264", "qsv"));

    // A changed box sets all of its codecs, is stored, and reaches the media core.
    m_dialog->UpdateSettings(SettingsDialog::Acceleration);
    // The click takes the box from partial to checked, not to unchecked. "hevc", which was off, is
    // switched on, and "h264" stays on.
    Ui().nvidiaConversionCheckBox->click();
    EXPECT_EQ(Ui().nvidiaConversionCheckBox->checkState(), Qt::Checked);
    ASSERT_TRUE(PressOk());
    EXPECT_FALSE(m_encoder->IsImplDisabled("hevc", "nvenc"));
    EXPECT_FALSE(m_decoder->IsImplDisabled("h264", "qsv")) << "Intel was not touched";
    // Loads the written settings into a new policy, which has none of the changes made in memory.
    // Equal overrides show that the change survives a trip through the store.
    Proc::PolicyPtr stored(new Proc::Policy("encoder"));
    App::CodecPolicyController::LoadFromSettings(stored, App::CodecPolicyController::PREFIX_ENCODER, *m_app);
    EXPECT_EQ(stored->GetOverrides(), m_encoder->GetOverrides());
    // Compares pointers: the core still holds the policy object it was given, changed in place.
    EXPECT_EQ(Core::CoreManager::Instance()->GetEncoderPolicy(), m_encoder);

    m_dialog->UpdateSettings(SettingsDialog::Acceleration);
    // The box starts fully checked after the last OK, so one click on the label clears it, and
    // both encoders go off together.
    emit Ui().nvidiaConversionLabel->clicked();
    ASSERT_TRUE(PressOk());
    EXPECT_TRUE(m_encoder->IsImplDisabled("h264", "nvenc"));
    EXPECT_TRUE(m_encoder->IsImplDisabled("hevc", "nvenc"));
}

// Runs once without the encoder policy and once without the decoder policy; either one missing
// must stop the whole save.
TEST_F(PreferencesDialogTest, MissingPolicyIsReportedAndNothingIsWritten)
{
    for (const bool encoderMissing : {true, false}) {
        SCOPED_TRACE(encoderMissing);
        (encoderMissing ? m_encoder : m_decoder).reset();
        // Both are installed again on each pass, so the core holds exactly one null policy and one
        // working one.
        Core::CoreManager::Instance()->SetEncoderPolicy(m_encoder);
        Core::CoreManager::Instance()->SetDecoderPolicy(m_decoder);
        m_factory->encoderImpls = {"default", "nvenc"};
        m_factory->encoders["nvenc"] = {"h264"};
        // A new window for each pass, so no choice or state from the pass before is carried over.
        m_dialog.reset();
        Dialog();
        EXPECT_FALSE(Ui().nvidiaConversionCheckBox->isEnabled()) << "nothing to change without a policy";
        m_dialog->show();
        // A change unrelated to accelerators. It gives OK something to write, so the empty sets
        // below show that saving stops before the first option and doesn't leave half of them
        // stored.
        Ui().openFolderCheckBox->click();
        ClearWrites();
        // Set up before the press, because the error box appears while OK is being handled and has
        // to be answered for the click to return.
        Velmora::Test::DialogAnswerer alerts(QMessageBox::Ok);
        EXPECT_FALSE(PressOk());
        EXPECT_TRUE(m_dialog->isVisible()) << "the dialog stays open with the user's choices";
        EXPECT_TRUE(m_app->written.empty());
        EXPECT_TRUE(m_product->written.empty());
        ASSERT_EQ(alerts.Messages().size(), 1u);
        EXPECT_EQ(alerts.Messages()[0].level, Util::AlertBox::Error);
        m_dialog->reject();
        // Both are made anew so that the next pass lacks only the policy it is meant to lack.
        m_encoder.reset(new Proc::Policy("encoder"));
        m_decoder.reset(new Proc::Policy("decoder"));
    }
}

// Links are activated by emitting the label's signal, as a click on the text would. The first one
// opens and the second is made to fail, and only the failure may show a message.
TEST_F(PreferencesDialogTest, LinkWithoutBrowserShowsItsAddress)
{
    Dialog();
    // Swaps in a fake for the length of the test: it records each call and returns the result set
    // on it, so no browser starts.
    Util::ScopedSystemActions actions;
    Velmora::Test::DialogAnswerer alerts(QMessageBox::Ok);
    emit Ui().losslessConversionLinkLabel->linkActivated("https://links.test/38?a=1&b=2");
    ASSERT_EQ(actions.Fake().calls.size(), 1u);
    EXPECT_EQ(actions.Fake().calls[0].action, "OpenUrl");
    EXPECT_TRUE(alerts.Messages().empty()) << "opened: nothing to say";

    // From here on the fake reports that opening failed.
    actions.Fake().result = false;
    emit Ui().statisticsLearnMore->linkActivated("https://links.test/73?a=1&b=2");
    ASSERT_EQ(alerts.Messages().size(), 1u);
    // The address has to arrive as it was, with its "&" neither escaped nor cut off, so that the
    // user can copy it.
    EXPECT_EQ(alerts.Messages()[0].informativeText, "https://links.test/73?a=1&b=2");
    EXPECT_EQ(alerts.Messages()[0].parent, m_dialog.get());
}

TEST_F(PreferencesDialogTest, InfoButtonShowsItsTooltipAtOnce)
{
    Dialog();
    m_dialog->show();
    // The tooltip belongs to a button in this window, so the window must be on the screen before
    // the click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get(), Velmora::Test::kGenerousMs));
    EXPECT_FALSE(Ui().lowVolumeInfo->icon().isNull()) << "a button with neither text nor picture";
    Ui().lowVolumeInfo->click();
    // Polled rather than checked once, as the tooltip need not be visible by the time click()
    // returns.
    EXPECT_TRUE(Velmora::Test::WaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_TRUE(QToolTip::text().contains("too quiet"));
    // The tooltip is shared by the whole application; left open, it could still be visible in a
    // later test.
    QToolTip::hideText();
}
