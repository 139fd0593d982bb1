#pragma once
// Items of a test's own in the place of the transcoder model, as the windows reach them
// (IItemAccess): no model owns them, so states and copies are made on the spot, and a change is
// made at once and recorded.

#include "Applications/Reelsmith/Common/ItemAccess.h"

#include <functional>
#include <map>
#include <vector>

namespace Velmora::Test {

class ItemTable : public IItemAccess
{
public:
    ItemStatePtr GetItemState(unsigned int uid) const override
    {
        const DataItemPtr item = Find(uid);
        return item ? item->State() : nullptr;
    }
    void CopyItem(unsigned int uid, std::function<void(DataItemPtr)> then) override
    {
        const DataItemPtr item = Find(uid);
        then(item ? item->Clone(true) : nullptr);
    }
    void UpdateItem(unsigned int uid, std::function<void(DataItem&)> apply,
                    std::function<void()> then) override
    {
        if (const DataItemPtr item = Find(uid)) {
            if (apply)
                apply(*item);
            changed.push_back(uid);
        }
        if (then)
            then();
    }

    DataItemPtr Find(unsigned int uid) const
    {
        const auto it = items.find(uid);
        return it == items.end() ? nullptr : it->second;
    }
    DataItemPtr Put(DataItemPtr item)
    {
        items[item->GetUid()] = item;
        return item;
    }

    std::map<unsigned int, DataItemPtr> items;
    std::vector<unsigned int> changed; // the uids changed, in order
};

} // namespace Velmora::Test
