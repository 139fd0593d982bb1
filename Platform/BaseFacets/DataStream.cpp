/*
 * Collects a whole input in 64 KiB pieces, up to a byte limit.
 */
#include "BaseFacets/DataStream.h"

#include "Velmora/Core/Interfaces/Exceptions.h"

namespace Velmora::Core {

std::string IDataInput::ReadAll(std::size_t limit)
{
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t read = Read(buffer, sizeof buffer);
        if (read == 0)
            break;
        // Subtracting avoids overflow: with limit 10, 8 bytes held and 3 read, 8 > 7 throws.
        if (read > limit || text.size() > limit - read)
            VELMORA_THROW(IOException("input is larger than " + std::to_string(limit) + " bytes"));
        text.append(buffer, read);
    }
    return text;
}

} // namespace Velmora::Core
