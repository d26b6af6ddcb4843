// TMemoryData against a std::vector of structs doing the same work in the same process:
// records of five fields appended, sorted on two fields (QTY, then NAME in the locale's order,
// creation order last), then located by a partial NAME key, at 500,000 and at 1,000,000 records.
// Both sides run once at each count in each of seven rounds, the order alternating. Prints for
// each step the median over the rounds of the per-round ratio in CPU time and in wall time, and
// the heap bytes per record against the bytes of the values (for information: no aim is set
// against the vector), and how each step grows from one count to the next (the median over the
// rounds of the growth within a round), against the vector's own growth in the same rounds.
//
// Aim: appending grows linearly and sorting as n log n, TMemoryData's CPU time at the larger
// count at most 1.25 times what that growth allows, median of the rounds.
//
// Build with -DQD_BUILD_BENCH=ON; run build/bench/bench_MemoryDataBench [records...], for
// example 1000000 2000000 4000000.
#include "BenchSupport.h"
#include "classlib/MemoryData.h"

#include "classlib/DateTimeFields.h"
#include "classlib/NumericFields.h"
#include "classlib/StringField.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Values {
    std::vector<QString> names;
    std::vector<double> amounts;
    std::vector<double> created;
    std::vector<int> qty;
    std::vector<QString> keys; // partial NAME keys to locate
};

// The same pseudo-random values for both sides, made before timing.
Values makeValues(int count)
{
    Values v;
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < count; ++i) {
        v.names.push_back(QStringLiteral("name%1").arg(next() % 1000000, 7, 10, QLatin1Char('0')));
        v.amounts.push_back((next() % 100000) / 100.0);
        v.created.push_back(45000 + (next() % 3650) + (next() % 86400) / 86400.0);
        v.qty.push_back(static_cast<int>(next() % 100));
    }
    // Keys of records spread over the list, and one that matches nothing.
    for (int i = 1; i <= 9; ++i)
        v.keys.push_back(v.names[static_cast<size_t>(count) * i / 10].left(9));
    v.keys.push_back(QStringLiteral("nomatch"));
    return v;
}

// Bytes in use on the heap, counting the large blocks malloc maps separately (a big vector).
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Wall and CPU seconds of one step, and the pages it touched.
using Times = qd::bench::Times;

class Stopwatch {
public:
    Stopwatch()
        : m_wall(Clock::now())
        , m_cpu(qd::bench::ThreadCpuClockSeconds())
        , m_pages(qd::bench::MinorFaults())
    {
    }
    Times elapsed() const
    {
        return { std::chrono::duration<double>(Clock::now() - m_wall).count(),
            qd::bench::ThreadCpuClockSeconds() - m_cpu, qd::bench::MinorFaults() - m_pages };
    }

private:
    Clock::time_point m_wall;
    double m_cpu;
    double m_pages;
};

struct Result {
    Times append;
    Times sort;
    Times locate;
    double bytesPerRecord = 0;
    int found = 0;
};

// ---- The baseline: a vector of structs.

struct Row {
    qint32 id;
    QString name;
    double amount;
    double created;
    qint32 qty;
};

Result runVector(const Values &v)
{
    Result r;
    const size_t before = heapInUse();
    Stopwatch watch;
    // Reserved up front, as the fastest plain vector does when it knows the count: the
    // baseline is the floor of appending, without the copies of a growing array.
    std::vector<Row> rows;
    rows.reserve(v.names.size());
    for (size_t i = 0; i < v.names.size(); ++i)
        // Each side keeps its own copy of the text, as the dataset does.
        rows.push_back(
            Row { static_cast<qint32>(i), QString(v.names[i].unicode(), v.names[i].size()),
                v.amounts[i], v.created[i], v.qty[i] });
    r.append = watch.elapsed();
    r.bytesPerRecord = double(heapInUse() - before) / double(rows.size());

    watch = Stopwatch();
    QCollator collator { QLocale() };
    std::sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        if (a.qty != b.qty)
            return a.qty < b.qty;
        const int c = collator.compare(a.name, b.name);
        if (c != 0)
            return c < 0;
        return a.id < b.id;
    });
    r.sort = watch.elapsed();

    watch = Stopwatch();
    for (const QString &key : v.keys) {
        for (const Row &row : rows) {
            if (row.name.startsWith(key)) {
                ++r.found;
                break;
            }
        }
    }
    r.locate = watch.elapsed();
    return r;
}

// ---- TMemoryData through the dataset interface.

Result runMemoryData(const Values &v)
{
    using namespace qd;
    Result r;
    const size_t before = heapInUse();
    TMemoryData ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("CREATED"), ftDateTime);
    ds.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds.Open();
    TField *id = ds.FieldByName(QStringLiteral("ID"));
    TField *name = ds.FieldByName(QStringLiteral("NAME"));
    TField *amount = ds.FieldByName(QStringLiteral("AMOUNT"));
    TField *created = ds.FieldByName(QStringLiteral("CREATED"));
    TField *qty = ds.FieldByName(QStringLiteral("QTY"));

    Stopwatch watch;
    for (size_t i = 0; i < v.names.size(); ++i) {
        ds.Append();
        id->SetAsInteger(static_cast<int>(i));
        name->SetAsString(v.names[i]);
        amount->SetAsFloat(v.amounts[i]);
        created->SetAsDateTime(v.created[i]);
        qty->SetAsInteger(v.qty[i]);
        ds.Post();
    }
    r.append = watch.elapsed();
    r.bytesPerRecord = double(heapInUse() - before) / double(ds.RecordCount());

    watch = Stopwatch();
    ds.SortByFields(QStringLiteral("QTY;NAME"));
    r.sort = watch.elapsed();

    watch = Stopwatch();
    for (const QString &key : v.keys)
        if (ds.Locate(QStringLiteral("NAME"), key, loPartialKey))
            ++r.found;
    r.locate = watch.elapsed();
    ds.Close();
    return r;
}

constexpr int roundCount = 7;
// Appending grows linearly and sorting as n log n: at most this much more than that.
constexpr double growthAim = 1.25;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Both sides' results of every round at one record count.
struct Rounds {
    int count = 0;
    std::vector<Result> vector, memoryData;

    // The median over the rounds of a step's MemoryData / vector ratio in one round.
    double ratio(Times Result::*step, double Times::*clock) const
    {
        std::vector<double> r;
        for (size_t i = 0; i < vector.size(); ++i)
            r.push_back((memoryData[i].*step).*clock / (vector[i].*step).*clock);
        return median(r);
    }
    // The median over the rounds of one side's time (or pages touched) of a step.
    static double time(
        const std::vector<Result> &side, Times Result::*step, double Times::*clock = &Times::cpu)
    {
        std::vector<double> t;
        for (const Result &r : side)
            t.push_back((r.*step).*clock);
        return median(t);
    }
};

// One round at one record count: both sides, the one that runs first alternating from round to
// round, so neither always meets a fresher heap.
void runRound(const Values &values, int round, Rounds &rounds)
{
    if (round % 2 == 0) {
        rounds.vector.push_back(runVector(values));
        rounds.memoryData.push_back(runMemoryData(values));
    } else {
        rounds.memoryData.push_back(runMemoryData(values));
        rounds.vector.push_back(runVector(values));
    }
    if (rounds.vector.back().found != rounds.memoryData.back().found)
        std::printf("MISMATCH: vector found %d keys, TMemoryData %d\n", rounds.vector.back().found,
            rounds.memoryData.back().found);
}

void printRounds(const Rounds &rounds, const Values &values)
{
    // Bytes of the values: two 32-bit integers, two doubles and the name's UTF-8 text.
    const double valueBytes = 4 + 8 + 8 + 4 + double(values.names[0].toUtf8().size());
    std::printf("%d records of five fields (%d rounds)\n", rounds.count, roundCount);
    std::printf("%-28s %12s %12s %12s %12s %12s %12s\n", "step, MemoryData / vector",
        "CPU vector s", "CPU Memory s", "CPU ratio", "wall ratio", "pages vector", "pages Memory");
    auto line = [&](const char *step, Times Result::*member) {
        std::printf("%-28s %12.4f %12.4f %12.2f %12.2f %12.0f %12.0f\n", step,
            Rounds::time(rounds.vector, member), Rounds::time(rounds.memoryData, member),
            rounds.ratio(member, &Times::cpu), rounds.ratio(member, &Times::wall),
            Rounds::time(rounds.vector, member, &Times::pages),
            Rounds::time(rounds.memoryData, member, &Times::pages));
    };
    line("append", &Result::append);
    line("sort on QTY;NAME", &Result::sort);
    line("locate 10 partial keys", &Result::locate);
    const double memoryBytes = rounds.memoryData.front().bytesPerRecord;
    std::printf("heap bytes per record: vector %.1f, TMemoryData %.1f; value bytes %.0f "
                "(TMemoryData %.2fx the values)\n",
        rounds.vector.front().bytesPerRecord, memoryBytes, valueBytes, memoryBytes / valueBytes);
}

// How appending and sorting grow from `small` to `large` records, in CPU time: TMemoryData's
// time over what linear (append) or n log n (sort) growth allows, with the aim judged on it; the
// vector's growth in the same rounds is printed beside it, as what the machine itself does with
// a bigger heap (caches, page faults), and so is the growth of the ratio between the two.
bool printGrowth(const Rounds &small, const Rounds &large)
{
    const double n = small.count, m = large.count;
    const double linear = m / n;
    const double nLogN = (m * std::log(m)) / (n * std::log(n));
    // One side's growth within each round: both counts ran in the same round, minutes apart at
    // most, so a machine that grows busier does not pass for growth.
    auto sideGrowth = [&](const std::vector<Result> Rounds::*side, Times Result::*step,
                          double Times::*clock, double expected) {
        std::vector<double> g;
        for (size_t i = 0; i < (small.*side).size() && i < (large.*side).size(); ++i)
            g.push_back(
                ((large.*side)[i].*step).*clock / ((small.*side)[i].*step).*clock / expected);
        return qd::bench::SpreadOf(std::move(g));
    };
    bool allHold = true;
    auto growth = [&](const char *what, Times Result::*step, bool sort) {
        const double expected = sort ? nLogN : linear;
        const qd::bench::Spread cpu = sideGrowth(&Rounds::memoryData, step, &Times::cpu, expected);
        const qd::bench::Spread wall
            = sideGrowth(&Rounds::memoryData, step, &Times::wall, expected);
        const double vector = sideGrowth(&Rounds::vector, step, &Times::cpu, expected).median;
        const double ratioGrowth = large.ratio(step, &Times::cpu) / small.ratio(step, &Times::cpu);
        const std::string label = std::string(what) + ", time at " + std::to_string(large.count)
            + " records over " + (sort ? "n log n" : "linear") + " growth from "
            + std::to_string(small.count);
        // The same growth of the times net of the pages each touched.
        std::vector<double> netCpu, netWall;
        for (size_t i = 0; i < small.memoryData.size() && i < large.memoryData.size(); ++i) {
            const Times a = qd::bench::NetOfPages(small.memoryData[i].*step);
            const Times b = qd::bench::NetOfPages(large.memoryData[i].*step);
            netCpu.push_back(b.cpu / a.cpu / expected);
            netWall.push_back(b.wall / a.wall / expected);
        }
        qd::bench::PagesTouched pages;
        char touched[160];
        std::snprintf(touched, sizeof touched,
            "the pages touched, %.0f a round at %d records and %.0f at %d (medians)",
            Rounds::time(large.memoryData, step, &Times::pages), large.count,
            Rounds::time(small.memoryData, step, &Times::pages), small.count);
        pages.touched = touched;
        pages.netCpu = qd::bench::SpreadOf(netCpu);
        pages.netWall = qd::bench::SpreadOf(netWall);
        allHold &= qd::bench::PrintVerdict(label.c_str(), cpu, wall, growthAim,
            qd::bench::AimKind::AtMost, qd::bench::JudgedOn::Cpu, "", pages);
        std::printf("  (the vector's growth in the same rounds %.2f, growth of the ratio to the "
                    "vector %.2f, CPU time; for information)\n",
            vector, ratioGrowth);
    };
    growth("TMemoryData append", &Result::append, false);
    growth("TMemoryData sort on QTY;NAME", &Result::sort, true);
    return allHold;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1000, std::atoi(argv[i])));
    if (counts.empty())
        counts = { 500000, 1000000 };
    std::vector<Values> values;
    std::vector<Rounds> all(counts.size());
    for (size_t c = 0; c < counts.size(); ++c) {
        values.push_back(makeValues(counts[c]));
        all[c].count = counts[c];
    }
    // Every count in every round, so that the growth from one count to the next compares runs
    // made side by side.
    for (int round = 0; round < roundCount; ++round)
        for (size_t c = 0; c < counts.size(); ++c)
            runRound(values[c], round, all[c]);
    for (size_t c = 0; c < counts.size(); ++c)
        printRounds(all[c], values[c]);
    bool allHold = true;
    for (size_t i = 1; i < all.size(); ++i)
        allHold &= printGrowth(all[i - 1], all[i]);
    return allHold ? 0 : 1;
}
