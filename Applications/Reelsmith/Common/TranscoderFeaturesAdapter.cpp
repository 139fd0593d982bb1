/*
 * Passes capability reports on by two routes: through the forwarder to the handler, or, for item
 * reports with a target set, straight to that target.
 */
#include "TranscoderFeaturesAdapter.h"

namespace Velmora {

TranscoderFeaturesAdapter::TranscoderFeaturesAdapter(ITranscoderFeaturesHandler* handler)
    : m_handler(handler)
{
}

TranscoderFeaturesAdapter::~TranscoderFeaturesAdapter() = default;

void TranscoderFeaturesAdapter::SetPresetsCapabilities(
    std::map<std::string, TranscodingFeatures> capabilities)
{
    // The forwarded call captures the bare pointer, not the adapter, so the handler must still
    // exist when it runs.
    ITranscoderFeaturesHandler* h = m_handler;
    m_forwarder.Forward([h, copy = std::move(capabilities)] { h->SetPresetsCapabilities(copy); });
}

void TranscoderFeaturesAdapter::SetItemCapabilities(unsigned int uid, TranscodingFeatures features, bool flag)
{
    if (m_itemTarget) {
        m_itemTarget(uid, features, flag);
        return;
    }
    ITranscoderFeaturesHandler* h = m_handler;
    m_forwarder.Forward([h, uid, features, flag] { h->SetItemCapabilities(uid, features, flag); });
}

} // namespace Velmora
