#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"

#include <gtest/gtest.h>

#include <QWidget>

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
