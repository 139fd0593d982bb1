/*
 * Turns versions into text and back, and orders them. VersionFromString cuts the text into pieces
 * and reads the leading digits of each, while Compare walks both versions component by component
 * from the most significant.
 */
#include "BaseFacets/Version.h"

#include <algorithm>
#include <limits>

namespace Velmora::Core {

std::string Version::ToString(const std::string& separator) const
{
    std::string text;
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        if (i)
            text += separator;
        text += std::to_string(m_parts[i]);
    }
    return text;
}

int Compare(const Version& a, const Version& b)
{
    // The longer length is used, with Part giving 0 past the end: 1.2 equals 1.2.0 but is less
    // than 1.2.1.
    const std::size_t count = std::max(a.Parts().size(), b.Parts().size());
    for (std::size_t i = 0; i < count; ++i) {
        if (a.Part(i) != b.Part(i))
            return a.Part(i) < b.Part(i) ? -1 : 1;
    }
    return 0;
}

namespace Util {

Version VersionFromString(const std::string& text, const std::string& separator)
{
    if (text.empty())
        return Version();
    std::vector<std::string> pieces;
    // An empty separator would be found at every start without moving it on, so the loop below
    // would not end; the whole text is one piece instead.
    if (separator.empty()) {
        pieces.push_back(text);
    } else {
        std::size_t start = 0;
        for (;;) {
            const std::size_t stop = text.find(separator, start);
            pieces.push_back(
                text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
            if (stop == std::string::npos)
                break;
            start = stop + separator.size();
        }
    }
    std::vector<std::uint32_t> parts;
    for (const std::string& piece : pieces) {
        // Blanks before the digits are skipped and reading stops at the first other character: "1.
        // 2b.x" gives 1, 2, 0.
        std::size_t i = 0;
        while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t'))
            ++i;
        std::uint64_t value = 0;
        for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
            value = value * 10 + std::uint64_t(piece[i] - '0');
            // Clamping after each digit keeps the next multiplication by ten far inside 64 bits,
            // however long the piece is.
            value = std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max());
        }
        parts.push_back(std::uint32_t(value));
    }
    return Version(std::move(parts));
}

} // namespace Util
} // namespace Velmora::Core
