#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace Velmora::Converter::GUI {

// Geometry for floating widgets: the sides and corners of a rectangle, a rectangle of a given
// size against a point, the free region on one side of a target inside an enclosing rectangle, and
// the largest such region that holds an object. Pure functions on Qt's inclusive QRect.
class PlacementUtils : public QObject
{
    Q_OBJECT

public:
    // A bit set of sides; callers test the Bottom bit to tell lower placements from upper ones.
    enum Placement {
        Invalid = 0,
        Auto = 1,
        Top = 2,
        Left = 4,
        Right = 8,
        Bottom = 16,
        TopLeft = Top | Left,
        TopRight = Top | Right,
        BottomLeft = Bottom | Left,
        BottomRight = Bottom | Right
    };
    Q_ENUM(Placement)

    struct PlacementRect
    {
        QRect rect;
        Placement placement = Invalid;
    };

    // Top <-> Bottom, Left <-> Right, TopLeft <-> BottomRight, TopRight <-> BottomLeft; anything
    // else gives Invalid.
    static Placement Opposite(Placement placement);
    // A rectangle of `size` on the named side of `point` (a null rectangle for other values).
    // Its corners are inclusive, so it is one pixel larger than `size`; use its top-left corner.
    static QRect PlaceAtPoint(const QPoint& point, const QSize& size, Placement placement);
    // The part of `outer` on the named side of `target` (a null rectangle for other values).
    static QRect GetPlacementRect(const QRect& outer, const QRect& target, Placement placement);
    // The largest region around `target` that holds `size`; Invalid (logged) when none does.
    static PlacementRect GetBiggestPlacementRect(const QRect& outer, const QRect& target, const QSize& size);
    // The key name of a placement ("TopLeft"; "Invalid" for values without one).
    static QString KeyName(Placement placement);
};

} // namespace Velmora::Converter::GUI
