#pragma once
// Carries out the rotate page's actions on the item being edited: a quarter turn either way
// (the item's transpose settings) or a flip either way (its flip settings), creating the
// settings when the item has none; and tells the page whether the item holds either. Writes
// straight into the working copy the effect controller hands it. GUI thread only.

#include "TranscodeBase/DataItem.h"

#include <functional>
#include <memory>
#include <string>

namespace Velmora {

class RotateSettingsWidget;

namespace Converter {

class RotateEffectsController
{
public:
    explicit RotateEffectsController(RotateSettingsWidget* editor);

    void SetCurrentItem(const std::shared_ptr<DataItem>& item) { m_item = item; }
    void SetEffectState(bool state, const std::string& effectName);
    void OnFindEffectRequest();

    template <class T>
    void UpdateEffectSettings(const std::function<void(std::shared_ptr<T>&)>& change);

private:
    RotateSettingsWidget* m_editor;
    std::shared_ptr<DataItem> m_item;
};

} // namespace Converter
} // namespace Velmora
