// The single-instance channel within one process: the wire format, a socket left behind,
// and what the running copy does with what arrives.
#include "platform/MainInstance.h"
#include "common/MapEnvironment.h"
#include "common/WaitFor.h"
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qd;

namespace {

// The runtime directory given and a display, nothing else.
class RuntimeEnvironment : public test::MapEnvironment {
public:
    // The map holds only these two variables, so the instance sees no other variable from the
    // process; the display ":7" is the reason the naming test expects the socket's file name to
    // end in "_7".
    explicit RuntimeEnvironment(const QString &runtime)
        : MapEnvironment({ { QStringLiteral("XDG_RUNTIME_DIR"), runtime },
            { QStringLiteral("DISPLAY"), QStringLiteral(":7") } })
    {
    }
};

// Each test gets its own temporary runtime directory, so the socket path is different for every
// test and one test's socket is not found by another.
class MainInstanceTest : public ::testing::Test {
protected:
    // Every test rests on the temporary directory; if it were not made, the environment would
    // point XDG_RUNTIME_DIR at an unusable path.
    void SetUp() override { ASSERT_TRUE(runtime.isValid()); }

    // A running copy that records what reaches it.
    std::unique_ptr<TMainInstance> startFirst()
    {
        // With no other copy answering, CheckInstance returns false and this copy becomes the one
        // that listens.
        auto first = std::make_unique<TMainInstance>(environment);
        EXPECT_FALSE(first->CheckInstance({}, QDir::tempPath()));
        EXPECT_TRUE(first->IsListening());
        // The handler is set only after listening starts, and it appends each list whole, so
        // received counts hand-overs rather than files, and an empty hand-over still adds one
        // empty entry.
        first->SetOnOpenFiles(
            [this](TMainInstance *, const QStringList &files) { received.append(files); });
        return first;
    }

    // Sends raw bytes to the running copy's socket and closes the connection.
    void sendRaw(const QString &path, const QByteArray &data)
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        // The connection is given up to a minute, so a slow machine does not fail the test.
        ASSERT_TRUE(socket.waitForConnected(60000));
        socket.write(data);
        socket.waitForBytesWritten(2000);
        // The receiver sees the close as the end of what was sent, as a real sender that never
        // writes the end marker would.
        socket.disconnectFromServer();
    }

    // Member order matters here: runtime is built before environment, whose initializer reads
    // runtime.path().
    QTemporaryDir runtime;
    RuntimeEnvironment environment { runtime.path() };
    QList<QStringList> received;
};

} // namespace

TEST_F(MainInstanceTest, ServerIsNamedByUserAndDisplayInTheRuntimeDirectory)
{
    // The path is expected directly in the runtime directory, with the user's id in the file name
    // and the display number at its end.
    const QString path = TMainInstance::serverPath(environment);
    EXPECT_EQ(QFileInfo(path).absolutePath(), runtime.path());
    EXPECT_TRUE(QFileInfo(path).fileName().contains(QString::number(::getuid())));
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(QStringLiteral("_7")));
    RuntimeEnvironment other(runtime.path());
    // A display holding "/.." must not lead the path out of the runtime directory: it yields a
    // different name, but the file still sits directly in the runtime directory.
    other.setValue(QStringLiteral("DISPLAY"), QStringLiteral(":8/../x"));
    EXPECT_NE(TMainInstance::serverPath(other), path);
    EXPECT_EQ(QFileInfo(TMainInstance::serverPath(other)).absolutePath(), runtime.path());
}

TEST(MainInstanceFormat, ArgumentsBecomeAbsoluteAgainstTheWorkingDirectory)
{
    // Relative names are joined to "/home/u/work", "../" climbs one level, "./" is removed, and
    // the empty argument is dropped, so four arguments give three names.
    EXPECT_EQ(
        TMainInstance::AbsoluteFileNames({ QStringLiteral("a.sql"), QStringLiteral("../b c.qdz"),
                                             QStringLiteral("/x/./y.tem"), QString() },
            QStringLiteral("/home/u/work")),
        (QStringList { QStringLiteral("/home/u/work/a.sql"), QStringLiteral("/home/u/b c.qdz"),
            QStringLiteral("/x/y.tem") }));
}

TEST(MainInstanceFormat, WellFormedMessagesDecodeAndOthersAreRefused)
{
    const QStringList names { QStringLiteral("/tmp/a b.sql"), QStringLiteral("/tmp/ü.qdz") };
    // The round trip keeps a space and a non-ASCII character intact.
    EXPECT_EQ(TMainInstance::DecodeHandOver(TMainInstance::EncodeHandOver(names)), names);
    // An empty list encodes to a header and an end marker that decode to an empty list, not to a
    // refusal.
    EXPECT_EQ(TMainInstance::DecodeHandOver(TMainInstance::EncodeHandOver({})), QStringList());

    const QByteArray good = TMainInstance::EncodeHandOver({ QStringLiteral("/tmp/a.sql") });
    // The header alone, without the end marker.
    const QByteArray header = TMainInstance::EncodeHandOver({}).chopped(1);
    // A sender that only closes the connection leaves the end marker out.
    EXPECT_EQ(TMainInstance::DecodeHandOver(good.chopped(1)), QStringList { "/tmp/a.sql" });
    // Exactly MaxHandOverFiles names still decode, so the limit itself is allowed; one more is
    // refused below.
    QStringList most;
    for (int i = 0; i < TMainInstance::MaxHandOverFiles; ++i)
        most << QStringLiteral("/tmp/%1.sql").arg(i);
    EXPECT_EQ(TMainInstance::DecodeHandOver(TMainInstance::EncodeHandOver(most)), most);
    // Each refused case must give no value at all, which is different from an empty list. "cut
    // off" drops the end marker and the byte that ends the last name. A '/' followed by
    // MaxFileNameLength characters is one past the name limit. The header plus MaxMessageSize
    // bytes is over the size limit on its own.
    const struct {
        const char *what;
        QByteArray data;
    } refused[] = {
        { "empty", QByteArray() },
        { "wrong header", QByteArrayLiteral("hello\n/tmp/a.sql") + '\0' },
        { "cut off", good.left(good.size() - 2) },
        { "relative name", header + QByteArrayLiteral("a.sql") + '\0' },
        { "empty name before the end", header + '\0' + "/tmp/a.sql" + '\0' + '\0' },
        { "too many names",
            TMainInstance::EncodeHandOver(most + QStringList { QStringLiteral("/tmp/x.sql") }) },
        { "not UTF-8", header + QByteArrayLiteral("/tmp/\xff\xfe.sql") + '\0' },
        { "name too long",
            header + '/' + QByteArray(TMainInstance::MaxFileNameLength, 'x') + '\0' },
        { "too large", header + QByteArray(TMainInstance::MaxMessageSize, '/') },
    };
    // Streaming c.what into the failure message names the case that was accepted.
    for (const auto &c : refused)
        EXPECT_FALSE(TMainInstance::DecodeHandOver(c.data).has_value()) << c.what;
}

TEST_F(MainInstanceTest, SecondCheckHandsOverAndTheFirstReceivesEachFile)
{
    auto first = startFirst();
    TMainInstance second(environment);
    // CheckInstance returns true because another copy answered; the second copy then does not
    // listen itself.
    EXPECT_TRUE(second.CheckInstance(
        { QStringLiteral("one.sql"), QStringLiteral("two words.tem") }, QStringLiteral("/work")));
    EXPECT_FALSE(second.IsListening());
    // Acknowledged before CheckInstance returned.
    EXPECT_FALSE(second.HandOverFailed());
    EXPECT_TRUE(second.HandOverProblem().isEmpty()) << qPrintable(second.HandOverProblem());
    ASSERT_EQ(received.size(), 1);
    // The second copy makes the names absolute against "/work" before sending them.
    EXPECT_EQ(received[0],
        (QStringList { QStringLiteral("/work/one.sql"), QStringLiteral("/work/two words.tem") }));

    // Without arguments: a hand-over with nothing to open (the first copy comes to the front).
    TMainInstance third(environment);
    EXPECT_TRUE(third.CheckInstance({}, QStringLiteral("/work")));
    // The test polls here until the empty hand-over arrives; the next line then checks that no
    // extra one came.
    ASSERT_TRUE(test::waitFor([&] { return received.size() >= 2; })) << received.size();
    EXPECT_EQ(received.size(), 2);
    EXPECT_TRUE(received[1].isEmpty());
}

TEST_F(MainInstanceTest, AHandOverNobodyTakesIsToldAsAFailure)
{
    auto first = startFirst();
    // Idle connections fill every slot of the running copy.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // MaxConnections idle sockets leave the running copy no free slot.
    for (int i = 0; i < TMainInstance::MaxConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(first->ServerPath());
        ASSERT_TRUE(idle.back()->waitForConnected(60000));
    }
    // The pause gives the running copy time to accept every idle connection before the second copy
    // tries.
    QTest::qWait(200);
    TMainInstance second(environment);
    // CheckInstance still returns true because a copy is running; HandOverFailed reports that the
    // files were not taken.
    EXPECT_TRUE(second.CheckInstance({ QStringLiteral("/a.sql") }, QStringLiteral("/work")));
    EXPECT_TRUE(second.HandOverFailed());
    EXPECT_TRUE(second.HandOverProblem().contains("nothing was opened"))
        << qPrintable(second.HandOverProblem());
    // The short wait checks that the refused files do not arrive late.
    QTest::qWait(100);
    EXPECT_TRUE(received.isEmpty());

    // Once the idle ones are gone, the channel takes hand-overs again.
    idle.clear();
    // Clearing the vector closes every idle socket, and the pause lets the running copy free their
    // slots.
    QTest::qWait(200);
    TMainInstance third(environment);
    EXPECT_TRUE(third.CheckInstance({ QStringLiteral("/b.sql") }, QStringLiteral("/work")));
    EXPECT_FALSE(third.HandOverFailed()) << qPrintable(third.HandOverProblem());
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], QStringList { QStringLiteral("/b.sql") });
}

TEST_F(MainInstanceTest, AHandOverOfTooManyFilesIsCutAndSaysSo)
{
    auto first = startFirst();
    QStringList files;
    // This is fifty names past the limit, so the hand-over has to be cut.
    for (int i = 0; i < TMainInstance::MaxHandOverFiles + 50; ++i)
        files << QStringLiteral("/f%1.sql").arg(i);
    TMainInstance second(environment);
    EXPECT_TRUE(second.CheckInstance(files, QStringLiteral("/work")));
    // A cut hand-over is not a failure; the problem text reports it as "first N of M".
    EXPECT_FALSE(second.HandOverFailed());
    EXPECT_TRUE(second.HandOverProblem().contains(
        QStringLiteral("first %1 of %2").arg(TMainInstance::MaxHandOverFiles).arg(files.size())))
        << qPrintable(second.HandOverProblem());
    ASSERT_EQ(received.size(), 1);
    // Only the leading MaxHandOverFiles names arrive, in their original order.
    EXPECT_EQ(received[0], files.mid(0, TMainInstance::MaxHandOverFiles));
}

TEST_F(MainInstanceTest, HandOversBeforeTheHandlerWaitForIt)
{
    TMainInstance first(environment);
    // The first copy listens but has no handler yet.
    ASSERT_FALSE(first.CheckInstance({}, QDir::tempPath()));
    TMainInstance second(environment);
    ASSERT_TRUE(second.CheckInstance({ QStringLiteral("/a.sql") }, QDir::tempPath()));
    QTest::qWait(200);
    // Nothing is awaited after the handler is set, so the hand-over that arrived earlier is
    // expected to be delivered while SetOnOpenFiles runs.
    first.SetOnOpenFiles(
        [this](TMainInstance *, const QStringList &files) { received.append(files); });
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], QStringList { QStringLiteral("/a.sql") });
}

TEST_F(MainInstanceTest, GarbageOnTheSocketIsIgnoredAndTheChannelGoesOn)
{
    auto first = startFirst();
    const QString path = first->ServerPath();
    // Three bad messages are sent: a foreign protocol, a relative name, and an oversized message.
    sendRaw(path, QByteArrayLiteral("GET / HTTP/1.0\r\n\r\n"));
    sendRaw(path, TMainInstance::EncodeHandOver({}) + QByteArrayLiteral("relative.sql") + '\0');
    sendRaw(path, QByteArray(TMainInstance::MaxMessageSize + 100, 'x'));
    QTest::qWait(300);
    EXPECT_TRUE(received.isEmpty());

    // A good message that follows still arrives, so refusing a message does not stop the channel.
    sendRaw(path, TMainInstance::EncodeHandOver({ QStringLiteral("/ok.sql") }));
    ASSERT_TRUE(test::waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], QStringList { QStringLiteral("/ok.sql") });
}

TEST_F(MainInstanceTest, ASenderThatNeverFinishesIsCutOff)
{
    auto first = startFirst();
    QLocalSocket idle;
    idle.connectToServer(first->ServerPath());
    ASSERT_TRUE(idle.waitForConnected(60000));
    // Everything but the end marker.
    idle.write(TMainInstance::EncodeHandOver({ QStringLiteral("/late.sql") }).chopped(1));
    idle.flush();
    // The test waits until the running copy drops the connection, and no files may have been
    // delivered.
    ASSERT_TRUE(test::waitFor([&] { return idle.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(MainInstanceTest, ASocketLeftByAnEndedCopyDoesNotBlockTheNextStart)
{
    // A bound socket whose owner is gone: the file stays, and no one answers on it.
    const QString path = TMainInstance::serverPath(environment);
    // Binding creates the socket file; closing the descriptor without unlinking leaves a file that
    // nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The path has to fit sun_path with room to spare; the zero-initialized address supplies the
    // terminating zero.
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    memcpy(address.sun_path, native.constData(), native.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    // startFirst expects this copy to listen even though the stale file is there.
    auto first = startFirst();
    TMainInstance second(environment);
    EXPECT_TRUE(second.CheckInstance({ QStringLiteral("/x.sql") }, QDir::tempPath()));
    ASSERT_TRUE(test::waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList> { QStringList { QStringLiteral("/x.sql") } });
}

TEST_F(MainInstanceTest, TheSocketGoesWithTheRunningCopy)
{
    QString path;
    {
        // The inner block destroys the running copy before the file is checked again.
        auto first = startFirst();
        path = first->ServerPath();
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    TMainInstance next(environment);
    // Once the socket is gone, the next copy finds no other copy and listens itself.
    EXPECT_FALSE(next.CheckInstance({}, QDir::tempPath()));
    EXPECT_TRUE(next.IsListening());
}

TEST_F(MainInstanceTest, AShareableRuntimeDirectoryIsNotTrusted)
{
    const QString shared = QDir(runtime.path()).filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // Group and other permissions are kept, and write access for others is added.
    ASSERT_TRUE(
        QFile::setPermissions(shared, QFile::permissions(shared) | QFileDevice::WriteOther));
    RuntimeEnvironment open(shared);
    TMainInstance instance(open);
    // In a directory that others can write to, the copy neither hands over nor listens.
    EXPECT_FALSE(instance.CheckInstance({ QStringLiteral("/a.sql") }, QDir::tempPath()));
    EXPECT_FALSE(instance.IsListening());

    // A missing one is made private.
    RuntimeEnvironment fresh(QDir(runtime.path()).filePath(QStringLiteral("fresh")));
    TMainInstance first(fresh);
    EXPECT_FALSE(first.CheckInstance({}, QDir::tempPath()));
    EXPECT_TRUE(first.IsListening());
    // The new directory must carry no read or write bits for group or others.
    EXPECT_EQ(QFileInfo(QDir(runtime.path()).filePath(QStringLiteral("fresh"))).permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}
