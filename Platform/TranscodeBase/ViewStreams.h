#pragma once
// What the player plays for an item: its input as it is (play mode Input) or the expected output
// (play mode Output: the preset's size and frame rate, the item's effects and its cut, compiled
// exactly as the conversion compiles them). The streams are plain descriptions that the playback
// engine opens on its own threads (PlayoutMotor/PlayerCore.h).
//
// Usage:
//     Velmora::Proc::ViewStreams view = item->GetViewStreams(Velmora::Proc::PM_OUTPUT, pageId);
//     view.control->SetMediaTypes({...});
//     core->SetStreams(view.video, view.audio.empty() ? nullptr : view.audio.front());
//
// Errors: Core::IOException when the input cannot be read; Proc::ProcException when the item
// cannot be converted with its preset (Output); Media::MediaError from the effect compiler.
// Threads: the thread that may touch `item` (the GUI: a private copy); it opens no file. The view's
// control is shared with the playback threads, under its own lock.

#include "MediaEngine/PlaybackReader.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Velmora {

class DataItem;

// Kinds of stream.
enum MediaType {
    MT_NONE = 0,
    MT_VIDEO = 1,
    MT_AUDIO = 2,
    MT_SUBTITLE = 3,
    MT_DATA = 4
};

namespace Proc {

enum PlayMode : int {
    PM_INPUT = 17,
    PM_OUTPUT = 18
};

// Shared by the streams of one view: the kinds of stream the player leaves out of it (MT_NONE
// entries mean nothing).
class ViewControl
{
public:
    void SetMediaTypes(const std::set<MediaType>& excluded);
    std::set<MediaType> GetMediaTypes() const;
    bool IsExcluded(MediaType type) const;

private:
    mutable std::mutex m_mutex;
    std::set<MediaType> m_excluded;
};

using PlaybackStreamPtr = std::shared_ptr<const Media::PlaybackStream>;

struct ViewStreams
{
    PlaybackStreamPtr video;              // empty when the view has no picture
    std::vector<PlaybackStreamPtr> audio; // the item's chosen tracks; the first is played
    std::shared_ptr<ViewControl> control;
    int64_t durationUs = 0; // the view's length (0 unknown)
};

} // namespace Proc

// The streams of `item` for `mode`, leaving out the effect `excludedEffectId` (a GUI effect id
// whose settings carry it as their tag, such as the captions or the watermark being edited;
// empty = none).
Proc::ViewStreams GetViewStreams(const DataItem& item, Proc::PlayMode mode,
                                 const std::string& excludedEffectId);

} // namespace Velmora
