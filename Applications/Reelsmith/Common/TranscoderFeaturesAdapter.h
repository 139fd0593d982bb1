#pragma once
// Re-runs every capability report of the transcoder features manager on the GUI thread against
// a handler. Build on the GUI thread; register the adapter, not the handler.

#include "TranscodeBase/TranscoderFeaturesManager.h"

#include "LoomToolbox/FunctorExecutionForwarder.h"

#include <functional>
#include <map>
#include <string>

namespace Velmora {

class TranscoderFeaturesAdapter : public virtual ITranscoderFeaturesHandler
{
public:
    explicit TranscoderFeaturesAdapter(ITranscoderFeaturesHandler* handler);
    ~TranscoderFeaturesAdapter() override;

    TranscoderFeaturesAdapter(const TranscoderFeaturesAdapter&) = delete;
    TranscoderFeaturesAdapter& operator=(const TranscoderFeaturesAdapter&) = delete;

    void SetPresetsCapabilities(std::map<std::string, TranscodingFeatures> capabilities) override;
    void SetItemCapabilities(unsigned int uid, TranscodingFeatures features, bool flag) override;

    // Item capabilities go to `target` on the thread that reports them instead of to the handler
    // on the GUI thread: storing them in the transcoder model takes its lock, which probing
    // workers take too. Call before the adapter is registered.
    using ItemTarget = std::function<void(unsigned int uid, TranscodingFeatures features, bool flag)>;
    void SetItemCapabilitiesTarget(ItemTarget target) { m_itemTarget = std::move(target); }

private:
    ITranscoderFeaturesHandler* m_handler;
    ItemTarget m_itemTarget;
    Util::FunctorExecutionForwarder m_forwarder;
};

} // namespace Velmora
