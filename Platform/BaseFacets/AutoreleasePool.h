#pragma once

namespace Velmora::Core {

// Scope object for platforms with autorelease pools; does nothing here.
class AutoreleasePool
{
public:
    AutoreleasePool() = default;
    ~AutoreleasePool() = default;
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
};

} // namespace Velmora::Core
