// The stand-in's data dictionary as the catalogue grows: at 5,000 and 35,000 objects of one owner
// (and a larger size on request), (1) the navigator's expansion of that owner: every catalogue
// query the tree runs for an owner's categories (tables, views, materialized views, packages,
// procedures, functions, triggers, types, sequences), with the owner bound, as the tree sends them
// through TOracleSession, every row read; and (2) the cost of DDL: creating and dropping a table,
// per statement. Five rounds at each size, the side that runs first alternating; processor time
// of the process (the stand-in runs in it) beside wall time. Printed for information: a logon of
// another user, whose session reads the owner's schema when it attaches the owner's file.
//
// Aim: the owner of a 35,000-object catalogue expands within 1 s: a user waits for every
// expansion, so it is judged on the longest of the rounds, the first included, in CPU time.
//
// For information, with no aim: how DDL grows, a statement at the largest size measured against
// one at 5,000. The program's own part of it holds nothing that grows with the schema; the rest is
// the stand-in's SQLite, which keeps all of a schema file's tables in one catalogue and walks it at
// every CREATE or DROP (see "Data definition costs more as a schema grows" in standin/README.md).
// A product running against a server does not meet it, and a user of the demo database waits
// some milliseconds for a CREATE TABLE among 35,000 tables, so no aim is set on what only the
// stand-in's storage decides.
//
//   bench_CatalogueGrowth [largest]     (default 35000: the sizes are 5000, 35000 and this)
//
// Making the catalogue costs what its DDL costs, which grows with the catalogue: 35,000 objects
// take a few minutes, 100,000 over an hour. With QD_BENCH_CATALOGUE_HOME set, that folder is the
// stand-in's home and is kept, so a later run finds the owner's tables there (and its DDL is then
// measured in a session that did not make them).
#include "BenchSupport.h"

#include "browsers/OracleDescribe.h"
#include "browsers/OracleObjectKinds.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int rounds = 5;
constexpr int ddlPerRound = 200; // tables made and dropped again in one round
constexpr double expandAimMs = 1000; // at 35,000 objects

const QString owner = QStringLiteral("DEMO");

std::unique_ptr<qd::TOracleSession> logOn(const QString &user = owner)
{
    auto session = std::make_unique<qd::TOracleSession>();
    session->SetLogonUsername(user);
    session->SetLogonPassword(user);
    session->SetLogonDatabase(QStringLiteral("DEMO"));
    session->LogOn();
    return session;
}

void run(qd::TOracleSession &session, const QString &sql)
{
    qd::TOracleQuery query;
    query.SetSession(&session);
    query.SQL().SetText(sql);
    query.Execute();
}

// The owner's objects as the catalogue counts them.
int objectCount(qd::TOracleSession &session)
{
    auto query = qd::NewDictionaryQuery(
        session, QStringLiteral("select count(*) from all_objects where owner = :obj_owner"));
    qd::SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
    query->Execute();
    const int count = query->FieldAsString(0).toInt();
    query->Close();
    return count;
}

// Wall and processor time and the pages touched, all of the whole process (the stand-in works
// on the session's thread, its SQLite on its own).
struct Times {
    double wallMs = 0;
    double cpuMs = 0;
    double pages = 0;
    int rows = 0;
};

// The tree's queries for an owner's categories, each on its own dictionary query with the owner
// bound, every row read as text.
Times expandOwner(qd::TOracleSession &session)
{
    Times times;
    QElapsedTimer timer;
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    const double cpu = (qd::bench::ProcessCpuClockSeconds() * 1e3);
    timer.start();
    for (int k = 0; k < qd::OracleObjectKindCount; ++k) {
        const qd::TOracleObjectKind &kind = qd::OracleObjectKinds(qd::TQDOracleObjects(k));
        if (!kind.InCatalogue || kind.ListQuery.isEmpty())
            continue;
        auto query = qd::NewDictionaryQuery(session, kind.ListQuery);
        qd::SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
        query->Execute();
        while (!query->Eof()) {
            times.rows += query->FieldAsString(0).isEmpty() ? 0 : 1;
            query->Next();
        }
        query->Close();
    }
    times.wallMs = timer.nsecsElapsed() / 1e6;
    times.cpuMs = (qd::bench::ProcessCpuClockSeconds() * 1e3) - cpu;
    times.pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - pages;
    return times;
}

// A logon and logoff of another user of the alias, whose session attaches the owner's file.
Times otherLogOn()
{
    Times times;
    QElapsedTimer timer;
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    const double cpu = (qd::bench::ProcessCpuClockSeconds() * 1e3);
    timer.start();
    auto other = logOn(QStringLiteral("HR"));
    run(*other, QStringLiteral("select count(*) from dual"));
    other->LogOff();
    times.wallMs = timer.nsecsElapsed() / 1e6;
    times.cpuMs = (qd::bench::ProcessCpuClockSeconds() * 1e3) - cpu;
    times.pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - pages;
    return times;
}

// One round of DDL: ddlPerRound tables made, then dropped; per statement.
Times ddlRound(qd::TOracleSession &session, int round)
{
    Times times;
    QElapsedTimer timer;
    const double pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    const double cpu = (qd::bench::ProcessCpuClockSeconds() * 1e3);
    timer.start();
    for (int i = 0; i < ddlPerRound; ++i)
        run(session,
            QStringLiteral("create table probe_%1_%2 (id number(9) primary key, name varchar2(30))")
                .arg(round)
                .arg(i));
    for (int i = 0; i < ddlPerRound; ++i)
        run(session, QStringLiteral("drop table probe_%1_%2").arg(round).arg(i));
    times.wallMs = timer.nsecsElapsed() / 1e6 / (2 * ddlPerRound);
    times.cpuMs = ((qd::bench::ProcessCpuClockSeconds() * 1e3) - cpu) / (2 * ddlPerRound);
    times.pages
        = (qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - pages) / (2 * ddlPerRound);
    return times;
}

// Grows the owner's catalogue to `objects` with tables of two columns.
void grow(qd::TOracleSession &session, int objects, int &next)
{
    int have = objectCount(session);
    while (have < objects) {
        const int batch = std::min(5000, objects - have);
        for (int i = 0; i < batch; ++i)
            run(session,
                QStringLiteral("create table cat_%1 (id number, name varchar2(30))")
                    .arg(++next, 6, 10, QLatin1Char('0')));
        have = objectCount(session);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    // Growing to the largest size takes many minutes: each line shows as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int largest = qd::bench::RowCountArgument(argc, argv, 35000);
    std::optional<qd::bench::TempHome> temporaryHome;
    if (const char *kept = std::getenv("QD_BENCH_CATALOGUE_HOME")) {
        std::filesystem::create_directories(kept);
        setenv("QD_HOME", kept, 1);
        unsetenv("QD_STANDIN_CONFIG");
    } else {
        temporaryHome.emplace("/tmp/qd-bench-catalogue-XXXXXX");
    }
    qd::SetOCIDLL(QStringLiteral(QD_STANDIN_PATH));
    auto session = logOn();

    std::vector<int> sizes = { 5000, 35000, largest };
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    int next = 0;
    std::vector<Times> ddlAtSmallest, ddlAtLargest; // each round's, at the two ends
    bool allHold = true;
    for (const int size : sizes) {
        QElapsedTimer growth;
        growth.start();
        grow(*session, size, next);
        const int objects = objectCount(*session);
        std::printf("\n%d objects of %s (grown in %.1f s)\n", objects, qPrintable(owner),
            growth.elapsed() / 1000.0);
        std::vector<double> expandWall, expandCpu, expandPages, ddlWall, ddlCpu, ddlPages,
            logOnWall, logOnCpu, logOnPages;
        std::vector<Times> ddlRounds;
        int rows = 0;
        for (int round = 0; round < rounds; ++round) {
            // The side that runs first alternates from round to round.
            Times e, d;
            if (round % 2 == 0)
                e = expandOwner(*session);
            d = ddlRound(*session, round);
            if (round % 2 != 0)
                e = expandOwner(*session);
            rows = e.rows;
            const Times l = otherLogOn();
            logOnWall.push_back(l.wallMs);
            logOnCpu.push_back(l.cpuMs);
            logOnPages.push_back(l.pages);
            expandWall.push_back(e.wallMs);
            expandCpu.push_back(e.cpuMs);
            expandPages.push_back(e.pages);
            ddlWall.push_back(d.wallMs);
            ddlCpu.push_back(d.cpuMs);
            ddlPages.push_back(d.pages);
            ddlRounds.push_back(d);
            std::printf("round %d: owner expansion %.1f ms (%.1f ms CPU, %d names, %.0f pages "
                        "touched); DDL %.3f ms a statement (%.3f ms CPU, %.1f pages touched)\n",
                round + 1, e.wallMs, e.cpuMs, e.rows, e.pages, d.wallMs, d.cpuMs, d.pages);
        }
        using qd::bench::SpreadOf;
        const std::string expandLabel = "owner expansion at " + std::to_string(objects)
            + " objects (" + std::to_string(rows) + " names)";
        if (size == 35000) {
            allHold &= qd::bench::PrintWorst(
                expandLabel.c_str(), expandCpu, expandWall, expandAimMs, " ms", expandPages);
            const qd::bench::Spread wall = SpreadOf(expandWall), cpu = SpreadOf(expandCpu);
            std::printf(
                "  (median of the rounds %.1f ms CPU, %.1f ms wall)\n", cpu.median, wall.median);
        } else {
            const qd::bench::Spread wall = SpreadOf(expandWall), cpu = SpreadOf(expandCpu);
            std::printf("%s: %.1f ms wall (range %.1f-%.1f), %.1f ms CPU (range %.1f-%.1f), "
                        "median of %d rounds; %.0f pages touched\n",
                expandLabel.c_str(), wall.median, wall.low, wall.high, cpu.median, cpu.low,
                cpu.high, rounds, SpreadOf(expandPages).median);
        }
        const qd::bench::Spread cpu = SpreadOf(ddlCpu), wall = SpreadOf(ddlWall);
        std::printf("DDL at %d objects: %.3f ms a statement wall (range %.3f-%.3f), %.3f ms CPU "
                    "(range %.3f-%.3f), median of %d rounds of %d creates and drops; %.1f pages "
                    "touched a statement\n",
            objects, wall.median, wall.low, wall.high, cpu.median, cpu.low, cpu.high, rounds,
            ddlPerRound, SpreadOf(ddlPages).median);
        const qd::bench::Spread logOnCpuSpread = SpreadOf(logOnCpu),
                                logOnWallSpread = SpreadOf(logOnWall);
        std::printf("logon of another user at %d objects: %.1f ms wall (range %.1f-%.1f), %.1f ms "
                    "CPU (range %.1f-%.1f), median of %d rounds; %.0f pages touched\n",
            objects, logOnWallSpread.median, logOnWallSpread.low, logOnWallSpread.high,
            logOnCpuSpread.median, logOnCpuSpread.low, logOnCpuSpread.high, rounds,
            SpreadOf(logOnPages).median);
        if (size == sizes.front())
            ddlAtSmallest = ddlRounds;
        if (size == sizes.back())
            ddlAtLargest = ddlRounds;
    }
    if (ddlAtSmallest.size() == ddlAtLargest.size() && !ddlAtSmallest.empty()) {
        // Round by round: each round at the largest size against the same round at the smallest.
        std::vector<double> cpuRatios, wallRatios, netRatios;
        for (size_t i = 0; i < ddlAtSmallest.size(); ++i) {
            cpuRatios.push_back(ddlAtLargest[i].cpuMs / ddlAtSmallest[i].cpuMs);
            wallRatios.push_back(ddlAtLargest[i].wallMs / ddlAtSmallest[i].wallMs);
            const auto net = [](const Times &t) {
                return t.cpuMs - qd::bench::PagesCpuSeconds(t.pages) * 1e3;
            };
            netRatios.push_back(net(ddlAtLargest[i]) / net(ddlAtSmallest[i]));
        }
        std::printf("\n");
        const std::string label = "DDL cost a statement at " + std::to_string(sizes.back())
            + " objects / at " + std::to_string(sizes.front()) + " objects";
        const qd::bench::Spread cpu = qd::bench::SpreadOf(cpuRatios),
                                wall = qd::bench::SpreadOf(wallRatios);
        std::printf("%s: %.2f (for information) CPU time, median of %zu rounds, range %.2f-%.2f; "
                    "wall time %.2f (range %.2f-%.2f); net of the pages touched at %.0f ns each "
                    "%.2f\n",
            label.c_str(), cpu.median, cpu.count, cpu.low, cpu.high, wall.median, wall.low,
            wall.high, qd::bench::FreshPageCost().cpuNs, qd::bench::SpreadOf(netRatios).median);
        std::printf("  why it grows: the stand-in's SQLite keeps all of a schema file's tables in "
                    "one catalogue and walks it at every CREATE or DROP: it clears every table's "
                    "cached foreign-key triggers when the schema's version changes (about half "
                    "of the processor time at 35,000 tables) and reads every row of its "
                    "catalogue table, which has no index on names; the stand-in changes the "
                    "schema's version once a statement and adds no read of its own "
                    "(standin/README.md, \"Data definition costs more as a schema grows\")\n");
    }
    session->LogOff();
    return allHold ? 0 : 1;
}
