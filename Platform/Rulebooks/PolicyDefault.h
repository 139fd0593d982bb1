#pragma once

#include "BaseSteward/Policy.h"

namespace Velmora::Proc {

// Default codec policies: every implementation of every codec allowed.
struct PolicyDefault
{
    static PolicyPtr CreateEncoderPolicy();
    static PolicyPtr CreateDecoderPolicy();
    static PolicyPtr CreateMuxerPolicy();
    static PolicyPtr CreateParserPolicy();
};

} // namespace Velmora::Proc
