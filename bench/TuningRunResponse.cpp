// A tuning run over a big project, in the tuning window offscreen on the stand-in's demo
// database: a project of 2,000 statements is opened, a run gets the plan of each (the step that
// hands the window a result per statement at the stand-in's pace), and meanwhile a thread types a
// key every 5 ms through the window system's queue. The longest time a key waits to reach the
// window is the figure, from Begin Tune to the run's end: the aim is 100 ms at most. Beside it,
// the longest wait of as long a spell of typing while no run goes on.
//
// Arguments: the statement count (default 2000) and "execute" to time each statement's rows as
// well (many more calls per statement).
#include "BenchSupport.h"
#include "GuiWaits.h"

#include "editor/SQLEditor.h"
#include "oracle/OracleClientLibrary.h"
#include "tools/tuning/PowerTune.h"
#include "tools/tuning/TuningProjectFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace qd;

namespace {

constexpr double AimMs = 100;

struct Spell {
    double longestMs = 0;
    double seconds = 0;
};

// Types keys while running() holds (or for seconds when no run is given).
template <typename Running> Spell typeWhile(TPowerTune &window, Running running, double seconds)
{
    Spell s;
    qd::bench::KeyTypist typist(window.windowHandle(), window.Editor(), Qt::Key_Shift);
    QElapsedTimer clock;
    clock.start();
    typist.Start();
    qd::bench::RunUntil([&] { return !running(); }, seconds);
    s.seconds = clock.nsecsElapsed() / 1e9;
    typist.Stop();
    qd::bench::RunUntil([&] { return typist.ArrivedCount() >= typist.Sent(); }, 10);
    s.longestMs = typist.Longest() * 1e3;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 2000;
    bool execute = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "execute") == 0)
            execute = true;
        else
            count = std::atoi(argv[i]);
    }
    if (count < 1 || count > 100000) {
        std::fprintf(stderr, "%s: the statement count must be from 1 to 100000\n", argv[0]);
        return 2;
    }
    qd::bench::PrintFreshPageCost();
    const qd::bench::TempHome home("/tmp/qd-bench-tuning-XXXXXX");
    SetOCIDLL(QStringLiteral(QD_STANDIN_PATH));

    TTuningProject project;
    for (int i = 0; i < count; ++i) {
        TTuningStatement statement;
        statement.name = QStringLiteral("S%1").arg(i);
        statement.text = QStringLiteral("select ename, sal from emp where empno = %1").arg(i);
        project.statements.push_back(statement);
    }
    const QString file
        = QDir(QString::fromStdString(home.Path())).filePath(QStringLiteral("big.ptp"));
    WriteTuningProject(file, project);

    auto *window = new TPowerTune(nullptr,
        TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        nullptr, file);
    window->resize(1000, 700);
    window->show();
    qd::bench::RunUntil([] { return false; }, 0.3);
    if (window->StatementList()->count() != count) {
        std::fprintf(stderr, "the project did not open whole\n");
        return 1;
    }
    window->Check(QStringLiteral("chkRunQueries"))->setChecked(execute);
    window->RunQueriesClicked();
    window->Check(QStringLiteral("chkFirstTwice"))->setChecked(false);

    const Spell idle = typeWhile(
        *window, [] { return true; }, 2.0);
    if (!window->BeginTune()) {
        std::fprintf(stderr, "the run did not start\n");
        return 1;
    }
    const Spell run = typeWhile(
        *window, [&] { return window->Tuning(); }, 3600);
    const bool ended = !window->Tuning();
    const bool logged = window->LogMemo()->toPlainText().contains(
        QStringLiteral("Getting execution plan for statement: \"S%1\"").arg(count - 1));
    const bool holds = ended && logged && run.longestMs <= AimMs;
    std::printf("Tuning run over %d statements (%s): %.1f s; the longest key wait %.1f ms (aim: "
                "at most %.0f ms; %s); without a run %.1f ms%s\n",
        count, execute ? "plans and timings" : "plans", run.seconds, run.longestMs, AimMs,
        holds ? "holds" : "MISSED", idle.longestMs,
        ended && logged ? "" : "; the run did not end with every statement");
    delete window;
    return holds ? 0 : 3;
}
