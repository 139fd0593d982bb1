#pragma once
// What the playback engine draws into: the playback window's renderer, or a proxy in front of it,
// or a recording renderer in tests.
//
// Usage (the engine calls these from its own thread; a renderer hands the frame to its drawing
// thread and returns at once, it never calls back into the engine):
//     renderer->PrepareForRender(width, height);   // before the first frame of a new size
//     renderer->DisplayImage(frame);               // null clears the picture
//     renderer->DisplayOverlayImage(bgraFrame, IVideoRenderer::AlignPicture);   // null removes

#include "AvKinds/DataVideo.h"
#include "BaseFacets/RefCount.h"

#include <boost/intrusive_ptr.hpp>

namespace Velmora::Player {

class IVideoRenderer : public virtual IRefCountable
{
public:
    enum AlignmentFlag {
        // The overlay covers the picture's rectangle exactly (scaled with it).
        AlignPicture = 17,
    };

    virtual void DisplayImage(Proc::DataVideoPtr frame) = 0;
    // A premultiplied BGRA picture laid over the video; null removes it.
    virtual void DisplayOverlayImage(Proc::DataVideoPtr frame, AlignmentFlag alignment) = 0;
    virtual void PrepareForRender(unsigned int width, unsigned int height) = 0;

protected:
    ~IVideoRenderer() override = default;
};

using VideoRendererPtr = boost::intrusive_ptr<IVideoRenderer>;

} // namespace Velmora::Player
