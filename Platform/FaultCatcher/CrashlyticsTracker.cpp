#include "CrashlyticsTracker.h"

#include "BaseFacets/Logging.h"

#include <glog/logging.h>

#include <atomic>

#include <unistd.h>

namespace Velmora {

namespace {
std::atomic<bool> g_initialized{false};

// Runs in the signal handler: only calls that are safe there. The report goes to stderr and to
// the log file, after what glog still holds in its buffers.
void WriteFailure(const char* data, size_t size)
{
    static bool flushed = false;
    if (!flushed) {
        flushed = true;
        google::FlushLogFilesUnsafe(google::GLOG_INFO);
    }
    for (const char* rest = data; rest < data + size;) {
        const ssize_t written = ::write(STDERR_FILENO, rest, size_t(data + size - rest));
        if (written <= 0)
            break;
        rest += written;
    }
    Logging::WriteToCrashLog(data, size);
}
} // namespace

void CrashlyticsTracker::Initialize()
{
    if (g_initialized.exchange(true))
        return;
    google::InstallFailureSignalHandler();
    google::InstallFailureWriter(&WriteFailure);
}

bool CrashlyticsTracker::IsInitialized()
{
    return g_initialized;
}

} // namespace Velmora
