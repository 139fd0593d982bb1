#include "TranscoderModelEventGUIAdapter.h"

TranscoderModelEventGUIAdapter::TranscoderModelEventGUIAdapter(ITranscoderModelEvent& receiver)
    : m_receiver(receiver)
{
}

TranscoderModelEventGUIAdapter::~TranscoderModelEventGUIAdapter() = default;

void TranscoderModelEventGUIAdapter::OnModelStatusChanged(unsigned int status)
{
    ITranscoderModelEvent* r = &m_receiver;
    m_forwarder.Forward([r, status] { r->OnModelStatusChanged(status); });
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
