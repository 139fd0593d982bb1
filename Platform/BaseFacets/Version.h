#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Velmora::Core {

// A version of numeric components ("1.2.3.4"). Missing trailing components compare as 0.
class Version
{
public:
    Version() = default;
    Version(std::initializer_list<std::uint32_t> parts)
        : m_parts(parts)
    {
    }
    explicit Version(std::vector<std::uint32_t> parts)
        : m_parts(std::move(parts))
    {
    }

    const std::vector<std::uint32_t>& Parts() const noexcept { return m_parts; }
    std::uint32_t Part(std::size_t index) const { return index < m_parts.size() ? m_parts[index] : 0; }
    std::uint32_t Major() const { return Part(0); }
    std::uint32_t Minor() const { return Part(1); }
    std::uint32_t Build() const { return Part(2); }
    std::uint32_t Revision() const { return Part(3); }
    bool IsEmpty() const noexcept { return m_parts.empty(); }

    std::string ToString(const std::string& separator = ".") const;

    friend int Compare(const Version& a, const Version& b);
    friend bool operator==(const Version& a, const Version& b) { return Compare(a, b) == 0; }
    friend bool operator!=(const Version& a, const Version& b) { return Compare(a, b) != 0; }
    friend bool operator<(const Version& a, const Version& b) { return Compare(a, b) < 0; }
    friend bool operator>(const Version& a, const Version& b) { return Compare(a, b) > 0; }
    friend bool operator<=(const Version& a, const Version& b) { return Compare(a, b) <= 0; }
    friend bool operator>=(const Version& a, const Version& b) { return Compare(a, b) >= 0; }

private:
    std::vector<std::uint32_t> m_parts;
};

int Compare(const Version& a, const Version& b);

namespace Util {
// Splits at `separator`; each component is its leading decimal digits (0 when none, saturated
// at the 32-bit maximum). An empty text gives an empty version. Never throws on bad text.
Version VersionFromString(const std::string& text, const std::string& separator = ".");
} // namespace Util

} // namespace Velmora::Core
