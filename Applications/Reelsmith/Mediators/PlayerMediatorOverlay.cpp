// The player's overlay (crop, captions and image watermark frames drawn on the picture) and the
// editors that feed it meet here.

#include "Applications/Reelsmith/Mediators/PlayerMediator.h"

namespace Velmora {

void PlayerMediator::WireEffectOverlay()
{
}

} // namespace Velmora
