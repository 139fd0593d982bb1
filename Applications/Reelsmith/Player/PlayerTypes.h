#pragma once
// Small types of the player.

#include <QMetaType>

namespace Velmora {

// What the player shows: the source as it is, or the expected output. In the view-mode signals
// of the player window 3 addresses both buttons.
enum PlayerViewMode {
    PVM_NONE = 0,
    PVM_INPUT = 1,
    PVM_OUTPUT = 2,
    PVM_BOTH = 3
};

// How the player window is shown: plain playback, or with the effect tools.
enum PlayerState {
    PS_PLAYER = 1,
    PS_EDITOR = 2
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::PlayerViewMode)
