/*
 * Finds the DVD-Video folder behind a path, groups its files into title sets and opens or probes
 * the largest one. ScanDvdFolder is the base: it resolves the folder through FindVideoTsFolder,
 * lists it once and sorts the matching names into maps keyed by set number, from which the result
 * is built in ascending order. OpenDvdMainTitle opens the parts of the set that MainTitleSet
 * picks, and ProbeDvd hands those to ProbeParts. No state is kept between calls.
 */
#include "MediaEngine/DvdFolder.h"

#include "MediaEngine/MediaError.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace Velmora::Media {

namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which
// bytes of non-ASCII names can be where char is signed.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// The entry of `folder` whose name equals `name` without regard to letter case.
fs::path FindEntry(const fs::path& folder, const std::string& name)
{
    // `name` must be given in capitals: only the entry's side is folded before the comparison. A
    // folder that cannot be listed gives an empty path, like a missing entry.
    std::error_code ec;
    const fs::path exact = folder / name;
    if (fs::exists(exact, ec))
        return exact;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (Upper(it->path().filename().u8string()) == name)
            return it->path();
    return {};
}

bool HoldsVideoTsIfo(const fs::path& folder)
{
    std::error_code ec;
    const fs::path ifo = FindEntry(folder, "VIDEO_TS.IFO");
    return !ifo.empty() && fs::is_regular_file(ifo, ec);
}

// "VTS_nn_k.VOB" / "VTS_nn_0.IFO": fills nn and k; false for other names.
bool ParseTitleSetName(const std::string& upperName, const char* suffix, int& set, int& part)
{
    // The length test comes first, so the fixed indexes below stay inside the string. VTS_03_2.VOB
    // gives set 3 and part 2; VTS_00_0.IFO fits the pattern but is refused, as sets start at 1.
    if (upperName.size() != 12 || upperName.compare(0, 4, "VTS_") != 0 || upperName[6] != '_'
        || upperName.compare(8, 4, suffix) != 0)
        return false;
    if (!std::isdigit((unsigned char)upperName[4]) || !std::isdigit((unsigned char)upperName[5])
        || !std::isdigit((unsigned char)upperName[7]))
        return false;
    set = (upperName[4] - '0') * 10 + (upperName[5] - '0');
    part = upperName[7] - '0';
    return set >= 1 && set <= 99;
}

} // namespace

std::string FindVideoTsFolder(const std::string& utf8Path)
{
    std::error_code ec;
    fs::path path = fs::absolute(fs::u8path(utf8Path), ec);
    if (ec || !fs::is_directory(path, ec))
        return {};
    path = path.lexically_normal();
    // A path such as /disc/VIDEO_TS/ has an empty last component; dropping it lets the name test
    // below see VIDEO_TS.
    if (!path.has_filename())
        path = path.parent_path();
    if (Upper(path.filename().u8string()) == "VIDEO_TS" && HoldsVideoTsIfo(path))
        return path.u8string();
    const fs::path child = FindEntry(path, "VIDEO_TS");
    if (!child.empty() && fs::is_directory(child, ec) && HoldsVideoTsIfo(child))
        return child.u8string();
    return {};
}

bool IsDvdFolder(const std::string& utf8Path)
{
    return !FindVideoTsFolder(utf8Path).empty();
}

DvdFolder ScanDvdFolder(const std::string& utf8Path)
{
    DvdFolder folder;
    folder.videoTsPath = FindVideoTsFolder(utf8Path);
    if (folder.videoTsPath.empty())
        Fail(MediaErrorKind::CannotOpen, "open DVD folder", utf8Path,
             "not a DVD folder (no VIDEO_TS with VIDEO_TS.IFO)");

    std::map<int, DvdTitleSet> sets;
    std::map<int, std::map<int, std::pair<std::string, int64_t>>> vobs; // set -> part -> file
    std::error_code ec;
    for (fs::directory_iterator it(fs::u8path(folder.videoTsPath), ec), end; !ec && it != end;
         it.increment(ec)) {
        // Kept apart from `ec`, which the loop condition tests, so one unreadable entry does not
        // end the listing.
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc))
            continue;
        const std::string name = Upper(it->path().filename().u8string());
        int set = 0, part = 0;
        if (ParseTitleSetName(name, ".IFO", set, part) && part == 0) {
            sets[set].ifoPath = it->path().u8string();
        } else if (ParseTitleSetName(name, ".VOB", set, part) && part >= 1) {
            const auto size = it->file_size(fileEc);
            // An empty or unmeasurable VOB is left out and so counts as a gap in the numbering
            // below.
            if (!fileEc && size > 0)
                vobs[set][part] = {it->path().u8string(), int64_t(size)};
        }
    }
    if (ec)
        Fail(MediaErrorKind::CannotOpen, "open DVD folder", folder.videoTsPath, ec.message());

    for (auto& [number, parts] : vobs) {
        // Creates the entry when the set has VOBs but no IFO; ifoPath then stays empty.
        DvdTitleSet& set = sets[number];
        set.number = number;
        // Parts play in order 1, 2, ...; a gap ends the title (later files do not follow on).
        int expected = 1;
        // Parts 1, 2 and 4 give a title of 1 and 2; a set without part 1 gets no paths and is
        // dropped further down.
        for (const auto& [part, file] : parts) {
            if (part != expected)
                break;
            set.vobPaths.push_back(file.first);
            set.totalBytes += file.second;
            ++expected;
        }
    }
    for (auto& [number, set] : sets) {
        set.number = number;
        if (!set.vobPaths.empty())
            folder.titleSets.push_back(set);
    }
    if (folder.titleSets.empty())
        Fail(MediaErrorKind::CannotOpen, "open DVD folder", folder.videoTsPath,
             "the DVD folder holds no title set with video files (VTS_nn_1.VOB)");
    return folder;
}

const DvdTitleSet& MainTitleSet(const DvdFolder& folder)
{
    if (folder.titleSets.empty())
        Fail(MediaErrorKind::CannotOpen, "open DVD folder", folder.videoTsPath,
             "the DVD folder holds no title set");
    // The result points into `folder`, which must outlive it.
    const DvdTitleSet* best = &folder.titleSets.front();
    for (const DvdTitleSet& set : folder.titleSets)
        if (set.totalBytes > best->totalBytes)
            best = &set;
    return *best;
}

DvdTitle OpenDvdMainTitle(const std::string& utf8Path)
{
    const DvdFolder folder = ScanDvdFolder(utf8Path);
    DvdTitle title;
    title.videoTsPath = folder.videoTsPath;
    for (const std::string& vob : MainTitleSet(folder).vobPaths)
        title.parts.push_back(InputFile::OpenUnchecked(vob));
    return title;
}

MediaInfo ProbeDvd(const std::string& utf8Path, JobControl* control, ProbeOptions options)
{
    const DvdTitle title = OpenDvdMainTitle(utf8Path);
    return ProbeParts(title.parts, title.videoTsPath, control, options);
}

} // namespace Velmora::Media
