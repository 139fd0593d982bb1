/*
 * Passes model events to the receiver through m_forwarder, with lists copied because the caller's
 * references may be gone when the functor runs. Status reports are also filtered: a repeat of the
 * status still waiting is dropped. The receiver is held by reference and must outlive the adapter.
 */
#include "TranscoderModelEventGUIAdapter.h"

TranscoderModelEventGUIAdapter::TranscoderModelEventGUIAdapter(ITranscoderModelEvent& receiver)
    : m_receiver(receiver)
{
}

TranscoderModelEventGUIAdapter::~TranscoderModelEventGUIAdapter() = default;

void TranscoderModelEventGUIAdapter::OnModelStatusChanged(unsigned int status)
{
    std::uint64_t call = 0;
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        if (m_statusQueued && m_queuedStatus == status)
            return;
        m_queuedStatus = status;
        m_statusQueued = true;
        call = ++m_statusCalls;
    }
    m_forwarder.Forward([this, call, status] {
        {
            std::lock_guard<std::mutex> lock(m_statusMutex);
            // Only the newest call clears the flag. If status 2 is call 1 and status 3 is call 2,
            // running call 1 leaves the flag set, so another 3 is still dropped; once call 2 runs,
            // a new 3 passes.
            if (m_statusCalls == call)
                m_statusQueued = false;
        }
        // Runs after the lock is released, so a receiver that triggers another status report does
        // not lock the same mutex twice.
        m_receiver.OnModelStatusChanged(status);
    });
}

void TranscoderModelEventGUIAdapter::OnItemAdded(unsigned int uid)
{
    ITranscoderModelEvent* r = &m_receiver;
    m_forwarder.Forward([r, uid] { r->OnItemAdded(uid); });
}

void TranscoderModelEventGUIAdapter::OnItemListAdded(const std::vector<unsigned int>& uids)
{
    ITranscoderModelEvent* r = &m_receiver;
    m_forwarder.Forward([r, copy = uids] { r->OnItemListAdded(copy); });
}

void TranscoderModelEventGUIAdapter::OnItemChanged(unsigned int uid)
{
    ITranscoderModelEvent* r = &m_receiver;
    m_forwarder.Forward([r, uid] { r->OnItemChanged(uid); });
}

void TranscoderModelEventGUIAdapter::OnItemRemoved(unsigned int uid)
{
    ITranscoderModelEvent* r = &m_receiver;
    m_forwarder.Forward([r, uid] { r->OnItemRemoved(uid); });
}

void TranscoderModelEventGUIAdapter::OnAllTranscodingCompleted(bool success,
                                                               const std::vector<Velmora::ioPath>& paths)
{
    ITranscoderModelEvent* r = &m_receiver;
    m_forwarder.Forward([r, success, copy = paths] { r->OnAllTranscodingCompleted(success, copy); });
}

void TranscoderModelEventGUIAdapter::OnAllTranscodingAborted(const std::vector<Velmora::ioPath>& paths)
{
    ITranscoderModelEvent* r = &m_receiver;
    m_forwarder.Forward([r, copy = paths] { r->OnAllTranscodingAborted(copy); });
}
