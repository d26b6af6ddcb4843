// Expanding an owner of a catalogue of 35,000 objects (a first argument gives another count) in
// the navigator tree as the navigator window shows it: every kind of object, so the expansion
// runs one catalogue query per kind; the owner holds tables (60%), views (20%), sequences (10%),
// procedures and functions (5% each). Timed from the click to the last node of every category
// existing, next to a plain fetch of the same rows (the tree's own catalogue queries for the
// owner, every row read as text, on a session that has read the catalogue once as the tree's
// has) in the same process, in seven rounds that run both sides alternately. Each round is
// printed as it ends.
//
// Verdicts: the ratio tree / plain fetch on the process's processor time (the reads run on a
// worker and in the stand-in), median of the rounds; the expansion itself against the aim of one
// second, judged on its worst round in processor time (a user meets every round), wall time
// beside it; and the longest stretch the GUI thread was busy in one go while the tree read and
// built its nodes: the most processor time one event took on the GUI thread, from the
// application's dispatch of it to its return (timers, posted node batches, paints, everything
// the loop delivered), the longest of all rounds, the first included.
//
// Printed beside it for information: the most processor time the GUI thread was charged between
// two ticks of a 2 ms timer, and the same for a thread that does nothing but sleep 2 ms at a
// time during the expansion. On a virtual machine the second is far from zero (a sleeping
// thread was seen charged 20 to 60 ms between two ticks: time the host held the processor is
// counted to the thread that had it), so the tick measure cannot tell the tree's work from the
// host's and the aim is judged on the events.
//
//   bench_NavigatorExpand [objects]     (default 35000)
//
// Making the catalogue takes minutes, so the stand-in's home that holds it is kept in
// ~/.cache/quarlodesk-bench/ (or $XDG_CACHE_HOME), named by the object count and the version of
// the generator below, and made only when it is missing or does not hold the objects. With
// QD_BENCH_NAV_HOME set, that folder is the home instead.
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
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int rounds = 7;
// Raised whenever the catalogue made below (or the stand-in's files) change: a kept home of an
// older version is made again.
constexpr int catalogueVersion = 2;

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

// The objects of each kind the owner is given for a catalogue of `count`.
struct Catalogue {
    int tables, views, sequences, procedures, functions;
};

Catalogue catalogueOf(int count)
{
    Catalogue c {};
    c.views = count / 5;
    c.sequences = count / 10;
    c.procedures = count / 20;
    c.functions = count / 20;
    c.tables = count - c.views - c.sequences - c.procedures - c.functions;
    return c;
}

// The owner's objects, made through the server's own SQL: one block that creates them in loops.
void makeCatalogue(const Catalogue &c)
{
    auto session = logOn(owner, owner);
    qd::TOracleQuery block;
    block.SetSession(session.get());
    block.SQL().SetText(QStringLiteral(
        "begin\n"
        "  for i in 1 .. %1 loop\n"
        "    execute immediate 'create table nav_' || lpad(i, 6, '0') || ' (id number)';\n"
        "  end loop;\n"
        "  for i in 1 .. %2 loop\n"
        "    execute immediate 'create view nav_v' || lpad(i, 6, '0')\n"
        "      || ' as select id from nav_' || lpad(i, 6, '0');\n"
        "  end loop;\n"
        "  for i in 1 .. %3 loop\n"
        "    execute immediate 'create sequence nav_s' || lpad(i, 6, '0');\n"
        "  end loop;\n"
        "  for i in 1 .. %4 loop\n"
        "    execute immediate 'create procedure nav_p' || lpad(i, 6, '0')\n"
        "      || ' is begin null; end;';\n"
        "  end loop;\n"
        "  for i in 1 .. %5 loop\n"
        "    execute immediate 'create function nav_f' || lpad(i, 6, '0')\n"
        "      || ' return number is begin return ' || i || '; end;';\n"
        "  end loop;\n"
        "end;")
                            .arg(c.tables)
                            .arg(c.views)
                            .arg(c.sequences)
                            .arg(c.procedures)
                            .arg(c.functions));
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
    double pages = 0; // touched by the process
    std::array<int, qd::OracleObjectKindCount> perKind {}; // rows of each kind's query
    int rows = 0; // rows of all queries
};

// The plain side: the tree's catalogue queries for the owner (one per kind it lists from the
// catalogue), every row read as text, on a session logged on as the tree's is and that has read
// the catalogue once (the tree reads the owners before it is clicked), so both sides find the
// server's catalogue loaded.
PlainTimes plainFetch()
{
    PlainTimes times;
    auto session = logOn(QStringLiteral("SYSTEM"), QStringLiteral("MANAGER"));
    {
        qd::TOracleQuery owners;
        owners.SetSession(session.get());
        owners.SQL().SetText(QStringLiteral("select distinct owner from all_objects"));
        owners.Execute();
        while (!owners.Eof())
            owners.Next();
    }
    QElapsedTimer timer;
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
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
        times.perKind[k] = int(names.size());
    }
    times.ms = timer.nsecsElapsed() / 1e6;
    times.cpuMs = (qd::bench::ProcessCpuClockSeconds() * 1e3) - cpu;
    times.pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - pages;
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
    double longestEventPages = 0; // the pages the longest event touched on the GUI thread
    int longestEventType = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const int type = event->type(); // the event may be gone after its dispatch
        const double pages = qd::bench::MinorFaults();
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
            longestEventPages = qd::bench::MinorFaults() - pages;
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
    double pages = 0; // touched by the process
    double longestEventPages = 0; // touched by the longest event
    double longestEventMs = 0; // the most processor time one event took on the GUI thread
    double longestEventWallMs = 0; // the most wall time one event took
    int longestEventType = 0;
    double longestBusyMs = 0; // the GUI thread's processor time between two ticks
    double longestBusyUserMs = 0; // of which in user space (the rest: the kernel, page faults)
    double longestGapMs = 0; // wall time between two ticks (includes waiting for a processor)
    double sleeperMs = 0; // what a sleeping thread was charged between two wake-ups at most
    int nodes = 0; // object nodes shown, of
    int expectedNodes = 0;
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
bool treeExpand(const std::array<int, qd::OracleObjectKindCount> &expected, TreeTimes &times)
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
    // Each category node with the number of objects its query lists.
    std::vector<std::pair<QTreeWidgetItem *, int>> categories;
    for (int i = 0; i < node->childCount(); ++i)
        for (int k = 0; k < qd::OracleObjectKindCount; ++k)
            if (node->child(i)->text(0)
                == qd::OracleObjectKinds(qd::TQDOracleObjects(k)).PluralCaption)
                categories.emplace_back(node->child(i), expected[k]);
    if (categories.size() < 5) {
        std::fprintf(stderr, "%zu categories under %s\n", categories.size(), qPrintable(owner));
        return false;
    }
    const auto nodesShown = [&] {
        int shown = 0;
        for (const auto &[category, count] : categories)
            shown += std::min(category->childCount(), count);
        return shown;
    };
    int expectedNodes = 0;
    for (const auto &category : categories)
        expectedNodes += category.second;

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
        if (qd::TDBNavTreeView::OwnerRead(node) && tree.RunningReads() == 0
            && nodesShown() == expectedNodes) {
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
    application->longestEventPages = 0;
    const double pagesStart = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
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
    times.pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - pagesStart;
    times.longestEventPages = application->longestEventPages;
    times.longestEventMs = application->longestEventMs;
    times.longestEventWallMs = application->longestEventWallMs;
    times.longestEventType = application->longestEventType;
    times.sleeperMs = sleeper->LongestMs();
    sleeper.reset();
    times.longestBusyMs = longestBusy;
    times.longestBusyUserMs = longestBusyUser;
    times.longestGapMs = longestGap;
    times.nodes = nodesShown();
    times.expectedNodes = expectedNodes;
    tree.EndReads();
    tree.SetOracleSession(nullptr);
    session->LogOff();
    return done;
}

// The folder kept for the catalogue's stand-in home.
std::filesystem::path cachedHome(int count)
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    const char *home = std::getenv("HOME");
    const std::filesystem::path base = cache && *cache ? std::filesystem::path(cache)
        : home && *home                                ? std::filesystem::path(home) / ".cache"
                                                       : std::filesystem::temp_directory_path();
    return base / "quarlodesk-bench"
        / ("navigator-v" + std::to_string(catalogueVersion) + "-" + std::to_string(count));
}

void useHome(const std::filesystem::path &path)
{
    setenv("QD_HOME", path.c_str(), 1);
}

// Whether the first fetch found every object the catalogue is made of.
bool holdsCatalogue(const PlainTimes &found, const Catalogue &c)
{
    return found.perKind[qd::ooTable] >= c.tables && found.perKind[qd::ooView] >= c.views
        && found.perKind[qd::ooSequence] >= c.sequences
        && found.perKind[qd::ooProcedure] >= c.procedures
        && found.perKind[qd::ooFunction] >= c.functions;
}

} // namespace

int main(int argc, char **argv)
{
    // Each round's line goes out as it ends, also into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    application = &app;
    qd::bench::PrintFreshPageCost();
    const int count = qd::bench::RowCountArgument(argc, argv, 35000);
    const Catalogue catalogue = catalogueOf(count);
    unsetenv("QD_STANDIN_CONFIG");
    qd::SetOCIDLL(QStringLiteral(QD_STANDIN_PATH));

    QElapsedTimer setup;
    setup.start();
    PlainTimes first;
    std::error_code ignored;
    if (const char *kept = std::getenv("QD_BENCH_NAV_HOME")) {
        std::filesystem::create_directories(kept, ignored);
        useHome(kept);
        first = plainFetch();
        if (!holdsCatalogue(first, catalogue)) {
            makeCatalogue(catalogue);
            first = plainFetch();
        }
    } else {
        const std::filesystem::path home = cachedHome(count);
        bool found = false;
        if (std::filesystem::exists(home / "done")) {
            useHome(home);
            try {
                first = plainFetch();
                found = holdsCatalogue(first, catalogue);
            } catch (...) {
                // Not a home this stand-in can use: made again below.
            }
        }
        if (!found) {
            // Marked done only once whole, so an interrupted run leaves no half catalogue to
            // be taken for a whole one. (The stand-in keeps the home it first saw, so the
            // catalogue is made in place rather than aside and moved.)
            std::printf("making the catalogue of %d objects in %s\n", count, home.c_str());
            std::filesystem::remove_all(home, ignored);
            std::filesystem::create_directories(home, ignored);
            useHome(home);
            makeCatalogue(catalogue);
            first = plainFetch();
            if (holdsCatalogue(first, catalogue))
                std::ofstream(home / "done") << catalogueVersion << "\n";
        }
    }
    std::printf("owner %s: %d tables, %d views, %d sequences, %d procedures, %d functions (%d "
                "objects listed in all), ready in %.1f s\n",
        qPrintable(owner), first.perKind[qd::ooTable], first.perKind[qd::ooView],
        first.perKind[qd::ooSequence], first.perKind[qd::ooProcedure],
        first.perKind[qd::ooFunction], first.rows, setup.elapsed() / 1000.0);
    if (!holdsCatalogue(first, catalogue)) {
        std::fprintf(stderr, "the catalogue lacks objects\n");
        return 1;
    }

    std::vector<double> plainMs, treeMs, plainCpu, treeCpu, events, eventsWall, busy, gaps,
        sleepers;
    std::vector<double> ratioCpu, ratioWall, netRatioCpu, netRatioWall;
    std::vector<double> plainPages, treePages, eventPages;
    for (int round = 0; round < rounds; ++round) {
        PlainTimes plain;
        TreeTimes t;
        // The side that runs first alternates from round to round.
        if (round % 2 == 0)
            plain = plainFetch();
        if (!treeExpand(first.perKind, t)) {
            std::fprintf(stderr, "the tree showed %d of %d objects\n", t.nodes, t.expectedNodes);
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
        plainPages.push_back(plain.pages);
        treePages.push_back(t.pages);
        eventPages.push_back(t.longestEventPages);
        const auto netMs = [](double ms, double pages, bool cpu) {
            return ms
                - (cpu ? qd::bench::PagesCpuSeconds(pages) : qd::bench::PagesWallSeconds(pages))
                * 1e3;
        };
        netRatioCpu.push_back(
            netMs(t.cpuMs, t.pages, true) / netMs(plain.cpuMs, plain.pages, true));
        netRatioWall.push_back(netMs(t.ms, t.pages, false) / netMs(plain.ms, plain.pages, false));
        events.push_back(t.longestEventMs);
        eventsWall.push_back(t.longestEventWallMs);
        busy.push_back(t.longestBusyMs);
        gaps.push_back(t.longestGapMs);
        sleepers.push_back(t.sleeperMs);
        std::printf("round %d: plain fetch %8.1f ms (%.1f ms CPU), tree expand %8.1f ms (%.1f ms "
                    "CPU; ratio %.2f CPU, %.2f wall), longest GUI event %.1f ms (type %d); between "
                    "2 ms ticks: GUI thread charged %.1f ms (%.1f ms user), a sleeping thread %.1f "
                    "ms, longest wall gap %.1f ms; pages touched: plain %.0f, tree %.0f, longest "
                    "event %.0f\n",
            round + 1, plain.ms, plain.cpuMs, t.ms, t.cpuMs, t.cpuMs / plain.cpuMs, t.ms / plain.ms,
            t.longestEventMs, t.longestEventType, t.longestBusyMs, t.longestBusyUserMs, t.sleeperMs,
            t.longestGapMs, plain.pages, t.pages, t.longestEventPages);
    }
    using qd::bench::SpreadOf;
    std::printf("\nexpand an owner of %d objects: %.1f ms wall, %.1f ms CPU; plain "
                "fetch of the same rows: %.1f ms wall, %.1f ms CPU (medians of %d rounds)\n",
        first.rows, SpreadOf(treeMs).median, SpreadOf(treeCpu).median, SpreadOf(plainMs).median,
        SpreadOf(plainCpu).median, rounds);
    qd::bench::PagesTouched pages;
    pages.touched = qd::bench::Rounds::RatioPagesText(
        SpreadOf(treePages).median, SpreadOf(plainPages).median, "a round");
    pages.netCpu = SpreadOf(netRatioCpu);
    pages.netWall = SpreadOf(netRatioWall);
    qd::bench::PrintVerdict("owner expansion in the tree / plain fetch", SpreadOf(ratioCpu),
        SpreadOf(ratioWall), 2.0, qd::bench::AimKind::AtMost, qd::bench::JudgedOn::Cpu, "", pages);
    // What a user waits for: the owner of a catalogue of 35,000 objects is expanded within a
    // second, in every round.
    qd::bench::PrintWorst("owner expansion in the tree", treeCpu, treeMs, 1000.0, " ms", treePages);
    qd::bench::PrintWorst(
        "longest GUI event while expanding", events, eventsWall, 50.0, " ms", eventPages);
    std::printf("for information, the most charged between two 2 ms ticks: the GUI thread %.1f "
                "ms, a thread that only sleeps %.1f ms; longest wall gap %.1f ms\n",
        SpreadOf(busy).high, SpreadOf(sleepers).high, SpreadOf(gaps).high);
    return 0;
}
