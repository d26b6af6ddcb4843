// Threaded execution of TOracleQuery against the stand-in: the worker's events, their order
// and thread, errors, a second Execute, breaking a run and destroying the query.

#include "QStringPrinter.h"

#include "OracleSessionTestSupport.h"
#include "common/WaitFor.h"

#include "oracle/OracleQuery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <mutex>

using namespace qd;
using namespace qd::test;

namespace {

// The events of a query, with the thread each one ran on. Handlers may run on the worker.
struct EventLog {
    // Mutable so the const readers can lock it; the fixture's error handler also takes this lock
    // to guard lastErrorMessage, which handlers may write from the worker thread.
    mutable std::mutex mutex;
    QStringList events;
    // Kept parallel to events: entry i is the thread that added events[i], which is why add
    // appends both under one lock and clear empties both together.
    QList<Qt::HANDLE> threads;
    // Counted on add, so waitFinished can poll a number instead of scanning the list on every
    // check.
    int finished = 0;

    void add(const QString &event)
    {
        std::lock_guard lock(mutex);
        events << event;
        threads << QThread::currentThreadId();
        if (event == QStringLiteral("Finished"))
            ++finished;
    }
    // Returns a copy taken under the lock, so a test can compare or filter it while handlers keep
    // appending.
    QStringList all() const
    {
        std::lock_guard lock(mutex);
        return events;
    }
    int finishedCount() const
    {
        std::lock_guard lock(mutex);
        return finished;
    }
    // QList::value gives a default-constructed handle for an index past the end, so a missing
    // event shows up as a failed comparison rather than a crash.
    Qt::HANDLE threadOf(int index) const
    {
        std::lock_guard lock(mutex);
        return threads.value(index);
    }
    // Resets everything, including the Finished count, so a second run in the same test starts
    // waiting from zero.
    void clear()
    {
        std::lock_guard lock(mutex);
        events.clear();
        threads.clear();
        finished = 0;
    }
};

class QueryThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseSessionStandin();
        SetLogon(session, QStringLiteral("scott"), QStringLiteral("tiger"));
        session.LogOn();
        query = std::make_unique<TOracleQuery>();
        query->SetSession(&session);
        query->SetThreaded(true);
        watch(*query);
        // Loads the same library the session uses, to reach its row-delay setter, which takes a
        // service context and a delay. The ASSERTs in SetUp stop the test before a null function
        // pointer could be called.
        void *module = dlopen(standinLibraryPath().toLocal8Bit().constData(), RTLD_NOW);
        ASSERT_NE(module, nullptr);
        setRowDelay = reinterpret_cast<int (*)(void *, int)>(dlsym(module, "qdsi_set_row_delay"));
        ASSERT_NE(setRowDelay, nullptr);
        ASSERT_TRUE(hooks.complete());
    }
    void TearDown() override
    {
        // The query is destroyed before the session logs off, so no run of it is still using the
        // connection when the logoff happens.
        query.reset();
        session.LogOff();
    }

    // Each handler appends one tag. A Record tag carries the first field of the current row, so
    // the test checks the row order as well as the event order.
    void watch(TOracleQuery &q)
    {
        q.BeforeQuery = [this](TOracleQuery *) { log.add(QStringLiteral("BeforeQuery")); };
        q.AfterQuery = [this](TOracleQuery *) { log.add(QStringLiteral("AfterQuery")); };
        q.OnThreadExecuted = [this](TOracleQuery *) { log.add(QStringLiteral("Executed")); };
        q.OnThreadRecord = [this](TOracleQuery *sender) {
            log.add(QStringLiteral("Record ") + sender->FieldAsString(0));
        };
        // The code goes into the log and the message into its own field, under the log's mutex,
        // because this may run on the worker.
        q.OnThreadError = [this](TOracleQuery *, int code, const QString &message) {
            log.add(QStringLiteral("Error %1").arg(code));
            std::lock_guard lock(log.mutex);
            lastErrorMessage = message;
        };
        q.OnThreadFinished = [this](TOracleQuery *) { log.add(QStringLiteral("Finished")); };
    }
    // Polls until at least count Finished events have been logged and returns what waitFor
    // returns. The tests assert that result, so a run that never finishes fails the test instead
    // of hanging it.
    bool waitFinished(int count = 1)
    {
        return waitFor([&] { return log.finishedCount() >= count; });
    }

    TOracleSession session;
    std::unique_ptr<TOracleQuery> query;
    EventLog log;
    QString lastErrorMessage;
    StandinHooks hooks;
    int (*setRowDelay)(void *, int) = nullptr;
};

// The events of a complete run of the three-row dept query used below: one Record per row in
// deptno order, then AfterQuery and Finished.
const QStringList threeRowEvents = { "BeforeQuery", "Executed", "Record FINANCE",
    "Record LABORATORY", "Record LOGISTICS", "AfterQuery", "Finished" };

TEST_F(QueryThread, EventsComeInOrderOnTheThreadTheSettingNames)
{
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    // The same checks run twice, once with events delivered to this thread and once with them left
    // on the worker.
    for (const bool synchronized : { true, false }) {
        SCOPED_TRACE(synchronized ? "synchronized" : "on the worker");
        log.clear();
        query->SetThreadSynchronized(synchronized);
        // Two rows per fetch for three rows means a fetch of two and then a fetch of one, so
        // Record events continue across a buffer refill.
        query->SetReadBuffer(2); // the rows cross an array boundary
        query->SQL().SetText(
            QStringLiteral("select dname from dept where deptno <= 30 order by deptno"));
        query->Execute();
        // Right after Execute the worker may already be running, but an Executed event meant for
        // this thread cannot have been delivered until the wait below lets it through.
        if (synchronized) { // a synchronised event needs this thread's event loop
            EXPECT_FALSE(log.all().contains(QStringLiteral("Executed")));
        }
        ASSERT_TRUE(waitFinished());
        EXPECT_EQ(log.all(), threeRowEvents);
        const Qt::HANDLE worker = log.threadOf(0);
        EXPECT_NE(worker, mainThread); // BeforeQuery runs inside the run, on the worker
        for (int i = 0; i < threeRowEvents.size(); ++i) {
            // Only BeforeQuery (index 0) and AfterQuery stay on the worker in both modes. Every
            // other event moves to the main thread when synchronised. For example, entry 2,
            // "Record FINANCE", is expected on mainThread in the first pass and on the worker in
            // the second.
            const bool threadEvent = i != 0 && threeRowEvents[i] != QStringLiteral("AfterQuery");
            EXPECT_EQ(log.threadOf(i), threadEvent && synchronized ? mainThread : worker)
                << threeRowEvents[i].toStdString();
        }
        EXPECT_TRUE(query->Eof());
        EXPECT_EQ(query->RowsProcessed(), 3);
    }
}

TEST_F(QueryThread, AParseErrorReportsTheErrorThenFinishesAndTheQueryRunsAgain)
{
    // "frm" makes the statement fail to parse, so the run never reaches Executed or any Record.
    query->SQL().SetText(QStringLiteral("select ename frm emp"));
    query->Execute();
    ASSERT_TRUE(waitFinished());
    const QStringList events = log.all();
    ASSERT_EQ(events.size(), 4) << events.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(events[0], QStringLiteral("BeforeQuery"));
    EXPECT_EQ(events[1], QStringLiteral("AfterQuery")); // from the error path
    EXPECT_TRUE(events[2].startsWith(QStringLiteral("Error ")));
    EXPECT_NE(events[2], QStringLiteral("Error 0")); // the server's error code
    EXPECT_TRUE(lastErrorMessage.startsWith(QStringLiteral("ORA-")))
        << lastErrorMessage.toStdString();
    EXPECT_EQ(events[3], QStringLiteral("Finished"));
    // Kept so the next run can be checked against it.
    const Qt::HANDLE worker = log.threadOf(0);

    log.clear();
    query->SQL().SetText(
        QStringLiteral("select dname from dept where deptno <= 30 order by deptno"));
    query->Execute();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(log.all(), threeRowEvents);
    EXPECT_EQ(log.threadOf(0), worker); // the same worker serves every run
}

TEST_F(QueryThread, AnExceptionOfAHandlerEndsTheRunAsAnErrorWithCodeZero)
{
    // Throws on the first row. The expected log shows the run stopping there and reporting the
    // exception as an error with code 0, carrying the exception's message.
    query->OnThreadRecord = [this](TOracleQuery *) {
        log.add(QStringLiteral("Record"));
        throw Exception(QStringLiteral("handler gave up"));
    };
    query->SQL().SetText(QStringLiteral("select ename from emp"));
    query->Execute();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(
        log.all(), QStringList({ "BeforeQuery", "Executed", "Record", "Error 0", "Finished" }));
    EXPECT_EQ(lastErrorMessage, QStringLiteral("handler gave up"));
}

TEST_F(QueryThread, ASecondExecuteWhileRunningRaisesAndABreakEndsTheFetch)
{
    // A per-row delay keeps the run alive long enough for the two calls below to arrive while it
    // is still going.
    setRowDelay(session.ServiceContext(), 200);
    query->SetReadBuffer(1); // one row per fetch: the run is inside a fetch most of the time
    query->SQL().SetText(QStringLiteral("select ename from emp order by ename"));
    query->Execute();
    // Both Execute and Describe must be refused with the same message while a run is in progress.
    for (const auto &call : std::vector<std::function<void()>> {
             [&] { query->Execute(); }, [&] { query->Describe(); } }) {
        try {
            call();
            ADD_FAILURE() << "a second call while the run lasts must raise";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Query thread is still in progress"));
        }
    }
    // Let a row or two through, then break the running fetch.
    ASSERT_TRUE(waitFor([&] { return log.all().size() >= 3; }));
    ASSERT_TRUE(waitFor([&] {
        if (hooks.callInProgress(session.ServiceContext()) == 1)
            session.BreakExecution();
        return log.finishedCount() >= 1;
    }));
    // The delay is cleared so the follow-up run below completes quickly.
    setRowDelay(session.ServiceContext(), 0);
    const QStringList events = log.all();
    // 1013 is the Oracle code for a user-requested cancel.
    EXPECT_TRUE(events.contains(QStringLiteral("Error 1013"))) << events.join('|').toStdString();
    EXPECT_EQ(events.last(), QStringLiteral("Finished"));
    // Fewer than eight Record events is taken as the sign that the break cut the fetch short.
    EXPECT_LT(events.filter(QStringLiteral("Record ")).size(), 8); // the run did not finish

    // The session and the query are usable again.
    log.clear();
    query->SQL().SetText(
        QStringLiteral("select dname from dept where deptno <= 30 order by deptno"));
    query->Execute();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(log.all(), threeRowEvents);
}

TEST_F(QueryThread, ABreakEndsAFetchThatWouldNeverReturn)
{
    query->SetThreadSynchronized(false);
    query->SQL().SetText(QStringLiteral("select ename from emp"));
    // After this, the next fetch returns only when it is broken. The 0 is the hook's success
    // result.
    ASSERT_EQ(hooks.blockNextFetch(session.ServiceContext()), 0);
    query->Execute();
    ASSERT_TRUE(waitFor([&] {
        if (hooks.callInProgress(session.ServiceContext()) == 1)
            session.BreakExecution();
        return log.finishedCount() >= 1;
    }));
    // No Executed and no Record appear: the run goes straight from BeforeQuery to AfterQuery and
    // reports the break as 1013.
    EXPECT_EQ(log.all(), QStringList({ "BeforeQuery", "AfterQuery", "Error 1013", "Finished" }));
}

TEST_F(QueryThread, ExecuteFromTheFinishedHandlerStartsTheNextRun)
{
    for (const bool synchronized : { true, false }) {
        SCOPED_TRACE(synchronized ? "synchronized" : "on the worker");
        log.clear();
        query->SetThreadSynchronized(synchronized);
        int runs = 0;
        // Re-executes from inside the Finished handler. The runs counter stops this after three
        // runs, and in the synchronised pass the call comes from the main thread rather than the
        // worker.
        query->OnThreadFinished = [&](TOracleQuery *sender) {
            log.add(QStringLiteral("Finished"));
            if (++runs < 3)
                sender->Execute();
        };
        query->SQL().SetText(QStringLiteral("select ename from emp where deptno = 10"));
        query->Execute();
        ASSERT_TRUE(waitFinished(3));
        // The condition is never true, so this is simply a short wait that gives a fourth run time
        // to show up if one were started.
        waitFor([] { return false; }, 100); // no fourth run follows
        EXPECT_EQ(log.all().count(QStringLiteral("Executed")), 3);
        EXPECT_EQ(log.finishedCount(), 3);
    }
}

TEST_F(QueryThread, NoExecuteIsLostWhileTheWorkerFinishes)
{
    // Every Execute the query accepts gets its run, even one that arrives in the moment
    // between the end of a run and the worker going idle.
    query->SetThreadSynchronized(false);
    // With no record handler and a one-row query, each run is short, which makes an Execute
    // arriving just as the worker winds down more likely.
    query->OnThreadRecord = nullptr;
    query->SQL().SetText(QStringLiteral("select 1 from dual"));
    int accepted = 0;
    QDeadlineTimer deadline(60000);
    // Calls Execute as fast as the loop allows. A refusal with the in-progress message is the only
    // failure tolerated. The deadline bounds the loop if acceptances stop coming.
    while (accepted < 200 && !deadline.hasExpired()) {
        try {
            query->Execute();
            ++accepted;
        } catch (const Exception &e) {
            ASSERT_EQ(e.Message(), QStringLiteral("Query thread is still in progress"));
        }
    }
    ASSERT_EQ(accepted, 200);
    // Each accepted Execute must produce exactly one Finished.
    EXPECT_TRUE(waitFor([&] { return log.finishedCount() == accepted; }))
        << log.finishedCount() << " of " << accepted << " runs finished";
}

TEST_F(QueryThread, DestroyingTheQueryFiresNothingMore)
{
    // Never run, and idle after a run: nothing fires.
    auto fresh = std::make_unique<TOracleQuery>();
    // Set up like the fixture's query but never executed, then destroyed; it must log nothing.
    fresh->SetSession(&session);
    fresh->SetThreaded(true);
    watch(*fresh);
    fresh.reset();
    query->SQL().SetText(QStringLiteral("select ename from emp where deptno = 10"));
    query->Execute();
    ASSERT_TRUE(waitFinished());
    log.clear();
    query.reset();
    // A plain wait that gives any late event from the destroyed query the chance to appear.
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(log.all().isEmpty()) << log.all().join('|').toStdString();

    // In the middle of a run, while the worker waits for a synchronised record event: the
    // run stops and Finished never comes.
    query = std::make_unique<TOracleQuery>();
    query->SetSession(&session);
    query->SetThreaded(true);
    // One row per fetch with a short delay, so the worker is always either fetching or waiting to
    // deliver a Record.
    query->SetReadBuffer(1);
    watch(*query);
    setRowDelay(session.ServiceContext(), 20);
    query->SQL().SetText(QStringLiteral("select ename from emp order by ename"));
    query->Execute();
    ASSERT_TRUE(waitFor([&] { return log.all().filter(QStringLiteral("Record ")).size() >= 1; }));
    // This thread sleeps without processing events, so a synchronised Record event cannot be
    // delivered and the worker is left waiting on it.
    QDeadlineTimer wait(200);
    while (!wait.hasExpired()) // the worker fetches the next row and waits for this thread
        QThread::msleep(5);
    // Destroyed while the worker waits. Only the one Record already delivered may appear, and
    // Finished must never come.
    query.reset();
    setRowDelay(session.ServiceContext(), 0);
    waitFor([] { return false; }, 100);
    const QStringList events = log.all();
    EXPECT_FALSE(events.contains(QStringLiteral("Finished"))) << events.join('|').toStdString();
    EXPECT_EQ(events.filter(QStringLiteral("Record ")).size(), 1);
}

} // namespace
