/*
 * Switches verbose logging on and off at run time and, separately, prepares glog's log files at
 * program start. The preparation settles the product, user and folder names, creates the folder,
 * deletes outdated files, sets a destination per severity and only then starts glog. Names come
 * from the environment first, with the system's user database or a fixed word as fallback.
 */
#include "ExtendedLogging.h"

#include "BaseFacets/Logging.h"

#include <glog/logging.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Velmora {

void SetExtendedLogsEnabled(bool enabled)
{
    if (enabled) {
        Logging::SetLogLevel(4000);
        Logging::SetLogBufLevel(-1);
    } else {
        // Zero is set only when the environment gives no level, so switching off does not override
        // a level chosen there.
        if (!Logging::ResetLogLevelToEnvironment())
            Logging::SetLogLevel(0);
        if (!Logging::ResetLogBufLevelToEnvironment())
            Logging::SetLogBufLevel(0);
    }
    const char* state = enabled ? "on" : "off";
    // The new level already applies here: at 4000 this line is written, at 0 it is not.
    VLOG(30) << "L1_DEBUG: Extended logs: " << state;
    LOG(INFO) << "INFO: Extended logs: " << state;
}

} // namespace Velmora

namespace google {

namespace {

// Reduces the name to a single path component, so the folder stays directly below the maker's
// folder. "a/b" becomes "b", while "a/" and ".." become "UnknownProduct".
std::string ProductFolderName(const std::string& productName)
{
    std::string name = productName;
    if (name.empty()) {
        const char* fromEnvironment = std::getenv("GLOG_PRODUCT_NAME");
        name = fromEnvironment && *fromEnvironment ? fromEnvironment : "UnknownProduct";
    }
    const auto slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        name = "UnknownProduct";
    return name;
}

// The account's entry in the system's user database.
const passwd* Account()
{
    // The result points to storage that a later getpwuid call may overwrite, so callers copy the
    // strings at once.
    return ::getpwuid(::geteuid());
}

// "USER", or the account name when it is not set.
std::string UserName()
{
    const char* user = std::getenv("USER");
    if (user && *user)
        return user;
    const passwd* account = Account();
    return account && account->pw_name && *account->pw_name ? account->pw_name : std::string();
}

// "HOME", or the account's home folder when it is not set.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* account = Account();
    return account && account->pw_dir && *account->pw_dir == '/' ? account->pw_dir : std::string();
}

// A relative XDG_STATE_HOME is ignored in favour of the home folder. An empty result means that
// there is no home folder either.
std::string MakerFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return std::string(state) + "/Velmora";
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    return home + "/.local/state/Velmora";
}

// Reports no failure; InitVelmoraLogging checks the finished folder instead.
void MakeFolder(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        mkdir(path.c_str(), 0755);
}

std::string ExecutableBaseName()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    std::string path = length > 0 ? std::string(buffer, size_t(length)) : std::string("reelsmith");
    const auto slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Drops everything from the last dot on: "tool.bin" gives "tool".
    const auto dot = base.rfind('.');
    if (dot != std::string::npos)
        base = base.substr(0, dot);
    return base;
}

} // namespace

std::string VelmoraLogFolder(const std::string& productName)
{
    const std::string maker = MakerFolder();
    return maker.empty() ? maker : maker + "/" + ProductFolderName(productName);
}

bool InitVelmoraLogging(const std::string& productName, int minFileSeverity, long long daysToKeep)
{
    const std::string product = ProductFolderName(productName);
    // A user name that would lead out of the log folder is not used.
    std::string user = UserName();
    if (user.find('/') != std::string::npos)
        user.clear();
    // Checked before anything is created. A home folder is required even when XDG_STATE_HOME names
    // the place.
    if (user.empty() || HomeFolder().empty())
        return false;

    const std::string maker = MakerFolder();
    // On a fresh account even "~/.local" may be missing: every folder above is made too.
    for (auto slash = maker.find('/', 1); slash != std::string::npos; slash = maker.find('/', slash + 1))
        MakeFolder(maker.substr(0, slash));
    // The loop stops at the last slash, so for "/a/b/Velmora" it makes "/a" and "/a/b", and the
    // last folder is made here.
    MakeFolder(maker);
    const std::string folder = maker + "/" + product;
    MakeFolder(folder);
    setenv("ENV_LOG_PATH", folder.c_str(), 1);

    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;

    const std::string base = ExecutableBaseName();
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0)
        return false;

    // With 7 days to keep, the limit lies 604800 seconds before now.
    const long long cutOff = now.tv_sec - daysToKeep * 86400;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (std::strncmp(entry->d_name, base.c_str(), base.size()) != 0)
                continue;
            const std::string path = folder + "/" + entry->d_name;
            struct stat entryInfo;
            // lstat looks at a symbolic link itself, so a link is judged by its own change time
            // and unlink removes the link, not its target.
            if (lstat(path.c_str(), &entryInfo) == 0 && entryInfo.st_ctime < cutOff)
                unlink(path.c_str());
        }
        closedir(dir);
    }

    for (int severity = 0; severity < NUM_SEVERITIES; ++severity) {
        if (severity < minFileSeverity) {
            SetLogDestination(severity, "");
            continue;
        }
        const std::string link = base + "." + user;
        SetLogSymlink(severity, link.c_str());
        // Ends with a dot because glog appends the time and process id: "tool.user.INFO." is only
        // the beginning of the file name.
        const std::string destination =
            folder + "/" + base + "." + user + "." + LogSeverityNames[severity] + ".";
        SetLogDestination(severity, destination.c_str());
    }
    // glog keeps the pointer it is given.
    static std::string programName;
    programName = product;
    InitGoogleLogging(programName.c_str());
    Velmora::Logging::InstallEscapingLogFiles();
    // The crash log shares the name beginning of the INFO files, so it is set only when INFO goes
    // to a file.
    if (minFileSeverity <= GLOG_INFO)
        Velmora::Logging::SetCrashLogFile(folder + "/" + base + "." + user + "."
                                          + LogSeverityNames[GLOG_INFO]);
    return true;
}

} // namespace google
