// The single-instance channel between real processes: the built program started beside the
// test's own window, with its own temporary program and runtime directories.
#include "common/WaitFor.h"
#include "shell/MainWindowFixture.h"

#include "common/MapEnvironment.h"
#include "common/ProgramBinary.h"

#include "platform/Environment.h"
#include "platform/MainInstance.h"

#include <QLocalSocket>
#include <QProcess>

using namespace qd;
using namespace qd::test;

namespace {

// Each case gets three temporary directories: runtime is the XDG_RUNTIME_DIR that the test's own
// instance and every started child share, work is the children's working directory, and childHome
// is the children's QD_HOME, which the cases expect to stay empty when a child only hands over.
class SingleInstance : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(runtime.isValid() && work.isValid() && childHome.isValid());
        // A file the wizard editor is asked to open is recorded as a "Wizard" request with its
        // path, so a case can check where a handed-over .qdz file went; the returned widget is
        // empty.
        toolWindows().Register(TToolWindowKind::WizardEditor,
            [this](QWidget *, const TLogonValues &, const QString &file) {
                requests.append({ QStringLiteral("Wizard"), {}, file });
                return new QWidget;
            });
    }
    void TearDown() override
    {
        // A child that is still running, such as the copy left serving the socket, is killed and
        // given up to 5 s to finish before it is deleted.
        for (QProcess *process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
            delete process;
        }
        instance.reset();
        MainWindowTest::TearDown();
    }

    // The program, started in the work directory with the shared runtime directory.
    QProcess *startProgram(const QStringList &arguments)
    {
        auto *process = new QProcess;
        processes.append(process);
        // The child keeps the rest of the test's environment; only its home, its runtime directory
        // (so it computes the same socket path as serverPath()) and its display change. The
        // offscreen platform, with both display variables removed, keeps it off any real screen.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QD_HOME"), childHome.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(work.path());
        // The child's output goes to the test's own output.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(programBinaryPath(), arguments);
        // EXPECT rather than ASSERT: gtest's ASSERT only works in functions returning void, and
        // this one returns the process.
        EXPECT_TRUE(process->waitForStarted(60000)) << process->errorString().toStdString();
        return process;
    }
    // Polls the state every 20 ms with QTest::qWait, which serves events between polls, so the
    // test's own window, when it is the running copy, keeps answering the child's hand-over while
    // the test waits.
    static bool finishes(QProcess *process, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (process->state() != QProcess::NotRunning) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    // The test's window as the running copy.
    void runWindowAsFirstCopy()
    {
        start();
        main().show();
        // The instance reads the same runtime directory as the children.
        instance = std::make_unique<TMainInstance>(environment);
        // Nothing listens yet, so the check must come back false and this window stays the copy
        // that later starts hand over to.
        ASSERT_FALSE(instance->CheckInstance({}, work.path()));
        // Files handed over reach the main window as if opened from outside; that is what produces
        // the requests and messages the cases check.
        instance->SetOnOpenFiles([this](TMainInstance *, const QStringList &files) {
            main().OpenFilesFromOutside(files);
        });
    }
    // Built from environment, whose XDG_RUNTIME_DIR is runtime, so it names the socket that the
    // children use as well.
    QString serverPath() const { return TMainInstance::serverPath(environment); }
    // Whether a running copy listens on the socket (a plain connection, which a stale socket
    // file refuses).
    bool answered()
    {
        QLocalSocket socket;
        socket.connectToServer(serverPath());
        const bool connected = socket.waitForConnected(2000);
        // Drops the connection at once, without a graceful close.
        socket.abort();
        return connected;
    }

    QTemporaryDir runtime;
    QTemporaryDir work;
    QTemporaryDir childHome;
    // Declared after runtime, and members are initialised in declaration order, so runtime.path()
    // is already valid here.
    MapEnvironment environment { { { QStringLiteral("XDG_RUNTIME_DIR"), runtime.path() } } };
    std::unique_ptr<TMainInstance> instance;
    // Owned by the fixture and deleted in TearDown.
    QList<QProcess *> processes;
};

} // namespace

// The child gets relative paths; they must arrive resolved against its working directory, in the
// order given, with the .sql file as an "SQL" request and the .qdz file going to the wizard
// editor.
TEST_F(SingleInstance, ALaterStartHandsOverTwoRelativeFilesAndEnds)
{
    runWindowAsFirstCopy();
    // Files that are there, so the running copy opens them without a question of its own.
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("sub")));
    // Empty files are enough: they only have to exist.
    for (const char *name : { "first.sql", "sub/second.qdz" }) {
        QFile file(QDir(work.path()).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QProcess *second
        = startProgram({ QStringLiteral("first.sql"), QStringLiteral("sub/second.qdz") });
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // Waits for at least two requests, then checks for exactly two, so an extra request still
    // fails.
    ASSERT_TRUE(waitFor([this] { return requests.size() >= 2; }));
    EXPECT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].kind, QStringLiteral("SQL"));
    EXPECT_EQ(requests[0].file, QDir(work.path()).filePath(QStringLiteral("first.sql")));
    EXPECT_EQ(requests[1].kind, QStringLiteral("Wizard"));
    EXPECT_EQ(requests[1].file, QDir(work.path()).filePath(QStringLiteral("sub/second.qdz")));
    // It ended before loading or writing anything of its own.
    EXPECT_TRUE(QDir(childHome.path()).isEmpty());
}

// A later start naming files that are not there: the running copy tells them in one message
// as soon as they arrive, and opens no window for them.
TEST_F(SingleInstance, MissingFilesHandedOverAreToldByTheRunningCopy)
{
    // No files are created here, so both paths must come back as absolute paths in a single
    // message.
    runWindowAsFirstCopy();
    QProcess *second
        = startProgram({ QStringLiteral("first.sql"), QStringLiteral("sub/second.qdz") });
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(waitFor([this] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages,
        QStringList { QString("2 files could not be opened:\n\n%1: it does not exist\n"
                              "%2: it does not exist")
                          .arg(QDir(work.path()).filePath(QStringLiteral("first.sql")),
                              QDir(work.path()).filePath(QStringLiteral("sub/second.qdz"))) })
        << messages.join(u'\n').toStdString();
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(children().isEmpty());
}

TEST_F(SingleInstance, AHandOverNobodyTakesEndsTheStartWithAFailure)
{
    runWindowAsFirstCopy();
    // Idle connections hold every slot of the running copy.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // One idle connection per slot, MaxConnections in all, so the child's own connection finds no
    // free slot.
    for (int i = 0; i < TMainInstance::MaxConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(serverPath());
        ASSERT_TRUE(idle.back()->waitForConnected(60000));
    }
    // Gives the running copy time to accept every idle connection before the child starts.
    QTest::qWait(200);
    QProcess *second = startProgram({ QStringLiteral("first.sql") });
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    // A hand-over that no one takes must end the child with a non-zero code rather than a normal
    // start.
    EXPECT_NE(second->exitCode(), 0);
    // Leaves time for a late delivery to show up as a request.
    QTest::qWait(300);
    EXPECT_TRUE(requests.isEmpty());
    // It ended without starting a copy of its own.
    EXPECT_TRUE(QDir(childHome.path()).isEmpty());
}

TEST_F(SingleInstance, ALaterStartWithoutArgumentsOpensNothing)
{
    runWindowAsFirstCopy();
    // With no arguments the child still hands over and ends with 0, and nothing opens.
    QProcess *second = startProgram({});
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second->exitCode(), 0);
    QTest::qWait(300);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(children().isEmpty());
}

TEST_F(SingleInstance, ASocketLeftByAKilledCopyDoesNotBlockTheNextStart)
{
    QProcess *first = startProgram({});
    ASSERT_TRUE(waitFor([this] { return QFileInfo::exists(serverPath()); }));
    first->kill();
    ASSERT_TRUE(finishes(first));
    // A precondition of the case: without a leftover socket file the next start would prove
    // nothing.
    ASSERT_TRUE(QFileInfo::exists(serverPath())) << "the killed copy left no socket behind";

    QProcess *next = startProgram({});
    // It runs on as the first copy, and answers on the socket.
    ASSERT_TRUE(waitFor([this] { return answered(); }));
    EXPECT_EQ(next->state(), QProcess::Running);
}

TEST_F(SingleInstance, TwoCopiesStartedTogetherGiveOneServer)
{
    QProcess *one = startProgram({});
    QProcess *two = startProgram({});
    QDeadlineTimer deadline(60000);
    // Stops as soon as either copy ends, which means that copy handed over to the other.
    while (one->state() != QProcess::NotRunning && two->state() != QProcess::NotRunning
        && !deadline.hasExpired())
        QTest::qWait(20);
    ASSERT_FALSE(deadline.hasExpired()) << "neither copy handed over";
    QProcess *ended = one->state() == QProcess::NotRunning ? one : two;
    QProcess *running = ended == one ? two : one;
    EXPECT_EQ(ended->exitCode(), 0);
    // After a pause the remaining copy must still run and accept connections: there is one server,
    // not none.
    QTest::qWait(500);
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_TRUE(answered());
}

TEST_F(SingleInstance, GarbageOnTheSocketIsIgnored)
{
    QProcess *first = startProgram({});
    ASSERT_TRUE(waitFor([this] { return answered(); }));
    // Two bad inputs: a short run of binary bytes, and a message twice MaxMessageSize long.
    for (const QByteArray &garbage : { QByteArrayLiteral("\x00\x01\x02 not a hand-over"),
             QByteArray(2 * TMainInstance::MaxMessageSize, 'x') }) {
        QLocalSocket socket;
        socket.connectToServer(serverPath());
        ASSERT_TRUE(socket.waitForConnected(60000));
        socket.write(garbage);
        socket.waitForBytesWritten(2000);
        socket.abort();
    }
    QTest::qWait(300);
    // The running copy survives both.
    EXPECT_EQ(first->state(), QProcess::Running);
    // The channel still works: a later start hands over and ends.
    QProcess *second = startProgram({ QStringLiteral("x.sql") });
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
}
