/*
 * Turns an accelerator type into an implementation name and looks that name up in the core's codec
 * factory. Support means that the factory lists at least one codec under the name, availability
 * that the name is among the implementations the factory reports as available. The enabled state
 * weighs the listed codecs against the caller's two policies. Nothing is kept between calls.
 */
#include "AccelerationHelper.h"

#include "BaseSteward/CoreManager.h"

#include <algorithm>

namespace Velmora::App {

namespace {

Core::CodecFactoryPtr Factory()
{
    return Core::CoreManager::Instance()->GetCodecFactory();
}

bool Contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

bool AccelerationHelper::IsAcceleratorSupported(AcceleratorType type)
{
    return CheckAcceleratedDecoders(type) || CheckAcceleratedEncoders(type);
}

bool AccelerationHelper::IsAcceleratedDecoderSupported(AcceleratorType type)
{
    return CheckAcceleratedDecoders(type);
}

bool AccelerationHelper::IsAcceleratedEncoderSupported(AcceleratorType type)
{
    return CheckAcceleratedEncoders(type);
}

bool AccelerationHelper::CheckAcceleratedDecoders(AcceleratorType type)
{
    const auto factory = Factory();
    return !factory->GetDecoders(Conf::AcceleratorTypeToImplName(type)).empty();
}

bool AccelerationHelper::CheckAcceleratedEncoders(AcceleratorType type)
{
    const auto factory = Factory();
    return !factory->GetEncoders(Conf::AcceleratorTypeToImplName(type)).empty();
}

bool AccelerationHelper::IsAcceleratorAvailable(AcceleratorType type)
{
    return IsAcceleratedDecoderAvailable(type) || IsAcceleratedEncoderAvailable(type);
}

bool AccelerationHelper::IsAcceleratedDecoderAvailable(AcceleratorType type)
{
    const auto impls = Factory()->GetAvailableDecoderImpls(0);
    return Contains(impls, Conf::AcceleratorTypeToImplName(type));
}

bool AccelerationHelper::IsAcceleratedEncoderAvailable(AcceleratorType type)
{
    const auto impls = Factory()->GetAvailableEncoderImpls(0);
    return Contains(impls, Conf::AcceleratorTypeToImplName(type));
}

// Counts the listed codecs that the policies let through. With 2 decoders and 3 encoders, one of
// them disabled, `on` is 4 and `total` 5, so the result is 1. A policy must not be null when
// codecs of its side are listed.
int AccelerationHelper::IsAcceleratorEnabled(AcceleratorType type,
                                             boost::intrusive_ptr<Proc::IPolicyEx> encoderPolicy,
                                             boost::intrusive_ptr<Proc::IPolicyEx> decoderPolicy)
{
    const auto factory = Factory();
    const std::string impl = Conf::AcceleratorTypeToImplName(type);
    const auto encoders = factory->GetEncoders(impl);
    const auto decoders = factory->GetDecoders(impl);
    const size_t total = encoders.size() + decoders.size();
    // Without this return, 0 == 0 below would report 2 for an accelerator that has no codecs.
    if (total == 0)
        return 0;
    size_t on = 0;
    for (const std::string& id : decoders)
        on += decoderPolicy->IsImplDisabled(id, impl) ? 0 : 1;
    for (const std::string& id : encoders)
        on += encoderPolicy->IsImplDisabled(id, impl) ? 0 : 1;
    return on == total ? 2 : (on > 0 ? 1 : 0);
}

} // namespace Velmora::App
