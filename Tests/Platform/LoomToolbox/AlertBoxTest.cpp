#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <glog/logging.h>

using Velmora::Util::AlertBox;
using Velmora::Util::AlertRecord;
using Velmora::Util::ScopedAlertAnswerer;

TEST(AlertBox, ScopedAnswererRecordsEveryBoxAndAnswersWithoutADialog)
{
    QWidget parent;
    ScopedAlertAnswerer answerer(QMessageBox::No);
    const int first = AlertBox::Exec(AlertBox::Question, "Title", "Remove the file?",
                                     QMessageBox::Yes | QMessageBox::No, &parent);
    AlertBox box(AlertBox::Error, QString(), "Disk full", QMessageBox::Ok);
    box.SetInformativeText("Free some space");
    answerer.SetAnswer(QMessageBox::Ok);
    const int second = box.Exec();

    EXPECT_EQ(first, QMessageBox::No);
    EXPECT_EQ(second, QMessageBox::Ok);
    ASSERT_EQ(answerer.Records().size(), 2u);
    const AlertRecord& question = answerer.Records()[0];
    EXPECT_EQ(question.level, AlertBox::Question);
    EXPECT_EQ(question.title, "Title");
    EXPECT_EQ(question.text, "Remove the file?");
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.parent, &parent);
    EXPECT_EQ(answerer.Records()[1].informativeText, "Free some space");
}

TEST(AlertBox, AnswererWithoutAnswerPicksTheDefaultElseTheFirstButton)
{
    ScopedAlertAnswerer answerer;
    AlertBox withDefault(AlertBox::Question, QString(), "Overwrite?",
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    withDefault.SetDefaultButton(QMessageBox::Cancel);
    EXPECT_EQ(withDefault.Exec(), QMessageBox::Cancel);

    const int first =
        AlertBox::Exec(AlertBox::Information, QString(), "Done", QMessageBox::Ok | QMessageBox::Close);
    EXPECT_NE(first, QMessageBox::NoButton);
    EXPECT_TRUE((QMessageBox::Ok | QMessageBox::Close).testFlag(QMessageBox::StandardButton(first)));
}

TEST(AlertBox, AnswererEndsWithItsScope)
{
    std::vector<QString> seen;
    {
        ScopedAlertAnswerer answerer(QMessageBox::Ok);
        AlertBox::Exec(AlertBox::Information, QString(), "inside", QMessageBox::Ok);
        seen.push_back(answerer.Records().at(0).text);
    }
    // A plain test answerer installed afterwards sees only later boxes.
    AlertBox::SetTestAnswerer([&](const AlertRecord& record) {
        seen.push_back(record.text);
        return QMessageBox::Ok;
    });
    AlertBox::Exec(AlertBox::Information, QString(), "after", QMessageBox::Ok);
    AlertBox::SetTestAnswerer({});
    EXPECT_EQ(seen, (std::vector<QString>{"inside", "after"}));
}

TEST(AlertBox, AFileNoFileManagerCouldShowIsReportedWithItsFolder)
{
    Velmora::Util::ScopedSystemActions actions;
    ScopedAlertAnswerer answerer;
    // A file manager answers: nothing to report.
    Velmora::Util::RevealOrReport("/videos/out/clip.mp4");
    Velmora::Util::RevealOrReport("/videos/out", true);
    EXPECT_TRUE(answerer.Records().empty());

    actions.Fake().result = false;
    Velmora::Util::RevealOrReport("/videos/out/clip.mp4");
    Velmora::Util::RevealOrReport("/videos/other", true);
    ASSERT_EQ(answerer.Records().size(), 2u);
    EXPECT_EQ(answerer.Records()[0].informativeText, "/videos/out");
    EXPECT_EQ(answerer.Records()[1].informativeText, "/videos/other");
    EXPECT_EQ(actions.Fake().calls.size(), 4);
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

class LogLines : public google::LogSink
{
public:
    LogLines() { google::AddLogSink(this); }
    ~LogLines() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
              size_t length) override
    {
        text.append(message, length).append("\n");
    }
    std::string text;
};

} // namespace

// Showing a converted file: the file manager first, then xdg-open on its folder, then a message
// whose text holds the folder (selectable) and a line in the log.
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
        ScopedAlertAnswerer answerer;
        LogLines log;
        Velmora::Util::RevealOrReport(file);
        Velmora::Util::SetSystemActions(nullptr);
        EXPECT_EQ(probe->steps, c.steps);
        ASSERT_EQ(answerer.Records().size(), c.message ? 1u : 0u);
        EXPECT_EQ(log.text.find("No file manager could show") != std::string::npos, c.message) << log.text;
        if (c.message) {
            EXPECT_FALSE(answerer.Records()[0].text.isEmpty());
            EXPECT_EQ(answerer.Records()[0].informativeText, dir.path());
        }
    }
    // A folder (the output folder button) goes to the opener at once.
    auto probe = std::make_shared<ChainProbe>();
    Velmora::Util::SetSystemActions(probe);
    ScopedAlertAnswerer answerer;
    Velmora::Util::RevealOrReport(dir.path(), true);
    Velmora::Util::SetSystemActions(nullptr);
    EXPECT_EQ(probe->steps, QStringList{toOpener});
    ASSERT_EQ(answerer.Records().size(), 1u);
    EXPECT_EQ(answerer.Records()[0].informativeText, dir.path());
}
