// Times typed into the cut times as a keyboard sends them: Shift pressed around ':', each key
// pressed and released, over the whole text or into one section, taken on Return, Tab or
// leaving the field; the time edit alone and the trim page's panel with the player's cut module.

#include "CutTestSupport.h"
#include "PlayerTestSupport.h"
#include "Support/TestSupport.h"

#include "Applications/Reelsmith/Cut/Details/CutSettingsPanel.h"
#include "Applications/Reelsmith/Cut/Details/Timeline.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Widgets/CustomStepTimeEdit.h"

#include "LoomToolbox/MediaTime.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

// Failures show times as the edit does.
void PrintTo(const QTime& time, std::ostream* out)
{
    *out << time.toString("hh:mm:ss.zzz").toStdString();
}

using namespace Velmora;
using Converter::Adapters::ITimelineMarker;
using Velmora::Test::S;

namespace {

const char* const kShown = "hh : mm : ss. zzz";

// Types `text` as a US keyboard sends it: a character that needs Shift (':' among them) comes
// between a press and a release of Shift and carries the Shift modifier. With `modifiers`,
// Ctrl and AltGr are pressed and released alone before every character, as a hand resting on
// them may.
void TypeAsKeyboard(QWidget* widget, const QString& text, bool modifiers = false)
{
    static const QString kShifted = "~!@#$%^&*()_+{}|:\"<>?";
    for (const QChar c : text) {
        if (modifiers)
            for (Qt::Key key : {Qt::Key_Control, Qt::Key_AltGr}) {
                QTest::sendKeyEvent(QTest::Press, widget, key, QString(), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, widget, key, QString(), Qt::NoModifier);
            }
        const bool shift = c.isUpper() || kShifted.contains(c);
        const Qt::KeyboardModifiers held = shift ? Qt::ShiftModifier : Qt::NoModifier;
        if (shift)
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_Shift, QString(), Qt::ShiftModifier);
        const auto key = Qt::Key(c.toUpper().unicode()); // Qt's codes of the printable keys
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), held);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), held);
        if (shift)
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_Shift, QString(), Qt::NoModifier);
    }
}

enum class Into {
    All,     // over the whole text, selected
    Section, // into the selected seconds
    Click,   // into the seconds, clicked
};
enum class Commit {
    Return,
    Tab,
    Leave,
    Escape,
};

// Puts the caret as `into` says, in the seconds of `edit` (shown as kShown).
void PlaceCaret(Gui::CustomStepTimeEdit* edit, Into into)
{
    QLineEdit* line = edit->findChild<QLineEdit*>();
    if (into == Into::All) {
        edit->selectAll();
    } else if (into == Into::Section) {
        edit->setSelectedSection(QDateTimeEdit::SecondSection);
    } else {
        const int x = line->fontMetrics().horizontalAdvance(line->text().left(11)) + 4; // "00 : 00 : 0"
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(x, line->height() / 2));
        ASSERT_EQ(edit->currentSection(), QDateTimeEdit::SecondSection);
    }
}

void Finish(Gui::CustomStepTimeEdit* edit, QWidget* other, Commit commit)
{
    if (commit == Commit::Return)
        QTest::keyClick(edit, Qt::Key_Return);
    else if (commit == Commit::Tab)
        QTest::keyClick(edit, Qt::Key_Tab);
    else if (commit == Commit::Escape)
        QTest::keyClick(edit, Qt::Key_Escape);
    other->setFocus(); // leaves the edit in every case
}

QTime Ms(int ms)
{
    return QTime(0, 0).addMSecs(ms);
}

} // namespace

TEST(CustomStepTimeEditTest, TimesAreTakenAsPeopleTypeThem)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new Gui::CustomStepTimeEdit();
    auto* other = new QLineEdit(); // where the focus goes
    layout->addWidget(edit);
    layout->addWidget(other);
    edit->setDisplayFormat(kShown);
    edit->setKeyboardTracking(false);
    edit->setMaximumTime(QTime(2, 0));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, Velmora::Test::kGenerousMs));
    QLineEdit* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);

    const QTime before(0, 0, 1);
    const struct
    {
        Into into;
        const char* keys;
        Commit commit;
        QTime expected;
        bool modifiers = false;
    } cases[] = {
        // Seconds, with a fraction; minutes; hours; with and without leading zeros.
        {Into::All, "7", Commit::Return, QTime(0, 0, 7)},
        {Into::All, "12", Commit::Tab, QTime(0, 0, 12)},
        {Into::All, "7.25", Commit::Tab, Ms(7250)},
        {Into::All, "1:30", Commit::Return, QTime(0, 1, 30)},
        {Into::All, "0:07", Commit::Leave, QTime(0, 0, 7)},
        {Into::All, "1:02.5", Commit::Return, Ms(62500)},
        {Into::All, "01:30.500", Commit::Leave, Ms(90500)},
        {Into::All, "1:00:10", Commit::Return, QTime(1, 0, 10)},
        {Into::All, "0:00:07.000", Commit::Tab, QTime(0, 0, 7)},
        {Into::All, "00:00:07.000", Commit::Return, QTime(0, 0, 7)},
        {Into::All, "00 : 01 : 07. 500", Commit::Return, Ms(67500)}, // as the edit shows it
        {Into::All, "0:10:00,25", Commit::Return, Ms(600250)},       // a decimal comma
        {Into::All, "130", Commit::Leave, QTime(0, 1, 30)},          // digits in pairs
        {Into::All, "1:30", Commit::Return, QTime(0, 1, 30), true},  // Ctrl and AltGr between keys
        // Past the end: the end.
        {Into::All, "3:00:00", Commit::Return, QTime(2, 0)},
        // No time, or a negative one: refused, the previous time stays.
        {Into::All, "-5", Commit::Return, before},
        {Into::All, "-5", Commit::Leave, before},
        {Into::All, "1:75", Commit::Return, before},
        {Into::All, "1:2:3:4", Commit::Return, before},
        {Into::All, "7s", Commit::Tab, before},
        {Into::All, "45", Commit::Escape, before},
        // Into one section: digits replace it; a whole time is read as such.
        {Into::Section, "42", Commit::Return, QTime(0, 0, 42)},
        {Into::Click, "07", Commit::Tab, QTime(0, 0, 7)},
        {Into::Click, "1:30", Commit::Return, QTime(0, 1, 30)},
        {Into::Click, "7.5", Commit::Leave, Ms(7500)},
        {Into::Click, "00:00:07.000", Commit::Tab, QTime(0, 0, 7)},
        {Into::Section, "00 : 00 : 09. 250", Commit::Return, Ms(9250)},
        {Into::Click, "-5", Commit::Return, before},
        {Into::Section, "1:75", Commit::Leave, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " into " + std::to_string(int(c.into)) + " ending "
                     + std::to_string(int(c.commit)));
        edit->setTime(before);
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, Velmora::Test::kGenerousMs));
        PlaceCaret(edit, c.into);
        TypeAsKeyboard(edit, c.keys, c.modifiers);
        Finish(edit, other, c.commit);
        EXPECT_EQ(edit->time(), c.expected);
        EXPECT_EQ(line->text().toStdString(), c.expected.toString(kShown).toStdString());
    }

    // The arrow keys step the clicked section.
    edit->setTime(before);
    edit->setFocus();
    PlaceCaret(edit, Into::Click);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->time(), QTime(0, 0, 2));
}

// The trim page's Start and End take typed times, and the cut module moves its markers there.
TEST(PlayerCutModuleTest, TimesTypedIntoTheTrimPageMoveTheCut)
{
    Velmora::Test::FakeItemSource source;
    source.Add(1, {}, 20 * S);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* page = new TrimSettingsWidget(); // built before the player's panel, as the editing window does
    auto* other = new QLineEdit();
    layout->addWidget(page);
    layout->addWidget(other);
    QWidget window;
    auto* panel = new PlayerControlPanel(&window);
    panel->SetItemSource(&source);
    Converter::Details::Timeline* timeline = panel->GetProgress();
    Converter::Details::CutSettingsPanel* settings = page->GetCutSettingsPanel();
    panel->OnActiveItemChanged(1);
    panel->ShowCutMarkers();
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, Velmora::Test::kGenerousMs));

    const auto marker = [&](ITimelineMarker::Type type) { return timeline->GetMarker(type)->GetPosition(); };
    const struct
    {
        bool end; // into End, else into Start
        Into into;
        const char* keys;
        Commit commit;
        avTime begin, finish; // the cut's start and end afterwards
    } cases[] = {
        {true, Into::All, "00:00:07.000", Commit::Return, 2 * S, 7 * S},
        {true, Into::All, "0:12.5", Commit::Leave, 2 * S, 12500000},
        {true, Into::Click, "0:15", Commit::Tab, 2 * S, 15 * S},
        {true, Into::All, "1:30", Commit::Return, 2 * S, 20 * S}, // past the clip's end
        {true, Into::All, "-5", Commit::Return, 2 * S, 10 * S},
        {false, Into::All, "0:00:03.500", Commit::Return, 3500000, 10 * S},
        {false, Into::Section, "0:04", Commit::Leave, 4 * S, 10 * S},
        {false, Into::All, "abc", Commit::Tab, 2 * S, 10 * S},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        settings->GetBeginEdit()->setTime(QTime(0, 0, 2));
        settings->GetEndEdit()->setTime(QTime(0, 0, 10));
        ASSERT_EQ(marker(ITimelineMarker::CutBegin), 2 * S);
        ASSERT_EQ(marker(ITimelineMarker::CutEnd), 10 * S);
        Gui::CustomStepTimeEdit* edit = c.end ? settings->GetEndEdit() : settings->GetBeginEdit();
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, Velmora::Test::kGenerousMs));
        PlaceCaret(edit, c.into);
        TypeAsKeyboard(edit, c.keys);
        Finish(edit, other, c.commit);
        EXPECT_EQ(marker(ITimelineMarker::CutBegin), c.begin);
        EXPECT_EQ(marker(ITimelineMarker::CutEnd), c.finish);
        EXPECT_EQ(settings->GetBeginEdit()->time(), Util::AvTimeToQTime(c.begin));
        EXPECT_EQ(settings->GetEndEdit()->time(), Util::AvTimeToQTime(c.finish));
        EXPECT_EQ(edit->findChild<QLineEdit*>()->text().toStdString(),
                  Util::AvTimeToQTime(c.end ? c.finish : c.begin).toString(kShown).toStdString());
    }
    panel->HideCutMarkers();
}
