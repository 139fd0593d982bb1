#include "Applications/Reelsmith/Tutorial/TutorialMap.h"
#include "Applications/Reelsmith/Tutorial/HighlightTooltip.h"
#include "Applications/Reelsmith/Tutorial/TutorialControls.h"
#include "Tests/Support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Velmora::Converter;
using namespace Velmora::Converter::GUI;
using Velmora::Test::WaitFor;
using P = PlacementUtils;

namespace {

// A point of a widget in the coordinates of another widget of the same window.
QPoint MapBetween(QWidget* from, QWidget* to, QPoint at = QPoint(0, 0))
{
    return to->mapFrom(from->window(), from->mapTo(from->window(), at));
}

// A window with a panel of three buttons at the top and one of two near the bottom; the map lies
// over a central widget below a 20 pixel bar, as the main window's lies below its menu bar.
class TutorialMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(800, 600);
        auto* bar = new QWidget(&m_window);
        bar->setGeometry(0, 0, 800, 20);
        m_central = new QWidget(&m_window);
        m_central->setGeometry(0, 20, 800, 580);
        m_top = new QWidget(m_central);
        m_top->setGeometry(20, 20, 500, 60);
        for (int i = 0; i < 3; ++i) {
            m_topButtons[i] = new QPushButton(QString("top%1").arg(i), m_top);
            m_topButtons[i]->setObjectName(QString("top%1").arg(i));
            m_topButtons[i]->setGeometry(10 + 120 * i, 10, 100, 30);
        }
        m_bottom = new QWidget(m_central);
        m_bottom->setGeometry(20, 500, 500, 60);
        for (int i = 0; i < 2; ++i) {
            m_bottomButtons[i] = new QPushButton(QString("bottom%1").arg(i), m_bottom);
            m_bottomButtons[i]->setGeometry(10 + 120 * i, 10, 100, 30);
        }
        m_map = new TutorialMap(m_central);
        m_topTutorial = std::make_shared<Tutorial>();
        for (int i = 0; i < 3; ++i)
            m_topTutorial->emplace_back(
                WidgetAutoPositioner::Target(QString("Step%1").arg(i), {m_topButtons[i]}, QMargins()),
                QString("Text %1").arg(i), P::Auto);
        m_bottomTutorial = std::make_shared<Tutorial>();
        m_bottomTutorial->emplace_back(WidgetAutoPositioner::Target("Only", {m_bottomButtons[0]}, QMargins()),
                                       "Bottom text", P::Auto);
        m_map->AddArea(WidgetAutoPositioner::Target("Top", {m_top}, QMargins()), m_topTutorial, P::Auto);
        m_map->AddArea(WidgetAutoPositioner::Target("Bottom", {m_bottom}, QMargins()), m_bottomTutorial,
                       P::Auto);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, Velmora::Test::kGenerousMs));
    }

    QPoint InWindow(QWidget* widget, QPoint at = QPoint(5, 5)) const { return widget->mapTo(&m_window, at); }

    QWidget m_window;
    QWidget* m_central = nullptr;
    QWidget* m_top = nullptr;
    QWidget* m_bottom = nullptr;
    QPushButton* m_topButtons[3] = {};
    QPushButton* m_bottomButtons[2] = {};
    TutorialMap* m_map = nullptr;
    TutorialPtr m_topTutorial;
    TutorialPtr m_bottomTutorial;
};

} // namespace

TEST_F(TutorialMapTest, AreaButtonsCoverTheirPanels)
{
    EXPECT_EQ(m_map->GetAreaNames(), QStringList({"Top", "Bottom"}));
    m_map->show();
    QWidget* button = m_map->GetAreaButton("Top");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->mapTo(&m_window, QPoint(0, 0)), m_top->mapTo(&m_window, QPoint(0, 0)));
    EXPECT_EQ(button->size(), m_top->size());
    // A hidden panel hides its button until it shows again.
    m_bottom->hide();
    EXPECT_FALSE(m_map->GetAreaButton("Bottom")->isVisible());
    m_bottom->show();
    EXPECT_TRUE(m_map->GetAreaButton("Bottom")->isVisible());
}

TEST_F(TutorialMapTest, StepsSignalsAndButtons)
{
    QSignalSpy opened(m_map, &TutorialMap::AreaOpened);
    QSignalSpy closed(m_map, &TutorialMap::AreaClosed);
    QSignalSpy target(m_map, &TutorialMap::TargetChanged);
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window, Velmora::Test::kGenerousMs));
    m_map->show();
    QTest::mouseClick(m_map->GetAreaButton("Top"), Qt::LeftButton);
    // The keys that walk the steps go to the map, not to the button that went away.
    EXPECT_EQ(QApplication::focusWidget(), m_map);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), "Top");
    ASSERT_EQ(target.count(), 1);
    EXPECT_EQ(target.at(0).at(0).toString(), "Top.Step0");
    TutorialControls* controls = m_map->GetControls();
    ASSERT_TRUE(controls);
    EXPECT_FALSE(m_map->GetAreaButton("Top")->isVisible());
    auto* previous = controls->GetNavigationPanel()->findChild<QPushButton*>("previousButton");
    auto* next = controls->GetNavigationPanel()->findChild<QPushButton*>("nextButton");
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(m_map->findChild<QLabel*>("stepsLabel")->text(), "1 of 3");
    EXPECT_EQ(m_map->findChild<QLabel*>("textLabel")->text(), "Text 0");

    // Starting the open tutorial again does nothing.
    m_map->StartTutorial(m_topTutorial);
    EXPECT_EQ(opened.count(), 1);

    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(controls->GetCurrentStep(), 2u);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_EQ(target.last().at(0).toString(), "Top.Step2");

    // The overlay over step 0 jumps straight to it, with one announcement.
    const int before = target.count();
    QPushButton* overlay = nullptr;
    for (auto* area : m_map->findChildren<QPushButton*>("stepArea"))
        if (area->isVisible() && area->geometry().contains(MapBetween(m_topButtons[0], m_map, QPoint(5, 5))))
            overlay = area;
    ASSERT_TRUE(overlay);
    QTest::mouseClick(overlay, Qt::LeftButton);
    EXPECT_EQ(controls->GetCurrentStep(), 0u);
    EXPECT_EQ(target.count(), before + 1);
    EXPECT_EQ(target.last().at(0).toString(), "Top.Step0");

    // Another area's tutorial closes this one first.
    m_map->StartTutorial(m_bottomTutorial);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toString(), "Top");
    EXPECT_EQ(opened.last().at(0).toString(), "Bottom");
    controls = m_map->GetControls();
    ASSERT_TRUE(controls);
    // One step: both navigation buttons are disabled.
    EXPECT_FALSE(controls->GetNavigationPanel()->findChild<QPushButton*>("previousButton")->isEnabled());
    EXPECT_FALSE(controls->GetNavigationPanel()->findChild<QPushButton*>("nextButton")->isEnabled());
}

TEST_F(TutorialMapTest, EscapeClosesAreaThenMap)
{
    std::vector<QString> order;
    QObject::connect(m_map, &TutorialMap::AreaClosed,
                     [&](const QString& name) { order.push_back("area " + name); });
    QObject::connect(m_map, &TutorialMap::Closed, [&] { order.push_back("map"); });
    m_map->show();
    m_map->StartTutorial(m_topTutorial);
    QTest::keyClick(m_map, Qt::Key_Right);
    EXPECT_EQ(m_map->GetControls()->GetCurrentStep(), 1u);
    QTest::keyClick(m_map, Qt::Key_Left);
    EXPECT_EQ(m_map->GetControls()->GetCurrentStep(), 0u);
    QTest::keyClick(m_map, Qt::Key_Escape);
    EXPECT_FALSE(m_map->isVisible());
    EXPECT_EQ(order, (std::vector<QString>{"area Top", "map"}));
    EXPECT_FALSE(m_map->GetControls());
}

TEST_F(TutorialMapTest, HoleLetsClicksThroughAndDimmedPartCloses)
{
    m_map->show();
    m_map->StartTutorial(m_topTutorial);
    const QRect hole = m_map->GetHighlightRect();
    EXPECT_EQ(hole, QRect(MapBetween(m_topButtons[0], m_map), m_topButtons[0]->size()));
    // The bubble sits beside the highlight and inside the map.
    auto* bubble = m_map->findChild<QWidget*>("hintFrame");
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_FALSE(bubble->geometry().intersects(hole.adjusted(1, 1, -1, -1)));
    EXPECT_TRUE(m_map->rect().contains(bubble->geometry()));

    // The highlighted button takes the click itself.
    QSignalSpy clicked(m_topButtons[0], &QPushButton::clicked);
    const QPoint inside = InWindow(m_topButtons[0], QPoint(50, 15));
    QWidget* under = m_window.childAt(inside);
    EXPECT_EQ(under, m_topButtons[0]);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&m_window, inside));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(m_map->isVisible());

    // A click on the dimmed part goes back to the map, a second one closes it.
    const QPoint dimmed(700, 300);
    EXPECT_TRUE(m_map == m_window.childAt(dimmed) || m_map->isAncestorOf(m_window.childAt(dimmed)));
    QTest::mouseClick(m_map, Qt::LeftButton, {}, m_map->mapFrom(&m_window, dimmed));
    EXPECT_TRUE(m_map->isVisible());
    EXPECT_FALSE(m_map->GetControls());
    EXPECT_TRUE(m_map->GetAreaButton("Top")->isVisible());
    QTest::mouseClick(m_map, Qt::LeftButton, {}, m_map->mapFrom(&m_window, dimmed));
    EXPECT_FALSE(m_map->isVisible());
    // Closed, nothing of it is left over the window.
    for (QPushButton* button : m_topButtons)
        EXPECT_EQ(m_window.childAt(InWindow(button)), button);
}

TEST_F(TutorialMapTest, BubbleCloseReturnsToTheMap)
{
    QSignalSpy closed(m_map, &TutorialMap::Closed);
    m_map->show();
    m_map->StartTutorial(m_topTutorial);
    QTest::mouseClick(m_map->findChild<QPushButton*>("hintCloseButton"), Qt::LeftButton);
    EXPECT_TRUE(m_map->isVisible());
    EXPECT_FALSE(m_map->GetControls());
    EXPECT_FALSE(m_map->findChild<QWidget*>("hintFrame")->isVisible());
    EXPECT_EQ(closed.count(), 0);
    // The map's own close button hides it.
    QTest::mouseClick(m_map->findChild<QPushButton*>("closeButton", Qt::FindDirectChildrenOnly),
                      Qt::LeftButton);
    EXPECT_FALSE(m_map->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(TutorialMapTest, NavigationPanelGoesWhereThereIsRoom)
{
    m_map->show();
    m_map->StartTutorial(m_topTutorial);
    QWidget* panel = m_map->GetControls()->GetNavigationPanel();
    ASSERT_TRUE(WaitFor([&] { return panel->isVisible(); }));
    // Room below the top area: the panel hangs below it, flush with its left edge.
    EXPECT_EQ(panel->property("position").toString(), "bottom");
    EXPECT_GE(panel->y(), m_map->GetControls()->geometry().bottom());
    EXPECT_EQ(panel->x(), m_map->GetControls()->x());

    m_map->StartTutorial(m_bottomTutorial);
    panel = m_map->GetControls()->GetNavigationPanel();
    // The bottom area leaves less room below it than the panel needs once the panel has its size.
    m_map->GetControls()->move(m_map->GetControls()->pos() + QPoint(0, 1));
    m_bottom->move(m_bottom->pos() + QPoint(0, 1));
    EXPECT_EQ(panel->property("position").toString(), "top");
    EXPECT_LE(panel->geometry().bottom(), m_map->GetControls()->y());
}

TEST_F(TutorialMapTest, RemovingTheOpenAreaReturnsToTheMap)
{
    QSignalSpy closed(m_map, &TutorialMap::AreaClosed);
    m_map->show();
    m_map->StartTutorial(m_topTutorial);
    m_map->RemoveArea(m_topTutorial);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(m_map->GetControls());
    EXPECT_EQ(m_map->GetAreaNames(), QStringList({"Bottom"}));
    EXPECT_TRUE(m_map->isVisible());
    // Unknown tutorials and steps out of range are ignored.
    m_map->StartTutorial(m_topTutorial);
    m_map->RemoveArea(m_topTutorial);
    m_map->GotoTutorialStep(5);
    EXPECT_FALSE(m_map->GetControls());
}
