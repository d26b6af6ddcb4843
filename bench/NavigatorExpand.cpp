// Expanding an owner of 100,000 tables in the navigator tree as the navigator window shows it
// (every kind of object, so the expansion runs one catalogue query per kind), from the expansion
// to the last node of every category existing, next to a plain fetch of the same rows (the
// tree's own catalogue queries for the owner, every row read as text) in the same process, in
// five rounds that run both sides alternately; the ratio is judged on the process's processor
// time (the reads run on a worker and in the stand-in), median of the rounds. And the
// longest stretch the GUI thread was busy in one go while the tree read and built its nodes:
// the most processor time one event took on the GUI thread, from the application's dispatch of
// it to its return (timers, posted node batches, paints, everything the loop delivered).
//
// Printed beside it for information: the most processor time the GUI thread was charged between
// two ticks of a 2 ms timer, and the same for a thread that does nothing but sleep 2 ms at a
// time during the expansion. On a virtual machine the second is far from zero (a sleeping
// thread was seen charged 20 to 60 ms between two ticks: time the host held the processor is
// counted to the thread that had it), so the tick measure cannot tell the tree's work from the
// host's and the aim is judged on the events: the longest event of all rounds, the first
// included, as a user meets it (what the sleeping thread was charged is printed beside it).
//
//   bench_NavigatorExpand [tables]     (default 100000; the owner is made once per run)
//
// Also printed: the expansion's own wall time against the aim of one second (meant for 35,000
// tables: bench_NavigatorExpand 35000).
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
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int rounds = 5;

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

// Every kind of object, as the navigator window shows them.
qd::TQDOracleObjectSet allKinds()
{
    qd::TQDOracleObjectSet all = 0;
    for (int kind = 0; kind < qd::OracleObjectKindCount; ++kind)
        all |= qd::OracleObjectBit(qd::TQDOracleObjects(kind));
    return all;
}

struct PlainTimes {
    double ms = 0;
    double cpuMs = 0; // the process's
    int tables = 0; // rows of the tables' query
    int rows = 0; // rows of all queries
};

// The plain side: the tree's catalogue queries for the owner (one per kind it lists from the
// catalogue), every row read as text.
PlainTimes plainFetch()
{
    PlainTimes times;
    auto session = logOn(owner, owner);
    QElapsedTimer timer;
    const double cpu = (qd::bench::ProcessCpuClockSeconds() * 1e3);
    timer.start();
    for (int k = 0; k < qd::OracleObjectKindCount; ++k) {
        const auto kind = qd::TQDOracleObjects(k);
        const qd::TOracleObjectKind &row = qd::OracleObjectKinds(kind);
        if (!row.InCatalogue || row.ListQuery.isEmpty())
            continue;
        qd::TOracleQuery query;
        query.SetSession(session.get());
        query.SetStringFieldsOnly(true);
        query.SetReadBuffer(25);
        query.SQL().SetText(row.ListQuery);
        qd::SetStringVariable(query, QStringLiteral("obj_owner"), owner);
        query.Execute();
        QStringList names;
        while (!query.Eof()) {
            names.append(query.FieldAsString(0));
            query.Next();
        }
        query.Close();
        times.rows += int(names.size());
        if (kind == qd::ooTable)
            times.tables = int(names.size());
    }
    times.ms = timer.nsecsElapsed() / 1e6;
    times.cpuMs = (qd::bench::ProcessCpuClockSeconds() * 1e3) - cpu;
    session->LogOff();
    return times;
}

// The application, timing the events it dispatches while measuring is on: the longest one in
// processor time (nested dispatches count in the outermost).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool measuring = false;
    double longestEventMs = 0;
    double longestEventWallMs = 0;
    int longestEventType = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const int type = event->type(); // the event may be gone after its dispatch
        const double start = qd::bench::ThreadCpuMs();
        QElapsedTimer wall;
        wall.start();
        bool result = false;
        try {
            result = QApplication::notify(receiver, event);
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
        const double ms = qd::bench::ThreadCpuMs() - start;
        longestEventWallMs = std::max(longestEventWallMs, wall.nsecsElapsed() / 1e6);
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
    double cpuMs = 0; // the process's
    double longestEventMs = 0; // the most processor time one event took on the GUI thread
    double longestEventWallMs = 0; // the most wall time one event took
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
// read; then the owner is expanded and the clock runs until the owner is read (every category's
// query done, its nodes built) with its last table node existing.
bool treeExpand(int expected, TreeTimes &times)
{
    auto session = logOn(QStringLiteral("SYSTEM"), QStringLiteral("MANAGER"));
    qd::TDBNavTreeView tree;
    tree.resize(400, 700);
    tree.show();
    tree.SetObjects(allKinds());
    tree.SetOracleSession(session.get());
    tree.ReadDatabase();
    while (tree.RunningReads() > 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QTreeWidgetItem *node = topNode(tree, owner);
    if (!node) {
        std::fprintf(stderr, "no owner node %s\n", qPrintable(owner));
        return false;
    }
    QTreeWidgetItem *tables = nullptr;
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0) == qd::OracleObjectKinds(qd::ooTable).PluralCaption)
            tables = node->child(i);
    if (!tables) {
        std::fprintf(stderr, "no tables category under %s\n", qPrintable(owner));
        return false;
    }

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
        if (qd::TDBNavTreeView::OwnerRead(node) && tables->childCount() >= expected
            && tree.RunningReads() == 0) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    std::optional<qd::bench::SleepingThread> sleeper;
    sleeper.emplace();
    application->longestEventMs = 0;
    application->longestEventWallMs = 0;
    application->longestEventType = 0;
    const double cpuStart = (qd::bench::ProcessCpuClockSeconds() * 1e3);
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
    times.cpuMs = (qd::bench::ProcessCpuClockSeconds() * 1e3) - cpuStart;
    times.longestEventMs = application->longestEventMs;
    times.longestEventWallMs = application->longestEventWallMs;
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
    PlainTimes first = plainFetch();
    if (first.tables < count) {
        makeTables(count);
        first = plainFetch();
    }
    std::printf("owner %s with %d tables (%d with the sample's; %d objects listed in all) made in "
                "%.1f s\n",
        qPrintable(owner), count, first.tables, first.rows, setup.elapsed() / 1000.0);
    if (first.tables < count)
        return 1;

    std::vector<double> plainMs, treeMs, plainCpu, treeCpu, events, eventsWall, busy, gaps,
        sleepers;
    std::vector<double> ratioCpu, ratioWall;
    for (int round = 0; round < rounds; ++round) {
        PlainTimes plain;
        TreeTimes t;
        // The side that runs first alternates from round to round.
        if (round % 2 == 0)
            plain = plainFetch();
        if (!treeExpand(first.tables, t)) {
            std::fprintf(stderr, "the tree showed %d of %d tables\n", t.nodes, first.tables);
            return 1;
        }
        if (round % 2 != 0)
            plain = plainFetch();
        plainMs.push_back(plain.ms);
        treeMs.push_back(t.ms);
        plainCpu.push_back(plain.cpuMs);
        treeCpu.push_back(t.cpuMs);
        ratioCpu.push_back(t.cpuMs / plain.cpuMs);
        ratioWall.push_back(t.ms / plain.ms);
        events.push_back(t.longestEventMs);
        eventsWall.push_back(t.longestEventWallMs);
        busy.push_back(t.longestBusyMs);
        gaps.push_back(t.longestGapMs);
        sleepers.push_back(t.sleeperMs);
        std::printf("round %d: plain fetch %8.1f ms (%.1f ms CPU), tree expand %8.1f ms (%.1f ms "
                    "CPU; ratio %.2f CPU, %.2f wall), longest GUI event %.1f ms (type %d); between "
                    "2 ms ticks: GUI thread charged %.1f ms (%.1f ms user), a sleeping thread %.1f "
                    "ms, longest wall gap %.1f ms\n",
            round + 1, plain.ms, plain.cpuMs, t.ms, t.cpuMs, t.cpuMs / plain.cpuMs, t.ms / plain.ms,
            t.longestEventMs, t.longestEventType, t.longestBusyMs, t.longestBusyUserMs, t.sleeperMs,
            t.longestGapMs);
    }
    using qd::bench::SpreadOf;
    std::printf("\nexpand an owner of %d tables (%d objects): %.1f ms wall, %.1f ms CPU; plain "
                "fetch of the same rows: %.1f ms wall, %.1f ms CPU (medians of %d rounds)\n",
        first.tables, first.rows, SpreadOf(treeMs).median, SpreadOf(treeCpu).median,
        SpreadOf(plainMs).median, SpreadOf(plainCpu).median, rounds);
    qd::bench::PrintVerdict(
        "owner expansion in the tree / plain fetch", SpreadOf(ratioCpu), SpreadOf(ratioWall), 2.0);
    // What a user waits for, judged on the wall clock: the owner of a catalogue of 35,000
    // objects is expanded within a second.
    qd::bench::PrintVerdict("owner expansion in the tree", SpreadOf(treeCpu), SpreadOf(treeMs),
        1000.0, qd::bench::AimKind::AtMost, qd::bench::JudgedOn::Wall, " ms");
    qd::bench::PrintWorst("longest GUI event while expanding", events, eventsWall, 50.0);
    std::printf("for information, the most charged between two 2 ms ticks: the GUI thread %.1f "
                "ms, a thread that only sleeps %.1f ms; longest wall gap %.1f ms\n",
        SpreadOf(busy).high, SpreadOf(sleepers).high, SpreadOf(gaps).high);
    return 0;
}
