#pragma once
// What the player and the effect editors do with an item's effects. An item keeps its effect
// settings in two edit streams, video and audio (its settings chains), each entry under a
// settings class id and an effect tag; the cut settings live in the video stream.
//
// Lookups return the item's own settings object: an editor of a working copy may keep it and
// change it in place. GUI thread, or a thread that owns the item.

#include "TranscodeBase/DataItem.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::ItemEffects {

enum class Stream {
    Video,
    Audio
};

// The settings of (class id, tag) in the video stream, else in the audio stream; null: none.
std::shared_ptr<Proc::Settings> Find(DataItem& item, const std::string& classId, const std::string& tag);
// Whether any of `classIds` is there under `tag`, in either stream.
bool Contains(DataItem& item, const std::vector<std::string>& classIds, const std::string& tag);
// Places `settings` itself (no copy) under `tag`, replacing the entry of its class and tag.
void Set(DataItem& item, Stream stream, std::shared_ptr<Proc::Settings> settings, const std::string& tag);
// Removes (class id, tag) of every class in both streams; nothing there is no error.
void Remove(DataItem& item, const std::vector<std::string>& classIds, const std::string& tag);
// Class ids of all entries of one stream, in order.
std::vector<std::string> ClassIds(DataItem& item, Stream stream);

// The item's own cut settings; null when it has none.
std::shared_ptr<Proc::SettingsFilterCutController> GetCut(DataItem& item);
// A copy of the item's cut settings; settings that keep the whole file when it has none.
Proc::SettingsFilterCutController GetCutOrDefault(DataItem& item);
// Stores a copy as the item's cut settings, replacing what was there.
void SetCut(DataItem& item, const Proc::SettingsFilterCutController& cut);
void RemoveCut(DataItem& item);

// Length of the expected output in µs with the item's trim and cut settings.
int64_t OutputDuration(DataItem& item);

// True when `copy` holds no effect change that `item` lacks (both edit streams and the
// subtitle choice compared).
bool SameEffects(const DataItem& item, const DataItem& copy);
// `item` takes over the edit streams and the subtitle choice of `copy`, removals included.
void ApplySettingsFromItem(DataItem& item, const DataItem& copy);

} // namespace Velmora::ItemEffects
