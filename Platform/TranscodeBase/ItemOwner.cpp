/*
 * Keeps, for each thread, the list of owners that thread has joined. A membership test looks only
 * at the calling thread's own list, so no lock is needed.
 */
#include "TranscodeBase/ItemOwner.h"

#include "BaseFacets/ThreadName.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Velmora::ItemOwner {

namespace {

thread_local std::vector<const void*> t_owners;

} // namespace

bool ChecksOn()
{
    static const bool on = [] {
        const char* value = std::getenv("REELSMITH_OWNER_CHECKS");
        return value && std::strcmp(value, "1") == 0;
    }();
    return on;
}

void Join(const void* owner)
{
    t_owners.push_back(owner);
}

void Leave(const void* owner)
{
    // Searched from the back, so of several equal joins the latest is undone first.
    // `std::next(it).base()` turns the reverse position into the forward one erase() takes. An
    // owner not in the list is ignored.
    const auto it = std::find(t_owners.rbegin(), t_owners.rend(), owner);
    if (it != t_owners.rend())
        t_owners.erase(std::next(it).base());
}

bool IsOwnThread(const void* owner)
{
    return std::find(t_owners.begin(), t_owners.end(), owner) != t_owners.end();
}

void ReportForeignTouch(const void* owner, unsigned int uid)
{
    LOG(FATAL) << "item " << uid << " of owner " << owner << " touched on thread \""
               << Core::CurrentThreadName() << "\", which is not one of its owner's";
    std::abort();
}

} // namespace Velmora::ItemOwner
