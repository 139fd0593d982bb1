/*
 * Implements the playback engine interface by handing each command straight to the player core.
 * Only the volume takes another path, to the volume output of the audio device. Observers are
 * registered with the core's event sender, so callbacks reach them without passing through this
 * wrapper.
 */
#include "Applications/Reelsmith/Player/PlaybackEngine.h"

#include "SoundOutlet/AudioOutputDevice.h"

namespace Velmora {

namespace {

class CoreEngine : public IPlaybackEngine
{
public:
    // One device supplies both the sound output given to the core and the volume output kept for
    // SetVolume, so the volume set here acts on the device the core plays through.
    CoreEngine()
        : m_core(new Player::PlayerCoreImpl)
        , m_device(Player::CreateAudioOutputDevice())
    {
        m_volume = m_device->GetVolumeOutput();
        m_core->SetAudioOutput(m_device->GetAudioOutput());
    }
    void RegisterObserver(Player::IPlayerEventObserver* o) override
    {
        m_core->GetEventSender()->RegisterObserver(o);
    }
    void UnregisterObserver(Player::IPlayerEventObserver* o) override
    {
        m_core->GetEventSender()->UnregisterObserver(o);
    }
    void SetVideoRenderer(Player::VideoRendererPtr r) override { m_core->SetVideoRenderer(std::move(r)); }
    void SetStreams(Player::StreamPtr v, Player::StreamPtr a) override
    {
        m_core->SetStreams(std::move(v), std::move(a));
    }
    void SetSource(Player::StreamPtr s) override { m_core->SetSource(std::move(s)); }
    void Start() override { m_core->Start(); }
    void Pause() override { m_core->Pause(); }
    void Seek(long long us) override { m_core->Seek(us); }
    void NextFrame() override { m_core->NextFrame(); }
    void PreviousFrame() override { m_core->PreviousFrame(); }
    void Refresh() override { m_core->Refresh(); }
    void SetVolume(int volume) override { m_volume->SetVolume(volume); }

private:
    // Released in reverse order: the volume output, then the device, then the core.
    Player::PlayerCorePtr m_core;
    Player::AudioOutputDevicePtr m_device;
    boost::intrusive_ptr<Player::IVolumeOutput> m_volume;
};

} // namespace

std::unique_ptr<IPlaybackEngine> CreatePlaybackEngine()
{
    return std::make_unique<CoreEngine>();
}

} // namespace Velmora
