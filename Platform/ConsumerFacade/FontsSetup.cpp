/*
 * Records the font configuration file if it exists and creates the fontconfig cache folder in the
 * user's cache directory. A mutex guards the stored path; the atomic flag is set last.
 */
#include "FontsSetup.h"

#include <glog/logging.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace Velmora::ClientAPI {

namespace {

std::mutex g_mutex;
std::string g_fontConfig;
std::atomic<bool> g_done{false};

} // namespace

void FontsSetup(const ioPath& fontConfigFile)
{
    std::error_code error;
    const std::filesystem::path config(fontConfigFile.utf8());
    // With an error_code, a failing file check yields false instead of an exception.
    const bool exists = !config.empty() && std::filesystem::is_regular_file(config, error);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A missing file also clears the path of an earlier call.
        g_fontConfig = exists ? config.string() : std::string();
    }
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path cacheFolder;
    // A relative XDG_CACHE_HOME is passed over for HOME: "/home/u" gives
    // "/home/u/.cache/fontconfig". With neither usable, no folder is created.
    if (cache && *cache == '/')
        cacheFolder = std::filesystem::path(cache) / "fontconfig";
    else if (home && *home)
        cacheFolder = std::filesystem::path(home) / ".cache" / "fontconfig";
    if (!cacheFolder.empty())
        std::filesystem::create_directories(cacheFolder, error);
    g_done = true;
    VLOG(30) << "Fonts set up" << (exists ? " with " + config.string() : std::string());
}

std::string GetFontConfigFile()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_fontConfig;
}

bool IsFontsSetupDone()
{
    return g_done;
}

} // namespace Velmora::ClientAPI
