#pragma once

#include "BaseFacets/WorkPool.h"
#include "BaseSteward/CodecFactory.h"
#include "BaseSteward/Policy.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Core {

// The process-wide media core: starts and stops the media libraries, keeps the codec policies
// and the codec factory. Thread-safe.
class CoreManager
{
public:
    static const char* const MESSAGE_DOMAIN;

    static CoreManager* Instance();

    // Starts the media core on a worker; `onReady` (may be empty) runs there when it is ready.
    // A second call while initialised does nothing.
    void Initialize(std::function<void()> onReady, const std::vector<std::string>& modules,
                    boost::intrusive_ptr<Proc::ICoreTracker> tracker);
    // Blocks until the media core is ready (returns at once when it was never started). A failure
    // of the start is thrown here, once.
    void WaitUntilInitialized();
    // Stops the media core and drops policies and tracker.
    void Uninitialize();
    bool IsInitialized() const;

    void SetEncoderPolicy(Proc::PolicyPtr policy);
    void SetDecoderPolicy(Proc::PolicyPtr policy);
    void SetMuxerPolicy(Proc::PolicyPtr policy);
    void SetParserPolicy(Proc::PolicyPtr policy);
    Proc::PolicyPtr GetEncoderPolicy() const;
    Proc::PolicyPtr GetDecoderPolicy() const;
    Proc::PolicyPtr GetMuxerPolicy() const;
    Proc::PolicyPtr GetParserPolicy() const;

    CodecFactoryPtr GetCodecFactory() const;
    // Replaces the codec factory (tests); null restores the default one.
    void SetCodecFactory(CodecFactoryPtr factory);
    boost::intrusive_ptr<Proc::ICoreTracker> GetTracker() const;

private:
    CoreManager();
    ~CoreManager();
    void JoinStarter();

    mutable std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    WorkThread m_starter;
    bool m_starting = false;
    bool m_ready = false;
    std::exception_ptr m_failure;
    Proc::PolicyPtr m_encoder, m_decoder, m_muxer, m_parser;
    CodecFactoryPtr m_factory;
    boost::intrusive_ptr<Proc::ICoreTracker> m_tracker;
};

} // namespace Velmora::Core
