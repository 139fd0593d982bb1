#pragma once
// Handle on the model's probing queue, as the conversion side holds it: it can drop everything
// still waiting (RemoveAll) without knowing the model's inside.

#include <memory>

namespace Velmora {

class TranscoderModel;

class MediaInfoExtractorQueue
{
public:
    static std::shared_ptr<MediaInfoExtractorQueue> Create(TranscoderModel& model);

    explicit MediaInfoExtractorQueue(TranscoderModel& model)
        : m_model(model)
    {
    }

    // Drops queued probes and stops running ones (items stay, not analysed).
    void RemoveAll();

private:
    TranscoderModel& m_model;
};

} // namespace Velmora
