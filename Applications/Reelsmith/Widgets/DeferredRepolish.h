#pragma once
// Re-polishing widgets that change a style-sheet property, at the cost of what is seen. GUI
// thread only.

class QString;
class QWidget;

namespace Velmora {

// `widget` changed its dynamic property `property`, which style-sheet rules select on: re-applies
// the style to it before it is next drawn, on the next frame of its window while some of it is in
// sight then, otherwise when it comes into sight (shown, or scrolled or moved into its window's
// area). Further calls before then add nothing. Its descendants are re-polished with it (as
// RepolishStyle does) when a sheet in force for it (the application's, its own or an ancestor's)
// has a rule on the property that styles widgets inside: a compound selector with
// "[property" that another compound follows. A widget not polished yet is left to its first
// polish.
//
// For properties that many widgets change together (the rows of a list disabled at once): each
// re-polish re-matches the whole style sheet for every widget it covers, so doing them at once
// made a turn grow with the number of widgets, seen or not.
void RepolishStyleWhenSeen(QWidget* widget, const char* property);

// True when a rule of `sheet` selects on the dynamic property `property` of a widget and styles
// widgets inside it ("X[property=\"a\"] QLabel", "X[property] > Y").
bool SheetStylesInsideOn(const QString& sheet, const char* property);

// True when `widget` is shown and some of it lies inside its window's area (not clipped away by
// its ancestors: a row scrolled or parked out of the list is not in sight).
bool IsInSight(const QWidget* widget);

} // namespace Velmora
