#pragma once
// Re-runs every event of the transcoder model on the GUI thread against a receiver. Build it on
// the GUI thread; register the adapter (never the receiver) with the model and unregister it
// before the adapter is destroyed. Calls still queued when it is destroyed are dropped.

#include "TranscodeBase/TranscoderTypes.h"

#include "LoomToolbox/FunctorExecutionForwarder.h"

#include <vector>

class TranscoderModelEventGUIAdapter : public virtual ITranscoderModelEvent
{
public:
    explicit TranscoderModelEventGUIAdapter(ITranscoderModelEvent& receiver);
    ~TranscoderModelEventGUIAdapter() override;

    TranscoderModelEventGUIAdapter(const TranscoderModelEventGUIAdapter&) = delete;
    TranscoderModelEventGUIAdapter& operator=(const TranscoderModelEventGUIAdapter&) = delete;

    void OnModelStatusChanged(unsigned int status) override;
    void OnItemAdded(unsigned int uid) override;
    void OnItemListAdded(const std::vector<unsigned int>& uids) override;
    void OnItemChanged(unsigned int uid) override;
    void OnItemRemoved(unsigned int uid) override;
    void OnAllTranscodingCompleted(bool success, const std::vector<Velmora::ioPath>& paths) override;
    void OnAllTranscodingAborted(const std::vector<Velmora::ioPath>& paths) override;

private:
    ITranscoderModelEvent& m_receiver;
    Velmora::Util::FunctorExecutionForwarder m_forwarder;
};
