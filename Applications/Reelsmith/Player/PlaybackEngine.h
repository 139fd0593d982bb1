#pragma once
// The playback engine as the player controller drives it: the engine core with its audio output
// device. Tests put a fake in its place. Commands may be given from any thread, also from inside
// an engine callback.

#include "PlayoutMotor/PlayerCore.h"

#include <memory>

namespace Velmora {

class IPlaybackEngine
{
public:
    virtual void RegisterObserver(Player::IPlayerEventObserver* observer) = 0;
    virtual void UnregisterObserver(Player::IPlayerEventObserver* observer) = 0;
    virtual void SetVideoRenderer(Player::VideoRendererPtr renderer) = 0;
    // Confirmed by the statuses 4 and 5, also when both are empty.
    virtual void SetStreams(Player::StreamPtr video, Player::StreamPtr audio) = 0;
    virtual void SetSource(Player::StreamPtr stream) = 0;
    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual void Seek(long long positionUs) = 0;
    virtual void NextFrame() = 0;
    virtual void PreviousFrame() = 0;
    virtual void Refresh() = 0;
    // The sound's volume, 0 (silent) .. 100.
    virtual void SetVolume(int volume) = 0;
    virtual ~IPlaybackEngine() = default;
};

// The engine core over the default audio device (the null sink where there is none).
std::unique_ptr<IPlaybackEngine> CreatePlaybackEngine();

} // namespace Velmora
