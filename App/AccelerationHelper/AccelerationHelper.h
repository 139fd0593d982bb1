#pragma once

#include "BaseSteward/Policy.h"
#include "SetupFacets/FormatConstants.h"

namespace Velmora::App {

// Questions of the preferences dialog about one hardware accelerator, asked afresh of the
// media core on every call.
class AccelerationHelper
{
public:
    using AcceleratorType = Conf::IFormatCodecVideo::AcceleratorType;

    static bool IsAcceleratorSupported(AcceleratorType type);
    static bool IsAcceleratedDecoderSupported(AcceleratorType type);
    static bool IsAcceleratedEncoderSupported(AcceleratorType type);
    static bool CheckAcceleratedDecoders(AcceleratorType type);
    static bool CheckAcceleratedEncoders(AcceleratorType type);
    static bool IsAcceleratorAvailable(AcceleratorType type);
    static bool IsAcceleratedDecoderAvailable(AcceleratorType type);
    static bool IsAcceleratedEncoderAvailable(AcceleratorType type);
    // Qt::CheckState values: 0 no codec let through (or none listed), 1 some, 2 all.
    static int IsAcceleratorEnabled(AcceleratorType type, boost::intrusive_ptr<Proc::IPolicyEx> encoderPolicy,
                                    boost::intrusive_ptr<Proc::IPolicyEx> decoderPolicy);
    static bool SupportCanBeImproved(AcceleratorType) { return false; }
    static bool NeedsToUpdateDriver(AcceleratorType) { return false; }
    static bool AccelerationNeedSetupElsewere(AcceleratorType) { return false; }
};

} // namespace Velmora::App
