/*
 * Starts and stops the media core and guards its state with one mutex. Initialize launches a
 * worker that starts the core and records the outcome in m_ready, m_starting and m_failure.
 * WaitUntilInitialized and Uninitialize sleep on m_readyChanged until that outcome is there, then
 * join the worker. Policies and tracker are handed out as counted pointers, so a caller's object
 * outlives a later replacement or shutdown.
 */
#include "CoreManager.h"

#include "MediaEngine/HardwareEncoders.h"
#include "MediaEngine/MediaCore.h"

#include <glog/logging.h>

#include <exception>
#include <utility>

namespace Velmora::Core {

const char* const CoreManager::MESSAGE_DOMAIN = "core";

CoreManager* CoreManager::Instance()
{
    static CoreManager manager;
    return &manager;
}

CoreManager::CoreManager()
    : m_factory(new DefaultCodecFactory)
{
}

CoreManager::~CoreManager()
{
    JoinStarter();
}

void CoreManager::JoinStarter()
{
    // The thread is moved out under the lock but joined without it: the worker locks m_mutex to
    // publish its result, so joining with the lock held would deadlock.
    WorkThread starter;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        starter = std::move(m_starter);
    }
    starter.Join();
}

void CoreManager::Initialize(std::function<void()> onReady, const std::vector<std::string>&,
                             boost::intrusive_ptr<Proc::ICoreTracker> tracker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed start leaves both flags false, so a later call gets past this check and tries
    // again.
    if (m_starting || m_ready)
        return;
    m_starting = true;
    m_tracker = std::move(tracker);
    m_failure = nullptr;
    // The lock is still held here, so the worker cannot publish its result before m_starter is
    // assigned.
    m_starter = WorkThread("rs-core-start", [this, onReady = std::move(onReady)] {
        std::exception_ptr failure;
        try {
            Media::InitializeMediaCore();
        } catch (...) {
            // Handed to the thread that waits for readiness; an exception must not end this one.
            failure = std::current_exception();
        }
        {
            // Flags and failure change under one lock, so a waiter that sees m_starting cleared
            // also sees the outcome.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready = !failure;
            m_starting = false;
            m_failure = failure;
        }
        m_readyChanged.notify_all();
        // Runs without the mutex, so the callback may use the accessors. It must not call
        // WaitUntilInitialized or Uninitialize, which would join the thread it runs on.
        if (onReady && !failure)
            onReady();
    });
}

void CoreManager::WaitUntilInitialized()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_readyChanged.wait(lock, [this] { return m_ready || !m_starting; });
    }
    // onReady runs after the notification, so this join also waits for the callback to return.
    JoinStarter();
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taking the failure out of the member is what makes it reach a single caller; the next
        // one finds null.
        failure = std::exchange(m_failure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void CoreManager::Uninitialize()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_readyChanged.wait(lock, [this] { return m_ready || !m_starting; });
        m_failure = nullptr;
    }
    JoinStarter();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Skipped when the core was never started or its start failed.
    if (m_ready)
        Media::UninitializeMediaCore();
    m_ready = false;
    m_encoder.reset();
    m_decoder.reset();
    m_muxer.reset();
    m_parser.reset();
    m_tracker.reset();
    // The installed filter holds its own reference to the encoder policy, so resetting m_encoder
    // alone would leave that policy in force.
    Media::SetHardwareEncoderFilter({});
}

bool CoreManager::IsInitialized() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ready;
}

// Generates a locked setter and getter per policy. The encoder is written out by hand because its
// setter must also install a filter.
#define VELMORA_POLICY_ACCESS(Name, member)                                                                  \
    void CoreManager::Set##Name##Policy(Proc::PolicyPtr policy)                                              \
    {                                                                                                        \
        std::lock_guard<std::mutex> lock(m_mutex);                                                           \
        member = std::move(policy);                                                                          \
    }                                                                                                        \
    Proc::PolicyPtr CoreManager::Get##Name##Policy() const                                                   \
    {                                                                                                        \
        std::lock_guard<std::mutex> lock(m_mutex);                                                           \
        return member;                                                                                       \
    }

VELMORA_POLICY_ACCESS(Decoder, m_decoder)
VELMORA_POLICY_ACCESS(Muxer, m_muxer)
VELMORA_POLICY_ACCESS(Parser, m_parser)
#undef VELMORA_POLICY_ACCESS

// Conversions use a hardware encoder only while the encoder policy lets its implementation
// encode the codec.
void CoreManager::SetEncoderPolicy(Proc::PolicyPtr policy)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_encoder = policy;
    }
    if (!policy) {
        Media::SetHardwareEncoderFilter({});
        return;
    }
    // The policy is asked at each call of the filter, so later SetImplEnabled changes count
    // without installing it again.
    Media::SetHardwareEncoderFilter([policy](const Media::HardwareEncoderInfo& info) {
        return !policy->IsImplDisabled(info.codec, info.implName);
    });
}

Proc::PolicyPtr CoreManager::GetEncoderPolicy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_encoder;
}

CodecFactoryPtr CoreManager::GetCodecFactory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_factory;
}

void CoreManager::SetCodecFactory(CodecFactoryPtr factory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null is replaced here and the constructor sets a default, so m_factory stays non-null.
    m_factory = factory ? std::move(factory) : CodecFactoryPtr(new DefaultCodecFactory);
}

boost::intrusive_ptr<Proc::ICoreTracker> CoreManager::GetTracker() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tracker;
}

} // namespace Velmora::Core
