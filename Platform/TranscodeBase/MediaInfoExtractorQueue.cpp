/*
 * Forwards to the TranscoderModel it was created with, held by reference, so the model must
 * outlive the queue.
 */
#include "TranscodeBase/MediaInfoExtractorQueue.h"

#include "TranscodeBase/TranscoderModel.h"

namespace Velmora {

std::shared_ptr<MediaInfoExtractorQueue> MediaInfoExtractorQueue::Create(TranscoderModel& model)
{
    return std::make_shared<MediaInfoExtractorQueue>(model);
}

void MediaInfoExtractorQueue::RemoveAll()
{
    m_model.AbortPendingActions();
}

} // namespace Velmora
