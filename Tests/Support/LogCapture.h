#pragma once
// Every glog line written, from any thread, while it lives.

#include <glog/logging.h>

#include <mutex>
#include <string>

namespace Velmora::Test {

class LogCapture : public google::LogSink
{
public:
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
              size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text.append(message, length).append("\n");
    }
    // The lines so far, each ended by a newline.
    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

} // namespace Velmora::Test
