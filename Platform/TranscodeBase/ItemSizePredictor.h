#pragma once
// Output size of an item measured rather than estimated: the image size predictor converts the
// item (a picture preset: one picture) on a shared worker thread into a scratch folder, takes
// the size of the file and removes it.
//
// Threads: create, use and destroy a predictor on one thread that runs a Qt event loop (the GUI
// thread). Observers are called on that thread, never from inside Start(). Nothing blocks:
// Start() returns at once; destroying the predictor or starting again abandons the running
// measurement (its result is dropped, its files removed by the worker).

#include "TranscodeBase/DataItem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Velmora::Converter {

class IItemSizePredictorObserver
{
public:
    // `size` in bytes; 0 when !success.
    virtual void OnSizePredicted(bool success, unsigned long size) = 0;
    virtual ~IItemSizePredictorObserver() = default;
};

class IItemSizePredictor
{
public:
    enum Status {
        STATUS_NONE = 0, // no prediction asked for (or the item was dropped)
        STATUS_RUNNING = 1,
        STATUS_AVAILABLE = 2, // GetSize() holds the result
        STATUS_FAILED = 3,
    };

    // The observer must unregister before it is destroyed.
    virtual void RegisterObserver(IItemSizePredictorObserver* observer) = 0;
    virtual void UnregisterObserver(IItemSizePredictorObserver* observer) = 0;
    // The item to predict for; empty drops it (and abandons a running prediction). When the
    // prediction succeeds, the item also keeps the size (DataItem::SetPredictedImageSize), so
    // its PredictSize() reports it.
    virtual void SetItem(const DataItemPtr& item) = 0;
    // Predicts for a private copy of the item as it is now. Without an item: fails at once
    // (the observers hear it on the next turn of the event loop).
    virtual void Start() = 0;
    virtual Status GetStatus() const = 0;
    virtual uint64_t GetSize() const = 0; // bytes
    virtual ~IItemSizePredictor() = default;
};

class ItemSizePredictorFactory
{
public:
    // `scratchDir`: where the measuring picture is written (a private folder is made inside
    // and removed); empty = the system's temporary folder.
    static std::shared_ptr<IItemSizePredictor> CreateImageSizePredictor(const std::string& scratchDir = {});
    // Stops every measurement and joins the measuring threads (a few named "rs-measure", shared
    // by all predictors); call it as the program ends. A later Start() starts them again.
    static void Shutdown();
    // Measurements still running on worker threads, abandoned ones included (they stop soon
    // after being abandoned and remove their files).
    static int RunningMeasurements();
};

} // namespace Velmora::Converter
