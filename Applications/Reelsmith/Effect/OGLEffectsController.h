#pragma once
// Turns the one-click effects page's tiles into settings of the item being edited: switching an
// effect on puts one settings object of its class, with fixed values, into the item's video
// effects; switching it off removes that class. Marks the tiles of the effects the item holds,
// keeps the effects switched since the last Apply (from which the page's Apply follows) and
// removes all one-click effects when the page is reset. GUI thread only.

#include "TranscodeBase/DataItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Velmora::Converter {

class EffectsSettingsWidget;

// The frame the fix-vertical-video effect fills: the last video stream's size with square
// pixels. Throws std::logic_error when the item has no video.
struct FrameInfo
{
    uint32_t width = 0, height = 0, sarNum = 1, sarDen = 1;
};
FrameInfo GetFixVertEffectOutputFrameInfo(const std::shared_ptr<DataItem>& item);

class OGLEffectsController
{
public:
    explicit OGLEffectsController(EffectsSettingsWidget* gallery);

    void SetCurrentItem(const std::shared_ptr<DataItem>& item) { m_item = item; }
    void SetEffectState(bool state, const std::string& effectId);
    void CommitEffects();
    bool HasUncommitedEffects() const;
    void ResetAllEffects();
    void MarkAppliedEffects();

    template <class T>
    void UpdateEffect(bool state, const std::function<void(std::shared_ptr<T>&)>& configure);

    const std::set<std::string>& GetCurrentEffects() const { return m_current; }

private:
    EffectsSettingsWidget* m_gallery;
    std::vector<std::string> m_classIds;
    std::shared_ptr<DataItem> m_item;
    std::set<std::string> m_committed;
    std::set<std::string> m_current;
};

} // namespace Velmora::Converter
