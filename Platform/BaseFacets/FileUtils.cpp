/*
 * Small file-system helpers built on std::filesystem and Qt: existence tests, folder suffixes,
 * free file names, copies of unreadable files and a per-folder selection. The central path runs
 * from UpdateFilePathIfExist, which supplies the test for a taken name, into FreeFileName, which
 * splits the name, numbers it and asks that test about each candidate. FreeFileName itself never
 * touches the disk, so any other rule for taken names can be passed in. Nothing here creates or
 * reserves the chosen name; it was merely free when tested. The functions share no state.
 */
#include "BaseFacets/FileUtils.h"

#include "Velmora/Core/Interfaces/Exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace Velmora::Core {

namespace {

constexpr std::size_t MaxFileNameBytes = 255;
constexpr unsigned MaxAttempts = 100000;

std::string Lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes of UTF-8 text have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Comparing sizes first spares two lowered copies for texts that cannot be equal.
    return a.size() == b.size() && Lower(a) == Lower(b);
}

bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && EqualNoCase(text.substr(text.size() - end.size()), end);
}

// The path text without trailing separators (a lone "/" stays).
std::string TrimTrailingSeparators(std::string text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Cuts at most `size` bytes from the end of UTF-8 text without splitting a character.
std::string ShortenUtf8(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that
    // starts it, which is then left out. With "aé" (3 bytes) and a limit of 2, the cut goes from 2
    // to 1 and "a" remains.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// Splits "name (12)" into "name" and 12; false when there is no such counter.
bool SplitCounter(const std::string& stem, std::string& base, unsigned& counter)
{
    if (stem.size() < 4 || stem.back() != ')')
        return false;
    const std::size_t open = stem.rfind(" (");
    // Demands at least one digit between the brackets: for "a ()" open is 1 and 3 >= 3 refuses it.
    if (open == std::string::npos || open + 2 >= stem.size() - 1)
        return false;
    const std::string digits = stem.substr(open + 2, stem.size() - open - 3);
    // Six digits at most keep std::stoul from throwing and leave room for the counter to grow by
    // MaxAttempts without overflow. Longer numbers stay part of the name.
    if (digits.size() > 6
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    base = stem.substr(0, open);
    counter = unsigned(std::stoul(digits));
    return true;
}

} // namespace

bool FileExists(const ioPath& path)
{
    std::error_code error;
    // The overload with an error code reports failures through `error` instead of throwing, and a
    // failure counts as absent.
    return !path.empty() && std::filesystem::exists(path.fs(), error) && !error;
}

bool DirectoryExists(const ioPath& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path.fs(), error) && !error;
}

ioPath AddDirectorySuffixIfRequired(const ioPath& path, const std::string& suffix)
{
    if (path.empty() || suffix.empty())
        return path;
    // Trailing separators go first, so that the last folder's name is what gets compared.
    const ioPath trimmed(TrimTrailingSeparators(path.native()));
    if (EqualNoCase(trimmed.filename().native(), suffix))
        return trimmed;
    return trimmed / ioPath(suffix);
}

QString AddDirectorySuffixIfRequired(const QString& path, const std::string& suffix)
{
    return AddDirectorySuffixIfRequired(ioPath::FromQString(path), suffix).ToQString();
}

ioPath RemoveDirectorySuffixIfRequired(const ioPath& path, const std::string& suffix)
{
    if (path.empty() || suffix.empty())
        return path;
    const ioPath trimmed(TrimTrailingSeparators(path.native()));
    // Without a match the caller's path comes back as given, trailing separators included.
    if (!EqualNoCase(trimmed.filename().native(), suffix))
        return path;
    return trimmed.parent_path();
}

std::string FreeFileName(const std::string& wanted, const std::function<bool(const std::string&)>& isTaken,
                         const std::string& extension, bool continueCounter)
{
    if (!isTaken(wanted))
        return wanted;

    const std::size_t slash = wanted.rfind('/');
    // Keeps the slash, so folder + name gives `wanted` back exactly; without a slash it is empty.
    const std::string folder = slash == std::string::npos ? std::string() : wanted.substr(0, slash + 1);
    const std::string name = wanted.substr(folder.size());
    std::string ext = extension;
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);

    std::string stem;
    std::string dotExtension;
    // The size test keeps the stem from being empty. "a.tar.gz" with "tar.gz" gives "a" and
    // ".tar.gz", while ".tar.gz" alone (7 > 7 is false) falls to the other branch and gives ".tar"
    // and ".gz".
    if (!ext.empty() && name.size() > ext.size() + 1 && EndsWithNoCase(name, "." + ext)) {
        stem = name.substr(0, name.size() - ext.size() - 1);
        dotExtension = name.substr(stem.size());
    } else {
        const std::filesystem::path namePath(name);
        stem = namePath.stem().native();
        dotExtension = namePath.extension().native();
    }

    std::string base = stem;
    unsigned first = 1;
    unsigned counter = 0;
    // SplitCounter sets `base` only when it succeeds; otherwise the whole stem stays the base and
    // counting starts at 1.
    if (continueCounter && SplitCounter(stem, base, counter))
        first = counter + 1;

    for (unsigned n = first; n < first + MaxAttempts; ++n) {
        const std::string tail = " (" + std::to_string(n) + ")" + dotExtension;
        std::string candidateBase = base;
        // The limit counts bytes of the file name alone, without the folder. A 255-byte base with
        // the tail " (1).mp4" (8 bytes) is cut to at most 247; the cut is redone for each number
        // because the tail grows.
        if (candidateBase.size() + tail.size() > MaxFileNameBytes)
            candidateBase =
                ShortenUtf8(base, tail.size() < MaxFileNameBytes ? MaxFileNameBytes - tail.size() : 0);
        const std::string candidate = folder + candidateBase + tail;
        if (!isTaken(candidate))
            return candidate;
    }
    return std::string();
}

bool SomethingIsAt(const std::string& utf8Path)
{
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // something there.
    const auto status = std::filesystem::symlink_status(ioPath(utf8Path).fs(), error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

bool UpdateFilePathIfExist(const std::set<ioPath>* reserved, bool pathIsEmpty, const std::string& extension,
                           ioPath& path)
{
    if (pathIsEmpty || path.empty())
        return false;
    // `reserved` holds names to avoid that need not be on disk yet; it may be null, and then the
    // disk alone decides.
    const auto taken = [reserved](const std::string& candidate) {
        return (reserved && reserved->count(ioPath(candidate))) || SomethingIsAt(candidate);
    };
    const std::string wanted = path.utf8();
    const std::string chosen = FreeFileName(wanted, taken, extension, true);
    if (chosen == wanted)
        return false;
    // Thrown before `path` is assigned, so the caller's path is unchanged on failure.
    if (chosen.empty()) {
        IOException error("No free file name for " + wanted);
        error << IOException::TagPath(wanted);
        VELMORA_THROW(error);
    }
    path = ioPath(chosen);
    return true;
}

bool UpdateFilePathIfExist(const std::set<ioPath>& reserved, bool pathIsEmpty, const std::string& extension,
                           ioPath& path)
{
    return UpdateFilePathIfExist(&reserved, pathIsEmpty, extension, path);
}

QString KeepCopyAside(const QString& path)
{
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = original.readAll();
    QString candidate = path + ".broken";
    // Walks ".broken", ".broken.1", ".broken.2" and so on until a name is free or a file there has
    // the same bytes, so repeated calls for an unchanged file do not pile up copies.
    for (int n = 1; QFileInfo::exists(candidate); ++n) {
        QFile kept(candidate);
        if (kept.open(QIODevice::ReadOnly) && kept.readAll() == content)
            return candidate;
        candidate = path + ".broken." + QString::number(n);
    }
    // QFile::copy does not overwrite: it fails if the target has appeared since the test, and the
    // result is then empty.
    return QFile::copy(path, candidate) ? candidate : QString();
}

PathList FirstFileInEachFolder(const PathList& files)
{
    // A batch's outputs, thousands in one folder: each file is looked at once, its folder found
    // by its bytes (neither compared as a path nor copied).
    std::unordered_set<std::string_view> folders;
    PathList firsts;
    for (const ioPath& file : files) {
        // `folders` keeps views rather than copies, so these texts must stay alive and unchanged
        // until the loop ends.
        const std::string& text = file.native();
        const size_t slash = text.rfind('/');
        const std::string_view folder =
            slash == std::string::npos ? std::string_view() : std::string_view(text).substr(0, slash);
        if (!text.empty() && folders.insert(folder).second)
            firsts.push_back(file);
    }
    // Sorted after the selection, so the costlier path comparisons run on the chosen files rather
    // than on the whole list.
    std::sort(firsts.begin(), firsts.end(),
              [](const ioPath& a, const ioPath& b) { return a.parent_path() < b.parent_path(); });
    return firsts;
}

} // namespace Velmora::Core
