/*
 * Keeps the list of subtitle choices and the index of the current one. The "No Subtitles" entry
 * comes first, so index 0 is the fallback; SetStreams rebuilds the stream entries behind it, and
 * AddExternalSubtitles appends files that pass CheckSubtitleFile and selects them. Codec ids of
 * external files come from the extension, as the check only samples the content.
 */
#include "TranscodeBase/SubtitlesManager.h"

#include "MediaEngine/InputFile.h"
#include "MediaEngine/MediaError.h"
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

// Title "Forced" with language "eng" gives "Forced (eng)"; with just one of the two, that one is
// the name; with neither, the ordinal is used, as in "Subtitles 2".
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
    // The unsigned char parameter matters: tolower is undefined for negative values, which UTF-8
    // bytes would become where char is signed.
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

// Replaces the stream entries but keeps the external files, which are copied out first because the
// assign below drops the whole list. The order stays none, streams, externals.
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
        // The ordinal advances for titled subtitle streams too but not for other kinds, so an
        // untitled stream after a titled one is "Subtitles 2".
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

// An index past the end is refused and leaves the current choice as it was.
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

// Runs the cheap tests first: extension, opening, size, then the first 64 KB of content.
// `identity` may be null; it is filled once the head has been read, so a NotText result sets it as
// well.
SubtitlesManager::FileCheck SubtitlesManager::CheckSubtitleFile(const std::string& utf8Path,
                                                                Media::ExpectedInput* identity)
{
    if (!IsSupportedSubtitleFile(utf8Path))
        return FileCheck::Unsupported;
    Media::InputFilePtr file;
    try {
        file = Media::InputFile::OpenUnchecked(utf8Path);
    } catch (const Media::MediaError&) {
        return FileCheck::Unreadable;
    }
    if (uint64_t(file->Identity().size) > kMaxSubtitleFileBytes)
        return FileCheck::TooLarge;
    std::vector<unsigned char> head(64 * 1024);
    const int64_t got = file->ReadAt(head.data(), head.size(), 0);
    if (got < 0)
        return FileCheck::Unreadable;
    // Cuts the buffer to the bytes read; otherwise the zero padding after a short file would count
    // as NUL characters and make it NotText.
    head.resize(size_t(got));
    if (identity)
        *identity = file->Identity();
    // UTF-16 text (with its byte order mark) is made of NUL bytes in half; judge its units.
    const bool utf16 =
        head.size() >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    const bool bigEndian = utf16 && head[0] == 0xFE;
    // Any NUL unit rejects the file at once; other control characters may make up at most 1% of
    // the units. With 1000 units, 10 pass and 11 give NotText. An empty file has 0 of 0 and is
    // Usable.
    size_t units = 0, control = 0;
    // UTF-16 starts after the two mark bytes and steps by two; the + 1 in the condition keeps
    // head[i + 1] in range and leaves out an odd last byte.
    for (size_t i = utf16 ? 2 : 0; i + (utf16 ? 1 : 0) < head.size(); i += utf16 ? 2 : 1) {
        // Little-endian bytes 41 00 give 0x00 << 8 | 0x41 = 0x41, the letter A.
        const unsigned c =
            utf16 ? (bigEndian ? head[i] << 8 | head[i + 1] : head[i + 1] << 8 | head[i]) : head[i];
        ++units;
        if (c == 0)
            return FileCheck::NotText;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            ++control;
    }
    // A stray control byte is tolerated; random bytes hold about one in eight.
    return control * 100 > units ? FileCheck::NotText : FileCheck::Usable;
}

bool SubtitlesManager::AddExternalSubtitles(const std::string& utf8Path)
{
    Media::ExpectedInput identity;
    if (CheckSubtitleFile(utf8Path, &identity) != FileCheck::Usable)
        return false;
    // A path already in the list is selected again instead of duplicated. Paths are compared as
    // exact text, so two spellings of one file make two entries.
    for (size_t i = 0; i < m_selectors.size(); ++i) {
        if (m_selectors[i].kind == Kind::External && m_selectors[i].path == utf8Path) {
            m_selectors[i].identity = identity; // added again: as it is now
            m_current = i;
            return true;
        }
    }
    const std::filesystem::path p(utf8Path);
    SubtitleSelector sel;
    sel.kind = Kind::External;
    sel.displayName = p.filename().string();
    sel.path = utf8Path;
    sel.identity = identity;
    std::string ext = Lower(p.extension().string());
    // The check above admits five extensions, so the last branch is reached by .ass and .ssa
    // alone.
    sel.codecId = ext == ".srt" ? "subrip" : ext == ".vtt" ? "webvtt" : ext == ".sub" ? "microdvd" : "ass";
    m_selectors.push_back(std::move(sel));
    m_current = m_selectors.size() - 1;
    return true;
}

std::string SubtitlesManager::GetSoftSubToolTip() const
{
    // The checked index falls back to 0, which the constructors and SetStreams fill with the "No
    // Subtitles" entry.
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

// Compares the selection, the encoding and, in order, each entry's kind, stream index and path.
// Names, codec ids, languages and file identities do not take part, so adding an already selected
// file again leaves the manager equal to its earlier copy.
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
