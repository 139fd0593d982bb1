#pragma once
// Re-runs every event of the transcoder model on the GUI thread against a receiver. Build it on
// the GUI thread; register the adapter (never the receiver) with the model and unregister it
// before the adapter is destroyed. Calls still queued when it is destroyed are dropped.
// A status that equals the last one announced while that one still waits to run is not queued
// again: while analysing, the model announces every finished probe with the same status (the
// loading bar counts them), and the waiting announcement stands for the later ones, as its
// receiver reads the counts when it runs.

#include "TranscodeBase/TranscoderTypes.h"

#include "LoomToolbox/FunctorExecutionForwarder.h"

#include <cstdint>
#include <mutex>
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
    std::mutex m_statusMutex;
    unsigned int m_queuedStatus = 0;
    std::uint64_t m_statusCalls = 0; // numbers the status calls queued
    bool m_statusQueued = false;     // the last status call queued has not run yet
    Velmora::Util::FunctorExecutionForwarder m_forwarder;
};
