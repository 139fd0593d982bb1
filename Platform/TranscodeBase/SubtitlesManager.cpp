#include "TranscodeBase/SubtitlesManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace Velmora {

namespace {

SubtitlesManager::SubtitleSelector NoneSelector()
{
    SubtitlesManager::SubtitleSelector none;
    none.kind = SubtitlesManager::Kind::None;
    none.displayName = "No Subtitles";
    return none;
}

std::string StreamDisplayName(const ModelStreamInfo& s, size_t ordinal)
{
    std::string name = s.title;
    if (!s.language.empty())
        name = name.empty() ? s.language : name + " (" + s.language + ")";
    if (name.empty())
        name = "Subtitles " + std::to_string(ordinal);
    return name;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

SubtitlesManager::SubtitlesManager()
{
    m_selectors.push_back(NoneSelector());
}

SubtitlesManager::SubtitlesManager(const ModelStreamInfoList& subtitleStreams)
    : SubtitlesManager()
{
    SetStreams(subtitleStreams);
}

void SubtitlesManager::SetStreams(const ModelStreamInfoList& subtitleStreams)
{
    std::vector<SubtitleSelector> external;
    for (const auto& s : m_selectors)
        if (s.kind == Kind::External)
            external.push_back(s);
    m_selectors.assign(1, NoneSelector());
    size_t ordinal = 1;
    for (const auto& stream : subtitleStreams) {
        if (stream.kind != ModelStreamInfo::Subtitle)
            continue;
        SubtitleSelector sel;
        sel.kind = Kind::Stream;
        sel.displayName = StreamDisplayName(stream, ordinal++);
        sel.streamIndex = int(stream.streamId);
        sel.codecId = stream.codecId;
        sel.language = stream.language;
        m_selectors.push_back(std::move(sel));
    }
    m_selectors.insert(m_selectors.end(), external.begin(), external.end());
    if (m_current >= m_selectors.size())
        m_current = 0;
}

size_t SubtitlesManager::GetCurrentIndexChecked() const
{
    return m_current < m_selectors.size() ? m_current : 0;
}

bool SubtitlesManager::SetStreamChecked(size_t index)
{
    if (index >= m_selectors.size())
        return false;
    m_current = index;
    return true;
}

bool SubtitlesManager::IsSupportedSubtitleFile(const std::string& utf8Path)
{
    const std::string ext = Lower(std::filesystem::path(utf8Path).extension().string());
    return ext == ".srt" || ext == ".ass" || ext == ".ssa" || ext == ".sub" || ext == ".vtt";
}

bool SubtitlesManager::AddExternalSubtitles(const std::string& utf8Path)
{
    std::error_code ec;
    if (!IsSupportedSubtitleFile(utf8Path) || !std::filesystem::is_regular_file(utf8Path, ec))
        return false;
    for (size_t i = 0; i < m_selectors.size(); ++i) {
        if (m_selectors[i].kind == Kind::External && m_selectors[i].path == utf8Path) {
            m_current = i;
            return true;
        }
    }
    const std::filesystem::path p(utf8Path);
    SubtitleSelector sel;
    sel.kind = Kind::External;
    sel.displayName = p.filename().string();
    sel.path = utf8Path;
    std::string ext = Lower(p.extension().string());
    sel.codecId = ext == ".srt" ? "subrip" : ext == ".vtt" ? "webvtt" : ext == ".sub" ? "microdvd" : "ass";
    m_selectors.push_back(std::move(sel));
    m_current = m_selectors.size() - 1;
    return true;
}

std::string SubtitlesManager::GetSoftSubToolTip() const
{
    const SubtitleSelector& sel = m_selectors[GetCurrentIndexChecked()];
    if (sel.kind == Kind::None)
        return sel.displayName;
    return sel.displayName + (sel.codecId.empty() ? std::string() : " [" + sel.codecId + "]");
}

bool SubtitlesManager::FillRadioLayout(QLayout*, QWidget*, const std::function<void(size_t)>&,
                                       const std::function<void(size_t)>&)
{
    return false;
}

bool SubtitlesManager::operator==(const SubtitlesManager& o) const
{
    if (m_current != o.m_current || m_selectors.size() != o.m_selectors.size() || encoding != o.encoding)
        return false;
    for (size_t i = 0; i < m_selectors.size(); ++i) {
        const auto& a = m_selectors[i];
        const auto& b = o.m_selectors[i];
        if (a.kind != b.kind || a.streamIndex != b.streamIndex || a.path != b.path)
            return false;
    }
    return true;
}

} // namespace Velmora
