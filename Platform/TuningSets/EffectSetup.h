#pragma once
// Turns an item's effect chain into the plain description the MediaEngine effect compiler
// takes. One function per stream kind, used alike by conversion and the player's output view.
//
// Settings placed by other layers (watermark and caption pictures, subtitle selection made by
// the item's subtitle manager, the preset's output size and frame rate) are added by the caller
// to the returned description.

#include "MediaEngine/EffectGraph.h"
#include "TuningSets/EffectSettingsChain.h"
#include "TuningSets/SettingsFilterCutController.h"

namespace Velmora::Proc {

// `cut` = the item's cut settings; null = whatever cut settings the chain holds, if any.
Media::VideoEffectSetup MakeVideoEffectSetup(const EffectSettingsChain& chain,
                                             const SettingsFilterCutController* cut = nullptr);
Media::AudioEffectSetup MakeAudioEffectSetup(const EffectSettingsChain& chain,
                                             const SettingsFilterCutController* cut = nullptr);

// The kept ranges of `cut` as the compiler takes them; empty when nothing is cut.
std::vector<Media::KeepInterval> KeepIntervalsOf(const SettingsFilterCutController& cut);

} // namespace Velmora::Proc
