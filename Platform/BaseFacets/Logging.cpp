#include "BaseFacets/Logging.h"

#include <gflags/gflags.h>
#include <glog/logging.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace Velmora::Logging {

namespace {
bool IntegerFromEnvironment(const char* name, int& value)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = int(parsed);
    return true;
}
} // namespace

void SetLogLevel(int level)
{
    FLAGS_v = level;
}

int GetLogLevel()
{
    return FLAGS_v;
}

void SetLogBufLevel(int level)
{
    FLAGS_logbuflevel = level;
}

int GetLogBufLevel()
{
    return FLAGS_logbuflevel;
}

bool ResetLogLevelToEnvironment()
{
    int level = 0;
    if (!IntegerFromEnvironment("GLOG_v", level))
        return false;
    SetLogLevel(level);
    return true;
}

bool ResetLogBufLevelToEnvironment()
{
    int level = 0;
    if (!IntegerFromEnvironment("GLOG_logbuflevel", level))
        return false;
    SetLogBufLevel(level);
    return true;
}

std::string EscapeControlCharacters(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\x";
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    return out;
}

namespace {

bool IsWarningOrWorse(std::string_view line)
{
    return line.size() > 1 && (line[0] == 'W' || line[0] == 'E' || line[0] == 'F') && line[1] >= '0'
        && line[1] <= '9';
}

// Lines that glog keeps in a file's buffer are written only with a later line, after its
// "logbufsecs": a quiet program kept them until it quit. This thread writes them out a moment
// after the first of them, so that every line reaches its file within about a second while a
// burst of lines is still written at once.
class DelayedFlush
{
public:
    static constexpr std::chrono::milliseconds kDelay{500};

    // Outlives every log line: lines may still come while the process ends.
    static DelayedFlush& Instance()
    {
        static auto* instance = new DelayedFlush;
        return *instance;
    }

    void Start()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable() && !m_stopped)
            m_thread = std::thread([this] { Run(); });
    }

    // A line waits in a buffer. Called with glog's lock held: only sets a flag.
    void Note()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_due)
            return;
        m_due = true;
        m_wake.notify_one();
    }

    // Ends the thread (at exit, before glog's own state goes); later lines wait for glog again.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_due || m_stopped; });
            if (m_stopped)
                return;
            m_wake.wait_for(lock, kDelay, [this] { return m_stopped; });
            m_due = false;
            // glog's lock is taken outside this one: a line being logged holds glog's lock
            // while it notes itself here.
            lock.unlock();
            google::FlushLogFiles(google::GLOG_INFO);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stopped = false;
    std::thread m_thread;
};

// Stops the flushing thread when static objects are destroyed: made after glog's, so it goes
// before them.
struct DelayedFlushStop
{
    ~DelayedFlushStop() { DelayedFlush::Instance().Stop(); }
};

// glog's own file writer behind the escaping.
class EscapingLogger : public google::base::Logger
{
public:
    explicit EscapingLogger(google::base::Logger* inner)
        : m_inner(inner)
    {
    }

    void Write(bool forceFlush, time_t timestamp, const char* message, size_t length) override
    {
        std::string_view text(message, length);
        // glog flushes by the file's level, not the line's: a warning or error written to the
        // info file would wait in its buffer, and be lost with a crash or a kill. Such lines
        // (the prefix begins with the level's letter and the month) reach every file at once.
        if (IsWarningOrWorse(text))
            forceFlush = true;
        const bool newline = !text.empty() && text.back() == '\n';
        if (newline)
            text.remove_suffix(1);
        std::string line = EscapeControlCharacters(text);
        if (newline)
            line += '\n';
        m_inner->Write(forceFlush, timestamp, line.data(), line.size());
        if (!forceFlush)
            DelayedFlush::Instance().Note();
    }
    void Flush() override { m_inner->Flush(); }
    google::uint32 LogSize() override { return m_inner->LogSize(); }

private:
    google::base::Logger* m_inner;
};

char g_crashLogFile[PATH_MAX] = {};

} // namespace

void InstallEscapingLogFiles()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int severity = 0; severity < google::NUM_SEVERITIES; ++severity)
            google::base::SetLogger(severity, new EscapingLogger(google::base::GetLogger(severity)));
        static DelayedFlushStop stop;
        DelayedFlush::Instance().Start();
    });
}

void SetCrashLogFile(const std::string& path)
{
    const size_t length = std::min(path.size(), sizeof(g_crashLogFile) - 1);
    std::memcpy(g_crashLogFile, path.data(), length);
    g_crashLogFile[length] = '\0';
}

void WriteToCrashLog(const char* data, std::size_t size)
{
    if (!g_crashLogFile[0])
        return;
    const int fd = ::open(g_crashLogFile, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            break;
        data += written;
        size -= size_t(written);
    }
    ::close(fd);
}

} // namespace Velmora::Logging
