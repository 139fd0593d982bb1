#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "Support/DialogAnswerer.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

using Velmora::Test::DialogAnswerer;
using Velmora::Util::AlertBox;

TEST(AlertBox, AFileNoFileManagerCouldShowIsReportedWithItsFolder)
{
    Velmora::Util::ScopedSystemActions actions;
    DialogAnswerer answerer;
    // A file manager answers: nothing to report.
    Velmora::Util::RevealOrReport("/videos/out/clip.mp4");
    Velmora::Util::RevealOrReport("/videos/out", true);
    EXPECT_TRUE(answerer.Asked().empty());

    // A notice that holds nothing; a second folder joins it while it is open, a folder named
    // twice is named once, and once closed the next notice starts afresh.
    actions.Fake().result = false;
    Velmora::Util::RevealOrReport("/videos/out/clip.mp4");
    Velmora::Util::RevealOrReport("/videos/other", true);
    Velmora::Util::RevealOrReport("/videos/other/b.mp4");
    const auto notices = answerer.Asked(DialogAnswerer::Kind::Notice);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].informativeText, "/videos/out");
    EXPECT_EQ(notices[1].informativeText, "/videos/out\n/videos/other");
    EXPECT_EQ(notices[2].informativeText, "/videos/out\n/videos/other");
    answerer.CloseNotices();
    Velmora::Util::RevealOrReport("/videos/third", true);
    EXPECT_EQ(answerer.Asked().back().informativeText, "/videos/third");
    EXPECT_EQ(answerer.Asked().back().text, "No file manager could be started. The folder is:");
    EXPECT_EQ(actions.Fake().calls.size(), 6);
    EXPECT_EQ(actions.Fake().calls[2].action, "RevealFile");
    EXPECT_EQ(actions.Fake().calls[3].action, "OpenFolder");
}

namespace {

// The desktop implementation with its two outside steps answered as told and recorded: the
// file manager over D-Bus and xdg-open.
class ChainProbe : public Velmora::Util::DesktopSystemActions
{
public:
    bool fileManagerShows = false;
    bool openerShows = false;
    QStringList steps;

protected:
    void ShowInFileManager(const QString& file, std::function<void(bool)> done) override
    {
        steps << "file manager: " + file;
        done(fileManagerShows);
    }
    void OpenWithOpener(const QString& folder, std::function<void(bool)> done) override
    {
        steps << "opener: " + folder;
        done(openerShows);
    }
};

} // namespace

// Showing a converted file: the file manager first, then xdg-open on its folder, then a notice
// whose text holds the folder and a line in the log.
TEST(AlertBox, RevealTriesTheFileManagerThenTheOpenerThenSaysWhereTheFileIs)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/clip.mp4";
    QFile(file).open(QIODevice::WriteOnly);
    struct Case
    {
        bool fileManager;
        bool opener;
        QStringList steps;
        bool message;
    };
    const QString toManager = "file manager: " + file, toOpener = "opener: " + dir.path();
    const std::vector<Case> cases{
        {true, false, {toManager}, false},
        {false, true, {toManager, toOpener}, false},
        {false, false, {toManager, toOpener}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.join(", ").toStdString());
        auto probe = std::make_shared<ChainProbe>();
        probe->fileManagerShows = c.fileManager;
        probe->openerShows = c.opener;
        Velmora::Util::SetSystemActions(probe);
        DialogAnswerer answerer;
        Velmora::Test::LogCapture log;
        Velmora::Util::RevealOrReport(file);
        Velmora::Util::SetSystemActions(nullptr);
        EXPECT_EQ(probe->steps, c.steps);
        const auto notices = answerer.Asked(DialogAnswerer::Kind::Notice);
        ASSERT_EQ(answerer.Asked().size(), c.message ? 1u : 0u);
        ASSERT_EQ(notices.size(), c.message ? 1u : 0u);
        EXPECT_EQ(log.Text().find("No file manager could show") != std::string::npos, c.message)
            << log.Text();
        if (c.message) {
            EXPECT_FALSE(notices[0].text.isEmpty());
            EXPECT_EQ(notices[0].informativeText, dir.path());
        }
    }
    // A folder (the output folder button) goes to the opener at once.
    auto probe = std::make_shared<ChainProbe>();
    Velmora::Util::SetSystemActions(probe);
    DialogAnswerer answerer;
    Velmora::Util::RevealOrReport(dir.path(), true);
    Velmora::Util::SetSystemActions(nullptr);
    EXPECT_EQ(probe->steps, QStringList{toOpener});
    const auto notices = answerer.Asked(DialogAnswerer::Kind::Notice);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].informativeText, dir.path());
}
