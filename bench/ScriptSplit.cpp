// Throughput of the script splitter on generated scripts of 10,000, 25,000 and 50,000
// statements (SQL with quotes and comments, PL/SQL blocks ending in "/", SET, DEFINE and "@"
// lines, substitution and bind variables), next to a plain scan of the same bytes for line
// breaks in the same process. The time covers what a run does: the editor text split into
// classified statements, and the same from a list of the lines (the text made into lines in the
// timed part). Eleven rounds, each running every size and way once, the order alternating from
// round to round; medians of the time per MB in CPU time beside wall time.
//
// Aim: growth is linear, the time per MB at 50,000 statements at most 1.25 times that at 10,000,
// CPU time, median of the rounds' ratios, for the split of the text and for the split from its
// lines. The first split of a fresh process and the ratio to the plain scan are for information.
#include "BenchSupport.h"
#include "script/KXScript.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int roundCount = 11;
constexpr double growthAim = 1.25;

QString generateScript(int statements)
{
    static const char *const pieces[] = {
        "select e.ename, 'a;b' as x, d.dname -- who works where; really\n"
        "  from emp e join dept d on d.deptno = e.deptno\n"
        " where e.sal > &min_sal and e.job <> 'it''s' /* not ; this */;\n",
        "/* bulk raise */ update emp set sal = sal * 1.1 where deptno = :dept;\n",
        "begin\n"
        "  dbms_output.put_line('started; ' || to_char(sysdate, 'HH24:MI'));\n"
        "  for r in (select empno from emp) loop\n"
        "    null; -- nothing yet\n"
        "  end loop;\n"
        "end;\n"
        "/\n",
        "set serveroutput on size 100000\n",
        "define min_sal = '1500'\n",
        "insert into audit_log (id, text) values (audit_seq.nextval, q'[it's done; ok]');\n",
        "create or replace procedure p_&&name (a number) is\n"
        "begin\n"
        "  delete from t where id = a;\n"
        "end;\n"
        "/\n",
        "@sub\n",
        "-- a line of its own\n"
        "exec dbms_lock.sleep(0.01);\n",
        "merge into t using s on (t.id = s.id)\n"
        "  when matched then update set t.v = s.v\n"
        "  when not matched then insert (id, v) values (s.id, s.v);\n",
    };
    constexpr int kinds = int(sizeof(pieces) / sizeof(pieces[0]));
    QString text;
    for (int i = 0; i < statements; ++i)
        text += QString::fromUtf8(pieces[(i * 7) % kinds]);
    return text;
}

} // namespace

int main()
{
    qd::bench::PrintFreshPageCost();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QFile sub(dir.filePath(QStringLiteral("sub.sql")));
    if (!sub.open(QIODevice::WriteOnly))
        return 1;
    sub.write("select 1 from dual;\n");
    sub.close();
    QDir::setCurrent(dir.path());

    // Every statement's lines and first word are read once, as the runner reads them.
    auto count = [](const qd::TKXScript &script) {
        int statements = 0;
        qsizetype characters = 0;
        for (const qd::TKXStatement *s = script.Head(); s; s = s->Next) {
            ++statements;
            for (int k = 0; k < s->LineCount(); ++k)
                characters += s->Line(k).size();
            if (s->WordCount() > 0)
                characters += s->Word(0).size();
        }
        return std::make_pair(statements, characters);
    };
    auto splitText = [&](const QString &text) {
        qd::TKXScript script;
        script.SetCurrentDir(dir.path() + QLatin1Char('/'));
        script.Parse(text, qd::kpmAll, 0, 5);
        const auto found = count(script);
        script.Clear();
        return found;
    };
    auto splitLines = [&](const QString &text) {
        qd::TStringList lines;
        lines.SetText(text);
        qd::TKXScript script;
        script.SetCurrentDir(dir.path() + QLatin1Char('/'));
        script.Parse(lines, qd::kpmAll, 0, 5);
        const auto found = count(script);
        script.Clear();
        return found;
    };

    struct Size {
        int statements;
        QString text;
        QByteArray bytes;
        double megabytes;
    };
    std::vector<Size> sizes;
    for (const int statements : { 10000, 25000, 50000 }) {
        Size s { statements, generateScript(statements), {}, 0 };
        s.bytes = s.text.toUtf8();
        s.megabytes = double(s.bytes.size()) / (1024.0 * 1024.0);
        sizes.push_back(std::move(s));
    }

    // What a user's first run costs: the first split of a fresh process, which also meets the
    // allocator giving freed memory back to the system and faulting it in again.
    {
        const Size &s = sizes.front();
        const qd::bench::Times first = qd::bench::TimeOnce([&] { splitText(s.text); });
        std::printf("first split of a fresh process, %d statements: %.1f ms CPU, %.1f ms wall "
                    "(%.1f MB/s CPU; for information), %.0f pages touched\n",
            s.statements, first.cpu * 1e3, first.wall * 1e3, s.megabytes / first.cpu, first.pages);
    }

    // Each side is one way of reading one size, timed per megabyte: the editor text split, the
    // same from a list of its lines (the text made into lines in the timed part), and a plain
    // scan of the bytes for line breaks. Every side runs once a round, the order alternating.
    enum Way { Split, FromLines, Scan, WayCount };
    static const char *const wayNames[] = { "split", "split from lines", "scan for line breaks" };
    std::vector<qd::bench::Rounds::Side> sides;
    for (const Size &s : sizes) {
        const std::pair<int, qsizetype> found = splitText(s.text);
        const std::pair<int, qsizetype> fromLines = splitLines(s.text);
        if (found.first < s.statements || found != fromLines) {
            std::fprintf(stderr, "only %d of %d statements split (%d from lines)\n", found.first,
                s.statements, fromLines.first);
            return 1;
        }
        sides.push_back([&]() -> std::optional<qd::bench::Times> {
            const qd::bench::Times t = qd::bench::TimeOnce([&] { splitText(s.text); });
            return qd::bench::Times { t.wall / s.megabytes, t.cpu / s.megabytes,
                t.pages / s.megabytes };
        });
        sides.push_back([&]() -> std::optional<qd::bench::Times> {
            const qd::bench::Times t = qd::bench::TimeOnce([&] { splitLines(s.text); });
            return qd::bench::Times { t.wall / s.megabytes, t.cpu / s.megabytes,
                t.pages / s.megabytes };
        });
        sides.push_back([&]() -> std::optional<qd::bench::Times> {
            volatile qsizetype breaks = 0;
            const qd::bench::Times t = qd::bench::TimeOnce(
                [&] { breaks = std::count(s.bytes.cbegin(), s.bytes.cend(), '\n'); });
            return qd::bench::Times { t.wall / s.megabytes, t.cpu / s.megabytes,
                t.pages / s.megabytes };
        });
    }
    qd::bench::Rounds rounds;
    rounds.Run(sides, roundCount);
    const auto side = [](size_t size, Way way) { return size * WayCount + way; };

    std::printf("%d interleaved rounds; medians (ranges) of the time per MB:\n", roundCount);
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::printf("%d statements, %.2f MB:\n", sizes[i].statements, sizes[i].megabytes);
        for (int way = 0; way < WayCount; ++way) {
            const qd::bench::Spread cpu = rounds.SpreadOfSide(
                side(i, Way(way)), [](const qd::bench::Times &t) { return t.cpu * 1e3; });
            const qd::bench::Spread wall = rounds.SpreadOfSide(
                side(i, Way(way)), [](const qd::bench::Times &t) { return t.wall * 1e3; });
            const qd::bench::Spread pages = rounds.SpreadOfSide(
                side(i, Way(way)), [](const qd::bench::Times &t) { return t.pages; });
            std::printf("  %-21s %8.3f ms/MB CPU (%.3f-%.3f), %8.3f ms/MB wall (%.3f-%.3f); "
                        "%.3f us a statement CPU; %.1f pages touched/MB\n",
                wayNames[way], cpu.median, cpu.low, cpu.high, wall.median, wall.low, wall.high,
                cpu.median * sizes[i].megabytes * 1e3 / sizes[i].statements, pages.median);
        }
        const std::string label
            = "split / plain scan at " + std::to_string(sizes[i].statements) + " statements";
        const qd::bench::Spread cpu
            = rounds.RatioSpread(side(i, Split), side(i, Scan), qd::bench::JudgedOn::Cpu);
        const qd::bench::Spread wall
            = rounds.RatioSpread(side(i, Split), side(i, Scan), qd::bench::JudgedOn::Wall);
        std::printf("%s: %.1f (for information) CPU time, median of %zu rounds, range "
                    "%.1f-%.1f; wall time %.1f (range %.1f-%.1f)\n",
            label.c_str(), cpu.median, cpu.count, cpu.low, cpu.high, wall.median, wall.low,
            wall.high);
    }

    // Linear growth: the time per MB of the largest script against the smallest's, round by
    // round.
    bool allHold = true;
    const size_t largest = sizes.size() - 1;
    for (const Way way : { Split, FromLines }) {
        const std::string label = std::string(wayNames[way]) + ", time per MB at "
            + std::to_string(sizes[largest].statements) + " statements / at "
            + std::to_string(sizes[0].statements);
        allHold &= rounds.PrintRatio(label.c_str(), side(largest, way), side(0, way), growthAim);
    }
    return allHold ? 0 : 1;
}
