#pragma once
// A message bus of a test's own: a dbus-daemon with a configuration of its own, listening on a
// socket in the test's folder, that anybody may join and own any name on. It ends with the
// object, and with the test process at the latest (it lives as long as its shell's input).

#include <QProcess>
#include <QString>

namespace Velmora::Test {

class PrivateBus
{
public:
    // Listens at `folder`/bus. Where `servicesFolder` is given, the bus starts the services
    // described there (a .service file per name) when a name of theirs is called.
    explicit PrivateBus(const QString& folder, const QString& servicesFolder = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The address to join it at (empty when the daemon did not start: the test has failed).
    QString Address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace Velmora::Test
