/*
 * Computes where a floating widget can go around a target, using Qt rectangles whose right and
 * bottom edges are inclusive. GetBiggestPlacementRect builds the region for each side and corner
 * with GetPlacementRect, drops those too small for the object and ranks the rest by Area. No state
 * is kept between calls.
 */
#include "PlacementUtils.h"

#include <QMetaEnum>

#include <glog/logging.h>

#include <algorithm>
#include <vector>

namespace Velmora::Converter::GUI {

namespace {

// An inverted rect counts as 0, since two negative dimensions would otherwise multiply to a
// positive area. Widening before the multiplication avoids int overflow.
long long Area(const QRect& rect)
{
    if (rect.right() < rect.left() || rect.bottom() < rect.top())
        return 0;
    return static_cast<long long>(rect.width()) * rect.height();
}

} // namespace

PlacementUtils::Placement PlacementUtils::Opposite(Placement placement)
{
    switch (placement) {
    case Top:
        return Bottom;
    case Bottom:
        return Top;
    case Left:
        return Right;
    case Right:
        return Left;
    case TopLeft:
        return BottomRight;
    case BottomRight:
        return TopLeft;
    case TopRight:
        return BottomLeft;
    case BottomLeft:
        return TopRight;
    default:
        return Invalid;
    }
}

// For the point (100,100) and a size of 40x20, Top gives (80,80) to (120,100), which is 41x21 in
// inclusive terms. Halves are rounded down.
QRect PlacementUtils::PlaceAtPoint(const QPoint& point, const QSize& size, Placement placement)
{
    const int px = point.x();
    const int py = point.y();
    const int w = size.width();
    const int h = size.height();
    const int hw = w / 2;
    const int hh = h / 2;
    switch (placement) {
    case Top:
        return QRect(QPoint(px - hw, py - h), QPoint(px + hw, py));
    case Bottom:
        return QRect(QPoint(px - hw, py), QPoint(px + hw, py + h));
    case Left:
        return QRect(QPoint(px - w, py - hh), QPoint(px, py + hh));
    case Right:
        return QRect(QPoint(px, py - hh), QPoint(px + w, py + hh));
    case TopLeft:
        return QRect(QPoint(px - w, py - h), QPoint(px, py));
    case TopRight:
        return QRect(QPoint(px, py - h), QPoint(px + w, py));
    case BottomLeft:
        return QRect(QPoint(px - w, py), QPoint(px, py + h));
    case BottomRight:
        return QRect(QPoint(px, py), QPoint(px + w, py + h));
    default:
        return QRect();
    }
}

// Regions include the target's own edge line. With an outer rect of 800x600 and a 100x40 target at
// (300,200), Top is (300,0) to (399,200), only as wide as the target, while TopLeft is (0,0) to
// (350,200), reaching the target's middle. A target sticking out of the outer rect can give a
// negative width or height.
QRect PlacementUtils::GetPlacementRect(const QRect& outer, const QRect& target, Placement placement)
{
    const QRect& t = target;
    const QRect& o = outer;
    const int hw = t.width() / 2;
    switch (placement) {
    case Top:
        return QRect(QPoint(t.left(), o.top()), QPoint(t.right(), t.top()));
    case Bottom:
        return QRect(QPoint(t.left(), t.bottom()), QPoint(t.right(), o.bottom()));
    case Left:
        return QRect(QPoint(o.left(), t.top()), QPoint(t.left(), t.bottom()));
    case Right:
        return QRect(QPoint(t.right(), t.top()), QPoint(o.right(), t.bottom()));
    case TopLeft:
        return QRect(QPoint(o.left(), o.top()), QPoint(t.left() + hw, t.top()));
    case TopRight:
        return QRect(QPoint(t.right() - hw, o.top()), QPoint(o.right(), t.top()));
    case BottomLeft:
        return QRect(QPoint(o.left(), t.bottom()), QPoint(t.left() + hw, o.bottom()));
    case BottomRight:
        return QRect(QPoint(t.right() - hw, t.bottom()), QPoint(o.right(), o.bottom()));
    default:
        return QRect();
    }
}

PlacementUtils::PlacementRect PlacementUtils::GetBiggestPlacementRect(const QRect& outer, const QRect& target,
                                                                      const QSize& size)
{
    std::vector<PlacementRect> candidates;
    for (Placement placement : {Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight}) {
        const QRect rect = GetPlacementRect(outer, target, placement);
        // This also drops inverted regions, given a size that is not negative.
        if (rect.width() < size.width() || rect.height() < size.height())
            continue;
        candidates.push_back({rect, placement});
    }
    if (candidates.empty()) {
        LOG(ERROR) << "No rects of sufficient size found to fit object of given size: " << size.width() << "x"
                   << size.height();
        return {QRect(), Invalid};
    }
    // The sort is ascending and stable, so back() is the largest region and, among equals, the one
    // listed last. In the 800x600 example, an object of 220x90 fits only the corners, and
    // BottomRight wins with 451x361.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const PlacementRect& a, const PlacementRect& b) { return Area(a.rect) < Area(b.rect); });
    return candidates.back();
}

QString PlacementUtils::KeyName(Placement placement)
{
    // valueToKey gives null for a value without a key. HighlightTooltip uses these names as the
    // arrow's "direction" property, so renaming an enumerator changes what style sheets have to
    // match.
    const char* key = QMetaEnum::fromType<Placement>().valueToKey(placement);
    return QString::fromLatin1(key ? key : "Invalid");
}

} // namespace Velmora::Converter::GUI
