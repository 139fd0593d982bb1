#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace Velmora::App {

// Turns SIGTERM and SIGINT into an orderly end: the signal handler only writes the signal number
// into a pipe, and the event loop of the thread that made the watcher reads it and calls the
// handler (by default QCoreApplication::quit()). Other signals keep their handlers, so crash
// reports still work. One watcher at a time; the destructor restores the previous handlers.
class TerminationSignalWatcher : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(int signalNumber)>;

    explicit TerminationSignalWatcher(Handler handler = {}, QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

    // False when the pipe or the handlers could not be installed.
    bool IsActive() const { return m_active; }
    // The last signal received (0: none).
    int LastSignal() const { return m_lastSignal; }

signals:
    void SignalReceived(int signalNumber);

private:
    void OnReadable();

    Handler m_handler;
    bool m_active = false;
    int m_lastSignal = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace Velmora::App
