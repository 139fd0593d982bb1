/*
 * Repeats each model event against the receiver from a queued closure. The four item events first
 * release retired values and run the state reader. With a row reader set, added items carry their
 * values inside the closure, while a changed item leaves its values in a slot that the queued
 * event empties. Separate mutexes guard the slots, the retired list and the status bookkeeping,
 * and neither a reader nor the receiver is called with one held.
 */
#include "TranscoderModelEventGUIAdapter.h"

#include <utility>

TranscoderModelEventGUIAdapter::TranscoderModelEventGUIAdapter(ITranscoderModelEvent& receiver)
    : m_receiver(receiver)
{
}

TranscoderModelEventGUIAdapter::~TranscoderModelEventGUIAdapter() = default;

// The events use m_values only when m_reader is set, so both are given together. The receiver is
// kept by address and must outlive the queued calls that use it.
void TranscoderModelEventGUIAdapter::SetRowReader(RowReader reader, IRowValuesReceiver& values)
{
    m_reader = std::move(reader);
    m_values = &values;
}

void TranscoderModelEventGUIAdapter::SetStateReader(std::function<void()> reader)
{
    m_stateReader = std::move(reader);
}

void TranscoderModelEventGUIAdapter::ReadState() const
{
    if (m_stateReader)
        m_stateReader();
}

void TranscoderModelEventGUIAdapter::Retire(Velmora::RowValuesPtr values)
{
    if (!values)
        return;
    std::lock_guard<std::mutex> lock(m_retiredMutex);
    m_retired.push_back(std::move(values));
    m_haveRetired.store(true, std::memory_order_release);
}

void TranscoderModelEventGUIAdapter::ReleaseRetired()
{
    if (!m_haveRetired.load(std::memory_order_acquire))
        return;
    std::vector<Velmora::RowValuesPtr> retired;
    {
        std::lock_guard<std::mutex> lock(m_retiredMutex);
        // Swapped out under the lock but destroyed on return, so Retire does not wait for the
        // frees. Both sides write the flag under the mutex, so clearing it here cannot hide a
        // later Retire.
        retired.swap(m_retired);
        m_haveRetired.store(false, std::memory_order_relaxed);
    }
}

bool TranscoderModelEventGUIAdapter::Stash(unsigned int uid)
{
    // Read before the lock is taken, so a slow read does not hold up TakeStashed on the GUI
    // thread.
    Velmora::RowValuesPtr fresh = m_reader(uid);
    std::lock_guard<std::mutex> lock(m_slotsMutex);
    Slot& slot = m_slots[uid];
    // The values replaced are released after the lock, on this side.
    fresh.swap(slot.values);
    // The first change finds false and returns true, so its caller queues an event; a second
    // change before that event runs finds true and only leaves newer values.
    return !std::exchange(slot.waiting, true);
}

Velmora::RowValuesPtr TranscoderModelEventGUIAdapter::TakeStashed(unsigned int uid)
{
    std::lock_guard<std::mutex> lock(m_slotsMutex);
    const auto it = m_slots.find(uid);
    if (it == m_slots.end())
        return {};
    // The slot stays in the map without values; clearing the flag makes the item's next change
    // queue a new event.
    it->second.waiting = false;
    return std::move(it->second.values);
}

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
            // Only the latest call clears the flag. With status 1 queued as call 1 and status 2 as
            // call 2, call 1 finds m_statusCalls at 2 and leaves the flag, so a repeated 2 is
            // still dropped until call 2 runs.
            if (m_statusCalls == call)
                m_statusQueued = false;
        }
        m_receiver.OnModelStatusChanged(status);
    });
}

void TranscoderModelEventGUIAdapter::OnItemAdded(unsigned int uid)
{
    ReleaseRetired();
    ReadState();
    ITranscoderModelEvent* r = &m_receiver;
    if (!m_reader) {
        m_forwarder.Forward([r, uid] { r->OnItemAdded(uid); });
        return;
    }
    IRowValuesReceiver* v = m_values;
    m_forwarder.Forward([r, v, uid, values = m_reader(uid)] {
        v->OnRowValues(uid, values);
        r->OnItemAdded(uid);
    });
}

void TranscoderModelEventGUIAdapter::OnItemListAdded(const std::vector<unsigned int>& uids)
{
    ReleaseRetired();
    ReadState();
    ITranscoderModelEvent* r = &m_receiver;
    if (!m_reader) {
        m_forwarder.Forward([r, copy = uids] { r->OnItemListAdded(copy); });
        return;
    }
    std::vector<Velmora::RowValuesPtr> values;
    values.reserve(uids.size());
    for (unsigned int uid : uids)
        values.push_back(m_reader(uid));
    IRowValuesReceiver* v = m_values;
    m_forwarder.Forward([r, v, copy = uids, values = std::move(values)] {
        for (size_t i = 0; i < copy.size(); ++i)
            v->OnRowValues(copy[i], values[i]);
        r->OnItemListAdded(copy);
    });
}

void TranscoderModelEventGUIAdapter::OnItemChanged(unsigned int uid)
{
    ReleaseRetired();
    ReadState();
    ITranscoderModelEvent* r = &m_receiver;
    if (!m_reader) {
        m_forwarder.Forward([r, uid] { r->OnItemChanged(uid); });
        return;
    }
    if (!Stash(uid))
        return; // the item's event on its way takes these values
    // A call this small is kept inside its std::function: a burst of changes (a batch start
    // changes every item) leaves the GUI thread no closures to free that this thread made.
    m_forwarder.Forward([this, uid] {
        // Null when the item was removed after this event was queued; the receiver is then still
        // told of the change, without values.
        if (Velmora::RowValuesPtr values = TakeStashed(uid))
            m_values->OnRowValues(uid, std::move(values));
        m_receiver.OnItemChanged(uid);
    });
}

void TranscoderModelEventGUIAdapter::OnItemRemoved(unsigned int uid)
{
    ReleaseRetired();
    ReadState();
    if (m_reader) {
        std::lock_guard<std::mutex> lock(m_slotsMutex);
        m_slots.erase(uid);
    }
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
