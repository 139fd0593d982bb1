/*
 * Drives the update check with a faked installed version and an offered version set by the test,
 * answering its message boxes automatically. Each check gets a window or a function yielding one,
 * a flag for automatic checks, and observers whose calls are recorded in order. The offer and the
 * application version are process-wide, so the fixture resets them after each test.
 */
#include "UpgradeInspector/UpdateManager.h"
#include "Support/DialogAnswerer.h"

#include "LoomToolbox/AlertBox.h"
#include "ProgramShell/ISettingsManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

using namespace Velmora::App;
using Velmora::Core::Version;

namespace {

// Writes each notification with its versions into one list, so a test can compare both content and
// order.
struct Observer : IUpdateManagerObserver
{
    void UpdateShowEvent(const Version& current, const Version& available) override
    {
        calls.push_back("show " + current.ToString() + " " + available.ToString());
    }
    void UpdateClickEvent(const Version& current, const Version& available) override
    {
        calls.push_back("click " + current.ToString() + " " + available.ToString());
    }
    void BeforeShowEvent() override { calls.push_back("before"); }
    void AfterShowEvent() override { calls.push_back("after"); }
    std::vector<std::string> calls;
};

class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put it back; the tests below rely on 2.3.1 being installed.
        m_version = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion("2.3.1");
    }
    void TearDown() override
    {
        UpdateManager::SetOfferedVersion(std::nullopt);
        QCoreApplication::setApplicationVersion(m_version);
    }
    QString m_version;
};

} // namespace

TEST_F(UpdateCheck, WithoutAnOfferOnlyTheUsersCheckSaysSoAndObserversHearNothing)
{
    Observer observer;
    QWidget window;
    Velmora::Test::DialogAnswerer answerer(QMessageBox::Ok);
    // The counter outlives a single test, so the difference is checked instead of the absolute
    // value.
    const int before = UpdateManager::CheckCount();

    UpdateManager::CheckForUpdates(&window, true, {}, {&observer});
    EXPECT_TRUE(answerer.Messages().empty()) << "an automatic check is silent";

    UpdateManager::CheckForUpdates(&window, false, {}, {&observer});
    ASSERT_EQ(answerer.Messages().size(), 1u);
    EXPECT_EQ(answerer.Messages()[0].level, 0);
    EXPECT_EQ(answerer.Messages()[0].parent, &window);
    EXPECT_EQ(answerer.Messages()[0].text, "Update checks are not available in this version.")
        << "nothing was checked, so nothing claims the version is the latest";

    // Offering the installed version or an older one is no update either.
    UpdateManager::SetOfferedVersion(Version{2, 3, 1});
    UpdateManager::CheckForUpdates(nullptr, true, {}, {&observer});
    UpdateManager::SetOfferedVersion(Version{2, 2});
    UpdateManager::CheckForUpdates(nullptr, true, {}, {&observer});
    EXPECT_TRUE(observer.calls.empty());
    // All four calls count, including the silent ones and those whose offer was not newer.
    EXPECT_EQ(UpdateManager::CheckCount() - before, 4);
}

TEST_F(UpdateCheck, AnOfferedVersionIsShownToObserversAndAcceptanceIsReported)
{
    Observer first, second;
    QWidget dialogParent;
    UpdateManager::SetOfferedVersion(Version{2, 4});
    {
        Velmora::Test::DialogAnswerer answerer(QMessageBox::No);
        // With no window given, the function supplies the dialog's parent. The null observer in
        // the list must be skipped.
        UpdateManager::CheckForUpdates(nullptr, true, [&] { return &dialogParent; }, {&first, nullptr});
        ASSERT_EQ(answerer.Messages().size(), 1u);
        EXPECT_EQ(answerer.Messages()[0].parent, &dialogParent);
        EXPECT_EQ(answerer.Messages()[0].level, 2);
    }
    // Answering No leaves out the click, but the closing "after" still arrives.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"before", "show 2.3.1 2.4", "after"}));

    Velmora::Test::DialogAnswerer answerer(QMessageBox::Yes);
    UpdateManager::CheckForUpdates(nullptr, false, {}, {&second});
    // The click is reported between "show" and "after", so "after" comes last whichever answer is
    // given.
    EXPECT_EQ(second.calls,
              (std::vector<std::string>{"before", "show 2.3.1 2.4", "click 2.3.1 2.4", "after"}));
}

TEST(UpdateKeys, TheSettingsStoreAndTheUpdateLibraryNameTheSameKey)
{
    // Compares the text, since the two constants may be separate arrays at different addresses.
    EXPECT_STREQ(ISettingsManager::KEY_AUTOUPDATE, KEY_AUTOUPDATE);
    EXPECT_EQ(ISettingsManager::DEFAULT_AUTOUPDATE, DEFAULT_AUTOUPDATE);
    EXPECT_STREQ(ISettingsManager::KEY_STATISTICS, KEY_STATISTICS);
    EXPECT_FALSE(ISettingsManager::DEFAULT_STATISTICS) << "statistics need the user's consent";
}
