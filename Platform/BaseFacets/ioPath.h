#pragma once

#include <QMetaType>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Velmora {

// A file system path kept as the bytes the system uses (UTF-8 on this platform).
// Byte sequences that are not valid UTF-8 are kept as they are. Conversion to QString maps each
// such byte to a lone surrogate (U+DC80..U+DCFF) and FromQString maps it back, so a path survives
// a QString round trip unchanged. Open such paths through ioPath/std::filesystem, not QFile.
class ioPath
{
public:
    ioPath() = default;
    ioPath(const char* utf8)
        : m_path(utf8 ? std::string(utf8) : std::string())
    {
    }
    ioPath(const std::string& utf8)
        : m_path(utf8)
    {
    }
    ioPath(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    static ioPath FromUtf8(const std::string& utf8) { return ioPath(utf8); }
    static ioPath FromQString(const QString& text);

    // ioPath::innerFrom<QString>(text), innerFrom<std::string>(utf8).
    template <class S>
    static ioPath innerFrom(const S& source);

    // The path bytes (UTF-8).
    std::string utf8() const { return m_path.native(); }
    std::string string() const { return m_path.native(); }
    const std::string& native() const noexcept { return m_path.native(); }
    const char* c_str() const noexcept { return m_path.c_str(); }
    QString ToQString() const;
    const std::filesystem::path& fs() const noexcept { return m_path; }
    operator const std::filesystem::path&() const noexcept { return m_path; }

    bool empty() const noexcept { return m_path.empty(); }
    bool is_absolute() const { return m_path.is_absolute(); }
    bool is_relative() const { return m_path.is_relative(); }
    bool has_filename() const { return m_path.has_filename(); }
    bool has_extension() const { return m_path.has_extension(); }
    bool has_parent_path() const { return m_path.has_parent_path(); }

    ioPath parent_path() const { return m_path.parent_path(); }
    ioPath root_path() const { return m_path.root_path(); }
    ioPath root_name() const { return m_path.root_name(); }
    ioPath root_directory() const { return m_path.root_directory(); }
    ioPath relative_path() const { return m_path.relative_path(); }
    ioPath filename() const { return m_path.filename(); }
    ioPath stem() const { return m_path.stem(); }
    ioPath extension() const { return m_path.extension(); } // with the dot: ".mp4"
    ioPath lexically_normal() const { return m_path.lexically_normal(); }
    // Absolute form against the current folder; no file system access beyond that.
    ioPath absolute() const;

    ioPath& make_preferred()
    {
        m_path.make_preferred();
        return *this;
    }
    ioPath& remove_filename()
    {
        m_path.remove_filename();
        return *this;
    }
    ioPath& replace_filename(const ioPath& name)
    {
        m_path.replace_filename(name.m_path);
        return *this;
    }
    ioPath& replace_extension(const ioPath& ext = ioPath())
    {
        m_path.replace_extension(ext.m_path);
        return *this;
    }

    ioPath& operator/=(const ioPath& other)
    {
        m_path /= other.m_path;
        return *this;
    }
    ioPath& operator+=(const ioPath& other)
    {
        m_path += other.m_path;
        return *this;
    }
    friend ioPath operator/(const ioPath& a, const ioPath& b) { return a.m_path / b.m_path; }

    friend bool operator==(const ioPath& a, const ioPath& b) { return a.m_path == b.m_path; }
    friend bool operator!=(const ioPath& a, const ioPath& b) { return a.m_path != b.m_path; }
    friend bool operator<(const ioPath& a, const ioPath& b) { return a.m_path < b.m_path; }
    friend bool operator>(const ioPath& a, const ioPath& b) { return b < a; }
    friend bool operator<=(const ioPath& a, const ioPath& b) { return !(b < a); }
    friend bool operator>=(const ioPath& a, const ioPath& b) { return !(a < b); }

private:
    std::filesystem::path m_path;
};

template <>
inline ioPath ioPath::innerFrom<QString>(const QString& source)
{
    return FromQString(source);
}
template <>
inline ioPath ioPath::innerFrom<std::string>(const std::string& source)
{
    return ioPath(source);
}

using PathList = std::vector<ioPath>;

// UTF-8 bytes <-> QString, keeping bytes that are not valid UTF-8 (see ioPath).
QString Utf8BytesToQString(const std::string& bytes);
std::string QStringToUtf8Bytes(const QString& text);

// Registers ioPath and PathList with Qt's meta-type system (queued signals). Safe to call often.
void RegisterPathMetaTypes();

} // namespace Velmora

template <>
struct std::hash<Velmora::ioPath>
{
    std::size_t operator()(const Velmora::ioPath& p) const noexcept
    {
        return std::hash<std::string>()(p.native());
    }
};

Q_DECLARE_METATYPE(Velmora::ioPath)
Q_DECLARE_METATYPE(Velmora::PathList)
