#pragma once
// Re-runs every capability report of the transcoder features manager on the GUI thread against
// a handler. Build on the GUI thread; register the adapter, not the handler.

#include "TranscodeBase/TranscoderFeaturesManager.h"

#include "LoomToolbox/FunctorExecutionForwarder.h"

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

private:
    ITranscoderFeaturesHandler* m_handler;
    Util::FunctorExecutionForwarder m_forwarder;
};

} // namespace Velmora
