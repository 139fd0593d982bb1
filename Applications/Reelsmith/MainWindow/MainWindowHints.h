#pragma once

#include "Applications/Reelsmith/Tutorial/MainFormHelpTooltip.h"

namespace Velmora {

// Settings key: the help-button hint has been shown once.
inline constexpr const char SETTINGS_KEY_HELP_BUTTON_TOOLTIP_SHOWN[] = "helpButtonTooltipShown";

} // namespace Velmora
