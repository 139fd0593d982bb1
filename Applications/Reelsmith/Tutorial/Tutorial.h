#pragma once

#include "Applications/Reelsmith/Tutorial/PlacementUtils.h"
#include "Applications/Reelsmith/Tutorial/WidgetAutoPositioner.h"

#include <QString>

#include <memory>
#include <vector>

namespace Velmora::Converter {

// One step of a tutorial: the widgets it highlights (the target's name identifies the step), the
// hint text and where the bubble goes.
struct TutorialStep
{
    TutorialStep(const GUI::WidgetAutoPositioner::Target& target, const QString& text,
                 GUI::PlacementUtils::Placement placement)
        : target(target)
        , text(text)
        , placement(placement)
    {
    }

    GUI::WidgetAutoPositioner::Target target;
    QString text;
    GUI::PlacementUtils::Placement placement;
};

// A tutorial's steps in order. Shared between its builder, the tutorial map and open controls,
// and identified by its pointer.
using Tutorial = std::vector<TutorialStep>;
using TutorialPtr = std::shared_ptr<Tutorial>;

} // namespace Velmora::Converter
