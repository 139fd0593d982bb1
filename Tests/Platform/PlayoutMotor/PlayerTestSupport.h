#pragma once
// What the engine tests share: clips made with the ffmpeg command line, a renderer that records
// what it was given, and an observer that records statuses and positions.

#include "PlayoutMotor/PlayerCore.h"
#include "Support/TestSupport.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <functional>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Test {

// A clip of `seconds` with a moving test picture (`size`, `fps`) and a tone, made once per path.
inline std::string MakePlayerClip(const QString& path, double seconds, const QString& size = "64x48",
                                  int fps = 25, bool audio = true, bool video = true,
                                  const QStringList& extra = {})
{
    QStringList args{"-hide_banner", "-loglevel", "error", "-y"};
    const QString d = QString::number(seconds);
    if (video)
        args << "-f"
             << "lavfi"
             << "-i" << QString("testsrc2=size=%1:rate=%2:duration=%3").arg(size).arg(fps).arg(d);
    if (audio)
        args << "-f"
             << "lavfi"
             << "-i" << QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(d);
    if (video)
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-g" << QString::number(fps) << "-pix_fmt"
             << "yuv420p";
    if (audio)
        args << "-c:a"
             << "aac"
             << "-ac"
             << "2";
    args << extra << path;
    QProcess p;
    p.start("ffmpeg", args);
    p.waitForFinished(Velmora::Test::kGenerousMs);
    return path.toStdString();
}

class RecordingRenderer final : public RefCounted<Player::IVideoRenderer>
{
public:
    struct Shown
    {
        int64_t pts = 0;
        int64_t clockUs = 0; // the audio clock when it was shown (if a clock was given)
        int width = 0;
        int height = 0;
        Proc::DataVideoPtr frame;
    };

    // `clock` (optional) is read at each picture, to compare picture and sound.
    std::function<int64_t()> clock;

    void DisplayImage(Proc::DataVideoPtr frame) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!frame) {
            ++m_cleared;
            return;
        }
        m_shown.push_back(
            {frame->GetPts(), clock ? clock() : 0, frame->GetWidth(), frame->GetHeight(), frame});
        m_cv.notify_all();
    }
    void DisplayOverlayImage(Proc::DataVideoPtr, AlignmentFlag) override {}
    void PrepareForRender(unsigned int, unsigned int) override {}

    std::vector<Shown> All() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown.size();
    }
    // Waits until more than `count` pictures were shown; the last one.
    bool WaitBeyond(size_t count, Shown& last,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(kGenerousMs))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, timeout, [&] { return m_shown.size() > count; }))
            return false;
        last = m_shown.back();
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Shown> m_shown;
    int m_cleared = 0;
};

class RecordingObserver : public Player::IPlayerEventObserver
{
public:
    using Status = Player::IPlayerControl::Statuses;

    // Runs inside the engine's callback, as the player's controller does.
    std::function<void(Status)> onStatus;

    void HandlePosChange(long long position) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_positions.push_back(position);
        m_cv.notify_all();
    }
    void HandleStatusChange(Status status) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_statuses.push_back(int(status));
            m_cv.notify_all();
        }
        if (onStatus)
            onStatus(status);
    }

    // Waits until `status` was reported at least `times` times in all.
    bool WaitFor(Status status, int times,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(kGenerousMs))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] {
            return std::count(m_statuses.begin(), m_statuses.end(), int(status)) >= times;
        });
    }
    std::vector<int> Statuses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_statuses;
    }
    std::vector<long long> Positions() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_positions;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_statuses.clear();
        m_positions.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<int> m_statuses;
    std::vector<long long> m_positions;
};

inline Player::StreamPtr VideoOf(const std::string& path, std::vector<Media::KeepInterval> keep = {})
{
    auto s = std::make_shared<Media::PlaybackStream>();
    s->kind = Media::PlaybackStream::Kind::Video;
    s->path = path;
    s->expected = Media::ExpectedInput::Unchecked();
    s->keep = std::move(keep);
    return s;
}

inline Player::StreamPtr AudioOf(const std::string& path, std::vector<Media::KeepInterval> keep = {})
{
    auto s = std::make_shared<Media::PlaybackStream>();
    s->kind = Media::PlaybackStream::Kind::Audio;
    s->path = path;
    s->expected = Media::ExpectedInput::Unchecked();
    s->keep = std::move(keep);
    return s;
}

} // namespace Velmora::Test
