// Escape in a worksheet during a long statement: the time from the key to the worksheet being
// idle again (the run ended, its commands enabled), over rounds of a PL/SQL busy loop and of a
// huge CONNECT BY count, each round pressing Escape at another moment of the statement. After
// every round the session runs a query, so a cancel that leaves it unusable shows.
//
// The aim is at most one second every time: judged on the longest round, in wall time (the
// user waits on the clock, not on the processor).
#include "BenchSupport.h"

#include "classlib/DataSetModel.h"
#include "oracle/OracleClientLibrary.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int defaultRounds = 10;
constexpr double aimMs = 1000;

struct Statement {
    const char *label;
    const char *text;
};

const Statement statements[] = {
    { "PL/SQL busy loop",
        "declare\n  n number := 0;\nbegin\n  loop\n    n := n + 1;\n  end loop;\n"
        "end;\n/\n" },
    { "CONNECT BY count", "select count(*) from dual connect by level <= 2000000000;\n" },
};

// Serves events until the worksheet is idle or timeoutMs pass; false on the timeout.
bool waitIdle(qd::TSQLForm *form, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (form->Running()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// One round: runs the statement, presses Escape after delayMs and returns the milliseconds
// from the key to idle (and in `pages` the pages the process touched meanwhile); negative when
// the run did not start, did not end or broke the session.
double cancelRound(qd::TSQLForm *form, const Statement &statement, int delayMs, double &pages)
{
    form->Editor()->setText(QString::fromLatin1(statement.text));
    form->RunSQL(qd::kpmAll, 0);
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < delayMs)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    if (!form->Running()) {
        std::fprintf(stderr, "%s: the statement ended on its own\n", statement.label);
        return -1;
    }
    QElapsedTimer timer;
    const double pagesBefore = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    timer.start();
    QTest::keyClick(form->Editor()->control(), Qt::Key_Escape);
    if (!waitIdle(form, 60000)) {
        std::fprintf(
            stderr, "%s: Escape did not end the statement within a minute\n", statement.label);
        return -1;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - pagesBefore;
    form->Editor()->setText(QStringLiteral("select 'alive' from dual"));
    form->RunSQL(qd::kpmAll, 0);
    if (!waitIdle(form, 10000) || form->GridModel()->rowCount() != 1) {
        std::fprintf(stderr, "%s: the session is not usable after the cancel\n", statement.label);
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless a platform is named, so the same rounds can run on a desktop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    int rounds = defaultRounds;
    if (argc > 1) {
        rounds = std::atoi(argv[1]);
        if (rounds < 5 || rounds > 1000) {
            std::fprintf(stderr, "%s: the round count must be from 5 to 1000\n", argv[0]);
            return 2;
        }
    }
    const qd::bench::TempHome home("/tmp/qd-bench-cancel-XXXXXX");
    qd::SetOCIDLL(QStringLiteral(QD_STANDIN_PATH));
    qd::TSQLForm *form = qd::TSQLForm::CreateWorksheet(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        QString(), false);
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();

    bool allHold = true;
    for (const Statement &statement : statements) {
        std::vector<double> times, pages;
        for (int round = 0; round < rounds; ++round) {
            // Escape at another moment each round: early in the call, and well into it.
            const int delayMs = 150 + (round * 97) % 700;
            double touched = 0;
            const double ms = cancelRound(form, statement, delayMs, touched);
            if (ms < 0) {
                delete form;
                return 1;
            }
            times.push_back(ms);
            pages.push_back(touched);
        }
        const double longestPages
            = pages[size_t(std::max_element(times.begin(), times.end()) - times.begin())];
        const qd::bench::Spread spread = qd::bench::SpreadOf(times);
        const bool holds = spread.high <= aimMs;
        allHold = allHold && holds;
        std::printf("Escape to idle, %s: %.0f ms longest (aim: at most %.0f ms every time; %s) "
                    "wall time over %zu rounds; min %.0f ms, median %.0f ms, max %.0f ms; the "
                    "longest touched %.0f pages (the process's), net of them at %.0f ns each "
                    "%.0f ms\n",
            statement.label, spread.high, aimMs, holds ? "holds" : "MISSED", spread.count,
            spread.low, spread.median, spread.high, longestPages, qd::bench::FreshPageCost().wallNs,
            spread.high - qd::bench::PagesWallSeconds(longestPages) * 1e3);
    }
    delete form;
    return allHold ? 0 : 3;
}
