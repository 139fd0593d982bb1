#pragma once
// Subtitle choice of one item: none, one of the file's subtitle streams, or an external
// subtitle file with its text encoding. Index 0 is always "no subtitles"; the file's streams
// follow in file order, then external files in the order they were added.
//
// Threads: owned by its DataItem; used on the GUI thread or on a private clone.

#include "TranscodeBase/TranscoderTypes.h"

#include "MediaEngine/FileIdentity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLayout;
class QWidget;

namespace Velmora {

class SubtitlesManager
{
public:
    enum class Kind {
        None,
        Stream,
        External
    };

    struct SubtitleSelector
    {
        Kind kind = Kind::None;
        std::string displayName;       // UTF-8: "No Subtitles", "English (eng)", "movie.srt"
        int streamIndex = -1;          // stream id for the transcoder; -1 for none / external
        std::string codecId;           // "subrip", "ass", "dvd_subtitle"; empty for none
        std::string path;              // external file, UTF-8
        Media::ExpectedInput identity; // external file: as it was when added, which a reader checks
        std::string language;

        const std::string& GetDisplayName() const { return displayName; }
        int GetStreamIndex() const { return streamIndex; }
        const std::string& GetCodecId() const { return codecId; }
    };

    static constexpr const char DEFAULT_ENCODING[] = "UTF-8";

    SubtitlesManager();
    explicit SubtitlesManager(const ModelStreamInfoList& subtitleStreams);

    void SetStreams(const ModelStreamInfoList& subtitleStreams);

    const std::vector<SubtitleSelector>& GetSelectors() const { return m_selectors; }
    size_t GetCount() const { return m_selectors.size(); }
    const SubtitleSelector& GetCurrent() const { return m_selectors[m_current]; }
    size_t GetCurrentIndex() const { return m_current; }
    // The checked choice's index; 0 (none) when the stored index is out of range.
    size_t GetCurrentIndexChecked() const;
    // Checks choice `index`; false (and no change) when it is out of range.
    bool SetStreamChecked(size_t index);
    void ResetCurrent() { m_current = 0; }

    // Why a file cannot be used as subtitles (Usable: it can).
    enum class FileCheck {
        Usable,
        Unsupported, // no subtitle extension (srt, ass, ssa, sub, vtt)
        Unreadable,  // missing, not a plain file, or cannot be read
        TooLarge,    // larger than kMaxSubtitleFileBytes
        NotText,     // binary content (NUL or many control bytes) in its first 64 KiB
    };
    static constexpr uint64_t kMaxSubtitleFileBytes = 20ull * 1024 * 1024;
    // Looks at the file through a descriptor opened without blocking (a file being added:
    // nothing was taken of it yet); `identity`, when given, gets what it was then.
    static FileCheck CheckSubtitleFile(const std::string& utf8Path, Media::ExpectedInput* identity = nullptr);

    // Adds an external subtitle file and checks it; false (nothing added) when
    // CheckSubtitleFile refuses it.
    bool AddExternalSubtitles(const std::string& utf8Path);
    static bool IsSupportedSubtitleFile(const std::string& utf8Path);

    // Text encoding of the checked external file ("UTF-8", "Windows-1251", ...).
    std::string encoding = DEFAULT_ENCODING;
    bool CanSelectEncoding() const
    {
        return GetCurrentIndexChecked() != 0 && GetCurrent().kind == Kind::External;
    }

    // Tool tip of the soft-subtitle choice: the checked choice's name and codec.
    std::string GetSoftSubToolTip() const;

    // Fills `layout` (emptied first) with one radio button per choice and, for streams, an
    // extract button. Not available yet: returns false and leaves the layout untouched.
    bool FillRadioLayout(QLayout* layout, QWidget* parent, const std::function<void(size_t)>& onSelected,
                         const std::function<void(size_t)>& onExtract);

    bool operator==(const SubtitlesManager& other) const;

private:
    std::vector<SubtitleSelector> m_selectors;
    size_t m_current = 0;
};

} // namespace Velmora
