#include "TranscoderModelEventGUIAdapter.h"

TranscoderModelEventGUIAdapter::TranscoderModelEventGUIAdapter(ITranscoderModelEvent& receiver)
    : m_receiver(receiver)
{
}

TranscoderModelEventGUIAdapter::~TranscoderModelEventGUIAdapter() = default;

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

bool TranscoderModelEventGUIAdapter::Stash(unsigned int uid, std::shared_ptr<Slot>& slot)
{
    auto* fresh = new Velmora::RowValuesPtr(m_reader(uid));
    {
        std::lock_guard<std::mutex> lock(m_slotsMutex);
        auto& entry = m_slots[uid];
        if (!entry)
            entry = std::make_shared<Slot>();
        slot = entry;
    }
    Velmora::RowValuesPtr* old = slot->values.exchange(fresh, std::memory_order_acq_rel);
    delete old;
    return old == nullptr;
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
            if (m_statusCalls == call)
                m_statusQueued = false;
        }
        m_receiver.OnModelStatusChanged(status);
    });
}

void TranscoderModelEventGUIAdapter::OnItemAdded(unsigned int uid)
{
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
    ReadState();
    ITranscoderModelEvent* r = &m_receiver;
    if (!m_reader) {
        m_forwarder.Forward([r, uid] { r->OnItemChanged(uid); });
        return;
    }
    std::shared_ptr<Slot> slot;
    if (!Stash(uid, slot))
        return; // the item's event on its way takes these values
    IRowValuesReceiver* v = m_values;
    m_forwarder.Forward([r, v, uid, slot] {
        const std::unique_ptr<Velmora::RowValuesPtr> values(slot->values.exchange(nullptr));
        if (values)
            v->OnRowValues(uid, *values);
        r->OnItemChanged(uid);
    });
}

void TranscoderModelEventGUIAdapter::OnItemRemoved(unsigned int uid)
{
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
