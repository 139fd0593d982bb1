// Powering the machine off and hibernating it at a batch's end, through logind on the system bus,
// run for real against a stand-in logind on a private bus: the request leaves without the caller
// waiting for logind, and logind's answer, whenever it comes, is logged; a refusal is also told
// in a notice.
#include "LoomToolbox/SystemActions.h"
#include "Support/DialogAnswerer.h"
#include "Support/LogCapture.h"
#include "Support/PrivateBus.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTemporaryDir>

#include <mutex>

using Velmora::Test::WaitFor;

namespace {

// A logind that keeps each request it is sent, unanswered until the test answers them.
class StandInLogind : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    // On Qt's bus thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.interface() != "org.freedesktop.login1.Manager")
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held << message;
        return true;
    }
    QList<QDBusMessage> Held() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    void AnswerAll(const QDBusConnection& connection)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QDBusMessage& message : m_held)
            connection.send(message.createReply());
        m_held.clear();
    }
    void RefuseAll(const QDBusConnection& connection)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QDBusMessage& message : m_held)
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.AccessDenied",
                                                     "Operation not permitted"));
        m_held.clear();
    }

private:
    mutable std::mutex m_mutex;
    QList<QDBusMessage> m_held;
};

TEST(PowerActions, TheRequestLeavesAtOnceAndLogindsLaterAnswerIsLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Velmora::Test::PrivateBus bus(dir.path());
    const QByteArray previous = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().toUtf8());
    QDBusConnection logindSide = QDBusConnection::connectToBus(bus.Address(), "logind");
    ASSERT_TRUE(logindSide.isConnected()) << logindSide.lastError().message().toStdString();
    StandInLogind logind;
    ASSERT_TRUE(logindSide.registerVirtualObject("/org/freedesktop/login1", &logind));
    ASSERT_TRUE(logindSide.registerService("org.freedesktop.login1"));
    Velmora::Util::SetSystemActions(nullptr);

    struct Case
    {
        const char* method;
        bool (*ask)();
    };
    for (const Case& c : {Case{"PowerOff", &Velmora::Util::TurnOffSystem},
                          Case{"Hibernate", &Velmora::Util::HibernateSystem}}) {
        SCOPED_TRACE(c.method);
        Velmora::Test::LogCapture log;
        EXPECT_TRUE(c.ask());
        // logind has the request and has not answered it: the caller went on meanwhile.
        ASSERT_TRUE(WaitFor([&] { return logind.Held().size() == 1; }));
        const QDBusMessage request = logind.Held().constFirst();
        EXPECT_EQ(request.member(), c.method);
        EXPECT_EQ(request.arguments(), QVariantList{true}); // the user may be asked to authorize it
        EXPECT_EQ(log.Text().find("logind"), std::string::npos) << log.Text();

        logind.AnswerAll(logindSide);
        const std::string took = std::string("logind took ") + c.method;
        EXPECT_TRUE(WaitFor([&] { return log.Text().find(took) != std::string::npos; })) << log.Text();

        // Refused: logged, and told.
        Velmora::Test::DialogAnswerer answerer;
        EXPECT_TRUE(c.ask());
        ASSERT_TRUE(WaitFor([&] { return logind.Held().size() == 1; }));
        logind.RefuseAll(logindSide);
        ASSERT_TRUE(WaitFor([&] { return !answerer.Asked(Velmora::Util::DialogKind::Notice).empty(); }));
        const Velmora::Util::DialogRequest notice = answerer.Asked(Velmora::Util::DialogKind::Notice).front();
        EXPECT_TRUE(notice.title.startsWith("The computer was not")) << notice.title.toStdString();
        EXPECT_TRUE(notice.informativeText.contains("Operation not permitted"))
            << notice.informativeText.toStdString();
        EXPECT_NE(log.Text().find(std::string("logind ") + c.method + " failed"), std::string::npos)
            << log.Text();
    }
    logindSide.unregisterObject("/org/freedesktop/login1");
    QDBusConnection::disconnectFromBus("logind");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", previous);
}

} // namespace
