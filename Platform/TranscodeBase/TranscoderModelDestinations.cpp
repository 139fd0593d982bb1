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
    fs::path input(item.GetInputPath());
    if (!input.has_filename())
        input = input.parent_path();
    if (item.IsDVD())
        input = input.parent_path(); // beside the DVD folder, not inside VIDEO_TS
    return input.parent_path().string();
}

} // namespace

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

std::string TranscoderModel::Impl::FreeNameLocked(const std::string& wanted, const DataItem& item) const
{
    const std::string input = PathKey(item.GetInputPath());
    std::vector<std::string> parts;
    for (const auto& source : item.GetMediaDescription().sourceFiles)
        parts.push_back(PathKey(source));
    auto taken = [&](const std::string& candidate) {
        const std::string key = PathKey(candidate);
        if (key == input || std::find(parts.begin(), parts.end(), key) != parts.end())
            return true;
        if (m_sources.count(key))
            return true; // the source of another item
        // The item's own destination is released before it is renamed.
        return m_destinations.count(key) > 0;
    };
    return Core::FreeFileName(wanted, taken);
}

void TranscoderModel::Impl::RenameLocked(DataItem& item, const std::string& wanted, bool byUser)
{
    ReleaseDestinationLocked(item);
    const std::string chosen = FreeNameLocked(wanted, item);
    item.SetDestinationPath(chosen, byUser);
    ++m_destinations[PathKey(chosen)];
}

void TranscoderModel::Impl::ReleaseDestinationLocked(const DataItem& item)
{
    const std::string old = item.GetDestinationPath();
    if (old.empty())
        return;
    const auto it = m_destinations.find(PathKey(old));
    if (it != m_destinations.end() && --it->second <= 0)
        m_destinations.erase(it);
}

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
    const auto lock = d.CallerLocked();
    d.m_general = TrimmedPreset(preset);
    for (const auto& item : d.m_items) {
        item->UpdatePreset(d.m_general);
        if (item->GetStatus() != DIS_ANALYSING)
            d.AssignDestinationLocked(item);
        const unsigned int uid = item->GetUid();
        d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
    }
    d.RefreshJoinedLocked();
    d.UpdateStatusLocked();
}

TrimmedPreset TranscoderModel::GetGeneralPreset() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_general;
}

void TranscoderModel::UpdateDestFilePathForItems()
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    for (const auto& item : d.m_items) {
        if (item->GetStatus() == DIS_ANALYSING)
            continue;
        const std::string before = item->GetDestinationPath();
        d.AssignDestinationLocked(item);
        if (item->GetDestinationPath() != before) {
            const unsigned int uid = item->GetUid();
            d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
        }
    }
    d.RefreshJoinedLocked();
}

void TranscoderModel::UpdateDestFilePathForItem(unsigned int uid, const ioPath& path)
{
    UpdateDestFilePathForItem(uid, path.utf8());
}

void TranscoderModel::UpdateDestFilePathForItem(unsigned int uid, const std::string& utf8Path)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    const DataItemPtr item = d.FindLocked(uid);
    if (!item || fs::path(utf8Path).filename().empty())
        return;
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
    d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
}

void TranscoderModel::SetDestinationTheSameAsSource(bool same)
{
    const auto lock = m_impl->CallerLocked();
    m_impl->m_sameAsSource = same;
}

void TranscoderModel::SetDestinationDirectoryPath(const ioPath& path, bool force)
{
    SetDestinationDirectoryPath(path.utf8(), force);
}

void TranscoderModel::SetDestinationDirectoryPath(const std::string& utf8Path, bool force)
{
    Impl& d = *m_impl;
    {
        const auto lock = d.CallerLocked();
        d.m_destDir = utf8Path;
        if (force && !utf8Path.empty())
            d.m_sameAsSource = false;
    }
    UpdateDestFilePathForItems();
}

std::string TranscoderModel::GetDestinationDirectoryPath() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_destDir;
}

bool TranscoderModel::IsDestinationTheSameAsSource() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_sameAsSource;
}

} // namespace Velmora
