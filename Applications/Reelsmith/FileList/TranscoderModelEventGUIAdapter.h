#pragma once
// Re-runs every event of the transcoder model on the GUI thread against a receiver. Build it on
// the GUI thread; register the adapter (never the receiver) with the model and unregister it
// before the adapter is destroyed. Calls still queued when it is destroyed are dropped.
// A status that equals the last one announced while that one still waits to run is not queued
// again: while analysing, the model announces every finished probe with the same status (the
// loading bar counts them), and the waiting announcement stands for the later ones, as its
// receiver reads the counts when it runs.
//
// Given a row reader, the adapter also reads each added or changed item's row values on the
// model's thread and hands them to the values receiver just before the item's event runs here.
// An item's latest values wait in one slot: while its event waits, later changes of the item only
// replace the values (one event per burst). Neither side waits for the other.

#include "MediaFileDataHelper.h"

#include "TranscodeBase/TranscoderTypes.h"

#include "LoomToolbox/FunctorExecutionForwarder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// Takes the row values the adapter read, on the GUI thread.
class IRowValuesReceiver
{
public:
    virtual ~IRowValuesReceiver() = default;
    virtual void OnRowValues(unsigned int uid, Velmora::RowValuesPtr values) = 0;
};

class TranscoderModelEventGUIAdapter : public virtual ITranscoderModelEvent
{
public:
    explicit TranscoderModelEventGUIAdapter(ITranscoderModelEvent& receiver);
    ~TranscoderModelEventGUIAdapter() override;

    TranscoderModelEventGUIAdapter(const TranscoderModelEventGUIAdapter&) = delete;
    TranscoderModelEventGUIAdapter& operator=(const TranscoderModelEventGUIAdapter&) = delete;

    void OnModelStatusChanged(unsigned int status) override;
    void OnItemAdded(unsigned int uid) override;
    void OnItemListAdded(const std::vector<unsigned int>& uids) override;
    void OnItemChanged(unsigned int uid) override;
    void OnItemRemoved(unsigned int uid) override;
    void OnAllTranscodingCompleted(bool success, const std::vector<Velmora::ioPath>& paths) override;
    void OnAllTranscodingAborted(const std::vector<Velmora::ioPath>& paths) override;

    // Call before the adapter is registered with the model. `reader` runs on the model's thread.
    using RowReader = std::function<Velmora::RowValuesPtr(unsigned int uid)>;
    void SetRowReader(RowReader reader, IRowValuesReceiver& values);
    // Call before the adapter is registered with the model. `reader` runs on the model's thread
    // at each item event, before the event is forwarded: it reads what the GUI side
    // keeps a copy of besides the rows.
    void SetStateReader(std::function<void()> reader);
    // Row values the GUI side is done with (GUI thread). They are released on the model's side
    // at its next event: they were made there, and freeing them here would wait on that thread's
    // allocator while it works (a batch start made the GUI thread sleep for tens of ms).
    void Retire(Velmora::RowValuesPtr values);

private:
    // One item's latest values, and whether its event is on its way to the GUI thread.
    struct Slot
    {
        Velmora::RowValuesPtr values;
        bool waiting = false;
    };
    // True when the values went into a slot whose event is not on its way: the caller posts it.
    bool Stash(unsigned int uid);
    // The values the item's event takes (GUI thread); none once the item is gone.
    Velmora::RowValuesPtr TakeStashed(unsigned int uid);

    void ReadState() const;
    // Releases the retired values (the model's threads).
    void ReleaseRetired();

    ITranscoderModelEvent& m_receiver;
    RowReader m_reader;
    std::function<void()> m_stateReader;
    IRowValuesReceiver* m_values = nullptr;
    // Taken briefly by the GUI thread too. The GUI thread never frees a slot: the model's side
    // made it, and a free here would wait on that thread's allocator.
    std::mutex m_slotsMutex;
    std::unordered_map<unsigned int, Slot> m_slots;
    std::mutex m_retiredMutex;
    std::vector<Velmora::RowValuesPtr> m_retired;
    std::atomic<bool> m_haveRetired{false};
    std::mutex m_statusMutex;
    unsigned int m_queuedStatus = 0;
    std::uint64_t m_statusCalls = 0; // numbers the status calls queued
    bool m_statusQueued = false;     // the last status call queued has not run yet
    Velmora::Util::FunctorExecutionForwarder m_forwarder;
};
