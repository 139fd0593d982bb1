#pragma once

#include "Applications/Reelsmith/Tutorial/PlacementUtils.h"
#include "Applications/Reelsmith/Tutorial/TransparentOverlay.h"
#include "Applications/Reelsmith/Tutorial/WidgetAutoPositioner.h"

#include <QRect>
#include <QSize>

#include <memory>

namespace Velmora::Converter {

// The size of a bubble with its arrow: heights add up for Top and Bottom, widths for Left and
// Right, both for the corners; the frame alone for anything else.
QSize GetHintRectSize(GUI::PlacementUtils::Placement placement, const QSize& frameSize,
                      const QSize& arrowSize);

// An overlay that dims its parent except a highlighted rectangle over some target widgets, leaves
// that rectangle open for the mouse and shows a hint bubble with an arrow beside it, a text, a
// step counter and a close button. Escape, the close button or a click on the dimmed part hide it.
class HighlightTooltip : public TransparentOverlay
{
    Q_OBJECT

public:
    explicit HighlightTooltip(QWidget* parent);
    ~HighlightTooltip() override;

    // Highlights the target's widgets; an empty target removes the highlight.
    void SetTarget(const GUI::WidgetAutoPositioner::Target& target);
    void SnapToTarget();
    void SetHighlightRect(const QRect& rect);
    QRect GetHighlightRect() const;
    void SetPlacement(GUI::PlacementUtils::Placement placement);
    // The placement the bubble was last put at (Auto resolved).
    GUI::PlacementUtils::Placement GetResolvedPlacement() const;
    void SetHintText(const QString& text);
    void SetHintStep(int step, int count);

    // What the bubble's close button does: here, hide the overlay.
    virtual void OnCloseHint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceHint();
    void PlaceArrow(GUI::PlacementUtils::Placement side);

    struct UI;
    std::unique_ptr<UI> m_ui;
};

} // namespace Velmora::Converter
