// The database job: its result and error reach the GUI thread, a cancel breaks a slow statement
// and leaves the session usable, hand-overs run on the GUI thread in order, and a job deleted or
// detached while its worker runs or waits goes away cleanly.
#include "oracle/DatabaseJob.h"
#include "common/StandinSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLibrary>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace qd;
using namespace qd::test;

namespace {

class DatabaseJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = LogOnDemo();
        ASSERT_TRUE(session && session->Connected());
        svc = StandinHooks::get().ServiceOf(*session);
    }
    void TearDown() override { LogOffQuietly(session); }

    // Processes events until pred holds; false after timeoutMs.
    static bool serveUntil(const std::function<bool()> &pred, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!pred() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return pred();
    }

    bool waitForCall()
    {
        const StandinHooks &hooks = StandinHooks::get();
        return serveUntil([&] { return hooks.callInProgress(svc) != 0; });
    }

    // The session still answers on the GUI thread.
    void expectSessionUsable()
    {
        EXPECT_EQ(ScalarText(*session, QStringLiteral("select 'alive' from dual")),
            QStringLiteral("alive"));
    }

    // Records every finished signal: the thread it came on and its error.
    struct Finished {
        int count = 0;
        bool onGuiThread = false;
        std::exception_ptr error;
    };
    void watch(DatabaseJob &job, Finished &seen)
    {
        QObject::connect(&job, &DatabaseJob::finished, &job, [&seen](std::exception_ptr error) {
            ++seen.count;
            seen.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            seen.error = error;
        });
    }

    std::unique_ptr<TOracleSession> session;
    void *svc = nullptr;
};

QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("<not a std::exception>");
    }
}

} // namespace

TEST_F(DatabaseJobTest, FinishesOnTheGuiThreadWithTheWorkersResult)
{
    DatabaseJob job;
    Finished seen;
    watch(job, seen);
    QString result;
    Qt::HANDLE workerThread = nullptr;
    job.Start(session.get(), [&](DatabaseJob::Context &context) {
        workerThread = QThread::currentThreadId();
        EXPECT_EQ(context.Session(), session.get());
        result = ScalarText(*context.Session(), QStringLiteral("select 6 * 7 from dual"));
    });
    EXPECT_TRUE(job.Running());
    EXPECT_THROW(job.Start(session.get(), [](DatabaseJob::Context &) {}), Exception);
    job.WaitForEnd();
    EXPECT_FALSE(job.Running());
    EXPECT_EQ(seen.count, 1);
    EXPECT_TRUE(seen.onGuiThread);
    EXPECT_FALSE(seen.error);
    EXPECT_FALSE(job.Error());
    EXPECT_EQ(result, QStringLiteral("42"));
    EXPECT_NE(workerThread, QThread::currentThreadId());

    // The job runs again once ended, with a fresh stop flag.
    job.RequestStop();
    bool stopSeen = true;
    job.Start(
        session.get(), [&](DatabaseJob::Context &context) { stopSeen = context.StopRequested(); });
    job.WaitForEnd();
    EXPECT_FALSE(stopSeen);
    EXPECT_EQ(seen.count, 2);
}

TEST_F(DatabaseJobTest, AnErrorOfTheWorkIsReportedNotThrownOutOfTheThread)
{
    struct Case {
        const char *name;
        std::function<void(DatabaseJob::Context &)> work;
        QString expected; // part of the message
    };
    const Case cases[] = {
        { "server error",
            [](DatabaseJob::Context &context) {
                RunSql(*context.Session(), QStringLiteral("select * from no_such_table"));
            },
            QStringLiteral("ORA-00942") },
        { "program error",
            [](DatabaseJob::Context &) { throw Exception(QStringLiteral("broken on purpose")); },
            QStringLiteral("broken on purpose") },
        { "not a std::exception", [](DatabaseJob::Context &) { throw 42; },
            QStringLiteral("<not a std::exception>") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseJob job;
        Finished seen;
        watch(job, seen);
        job.Start(session.get(), c.work);
        job.WaitForEnd();
        ASSERT_EQ(seen.count, 1);
        ASSERT_TRUE(seen.error);
        EXPECT_EQ(seen.error, job.Error());
        EXPECT_TRUE(messageOf(seen.error).contains(c.expected))
            << messageOf(seen.error).toStdString();
    }
    expectSessionUsable();
    // A job without work is refused before any thread starts.
    DatabaseJob job;
    EXPECT_THROW(job.Start(session.get(), nullptr), Exception);
    EXPECT_FALSE(job.Running());
}

TEST_F(DatabaseJobTest, CancelBreaksASlowStatementAndTheSessionRunsTheNextOne)
{
    DatabaseJob job;
    Finished seen;
    watch(job, seen);
    bool afterCall = false;
    job.Start(session.get(), [&](DatabaseJob::Context &context) {
        RunSql(*context.Session(), QStringLiteral("begin dbms_lock.sleep(60); end;"));
        afterCall = true;
    });
    ASSERT_TRUE(waitForCall());
    job.Cancel();
    EXPECT_TRUE(job.StopRequested());
    job.WaitForEnd();
    // Broken off: the call did not run its minute to the end.
    EXPECT_FALSE(afterCall);
    ASSERT_TRUE(seen.error);
    EXPECT_TRUE(messageOf(seen.error).contains(QStringLiteral("ORA-01013")))
        << messageOf(seen.error).toStdString();
    expectSessionUsable();
}

// A break that comes as the worker is about to make its call reaches no call and is lost; the
// cancel must still end that call. Once the work has seen the stop, its own cleanup call is not
// broken.
TEST_F(DatabaseJobTest, ACancelThatCameBeforeTheCallStillEndsItButNotTheCleanupAfterIt)
{
    DatabaseJob job;
    std::atomic<bool> cancelled = false;
    bool slowCallEnded = false;
    job.Start(session.get(), [&](DatabaseJob::Context &context) {
        // The worker has passed its last look at the stop flag and not yet made its call.
        while (!cancelled.load())
            QThread::msleep(5);
        try {
            RunSql(*context.Session(), QStringLiteral("begin dbms_lock.sleep(60); end;"));
            slowCallEnded = true;
        } catch (const EOracleError &e) {
            if (e.ErrorCode() != 1013)
                throw;
        }
        ASSERT_TRUE(context.StopRequested());
        RunSql(*context.Session(), QStringLiteral("begin dbms_lock.sleep(1); end;"));
    });
    job.Cancel();
    cancelled = true;
    job.WaitForEnd();
    EXPECT_FALSE(slowCallEnded);
    EXPECT_FALSE(job.Error()) << messageOf(job.Error()).toStdString();
    expectSessionUsable();
}

TEST_F(DatabaseJobTest, TheStopFlagEndsARowLoopThatTheBreakMissed)
{
    CreateFreshTable(*session, QStringLiteral("dj_rows"), QStringLiteral("n number"));
    RunSql(*session,
        QStringLiteral("begin for i in 1 .. 300 loop insert into dj_rows values (i); end loop; "
                       "commit; end;"));
    QLibrary standin(standinLibraryPath());
    auto setRowDelay
        = reinterpret_cast<int (*)(void *, int)>(standin.resolve("qdsi_set_row_delay"));
    ASSERT_NE(setRowDelay, nullptr);
    setRowDelay(svc, 20);
    DatabaseJob job;
    std::atomic<int> rows = 0;
    bool stoppedEarly = false;
    job.Start(session.get(), [&](DatabaseJob::Context &context) {
        TOracleQuery query;
        query.SetSession(context.Session());
        query.SQL().SetText(QStringLiteral("select n from dj_rows order by n"));
        query.Execute();
        while (!query.Eof()) {
            ++rows;
            if (context.StopRequested()) {
                stoppedEarly = true;
                return;
            }
            query.Next();
        }
    });
    ASSERT_TRUE(serveUntil([&] { return rows.load() >= 3; }));
    job.Cancel();
    job.WaitForEnd();
    setRowDelay(svc, 0);
    // Either the fetch was broken in the server or the loop saw the flag between rows.
    const bool broken = job.Error() && messageOf(job.Error()).contains(QStringLiteral("ORA-01013"));
    EXPECT_TRUE(stoppedEarly || broken) << messageOf(job.Error()).toStdString();
    EXPECT_LT(rows.load(), 300);
    expectSessionUsable();
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table dj_rows"));
}

TEST_F(DatabaseJobTest, HandOversRunOnTheGuiThreadInOrderAndReturnTheirEffects)
{
    DatabaseJob job;
    QStringList order;
    QStringList threadsOk;
    int answer = 0;
    QString errorOnWorker;
    bool callRan = false;
    const QThread *gui = QCoreApplication::instance()->thread();
    job.Start(nullptr, [&](DatabaseJob::Context &context) {
        for (int i = 0; i < 3; ++i)
            context.Post([&, i] {
                order << QStringLiteral("post %1").arg(i);
                threadsOk << (QThread::currentThread() == gui ? QStringLiteral("gui")
                                                              : QStringLiteral("other"));
            });
        callRan = context.Call([&] {
            order << QStringLiteral("call");
            threadsOk << (QThread::currentThread() == gui ? QStringLiteral("gui")
                                                          : QStringLiteral("other"));
            answer = 42;
        });
        // What the GUI thread wrote in the call is visible here.
        answer += 1;
        try {
            context.Call([] { throw Exception(QStringLiteral("refused on the GUI thread")); });
        } catch (const Exception &e) {
            errorOnWorker = e.Message();
        }
    });
    // Waiting with a local event loop lets the blocking calls run.
    job.WaitForEnd();
    EXPECT_FALSE(job.Error());
    EXPECT_TRUE(callRan);
    EXPECT_EQ(answer, 43);
    EXPECT_EQ(order,
        QStringList({ QStringLiteral("post 0"), QStringLiteral("post 1"), QStringLiteral("post 2"),
            QStringLiteral("call") }));
    EXPECT_EQ(threadsOk, QStringList(4, QStringLiteral("gui")));
    EXPECT_EQ(errorOnWorker, QStringLiteral("refused on the GUI thread"));
}

TEST_F(DatabaseJobTest, ADetachedJobRunsNoHandOverAndReleasesAWaitingWorker)
{
    DatabaseJob job;
    Finished seen;
    watch(job, seen);
    std::atomic<bool> waiting = false;
    bool callResult = true;
    bool laterCall = true;
    bool posted = false;
    bool called = false;
    job.Start(nullptr, [&](DatabaseJob::Context &context) {
        waiting = true;
        callResult = context.Call([&] { called = true; });
        laterCall = context.Call([&] { called = true; });
        context.Post([&] { posted = true; });
    });
    // The worker is blocked in its call, which no event loop serves yet.
    QDeadlineTimer deadline(60000);
    while (!waiting && !deadline.hasExpired())
        QThread::msleep(2);
    ASSERT_TRUE(waiting);
    QThread::msleep(20);
    job.Detach();
    job.WaitForEnd();
    EXPECT_FALSE(called);
    EXPECT_FALSE(callResult);
    EXPECT_FALSE(laterCall);
    QCoreApplication::processEvents();
    EXPECT_FALSE(posted);
    // The finished signal still comes.
    EXPECT_EQ(seen.count, 1);
    EXPECT_FALSE(seen.error);
}

TEST_F(DatabaseJobTest, DeletingARunningJobStopsAndJoinsItsWorker)
{
    // A worker blocked in a slow statement: the delete breaks it.
    {
        std::atomic<bool> leftCall = false;
        auto job = std::make_unique<DatabaseJob>();
        bool finishedSeen = false;
        QObject::connect(job.get(), &DatabaseJob::finished, [&] { finishedSeen = true; });
        job->Start(session.get(), [&](DatabaseJob::Context &context) {
            try {
                RunSql(*context.Session(), QStringLiteral("begin dbms_lock.sleep(60); end;"));
            } catch (...) {
                leftCall = true;
                throw;
            }
        });
        ASSERT_TRUE(waitForCall());
        job.reset();
        // Broken off: a call that ran its minute to the end would have left without an error.
        EXPECT_TRUE(leftCall);
        QCoreApplication::processEvents();
        EXPECT_FALSE(finishedSeen);
        expectSessionUsable();
    }
    // A worker that makes its call only after the delete's break went out (it had passed its
    // last look at the stop flag): that break found no call, so it is sent again while the
    // delete waits, instead of the delete waiting out the call.
    {
        std::atomic<bool> leftCall = false;
        auto job = std::make_unique<DatabaseJob>();
        job->Start(session.get(), [&](DatabaseJob::Context &context) {
            while (!context.StopRequested())
                QThread::msleep(1);
            QThread::msleep(300);
            try {
                RunSql(*context.Session(), QStringLiteral("begin dbms_lock.sleep(60); end;"));
            } catch (...) {
                leftCall = true;
                throw;
            }
        });
        job.reset();
        EXPECT_TRUE(leftCall);
        expectSessionUsable();
    }
    // A worker blocked in a call to the GUI thread, which is busy deleting the job.
    {
        std::atomic<bool> waiting = false;
        std::atomic<bool> ended = false;
        bool called = false;
        auto job = std::make_unique<DatabaseJob>();
        job->Start(nullptr, [&](DatabaseJob::Context &context) {
            waiting = true;
            context.Call([&] { called = true; });
            while (!context.StopRequested())
                QThread::msleep(1);
            ended = true;
        });
        QDeadlineTimer deadline(60000);
        while (!waiting && !deadline.hasExpired())
            QThread::msleep(2);
        ASSERT_TRUE(waiting);
        job.reset();
        EXPECT_TRUE(ended);
        QCoreApplication::processEvents();
        EXPECT_FALSE(called);
    }
}
