#pragma once

#include "Applications/Reelsmith/Tutorial/Tutorial.h"
#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include <cstddef>
#include <memory>

namespace Velmora::Converter {

// The frame over an open tutorial area: a navigation panel (previous, one button per step, next)
// beside the area and one clickable overlay over every step but the current one. The panel and the
// overlays are children of the controls' parent (the tutorial map).
class TutorialControls : public LoomPane
{
    Q_OBJECT

public:
    TutorialControls(QWidget* parent, const TutorialPtr& tutorial);
    ~TutorialControls() override;

    size_t GetStepsCount() const;
    size_t GetCurrentStep() const;
    void SetCurrentStep(size_t index);
    void GotoPreviousStep();
    void GotoNextStep();
    void SetNavigationPanelVisible(bool visible);
    void SetNavigationPanelPlacement(GUI::PlacementUtils::Placement placement);
    QWidget* GetNavigationPanel() const;

signals:
    void StepChanged(size_t index);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCurrentStepChanged(size_t index);
    void UpdateControlPanelPosition();

    struct UI;
    std::unique_ptr<UI> m_ui;
};

} // namespace Velmora::Converter
