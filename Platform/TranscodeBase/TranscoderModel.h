#pragma once
// The list of media items the program converts. Items are added by path, probed on a bounded
// pool of worker threads and announced to observers (ITranscoderModelEvent) on the model's
// event thread, in the order they happened:
//   AddItem:       OnItemAdded(uid), OnModelStatusChanged(1|2...), ... OnItemChanged(uid) when
//                  probing ended (status 1 ready, or 5/6/7 with a processing error),
//                  OnModelStatusChanged(...) after every probe that ends while analysing.
//   AddListItems:  one OnItemListAdded(uids), then as above per item.
//   RemoveItem:    OnItemRemoved(uid), OnModelStatusChanged when the flags change.
// Status flags: TMS_HAS_ITEMS 1, TMS_ANALYSING 2, TMS_HAS_READY_ITEMS 4, TMS_CONVERTING 8,
// TMS_CAN_PAUSE 16.
//
// Threads: every public operation may be called from any thread and returns without waiting
// for probing, for observers or for the model's own thread (the GUI thread never blocks here),
// except UnregisterEventHandler, which waits until a notification that is running has returned
// (not when called from inside a notification), and WaitForOwnChanges. The destructor stops the
// workers and joins them. No caller takes the model's lock: every change a caller asks for
// (adding, removing, the settings, the order, duplicates, effects applied to all, join mode,
// output names, any change of an item) is handed to the model's own thread, which makes it in the
// order handed and announces it as above. What a caller must see at once answers at once: the
// join and transcoding flags, the joined item's uid and the list's settings (general preset,
// output folder, same as source, lossless) answer as last set. The other questions about the
// list (its order and status, and the items' states) answer from what the model publishes
// whenever the list changes, which an observer told of a change already holds: an item added
// or an output name chosen shows once the model's thread made it. The items themselves belong
// to the model's threads, which touch them only while holding the model's lock (one at a time):
// every other thread reads their states and asks for copies (CopyItem). A conversion start, which
// must read its own changes to the list (the items and their new names), asks for copies made
// after them (CopyForConversion), which come without the caller waiting.

#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/ItemState.h"
#include "TranscodeBase/TranscoderTypes.h"
#include "TranscodeBase/TrimmedPreset.h"

#include "PipelineFacets/TranscodingErrors.h"

#include "MediaEngine/JobControl.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora {

class MediaInfoExtractorQueue;
struct MediaAnalysis;

// Read access to items by uid (the statistics and export code need no more).
class IDataItemSource
{
public:
    virtual DataItemPtr GetItemByUid(unsigned int uid) const = 0;
    virtual ~IDataItemSource() = default;
};

// ... plus the notification that an item was changed by its holder (announced to observers
// as OnItemChanged).
class IDataItemSourceChangeable : public virtual IDataItemSource
{
public:
    virtual void NotifyItemChanged(unsigned int uid) = 0;
};

class TranscoderModel : public virtual IDataItemSourceChangeable
{
public:
    using DvdFailureCallback = std::function<void(const ioPath& path, Proc::TranscodingErrors error)>;
    // Turns a path into what probing found; the stop flag ends it early. The default probes
    // with MediaEngine. Tests may install their own before adding items.
    using Analyzer =
        std::function<MediaAnalysis(const std::string& utf8Path, bool dvd, Media::JobControl& control)>;

    TranscoderModel();
    // `workerThreads` 0: as many as the cores the process may use, at least 2 and at most 8.
    explicit TranscoderModel(Analyzer analyzer, unsigned int workerThreads = 0);
    ~TranscoderModel() override;

    TranscoderModel(const TranscoderModel&) = delete;
    TranscoderModel& operator=(const TranscoderModel&) = delete;

    // Observers. Registering twice has no effect; unregistering an unknown handler neither.
    void RegisterEventHandler(ITranscoderModelEvent* handler);
    void UnregisterEventHandler(ITranscoderModelEvent* handler);

    // Adding. The preset may be null: the general preset is used. Return the new uids.
    unsigned int AddItem(const ioPath& path, const PresetPtr& preset);
    std::vector<unsigned int> AddListItems(const std::vector<ioPath>& paths, const PresetPtr& preset,
                                           const std::string& commonFolder = std::string());
    // A DVD VIDEO_TS folder. Refusals (path with non-Latin characters: 43, not a DVD folder,
    // no title set) call `onFailure` on a worker thread and add nothing; returns 0 then or
    // when the refusal is only known after scanning (the item is then removed again).
    unsigned int AddDVD(const ioPath& videoTsPath, const PresetPtr& preset, DvdFailureCallback onFailure);
    // Same with plain UTF-8 paths.
    unsigned int AddItem(const std::string& utf8Path, const PresetPtr& preset);
    std::vector<unsigned int> AddListItems(const std::vector<std::string>& utf8Paths,
                                           const PresetPtr& preset);

    // Removing. RemoveItem of an unknown or already removed uid does nothing. A probe result
    // that arrives for a removed item is dropped.
    void RemoveItem(unsigned int uid);
    void RemoveAllItems();
    // Copies of the given items (appended in the given order), announced with OnItemListAdded.
    std::vector<unsigned int> DuplicateItems(const std::vector<unsigned int>& uids);
    // The whole list in a new order; ignored unless `uids` holds exactly the current uids.
    bool ReorderItems(const std::vector<unsigned int>& uids);
    // Stops all probing: queued probes are dropped and running ones stopped. Their items stay
    // with status 0 (see GetNotReadyItems) until removed.
    void AbortPendingActions();
    // Stops all probing as AbortPendingActions does, and removes every item not probed, those
    // still on their way to the list too (the user cancelled the loading).
    void RemoveNotReadyItems();
    // The items (model's threads only, see GetItemByUid) or the uids (any thread, as last
    // published) of the items not probed yet, in list order.
    std::vector<DataItemPtr> GetNotReadyItems() const;
    std::vector<unsigned int> GetNotReadyItemUids() const;

    // Look-up of the listed items themselves: for the model's own threads only (an observer
    // on the event thread, a change handed over). Any other thread reads the published states
    // below, and changes an item with UpdateItem or gets a copy with CopyItem; with ownership
    // checks on, touching an item got here from another thread ends the process.
    DataItemPtr GetItemByUid(unsigned int uid) const override; // null when unknown
    DataItemPtr GetItemByIndex(size_t position) const;         // null when out of range
    unsigned int GetFirstItemUid() const;                      // 0 when empty
    // The item's state as the model's thread last published it, with or before the event that
    // tells of the change (null: not listed, or no longer): immutable, never waits.
    ItemStatePtr GetItemState(unsigned int uid) const;
    // The state of the item at `position` of the list as last published (null: out of range).
    ItemStatePtr GetItemStateByIndex(size_t position) const;
    size_t GetItemCount() const;
    size_t GetReadyItemCount() const; // items probed well (any status but 0, 5, 6, 7)
    std::vector<unsigned int> GetItemUids() const;
    // false: the items taking part (probed well), in list order. true: what a conversion
    // takes: in join mode the joined output item, otherwise the items probed well.
    // The items themselves: model's threads only (see GetItemByUid).
    std::vector<DataItemPtr> GetSelectedItems(bool forConversion) const;
    // The same as the states last published: any thread, never waits.
    std::vector<ItemStatePtr> GetSelectedItemStates(bool forConversion) const;
    // The same as private copies (Clone(true)) made on the model's thread after the changes the
    // calling thread handed over, waiting for them (tests and tools; the program asks with
    // CopyForConversion). Not from the model's own threads. Empty when the model is going away.
    std::vector<DataItemPtr> CopySelectedItemsForConversion() const;
    // What a conversion start asks of the model's thread (CopyForConversion).
    struct ConversionRequest
    {
        // The items to copy, in this order (those no longer listed are left out); none: what a
        // batch converts (in join mode the joined output when it has two parts or more,
        // otherwise the items probed well, in list order).
        std::vector<unsigned int> uids;
        // Every item's output name is chosen again first, as UpdateDestFilePathForItems does.
        bool nameOutputs = false;
        // Only the items marked for automatic conversion that are ready (a watch-folder batch).
        bool autoConvertOnly = false;
    };
    struct ConversionCopies
    {
        bool made = false;                // false: the request failed or was dropped
        std::vector<DataItemPtr> items;   // private copies (Clone(true)), in order
        std::vector<std::string> folders; // the folders of their outputs, each once
    };
    // A conversion start's one request: after the changes handed over before it, the model's
    // thread names the outputs (when asked) and copies the items in one pass, holding its lock
    // once, and `then` gets the copies on the event thread, after the announcements of the new
    // names. Returns at once. `then` runs exactly once: when making the copies failed (threw) or
    // the request was dropped unmade (the model is going away), with `made` false, on the
    // thread that dropped it, which may be the caller's inside this call.
    void CopyForConversion(ConversionRequest request, std::function<void(ConversionCopies)> then);
    bool GetAutoConvertFlag(unsigned int uid) const;
    void SetAutoConvertFlag(unsigned int uid, bool autoConvert);
    unsigned int GetStatus() const;

    // Join.
    bool IsJoinModeEnabled() const;
    void SetJoinModeEnabled(bool enable);
    bool IsJoinModePossible() const;
    unsigned int GetJoinedItemUid() const; // 0 when join mode is off
    int64_t GetJoinedDuration() const;     // µs
    bool AreAllInputFormatsEqual() const;
    // What the join controls offer. `possible`: IsJoinModePossible(). `lossless`: all inputs
    // have the same formats and none has effects, so a join can copy. Kept up to date as items
    // come, go, end probing and change their effects: asking never scans the list.
    struct JoinState
    {
        bool possible = false;
        bool lossless = false;
    };
    JoinState GetJoinState() const;

    // Conversion state; the two completion calls notify the observers.
    void SetTranscoding(bool transcoding, bool paused);
    bool IsTranscoding() const;
    // The paths are taken as they are (a batch's outputs, thousands: moved, not copied).
    void OnAllTranscodingCompleted(bool success, std::vector<ioPath> paths);
    void OnAllTranscodingAborted(std::vector<ioPath> paths);

    // Settings of the list.
    void UpdateGeneralPreset(const PresetPtr& preset);
    TrimmedPreset GetGeneralPreset() const;
    void UpdateDestFilePathForItems();
    // `path`: a file name (placed in the item's output folder) or a full path; the preset's
    // extension is added when missing; never the source itself.
    void UpdateDestFilePathForItem(unsigned int uid, const ioPath& path);
    void UpdateDestFilePathForItem(unsigned int uid, const std::string& utf8Path);
    void SetDestinationTheSameAsSource(bool same);
    // `force`: the folder is used even if "same as source" was set (which is then cleared).
    void SetDestinationDirectoryPath(const ioPath& path, bool force = false);
    void SetDestinationDirectoryPath(const std::string& utf8Path, bool force = false);
    std::string GetDestinationDirectoryPath() const;
    bool IsDestinationTheSameAsSource() const;
    void SetLosslessConversionEnabled(bool enabled);
    bool IsLosslessConversionEnabled() const;
    void SetMediaInfoExtractionQueue(const std::shared_ptr<MediaInfoExtractorQueue>& queue);
    // Copies the effects of the given classes from item `uid` to every other item.
    void ApplyEffectToAllItems(unsigned int uid,
                               const std::vector<std::pair<std::string, std::string>>& classAndEffectIds);
    void SetTranscodingFeaturesCapabilitiesForItem(unsigned int uid, TranscodingFeatures features, bool flag);
    // The item is announced again (OnItemChanged).
    void NotifyChangesRejected(unsigned int uid);
    void NotifyItemChanged(unsigned int uid) override;
    // Hands a change of item `uid` to the model's thread: it runs `apply` on the item (when still
    // listed; none: nothing changes), publishes and announces it as NotifyItemChanged does, then
    // runs `then` on the event thread after that announcement. For workers, which never touch
    // the items themselves (a conversion's Transcoder::ItemUpdater).
    void UpdateItem(unsigned int uid, std::function<void(DataItem&)> apply, std::function<void()> then);
    // Hands a request for a private copy of item `uid` to the model's thread: after the changes
    // handed over before it are made, it copies the listed item (`Clone(true)`; null: not listed)
    // and runs `then` with the copy on the event thread. The copy is the caller's alone: the GUI
    // edits one and hands the result back with UpdateItem, never touching a listed item.
    void CopyItem(unsigned int uid, std::function<void(DataItemPtr)> then);
    // Runs `read` on the listed item `uid` on the calling thread with the model's lock held, so
    // that no thread of the model changes it meanwhile; false when not listed. For the model's
    // observers on its event thread (a row's values read with the item's event), never for the
    // GUI thread, which must not wait for the lock. `read` must not call the model.
    bool ReadItem(unsigned int uid, const std::function<void(const DataItemPtr&)>& read) const;

    // Waits until the changes the calling thread handed over are made (those of other threads
    // are seen once made: their events come after). For tests and tools: the GUI thread never
    // waits so.
    void WaitForOwnChanges() const;

    // The owner of the items the model lists (TranscodeBase/ItemOwner.h): its own threads count
    // as its threads while they hold the model's lock.
    const void* OwnerOfItems() const;

    // Waits until nothing is queued or probing (tests and benchmarks; not for the GUI thread).
    bool WaitUntilIdle(int timeoutMs) const;

    // Once nothing has been probed or converted for `delay` (a second by default), the process
    // gives the heap memory it freed back to the system: a long add leaves much of it. The last
    // probe of a batch does so too, before its result is stored. Tests may put their own `trim`
    // in its place.
    void SetIdleTrim(std::function<void()> trim, std::chrono::milliseconds delay);

    // Whether the default analyzer measures the audio of files probed from now on for their
    // low-volume mark (on by default; AnalysisOptions::detectLowVolume).
    void SetLowVolumeDetection(bool enabled);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Velmora
