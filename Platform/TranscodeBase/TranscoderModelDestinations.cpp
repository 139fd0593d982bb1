/*
 * Chooses where each item's output goes and keeps the names unique. A request from any thread is
 * recorded at once for the getters where it changes a list setting, and handed to the model's
 * thread, which does the naming. There a wanted path is built from folder, name and preset
 * extension, then moved to a free name, and the result is stored in the item. Paths are compared
 * by resolved keys, kept per item and counted per destination, so an old name must be released
 * before a new one is looked for. The Locked functions share these tables and rely on the model's
 * lock.
 */
#include "TranscodeBase/TranscoderModelImpl.h"

namespace Velmora {

namespace fs = std::filesystem;

namespace {

std::string StemOf(const std::string& title)
{
    const fs::path p(title);
    std::string stem = p.stem().string();
    return stem.empty() ? title : stem;
}

// Folder of the input an item's output goes to by default.
std::string SourceFolderOf(const DataItem& item)
{
    // A trailing slash leaves no file name, so it is stripped first; otherwise the last
    // parent_path() would only remove the slash. For a DVD, "/media/Film/VIDEO_TS/" becomes
    // "/media/Film/VIDEO_TS", then "/media/Film", and the result is "/media".
    fs::path input(item.GetInputPath());
    if (!input.has_filename())
        input = input.parent_path();
    if (item.IsDVD())
        input = input.parent_path(); // beside the DVD folder, not inside VIDEO_TS
    return input.parent_path().string();
}

} // namespace

// Gives one spelling for paths that lead to the same place, so that they compare equal: links in
// the existing part are resolved, and the rest, which may not exist yet, is only normalised. When
// resolving fails, the normalised absolute path serves instead.
std::string PathKey(const std::string& utf8Path)
{
    std::error_code ec;
    const fs::path given = fs::u8path(utf8Path);
    fs::path absolute = fs::absolute(given, ec);
    if (ec)
        absolute = given;
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : canonical.lexically_normal()).u8string();
}

// Gives the key PathKey would give, but resolves each existing folder once and then only appends
// the name, which saves work when many outputs share a folder. For "/out/a.mp4" the key of "/out"
// is remembered and "a.mp4" added.
std::string TranscoderModel::Impl::KeyLocked(const std::string& utf8Path)
{
    const size_t slash = utf8Path.rfind('/');
    if (slash == std::string::npos)
        return PathKey(utf8Path);
    const std::string name = utf8Path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return PathKey(utf8Path);
    // For "/a.mp4" the slash is at 0 and must stay, or the folder would be empty instead of the
    // root.
    const std::string folder = utf8Path.substr(0, slash == 0 ? 1 : slash);
    auto known = m_folderKeys.find(folder);
    std::error_code ec;
    if (known == m_folderKeys.end()) {
        // A folder that is not there yet may still come as a link: resolved every time.
        if (!fs::is_directory(fs::u8path(folder), ec))
            return PathKey(utf8Path);
        known = m_folderKeys.emplace(folder, PathKey(folder)).first;
    }
    // A link in the folder resolves to another name (of an item's source, say).
    if (fs::is_symlink(fs::symlink_status(fs::u8path(utf8Path), ec)))
        return PathKey(utf8Path);
    return (fs::u8path(known->second) / fs::u8path(name)).lexically_normal().u8string();
}

// The input is resolved on first use and remembered under the item's uid, so a later change of the
// input path would not be noticed here.
const std::string& TranscoderModel::Impl::InputKeyLocked(const DataItem& item)
{
    ItemKeys& keys = m_keys[item.GetUid()];
    if (!keys.inputKnown) {
        keys.input = PathKey(item.GetInputPath());
        keys.inputKnown = true;
    }
    return keys.input;
}

// A candidate is refused when its key is the item's own input, one of its source files, a source
// in m_sources or a destination still held. `chosenKey` returns the key of the result, which the
// caller must register.
std::string TranscoderModel::Impl::FreeNameLocked(const std::string& wanted, const DataItem& item,
                                                  std::string& chosenKey)
{
    const std::string input = InputKeyLocked(item);
    std::vector<std::string> parts;
    for (const auto& source : item.GetMediaDescription().sourceFiles)
        parts.push_back(source.path == item.GetInputPath() ? input : KeyLocked(source.path));
    auto taken = [&](const std::string& candidate) {
        const std::string key = KeyLocked(candidate);
        if (key == input || std::find(parts.begin(), parts.end(), key) != parts.end())
            return true;
        if (m_sources.count(key))
            return true; // the source of another item
        // The item's own destination is released before it is renamed.
        return m_destinations.count(key) > 0;
    };
    const std::string chosen = Core::FreeFileName(wanted, taken);
    chosenKey = KeyLocked(chosen);
    return chosen;
}

// Releasing comes first: an item at "/out/a.mp4" that asks for "/out/a.mp4" again would otherwise
// find the name taken by itself. The key is counted before it is moved into the item's entry, and
// that entry is what a later release looks up.
void TranscoderModel::Impl::RenameLocked(DataItem& item, const std::string& wanted, bool byUser)
{
    ReleaseDestinationLocked(item);
    std::string key;
    const std::string chosen = FreeNameLocked(wanted, item, key);
    item.SetDestinationPath(chosen, byUser);
    ++m_destinations[key];
    ItemKeys& keys = m_keys[item.GetUid()];
    keys.destination = std::move(key);
    keys.holdsDestination = true;
    ForgetPartLocked(item.GetUid());
}

// Calling this twice is harmless, as holdsDestination is cleared the first time.
void TranscoderModel::Impl::ReleaseDestinationLocked(const DataItem& item)
{
    const auto keys = m_keys.find(item.GetUid());
    if (keys == m_keys.end() || !keys->second.holdsDestination)
        return;
    keys->second.holdsDestination = false;
    const auto it = m_destinations.find(keys->second.destination);
    // The entry must go at zero: FreeNameLocked asks whether the key is present, not what its
    // count is, so a leftover 0 would block the name.
    if (it != m_destinations.end() && --it->second <= 0)
        m_destinations.erase(it);
}

// The name comes from `wantedName`, else from an output path already set, else from the title. The
// folder comes from the settings unless `wantedName` is absolute; a relative one gives only its
// file name.
void TranscoderModel::Impl::AssignDestinationLocked(const DataItemPtr& item, std::string wantedName)
{
    const TrimmedPreset preset = item->GetTrimmedPreset();
    const std::string ext = preset.GetExtension();
    const bool byUser = !wantedName.empty() || item->IsOutputPathSet();
    fs::path folder =
        (m_sameAsSource || m_destDir.empty()) ? fs::path(SourceFolderOf(*item)) : fs::path(m_destDir);
    std::string name;
    if (!wantedName.empty()) {
        fs::path wanted(wantedName);
        if (wanted.has_parent_path() && wanted.is_absolute())
            folder = wanted.parent_path();
        name = wanted.filename().string();
    } else if (item->IsOutputPathSet()) {
        name = fs::path(item->GetDestinationPath()).filename().string();
        // An earlier " (N)" was ours: start again from the chosen name.
    } else {
        std::string title = item->GetTitle();
        if (item->IsDVD()) {
            fs::path dvd(item->GetInputPath());
            if (!dvd.has_filename())
                dvd = dvd.parent_path();
            // "/media/Film/VIDEO_TS" gives "Film"; a VIDEO_TS directly under the root has no
            // folder name, hence the fallback.
            title = dvd.parent_path().filename().string();
            if (title.empty())
                title = "DVD";
        }
        name = StemOf(title);
    }
    if (name.empty())
        name = "output";
    fs::path file = folder / name;
    // The preset decides the container: replace any other extension.
    if (!ext.empty())
        file.replace_extension("." + ext);
    RenameLocked(*item, file.string(), byUser);
}

void TranscoderModel::UpdateGeneralPreset(const PresetPtr& preset)
{
    Impl& d = *m_impl;
    auto general = std::make_shared<const TrimmedPreset>(preset);
    d.Ask([general](Impl::AskedSettings& asked) { asked.general = general; });
    // The handed change and the getter's answer share one immutable copy of the preset, so a later
    // call cannot alter what this change applies.
    d.HandOver({}, [&d, general] {
        d.m_general = *general;
        for (const auto& item : d.m_items) {
            item->UpdatePreset(d.m_general);
            if (item->GetStatus() != DIS_ANALYSING)
                d.AssignDestinationLocked(item);
            const unsigned int uid = item->GetUid();
            d.AnnounceChangedLocked(uid);
        }
        d.RefreshJoinedLocked();
        d.UpdateStatusLocked();
    });
}

TrimmedPreset TranscoderModel::GetGeneralPreset() const
{
    return *m_impl->Asked()->general;
}

void TranscoderModel::UpdateDestFilePathForItems()
{
    Impl& d = *m_impl;
    d.HandOver({}, [&d] { d.NameOutputsLocked(); });
}

void TranscoderModel::Impl::NameOutputsLocked()
{
    // Folders may have been relinked since the last pass, so their remembered keys are dropped and
    // resolved anew.
    m_folderKeys.clear();
    // Items are renamed one at a time in list order, each releasing only its own name: a name held
    // by a later item still counts as taken for an earlier one.
    for (const auto& item : m_items) {
        if (item->GetStatus() == DIS_ANALYSING)
            continue;
        const std::string before = item->GetDestinationPath();
        AssignDestinationLocked(item);
        if (item->GetDestinationPath() != before) {
            const unsigned int uid = item->GetUid();
            AnnounceChangedLocked(uid);
        }
    }
    RefreshJoinedLocked();
}

void TranscoderModel::UpdateDestFilePathForItem(unsigned int uid, const ioPath& path)
{
    UpdateDestFilePathForItem(uid, path.utf8());
}

void TranscoderModel::UpdateDestFilePathForItem(unsigned int uid, const std::string& utf8Path)
{
    Impl& d = *m_impl;
    // An empty path or one ending in a slash names no file: nothing is handed over or announced.
    if (fs::path(utf8Path).filename().empty())
        return;
    d.HandOver({}, [&d, uid, utf8Path] {
        const DataItemPtr item = d.FindLocked(uid);
        if (!item)
            return;
        // The joined output keeps its current folder rather than taking the one from the settings:
        // at "/out/a.mp4", a wanted "b.avi" with the extension "mp4" becomes "/out/b.mp4".
        if (item == d.m_joined) {
            const fs::path current(item->GetDestinationPath());
            fs::path wanted(utf8Path);
            if (!wanted.is_absolute())
                wanted = current.parent_path() / wanted.filename();
            wanted.replace_extension("." + item->GetTrimmedPreset().GetExtension());
            d.RenameLocked(*item, wanted.string(), true);
        } else {
            d.AssignDestinationLocked(item, utf8Path);
        }
        d.AnnounceChangedLocked(uid);
    });
}

// Changes the setting only; outputs already named keep their paths until they are named again.
void TranscoderModel::SetDestinationTheSameAsSource(bool same)
{
    Impl& d = *m_impl;
    d.Ask([same](Impl::AskedSettings& asked) { asked.sameAsSource = same; });
    d.HandOver({}, [&d, same] { d.m_sameAsSource = same; });
}

void TranscoderModel::SetDestinationDirectoryPath(const ioPath& path, bool force)
{
    SetDestinationDirectoryPath(path.utf8(), force);
}

void TranscoderModel::SetDestinationDirectoryPath(const std::string& utf8Path, bool force)
{
    Impl& d = *m_impl;
    d.Ask([&utf8Path, force](Impl::AskedSettings& asked) {
        asked.destDir = utf8Path;
        if (force && !utf8Path.empty())
            asked.sameAsSource = false;
    });
    // The same rule is applied to the model's own settings as to the asked ones, so both agree
    // once this has run. An empty folder never clears "same as source", even with `force`.
    d.HandOver({}, [&d, utf8Path, force] {
        d.m_destDir = utf8Path;
        if (force && !utf8Path.empty())
            d.m_sameAsSource = false;
    });
    // Handed over after the new folder, and changes are made in that order, so the naming already
    // uses it.
    UpdateDestFilePathForItems();
}

std::string TranscoderModel::GetDestinationDirectoryPath() const
{
    return m_impl->Asked()->destDir;
}

bool TranscoderModel::IsDestinationTheSameAsSource() const
{
    return m_impl->Asked()->sameAsSource;
}

} // namespace Velmora
