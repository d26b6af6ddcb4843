// Expanding an owner of 100,000 tables in the navigator tree, from the expansion to the last
// node existing, next to a plain fetch of the same rows (the tree's own catalogue query, every
// row read as text) in the same process, in rounds that run both sides alternately; and the
// longest stretch the GUI thread was busy in one go while the tree read and built its nodes: the
// most processor time the GUI thread used between two ticks of a 2 ms timer (the longest wall
// gap between ticks is printed beside it; on a loaded machine it also counts the time the
// thread waited for a processor).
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

struct TreeTimes {
    double ms = 0;
    double longestBusyMs = 0; // the GUI thread's processor time between two ticks
    double longestBusyUserMs = 0; // of which in user space (the rest: the kernel, page faults)
    double longestGapMs = 0; // wall time between two ticks (includes waiting for a processor)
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
    clock.start();
    ticks.start();
    lastTick = clock.nsecsElapsed();
    lastCpu = qd::bench::ThreadCpuMs();
    lastUser = threadUserMs();
    node->setExpanded(true);
    loop.exec();
    times.ms = clock.nsecsElapsed() / 1e6;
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
    QApplication app(argc, argv);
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

    std::vector<double> plain, tree, ratio, busy, gaps;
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
        busy.push_back(t.longestBusyMs);
        gaps.push_back(t.longestGapMs);
        std::printf("round %d: plain fetch %8.1f ms, tree expand %8.1f ms (ratio %.2f), "
                    "longest GUI-busy stretch %.1f ms (%.1f ms of it in user space; longest gap "
                    "between ticks %.1f ms)\n",
            round + 1, plainMs, t.ms, t.ms / plainMs, t.longestBusyMs, t.longestBusyUserMs,
            t.longestGapMs);
    }
    const double r = median(ratio);
    const double b = *std::max_element(busy.begin(), busy.end());
    std::printf("\nexpand an owner of %d tables: %.1f ms, plain fetch of the same rows: %.1f ms "
                "(medians of %d rounds)\n",
        rows, median(tree), median(plain), rounds);
    std::printf(
        "ratio tree / plain fetch: %.2f (aim at most 2): %s\n", r, r <= 2.0 ? "met" : "NOT MET");
    std::printf("longest GUI-busy stretch: %.1f ms (aim at most 50): %s; longest gap between "
                "ticks %.1f ms\n",
        b, b <= 50.0 ? "met" : "NOT MET", *std::max_element(gaps.begin(), gaps.end()));
    return 0;
}
