/*
 * Runs IPCController members inside one process and checks what they tell each other over local
 * sockets. The fixture points XDG_RUNTIME_DIR at a temporary folder before a member is made, so
 * the channel folder and its sockets land there. A Recorder registered on a member's protocol
 * turns delivered events into tagged strings, and the tests compare the resulting list. Delivery
 * is not immediate, so they wait for the list to reach the expected state instead of reading it
 * right after a send. Some tests bypass the sending controller and write framed bytes straight to
 * a member's socket, or call Encode and Decode directly.
 */
#include "CrosstalkKeeper/IPCController.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace Velmora::App;

namespace {

// Events without an override here, such as OpenProject, leave no entry in the list.
struct Recorder : DefaultProtocolEvents
{
    void OnNewApplication(const QString& name) override { events << "new:" + name; }
    void OnApplicationQuit(const QString& name) override { events << "quit:" + name; }
    void OnSwitchPresetsTab(const QString& tab) override { events << "tab:" + tab; }
    void OnAddFiles(const QStringList& files) override { events << "files:" + files.join('|'); }
    void OnErrorMessage(const QByteArray& bytes) override
    {
        // Hex keeps a zero byte visible in a string: the bytes 00 and ff are recorded as
        // "error:00ff".
        events << "error:" + QString::fromLatin1(bytes.toHex());
    }
    QStringList events;
};

// Each test gets its own runtime folder, so members of other tests are not seen.
class IpcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old value must be read before the next line replaces it; TearDown writes it back.
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_saved); }

    // The recorder is attached after construction, so it notes nothing dispatched while the
    // constructor runs. It is held by plain pointer: declare it before the member, so that the
    // member is destroyed first.
    std::unique_ptr<IPCController> Member(const QString& name, Recorder* recorder = nullptr)
    {
        auto member = std::make_unique<IPCController>(nullptr, nullptr, name, nullptr, nullptr);
        if (recorder)
            member->GetProtocol()->RegisterReceiver(recorder);
        return member;
    }

    QString Folder() const { return m_runtime.filePath("Velmora-ipc"); }

    QTemporaryDir m_runtime;
    QByteArray m_saved;
};

} // namespace

TEST_F(IpcTest, MembersSeeEachOtherArriveTalkAndLeave)
{
    Recorder first;
    auto a = Member("alpha", &first);
    ASSERT_TRUE(a->IsListening());
    EXPECT_TRUE(a->IsAlone());

    Recorder second;
    auto b = Member("beta", &second);
    // Comparing the whole list also rules out a second announcement of the same member.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return first.events == QStringList{"new:beta"}; }));
    EXPECT_FALSE(a->IsAlone());
    EXPECT_FALSE(b->IsAlone());

    ProtocolMessage tab;
    tab.kind = ProtocolMessage::SwitchPresetsTab;
    tab.text = "Devices";
    // The result counts the members reached, without the sender: of two members, that is 1.
    EXPECT_EQ(b->Broadcast(tab), 1);
    ProtocolMessage files;
    files.kind = ProtocolMessage::AddFiles;
    // The bytes C3 A9 are é in UTF-8. A path with a space and one outside ASCII must both arrive
    // unchanged.
    files.texts = QStringList{"/tmp/a b.mp4", "/tmp/\xC3\xA9.mkv"};
    b->Broadcast(files);
    ProtocolMessage error;
    error.kind = ProtocolMessage::ErrorMessage;
    // The explicit length is needed because the literal starts with a zero byte; without it the
    // array would end up empty.
    error.bytes = QByteArray("\x00\xff", 2);
    b->Broadcast(error);
    // One arrival and three broadcasts make four entries; mid(1) below drops the arrival.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return first.events.size() == 4; }));
    EXPECT_EQ(first.events.mid(1),
              (QStringList{"tab:Devices", "files:/tmp/a b.mp4|/tmp/\xC3\xA9.mkv", "error:00ff"}));
    EXPECT_TRUE(second.events.isEmpty()) << "a member does not hear itself";

    // Destroying the member is all it takes to leave; the other side must notice by itself.
    b.reset();
    ASSERT_TRUE(Velmora::Test::WaitFor(
        [&] { return !first.events.isEmpty() && first.events.last() == QString("quit:beta"); }));
    EXPECT_TRUE(a->IsAlone());
}

TEST_F(IpcTest, TheFolderIsPrivateAndAForeignModeIsNarrowed)
{
    // The folder exists before the member does, with mode 0705. The member must take it over and
    // narrow it, not merely create new folders with the right mode.
    QDir().mkpath(Folder());
    ASSERT_TRUE(QFile::setPermissions(Folder(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadOther | QFile::ExeOther));
    auto member = Member("alpha");
    ASSERT_TRUE(member->IsListening());
    EXPECT_EQ(member->GetChannelFolder(), Folder());
    struct stat info
    {};
    ASSERT_EQ(::stat(QFile::encodeName(Folder()).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(IpcTest, AFolderThatIsALinkIsRefusedAndTheMemberStaysAlone)
{
    QTemporaryDir elsewhere;
    // The link leads to an existing, usable folder, so a refusal can only come from the link
    // itself.
    ASSERT_TRUE(QFile::link(elsewhere.path(), Folder()));
    auto member = Member("alpha");
    EXPECT_FALSE(member->IsListening());
    EXPECT_TRUE(member->IsAlone());
    EXPECT_EQ(member->Broadcast(ProtocolMessage{}), 0);
    // QDir::System is needed to list sockets; without it, one created behind the link would go
    // unnoticed.
    EXPECT_TRUE(
        QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).isEmpty());
}

TEST_F(IpcTest, OversizedAndMalformedMessagesAreNotDelivered)
{
    Recorder recorder;
    auto a = Member("alpha", &recorder);
    // The socket is named after the member, a dot and the process id, which lets a plain
    // QLocalSocket reach it.
    const QString socketPath = QDir(Folder()).filePath(a->GetMemberName() + '.'
                                                       + QString::number(QCoreApplication::applicationPid()));
    // A length above the limit ends the connection at once, before any body arrives.
    {
        QByteArray huge(4, '\0');
        // Messages start with a four-byte big-endian body length. One above the limit is the
        // smallest length to be refused.
        qToBigEndian<quint32>(DefaultProtocol::MaxMessageSize + 1, huge.data());
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        ASSERT_TRUE(socket.waitForConnected(Velmora::Test::kGenerousMs));
        socket.write(huge);
        socket.flush();
        ASSERT_TRUE(Velmora::Test::WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    }

    // This is valid JSON with an unknown event name. Its length prefix is correct, so the receiver
    // can skip exactly this body and find the start of the next message.
    QByteArray junk = "{\"v\":1,\"event\":\"Nope\",\"from\":\"x\",\"text\":\"\"}";
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(quint32(junk.size()), framed.data());
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    ASSERT_TRUE(socket.waitForConnected(Velmora::Test::kGenerousMs));
    socket.write(framed + junk);
    // A good message after the bad one on the same connection still arrives.
    ProtocolMessage tab;
    tab.kind = ProtocolMessage::SwitchPresetsTab;
    tab.text = "Audio";
    tab.sender = "tester";
    socket.write(DefaultProtocol::Encode(tab));
    socket.flush();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return recorder.events == QStringList{"tab:Audio"}; }));

    // Encoding refuses what the receiver would refuse.
    ProtocolMessage big;
    big.kind = ProtocolMessage::OpenProject;
    // The text alone fills the limit, so the JSON around it pushes the body over.
    big.text = QString(DefaultProtocol::MaxMessageSize, 'x');
    EXPECT_TRUE(DefaultProtocol::Encode(big).isEmpty());
    EXPECT_EQ(a->Broadcast(big), 0);
}

TEST_F(IpcTest, DecodeRejectsWrongShapes)
{
    // From the third body on, a single thing is wrong in each: version 2, no "from", a number as
    // text, a number among the files. A failure therefore points at one check.
    const char* bodies[] = {
        "",
        "[]",
        "{\"v\":2,\"event\":\"OpenProject\",\"from\":\"x\",\"text\":\"p\"}",
        "{\"v\":1,\"event\":\"OpenProject\",\"text\":\"p\"}",
        "{\"v\":1,\"event\":\"OpenProject\",\"from\":\"x\",\"text\":5}",
        "{\"v\":1,\"event\":\"AddFiles\",\"from\":\"x\",\"files\":[\"a\",3]}",
    };
    for (const char* body : bodies)
        EXPECT_FALSE(DefaultProtocol::Decode(body).has_value()) << body;

    ProtocolMessage message;
    message.kind = ProtocolMessage::ChangedLocale;
    message.sender = "s";
    message.text = "de";
    const QByteArray framed = DefaultProtocol::Encode(message);
    // Decode takes the bare body, so the four length bytes that Encode puts in front are cut off.
    const auto decoded = DefaultProtocol::Decode(framed.mid(4));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->kind, ProtocolMessage::ChangedLocale);
    EXPECT_EQ(decoded->text, "de");
    EXPECT_EQ(decoded->sender, "s");
}

TEST_F(IpcTest, RunReportsAModuleThatIsNotInstalled)
{
    auto member = Member("alpha");
    int started = 0, failed = 0;
    // AppManager::Recorder is an application to run, unrelated to the Recorder struct above. The
    // counters are read right after the call, so the failure callback has to run before Run
    // returns.
    member->Run(
        AppManager::Recorder, {}, [&] { ++started; }, [&] { ++failed; });
    EXPECT_EQ(started, 0);
    EXPECT_EQ(failed, 1);
    // The extra handler returns true, which counts as a start: started goes from 0 to 1 and failed
    // stays at 1.
    member->Run(
        AppManager::Recorder, {}, [&] { ++started; }, [&] { ++failed; },
        [](AppManager::AppID, std::shared_ptr<ICustomizationManager>) { return true; });
    EXPECT_EQ(started, 1);
    EXPECT_EQ(failed, 1);
}
