#pragma once

#include "Applications/Reelsmith/Tutorial/HighlightTooltip.h"
#include "Applications/Reelsmith/Tutorial/Tutorial.h"

#include <cstddef>
#include <memory>

namespace Velmora::Converter {

class TutorialControls;

// The interactive help: an overlay over the window that shows a clickable area over every panel
// with a tutorial; an area's button starts its tutorial, whose steps highlight the real widgets
// with a hint bubble and a navigation panel. Area and step changes are announced for statistics.
class TutorialMap : public HighlightTooltip
{
    Q_OBJECT

public:
    explicit TutorialMap(QWidget* parent);
    ~TutorialMap() override;

    void AddArea(const GUI::WidgetAutoPositioner::Target& target, const TutorialPtr& tutorial,
                 GUI::PlacementUtils::Placement navigationPanelPlacement);
    void RemoveArea(const TutorialPtr& tutorial);
    void StartTutorial(const TutorialPtr& tutorial);
    void GotoTutorialStep(size_t index);
    void CloseTutorial();

    // For tests and the main window: the open area's controls (null when none is open), the area
    // names in order and the button of an area.
    TutorialControls* GetControls() const;
    QStringList GetAreaNames() const;
    QWidget* GetAreaButton(const QString& name) const;
    TutorialPtr GetAreaTutorial(const QString& name) const;

    void OnCloseHint() override;

signals:
    void Opened();
    void Closed();
    void AreaOpened(const QString& areaName);
    void AreaClosed(const QString& areaName);
    void TargetChanged(const QString& stepName);

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Velmora::Converter
