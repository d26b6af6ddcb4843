// Expanding an owner of 100,000 tables in the navigator tree, from the expansion to the last
// node existing, next to a plain fetch of the same rows (the tree's own catalogue query, every
// row read as text) in the same process, in rounds that run both sides alternately; and the
// longest stretch the GUI thread was busy in one go while the tree read and built its nodes:
// the most processor time one event took on the GUI thread, from the application's dispatch of
// it to its return (timers, posted node batches, paints, everything the loop delivered).
//
// Printed beside it for information: the most processor time the GUI thread was charged between
// two ticks of a 2 ms timer, and the same for a thread that does nothing but sleep 2 ms at a
// time during the expansion. On a virtual machine the second is far from zero (a sleeping
// thread was seen charged 20 to 60 ms between two ticks: time the host held the processor is
// counted to the thread that had it), so the tick measure cannot tell the tree's work from the
// host's and the aim is judged on the events. Such a charge can land inside an event too (a tick
// handler that only reads two counters was seen charged 44 ms): the verdict takes each round's
// longest event and judges their median over the rounds, and the longest of all is printed
// beside it with what the sleeping thread was charged.
//
//   bench_NavigatorExpand [tables]     (default 100000; the owner is made once per run)
//
// With QD_BENCH_NAV_HOME set, that folder is the stand-in's home and is kept: a later run finds
// the owner's tables there and skips making them (100,000 take many minutes).
#include "BenchSupport.h"
#include "ThreadTimes.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/OracleDescribe.h"
#include "browsers/OracleObjectKinds.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int rounds = 3;

// The calling thread's processor time in user space.
double threadUserMs()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec) * 1e3 + double(usage.ru_utime.tv_usec) / 1e3;
}
const QString owner = QStringLiteral("DEMO");

std::unique_ptr<qd::TOracleSession> logOn(const QString &user, const QString &password)
{
    auto session = std::make_unique<qd::TOracleSession>();
    session->SetThreadSafe(true);
    session->SetLogonUsername(user);
    session->SetLogonPassword(password);
    session->SetLogonDatabase(QStringLiteral("DEMO"));
    session->LogOn();
    return session;
}

// The owner's tables, made through the server's own SQL: one stored procedure that creates
// them in a loop.
void makeTables(int count)
{
    auto session = logOn(owner, owner);
    qd::TOracleQuery block;
    block.SetSession(session.get());
    block.SQL().SetText(QStringLiteral("begin\n"
                                       "  for i in 1 .. %1 loop\n"
                                       "    execute immediate 'create table nav_' || lpad(i, 6, "
                                       "'0') || ' (id number)';\n"
                                       "  end loop;\n"
                                       "end;")
                            .arg(count));
    block.Execute();
    session->LogOff();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The plain side: the tree's catalogue query for the owner's tables, every row read as text.
double plainFetch(int &rows)
{
    auto session = logOn(owner, owner);
    qd::TOracleQuery query;
    query.SetSession(session.get());
    query.SetStringFieldsOnly(true);
    query.SetReadBuffer(25);
    query.SQL().SetText(qd::OracleObjectKinds(qd::ooTable).ListQuery);
    qd::SetStringVariable(query, QStringLiteral("obj_owner"), owner);
    QElapsedTimer timer;
    timer.start();
    query.Execute();
    QStringList names;
    while (!query.Eof()) {
        names.append(query.FieldAsString(0));
        query.Next();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    rows = int(names.size());
    query.Close();
    session->LogOff();
    return ms;
}

// The application, timing the events it dispatches while measuring is on: the longest one in
// processor time (nested dispatches count in the outermost).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool measuring = false;
    double longestEventMs = 0;
    int longestEventType = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const int type = event->type(); // the event may be gone after its dispatch
        const double start = qd::bench::ThreadCpuMs();
        bool result = false;
        try {
            result = QApplication::notify(receiver, event);
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
        const double ms = qd::bench::ThreadCpuMs() - start;
        if (ms > longestEventMs) {
            longestEventMs = ms;
            longestEventType = type;
        }
        return result;
    }

private:
    int m_depth = 0;
};

TimedApplication *application = nullptr;

struct TreeTimes {
    double ms = 0;
    double longestEventMs = 0; // the most processor time one event took on the GUI thread
    int longestEventType = 0;
    double longestBusyMs = 0; // the GUI thread's processor time between two ticks
    double longestBusyUserMs = 0; // of which in user space (the rest: the kernel, page faults)
    double longestGapMs = 0; // wall time between two ticks (includes waiting for a processor)
    double sleeperMs = 0; // what a sleeping thread was charged between two wake-ups at most
    int nodes = 0;
};

QTreeWidgetItem *topNode(const qd::TDBNavTreeView &tree, const QString &text)
{
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (tree.topLevelItem(i)->text(0) == text)
            return tree.topLevelItem(i);
    return nullptr;
}

// The tree's side: the tree logged on as another user (so nothing is read ahead), the owners
// read; then the owner is expanded and the clock runs until its last table node exists.
bool treeExpand(int expected, TreeTimes &times)
{
    auto session = logOn(QStringLiteral("SYSTEM"), QStringLiteral("MANAGER"));
    qd::TDBNavTreeView tree;
    tree.resize(400, 700);
    tree.show();
    tree.SetObjects(qd::OracleObjectBit(qd::ooTable));
    tree.SetOracleSession(session.get());
    tree.ReadDatabase();
    while (tree.RunningReads() > 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QTreeWidgetItem *node = topNode(tree, owner);
    if (!node) {
        std::fprintf(stderr, "no owner node %s\n", qPrintable(owner));
        return false;
    }
    QTreeWidgetItem *tables = node->child(0);

    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(2);
    QElapsedTimer clock;
    qint64 lastTick = 0;
    double lastCpu = 0;
    double lastUser = 0;
    double longestGap = 0;
    double longestBusy = 0;
    double longestBusyUser = 0;
    bool done = false;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = qd::bench::ThreadCpuMs();
        const double user = threadUserMs();
        longestGap = std::max(longestGap, (now - lastTick) / 1e6);
        if (cpu - lastCpu > longestBusy) {
            longestBusy = cpu - lastCpu;
            longestBusyUser = user - lastUser;
        }
        lastTick = now;
        lastCpu = cpu;
        lastUser = user;
        if (tables->childCount() >= expected && tree.RunningReads() == 0) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    std::optional<qd::bench::SleepingThread> sleeper;
    sleeper.emplace();
    application->longestEventMs = 0;
    application->longestEventType = 0;
    clock.start();
    ticks.start();
    lastTick = clock.nsecsElapsed();
    lastCpu = qd::bench::ThreadCpuMs();
    lastUser = threadUserMs();
    application->measuring = true;
    // The expansion itself is the first event: the user's click.
    QTimer::singleShot(0, &tree, [node] { node->setExpanded(true); });
    loop.exec();
    application->measuring = false;
    times.ms = clock.nsecsElapsed() / 1e6;
    times.longestEventMs = application->longestEventMs;
    times.longestEventType = application->longestEventType;
    times.sleeperMs = sleeper->LongestMs();
    sleeper.reset();
    times.longestBusyMs = longestBusy;
    times.longestBusyUserMs = longestBusyUser;
    times.longestGapMs = longestGap;
    times.nodes = tables->childCount();
    tree.EndReads();
    tree.SetOracleSession(nullptr);
    session->LogOff();
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    application = &app;
    const int count = qd::bench::RowCountArgument(argc, argv, 100000);
    std::optional<qd::bench::TempHome> temporaryHome;
    if (const char *kept = std::getenv("QD_BENCH_NAV_HOME")) {
        std::filesystem::create_directories(kept);
        setenv("QD_HOME", kept, 1);
        unsetenv("QD_STANDIN_CONFIG");
    } else {
        temporaryHome.emplace("/tmp/qd-bench-nav-XXXXXX");
    }
    qd::SetOCIDLL(QStringLiteral(QD_STANDIN_PATH));

    QElapsedTimer setup;
    setup.start();
    int rows = 0;
    plainFetch(rows);
    if (rows < count) {
        makeTables(count);
        plainFetch(rows);
    }
    std::printf("owner %s with %d tables (%d with the sample's) made in %.1f s\n",
        qPrintable(owner), count, rows, setup.elapsed() / 1000.0);
    if (rows < count)
        return 1;

    std::vector<double> plain, tree, ratio, events, busy, gaps, sleepers;
    for (int round = 0; round < rounds; ++round) {
        double plainMs = 0;
        TreeTimes t;
        int plainRows = 0;
        // The side that runs first alternates from round to round.
        if (round % 2 == 0)
            plainMs = plainFetch(plainRows);
        if (!treeExpand(rows, t)) {
            std::fprintf(stderr, "the tree showed %d of %d tables\n", t.nodes, rows);
            return 1;
        }
        if (round % 2 != 0)
            plainMs = plainFetch(plainRows);
        plain.push_back(plainMs);
        tree.push_back(t.ms);
        ratio.push_back(t.ms / plainMs);
        events.push_back(t.longestEventMs);
        busy.push_back(t.longestBusyMs);
        gaps.push_back(t.longestGapMs);
        sleepers.push_back(t.sleeperMs);
        std::printf("round %d: plain fetch %8.1f ms, tree expand %8.1f ms (ratio %.2f), longest "
                    "GUI event %.1f ms (type %d); between 2 ms ticks: GUI thread charged %.1f ms "
                    "(%.1f ms user), a sleeping thread %.1f ms, longest wall gap %.1f ms\n",
            round + 1, plainMs, t.ms, t.ms / plainMs, t.longestEventMs, t.longestEventType,
            t.longestBusyMs, t.longestBusyUserMs, t.sleeperMs, t.longestGapMs);
    }
    const double r = median(ratio);
    const double e = median(events);
    std::printf("\nexpand an owner of %d tables: %.1f ms, plain fetch of the same rows: %.1f ms "
                "(medians of %d rounds)\n",
        rows, median(tree), median(plain), rounds);
    std::printf(
        "ratio tree / plain fetch: %.2f (aim at most 2): %s\n", r, r <= 2.0 ? "met" : "NOT MET");
    std::printf("longest GUI event while expanding: %.1f ms processor time, median of the rounds' "
                "longest (aim at most 50): %s; longest of all rounds %.1f ms\n",
        e, e <= 50.0 ? "met" : "NOT MET", *std::max_element(events.begin(), events.end()));
    std::printf("for information, the most charged between two 2 ms ticks: the GUI thread %.1f "
                "ms, a thread that only sleeps %.1f ms; longest wall gap %.1f ms\n",
        *std::max_element(busy.begin(), busy.end()),
        *std::max_element(sleepers.begin(), sleepers.end()),
        *std::max_element(gaps.begin(), gaps.end()));
    return 0;
}
