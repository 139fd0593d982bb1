#pragma once
// Erases time ranges from the active item's cut settings and keeps the earlier cut settings for
// undo. GUI thread only.

#include "TranscodeBase/DataItem.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <memory>
#include <vector>

namespace Velmora {

class TrimController
{
public:
    TrimController();
    virtual ~TrimController();

    // The undo history is kept.
    void SetActiveItem(const std::shared_ptr<DataItem>& item);
    // Cuts the source range [start, end] (µs) out of the active item.
    void EraseInterval(long long start, long long end);
    // Restores the cut settings the newest erase replaced.
    void Undo();
    // True without an active item or when its cut settings cut nothing.
    bool IsDefault() const;
    // The active item's cut settings (a copy; settings that keep everything when it has none).
    Proc::SettingsFilterCutController GetSettings() const;
    // Removes the active item's cut settings and forgets the history.
    void Reset();

    size_t GetUndoDepth() const { return m_undo.size(); }

private:
    std::shared_ptr<DataItem> m_item;
    std::vector<Proc::SettingsFilterCutController> m_undo;
};

} // namespace Velmora
