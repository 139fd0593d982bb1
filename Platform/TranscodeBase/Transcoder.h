#pragma once
// Converts items of the transcoder model, started in list order on the transcoder's own worker
// thread; also runs the single-item jobs (preview clip, lossless trim, lossless rotate) and
// saves subtitle streams. The program keeps two: one for the batch, one for single-item jobs.
// A batch runs several items side by side when one item cannot keep the machine busy (small
// pictures, sound alone): each takes the cores it can use, as many run as the cores allow, and
// a large item runs alone with all of them. A single-item job always runs alone.
//
// What the caller sees:
// - Start(items): every item that can be converted goes to status 2 (converting), then 3
//   (finished, its destination path names the file written) or 4 (conversion error, with its
//   processing error); after each change the item-changed callback gets its uid. A failing item
//   does not stop the others. Items that are not ready (status 0, 5, 6, 7) are passed over.
// - The progress callback gets (percent of the whole batch, remaining seconds): the percentage
//   never decreases and reaches 100 once, after the last file is in place; the remaining time is
//   0 while still being estimated and negative when it is not shown, otherwise the work left
//   (each item's media time by its picture area) at the batch's recent pace, so it rises when
//   the batch slows; items running side by side each add their share. Nothing arrives while
//   paused.
// - The result callback comes once per Start or ExtractSubtitles, last: success (every item
//   converted), aborted (stopped before the end) and the paths of the files written.
// - Pause, Resume and Stop act on every item running. Stop() returns at once: the running
//   files are abandoned and their partial files removed; the items being converted go back to
//   ready (items not reached were never touched); the result says aborted. Abort() does the same and also drops the callbacks: none is called after
//   Abort() returns (use it when the receivers are going away).
// - Files are written beside their target under a temporary name and renamed when complete; an
//   existing target is replaced only with SetOverwriteExistingFiles(true), otherwise the next
//   free name is used.
//
// Threads: every public operation may be called from any thread and returns without waiting for
// the conversion (Abort may wait for a callback that is running). Callbacks are called on the
// worker thread or on the threads of items running side by side, one at a time (with an item
// updater: the item-changed and result callbacks on the thread that makes the updates, after
// them); they must return quickly and must not wait for the GUI thread. A callback may
// call Start (the new work begins after it returns). The destructor stops the work and joins
// the worker (unless it runs on the worker itself).

#include "BaseFacets/ioPath.h"
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/TranscoderJobType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora {

class Transcoder
{
public:
    struct TranscondingResult
    {
        bool success = false;
        bool aborted = false;
        PathList paths; // files written, in item order
        // Why the first thing that failed failed (a subtitle extraction, or the first item of
        // a batch that could not be converted); no error when nothing failed.
        Proc::ProcessingError error;
    };

    using ItemChangedCallback = std::function<void(unsigned int uid)>;
    using ResultCallback = std::function<void(const TranscondingResult& result)>;
    using ProgressCallback = std::function<void(int percent, int remainingSeconds)>;
    // Hands a job's change of item `uid` to the thread that owns the item: it runs `apply` on
    // the item (none: it changes nothing), then `then` (which tells this transcoder's
    // observers), in the order handed.
    using ItemUpdater = std::function<void(unsigned int uid, std::function<void(DataItem&)> apply,
                                           std::function<void()> then)>;

    Transcoder();
    ~Transcoder();

    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    // False from Start / ExtractSubtitles until just before the result callback is called.
    bool ReadyToStart() const;

    // Folder for helper files of a job (never the output). Created when first needed.
    void SetTemporaryDir(const ioPath& dir);
    ioPath GetTemporaryDir() const;

    // Whether an existing target file is replaced (the overwrite setting). Default: no.
    void SetOverwriteExistingFiles(bool overwrite);
    bool GetOverwriteExistingFiles() const;

    void SetItemChangedCallback(const ItemChangedCallback& callback);
    void SetTranscondingResultCallback(const ResultCallback& callback);
    void SetTotalProgressCallback(const ProgressCallback& callback);
    // With an updater, Start works on copies of the items given (themselves copies the model
    // made: TranscoderModel::CopyForConversion) and
    // hands every change of an item to the updater; the result comes after
    // the last change was made. Without one (the default), the jobs change the items given to
    // Start themselves: items nobody else touches meanwhile. Set it before Start.
    void SetItemUpdater(ItemUpdater updater);

    // Converts `items` in order. Throws std::logic_error when not ready. An empty list ends at
    // once with an unsuccessful result that lists no file.
    void Start(const std::vector<DataItemPtr>& items);
    // As Start(items), on private copies the caller hands over and never touches again (with an
    // item updater: copies the model made for this batch), which are not copied again: a batch
    // of thousands starts without holding the calling thread.
    void StartOnCopies(std::vector<DataItemPtr> copies);
    // A single-item job of `type` on each item (normally one): a preview clip of at most
    // `previewDurationUs`, a lossless trim or a lossless rotate.
    void Start(const std::vector<DataItemPtr>& items, Converter::SingleItemJobType type,
               int64_t previewDurationUs = Converter::kDefaultPreviewClipDurationUs);

    // Called on a job's thread with the input path of an item whose file was found rewritten in
    // place since it was analysed, just before the file is opened to be analysed again (a test
    // puts another file there). Set it before Start.
    void SetRewrittenInputHook(std::function<void(const std::string& path)> hook);

    // Saves subtitle stream `streamIndex` (the container's stream index) of `item` as `path` in
    // `format` ("srt", "ass" or "ssa", any case): the item's file as analysed, or nothing (the
    // result's error is then INPUT_REPLACED). Throws std::invalid_argument for another format
    // or a null item, std::logic_error when not ready. The result lists the file written.
    void ExtractSubtitles(const DataItemPtr& item, unsigned int streamIndex, const ioPath& path,
                          const std::string& format);

    void Stop();
    void Pause();
    void Resume();
    void Abort();
    bool IsPaused() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace Velmora
