/*
 * Checks the geometry behind the tutorial hints: which side of a target has room for a hint, how
 * large the hint is with its arrow, and how a frame stays over its target widgets. The
 * PlacementUtils tests are plain arithmetic on rectangles whose right and bottom edges are the
 * last pixels inside, so a width is right - left + 1. The Positioner tests build a small window
 * and move, hide or delete targets, expecting the frame to follow. Expected error messages are
 * caught by a log sink that lives as long as its scope.
 */
#include "Applications/Reelsmith/Tutorial/HighlightTooltip.h"
#include "Applications/Reelsmith/Tutorial/PlacementUtils.h"
#include "Applications/Reelsmith/Tutorial/WidgetAutoPositioner.h"
#include "Tests/Support/TestSupport.h"

#include <QSignalSpy>
#include <QWidget>

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmora::Converter;
using namespace Velmora::Converter::GUI;
using P = PlacementUtils;

namespace {

// Collects the error lines glog writes while alive.
class ErrorLines : public google::LogSink
{
public:
    // glog keeps only this pointer, so the destructor has to take it out again.
    ErrorLines() { google::AddLogSink(this); }
    ~ErrorLines() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity severity, const char*, const char*, int, const struct ::tm*,
              const char* message, size_t length) override
    {
        // Fatal lines rank above errors and pass too. The text is taken by its length, not up to a
        // terminating zero.
        if (severity >= google::GLOG_ERROR)
            lines.emplace_back(message, length);
    }
    std::vector<std::string> lines;
};

struct Corners
{
    QPoint topLeft;
    QPoint bottomRight;
};

Corners Of(const QRect& rect)
{
    // Both corners are inclusive: QRect(32, 42, 46, 16) gives (32, 42) and (77, 57).
    return {rect.topLeft(), rect.bottomRight()};
}

} // namespace

TEST(PlacementUtils, OppositeSides)
{
    const std::vector<std::pair<P::Placement, P::Placement>> pairs = {
        {P::Top, P::Bottom}, {P::Left, P::Right}, {P::TopLeft, P::BottomRight}, {P::TopRight, P::BottomLeft}};
    for (const auto& [a, b] : pairs) {
        EXPECT_EQ(P::Opposite(a), b);
        EXPECT_EQ(P::Opposite(b), a);
        EXPECT_EQ(P::Opposite(P::Opposite(a)), a);
    }
    // Auto and Invalid have no side to turn round, so for them Opposite does not lead back to the
    // start.
    EXPECT_EQ(P::Opposite(P::Auto), P::Invalid);
    EXPECT_EQ(P::Opposite(P::Invalid), P::Invalid);
    EXPECT_EQ(P::KeyName(P::BottomRight), "BottomRight");
    EXPECT_EQ(P::KeyName(P::Invalid), "Invalid");
}

TEST(PlacementUtils, PlaceAtPointTable)
{
    // Size (7, 5) at (100, 50): half-width 3, half-height 2 on both sides.
    const QPoint at(100, 50);
    const QSize size(7, 5);
    struct Case
    {
        P::Placement placement;
        QPoint topLeft;
        QPoint bottomRight;
    };
    // The anchor point belongs to the rectangle, which makes it one pixel larger in the direction
    // it extends. Top spans rows 45 to 50, six rows for a height of 5, while columns 97 to 103 are
    // exactly the 7 asked for. Corner placements grow by one both ways.
    for (const Case& c :
         {Case{P::Top, {97, 45}, {103, 50}}, Case{P::Bottom, {97, 50}, {103, 55}},
          Case{P::Left, {93, 48}, {100, 52}}, Case{P::Right, {100, 48}, {107, 52}},
          Case{P::TopLeft, {93, 45}, {100, 50}}, Case{P::TopRight, {100, 45}, {107, 50}},
          Case{P::BottomLeft, {93, 50}, {100, 55}}, Case{P::BottomRight, {100, 50}, {107, 55}}}) {
        SCOPED_TRACE(P::KeyName(c.placement).toStdString());
        const QRect rect = P::PlaceAtPoint(at, size, c.placement);
        EXPECT_EQ(rect.topLeft(), c.topLeft);
        EXPECT_EQ(rect.bottomRight(), c.bottomRight);
    }
    EXPECT_TRUE(P::PlaceAtPoint(at, size, P::Auto).isNull());
    EXPECT_TRUE(P::PlaceAtPoint(at, size, P::Invalid).isNull());
}

TEST(PlacementUtils, PlacementRectTable)
{
    const QRect outer(QPoint(0, 0), QPoint(99, 99));
    const QRect target(QPoint(40, 40), QPoint(59, 59));
    struct Case
    {
        P::Placement placement;
        QPoint topLeft;
        QPoint bottomRight;
        long long area;
    };
    // A region includes the target's own edge: Top covers rows 0 to 40 and columns 40 to 59, so 20
    // * 41 = 820. A corner region reaches to the middle of the target: TopLeft is 51 * 41 = 2091.
    for (const Case& c :
         {Case{P::Top, {40, 0}, {59, 40}, 820}, Case{P::Bottom, {40, 59}, {59, 99}, 820},
          Case{P::Left, {0, 40}, {40, 59}, 820}, Case{P::Right, {59, 40}, {99, 59}, 820},
          Case{P::TopLeft, {0, 0}, {50, 40}, 2091}, Case{P::TopRight, {49, 0}, {99, 40}, 2091},
          Case{P::BottomLeft, {0, 59}, {50, 99}, 2091}, Case{P::BottomRight, {49, 59}, {99, 99}, 2091}}) {
        SCOPED_TRACE(P::KeyName(c.placement).toStdString());
        const QRect rect = P::GetPlacementRect(outer, target, c.placement);
        EXPECT_EQ(rect.topLeft(), c.topLeft);
        EXPECT_EQ(rect.bottomRight(), c.bottomRight);
        EXPECT_EQ(static_cast<long long>(rect.width()) * rect.height(), c.area);
    }
    EXPECT_TRUE(P::GetPlacementRect(outer, target, P::Auto).isNull());

    // An even width of 10 at x1 = 0: the left corners end at column 5, the right ones start at 4.
    const QRect even(QPoint(0, 40), QPoint(9, 49));
    EXPECT_EQ(P::GetPlacementRect(outer, even, P::TopLeft).right(), 5);
    EXPECT_EQ(P::GetPlacementRect(outer, even, P::BottomLeft).right(), 5);
    EXPECT_EQ(P::GetPlacementRect(outer, even, P::TopRight).left(), 4);
    EXPECT_EQ(P::GetPlacementRect(outer, even, P::BottomRight).left(), 4);
}

TEST(PlacementUtils, BiggestRegionWinsAndLaterWinsTies)
{
    const QRect outer(QPoint(0, 0), QPoint(99, 99));
    const QRect target(QPoint(40, 40), QPoint(59, 59));
    ErrorLines errors;
    // The four corner regions tie at 2091, ahead of the sides at 820, and BottomRight wins as the
    // last of them.
    auto best = P::GetBiggestPlacementRect(outer, target, QSize(5, 5));
    EXPECT_EQ(best.placement, P::BottomRight);
    EXPECT_EQ(best.rect.topLeft(), QPoint(49, 59));
    EXPECT_EQ(best.rect.bottomRight(), QPoint(99, 99));
    EXPECT_EQ(P::GetBiggestPlacementRect(outer, target, QSize(0, 0)).placement, P::BottomRight);

    // A target near the lower right corner: the upper-left region is the largest.
    best = P::GetBiggestPlacementRect(outer, QRect(QPoint(80, 85), QPoint(95, 95)), QSize(30, 20));
    EXPECT_EQ(best.placement, P::TopLeft);
    // Only the side regions are tall enough once the size is taller than the corners.
    best =
        P::GetBiggestPlacementRect(QRect(0, 0, 100, 30), QRect(QPoint(40, 0), QPoint(59, 29)), QSize(10, 25));
    EXPECT_EQ(best.placement, P::Right);
    EXPECT_TRUE(errors.lines.empty());

    // One pixel more than the outer rectangle fits nowhere: the result is Invalid with a null
    // rectangle, and one error is logged.
    best = P::GetBiggestPlacementRect(outer, target, QSize(101, 101));
    EXPECT_EQ(best.placement, P::Invalid);
    EXPECT_TRUE(best.rect.isNull());
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(errors.lines[0], "No rects of sufficient size found to fit object of given size: 101x101");
}

TEST(PlacementUtils, HintRectSize)
{
    const QSize frame(200, 80);
    const QSize arrow(10, 20);
    // A side placement adds the arrow's width, Top or Bottom its height, a corner both, and Auto
    // neither.
    EXPECT_EQ(GetHintRectSize(P::Right, frame, arrow), QSize(210, 80));
    EXPECT_EQ(GetHintRectSize(P::Top, frame, arrow), QSize(200, 100));
    EXPECT_EQ(GetHintRectSize(P::BottomRight, frame, arrow), QSize(210, 100));
    EXPECT_EQ(GetHintRectSize(P::Auto, frame, arrow), QSize(200, 80));
}

namespace {

// Builds a window with two targets inside an offset panel and a frame beside that panel. The raw
// pointers are owned by their Qt parents and go with m_window.
class Positioner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(400, 300);
        m_panel = new QWidget(&m_window);
        m_panel->setGeometry(20, 30, 300, 200);
        m_a = new QWidget(m_panel);
        m_a->setObjectName("a");
        m_a->setGeometry(10, 10, 50, 20);
        m_b = new QWidget(m_panel);
        m_b->setObjectName("b");
        m_b->setGeometry(100, 50, 30, 30);
        m_frame = new QWidget(&m_window);
        // Called after the children are made, because it shows them as well; a child added later
        // stays hidden until it is shown itself.
        m_window.show();
    }

    QWidget m_window;
    QWidget* m_panel = nullptr;
    QWidget* m_a = nullptr;
    QWidget* m_b = nullptr;
    QWidget* m_frame = nullptr;
};

} // namespace

TEST_F(Positioner, CommonAncestorIsTheOutermost)
{
    // The panel is the nearer common ancestor, but the window is the one returned.
    EXPECT_EQ(FindCommonAncestor(m_a, m_b), &m_window);
    EXPECT_EQ(FindCommonAncestor(m_frame, m_a), &m_window);
    QWidget alone;
    EXPECT_EQ(FindCommonAncestor(&alone, m_a), nullptr);
    EXPECT_EQ(FindCommonAncestor(m_a, &alone), nullptr);
}

TEST_F(Positioner, FollowsTargetsWithMargins)
{
    WidgetAutoPositioner positioner(m_frame);
    QSignalSpy positioned(&positioner, &WidgetAutoPositioner::Positioned);
    // SetTarget places the frame at once, with no turn of the event loop, and sends one Positioned
    // signal.
    positioner.SetTarget(WidgetAutoPositioner::Target("ab", {m_a, m_b}, QMargins()));
    // a at (30, 40) 50x20 and b at (120, 80) 30x30 in window coordinates.
    EXPECT_EQ(Of(m_frame->geometry()).topLeft, QPoint(30, 40));
    EXPECT_EQ(Of(m_frame->geometry()).bottomRight, QPoint(149, 109));
    EXPECT_EQ(positioned.count(), 1);

    m_b->move(150, 50);
    // The panel's x of 20, b's new x of 150, and 29 more to the last of its 30 columns: 199.
    EXPECT_EQ(m_frame->geometry().right(), 20 + 150 + 29);
    EXPECT_EQ(positioned.count(), 2);

    // Negative margins shrink the frame: 2 pixels on each side turn 50x20 into 46x16.
    positioner.SetTarget(WidgetAutoPositioner::Target("a", {m_a}, QMargins(-2, -2, -2, -2)));
    EXPECT_EQ(m_frame->geometry(), QRect(32, 42, 46, 16));
    // Only the top grows: y goes from 40 to 22 and the height from 20 to 38.
    positioner.SetTarget(WidgetAutoPositioner::Target("a", {m_a}, QMargins(0, 18, 0, 0)));
    EXPECT_EQ(m_frame->geometry(), QRect(30, 22, 50, 38));

    // A destroyed target widget drops out.
    positioner.SetTarget(WidgetAutoPositioner::Target("ab", {m_a, m_b}, QMargins()));
    delete m_a;
    m_a = nullptr;
    positioner.SnapToTarget();
    // Only b is left: 20 + 150 = 170 across and 30 + 50 = 80 down.
    EXPECT_EQ(m_frame->geometry(), QRect(170, 80, 30, 30));
}

TEST_F(Positioner, HiddenTargetsAndAutoVisibility)
{
    WidgetAutoPositioner positioner(m_frame);
    positioner.SetTarget(WidgetAutoPositioner::Target("a", {m_a}, QMargins()));
    const QRect before = m_frame->geometry();
    QSignalSpy positioned(&positioner, &WidgetAutoPositioner::Positioned);
    // With its only target hidden, the frame hides too but keeps its place, and no signal is sent.
    m_a->hide();
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_EQ(m_frame->geometry(), before);
    EXPECT_EQ(positioned.count(), 0);
    m_a->show();
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_EQ(positioned.count(), 1);

    // From here on the frame's visibility no longer follows the target.
    positioner.SetAutoVisibilty(false);
    m_a->hide();
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_EQ(m_frame->geometry(), before);
}

TEST_F(Positioner, ForeignTargetIsLoggedAndIgnored)
{
    QWidget other;
    auto* foreign = new QWidget(&other);
    foreign->setObjectName("foreign");
    other.show();
    WidgetAutoPositioner positioner(m_frame);
    positioner.SetTarget(WidgetAutoPositioner::Target("a", {m_a}, QMargins()));
    const QRect before = m_frame->geometry();
    ErrorLines errors;
    // One widget from another window makes the whole target be refused, even though m_a alone
    // would be valid. The message ends with the object name of the widget at fault.
    positioner.SetTarget(WidgetAutoPositioner::Target("mixed", {m_a, foreign}, QMargins()));
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(errors.lines[0], "Frame and target have no common ancestors!foreign");
    EXPECT_TRUE(positioner.GetTarget().widgets.isEmpty());
    EXPECT_EQ(m_frame->geometry(), before);
    // Without a target the positioner no longer follows a.
    m_a->move(0, 0);
    EXPECT_EQ(m_frame->geometry(), before);
}

TEST_F(Positioner, PlacesInTheParentsCoordinates)
{
    // A frame whose parent sits below the window's origin (an overlay under a menu bar).
    auto* overlay = new QWidget(&m_window);
    overlay->setGeometry(0, 25, 400, 275);
    auto* frame = new QWidget(overlay);
    overlay->show();
    WidgetAutoPositioner positioner(frame);
    positioner.SetTarget(WidgetAutoPositioner::Target("a", {m_a}, QMargins()));
    // The bounding rectangle is in window coordinates, the frame's geometry in those of its
    // parent: 40 - 25 = 15. Both describe the same place, as the last check shows.
    EXPECT_EQ(positioner.GetTargetsBoundingRect(), QRect(30, 40, 50, 20));
    EXPECT_EQ(frame->geometry(), QRect(30, 15, 50, 20));
    EXPECT_EQ(frame->mapTo(&m_window, QPoint(0, 0)), m_a->mapTo(&m_window, QPoint(0, 0)));
}
