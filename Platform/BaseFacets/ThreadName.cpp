#include "BaseFacets/ThreadName.h"

#include <pthread.h>

namespace Velmora::Core {

void SetCurrentThreadName(const std::string& name)
{
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string CurrentThreadName()
{
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

} // namespace Velmora::Core
