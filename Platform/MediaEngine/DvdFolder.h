#pragma once
// DVD-Video folders on disk: a VIDEO_TS folder (or a folder holding one) with VIDEO_TS.IFO.
// Title set nn is VTS_nn_0.IFO plus its programme parts VTS_nn_1.VOB .. VTS_nn_9.VOB, which
// play back to back. The main title is the title set with the most bytes of VOBs.
//
// Threads: any. Errors: MediaError CannotOpen (not a DVD folder, no title set with VOBs).

#include "MediaEngine/InputFile.h"
#include "MediaEngine/Probe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Media {

struct DvdTitleSet
{
    int number = 0;                    // nn of VTS_nn_*
    std::string ifoPath;               // VTS_nn_0.IFO, empty when missing
    std::vector<std::string> vobPaths; // VTS_nn_1.VOB.. in playing order, absolute
    int64_t totalBytes = 0;
};

struct DvdFolder
{
    std::string videoTsPath;            // absolute path of the VIDEO_TS folder
    std::vector<DvdTitleSet> titleSets; // by number; only sets with at least one VOB
};

// The VIDEO_TS folder of `utf8Path` (the folder itself or its VIDEO_TS child, any letter case)
// when it holds VIDEO_TS.IFO; empty otherwise. Never throws.
std::string FindVideoTsFolder(const std::string& utf8Path);
bool IsDvdFolder(const std::string& utf8Path);

// Lists the title sets. Throws CannotOpen when `utf8Path` is not a DVD folder or no title set
// has a VOB.
DvdFolder ScanDvdFolder(const std::string& utf8Path);

// The title set with the most VOB bytes (the lowest number on a tie).
const DvdTitleSet& MainTitleSet(const DvdFolder& folder);

// The main title's VOBs, opened as the folder is analysed: nothing was taken of them yet, so
// they are opened unchecked (InputFile::OpenUnchecked: regular files, opened without
// blocking); their identities are what later readers check.
struct DvdTitle
{
    std::string videoTsPath;
    std::vector<InputFilePtr> parts; // in playing order
};
DvdTitle OpenDvdMainTitle(const std::string& utf8Path);

// Probes the main title (OpenDvdMainTitle) as one input. The result's path is the VIDEO_TS
// folder and its sourceFiles the VOBs to convert, in order.
MediaInfo ProbeDvd(const std::string& utf8Path, JobControl* control = nullptr, ProbeOptions options = {});

} // namespace Velmora::Media
