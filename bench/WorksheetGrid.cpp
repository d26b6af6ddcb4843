// From pressing run on "select * from" a 1,000,000-row table to the first 200 rows painted in
// the worksheet's grid, next to the plain query reading the same 200 rows as text in the same
// process, in seven rounds that run both sides alternately; prints the time the worksheet takes
// beyond that (CPU time of the process, as the worksheet runs its query on a thread, and wall
// time) with its aim, then the memory the grid holds after scrolling to the last row.
#define QD_BENCH_ORACLE_ROWS
#include "BenchSupport.h"

#include "classlib/DataSetModel.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QThread>

#include <QEventLoop>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Resident memory of the process in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

constexpr int shownRows = 200;
constexpr int rounds = 7;

// Wall and CPU milliseconds of one run, and the pages the process touched.
struct Times {
    double wall = 0;
    double cpu = 0;
    double pages = 0;
};

class Stopwatch {
public:
    Stopwatch() { m_timer.start(); }
    Times elapsed() const
    {
        return { m_timer.nsecsElapsed() / 1e6, (qd::bench::ProcessCpuClockSeconds() * 1e3) - m_cpu,
            qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - m_pages };
    }

private:
    QElapsedTimer m_timer;
    double m_pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    double m_cpu = (qd::bench::ProcessCpuClockSeconds() * 1e3);
};

// Ends an event loop at the first paint of a widget while the rows to show are there (the
// loop sleeps in between, so the CPU time counts no polling).
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *widget, qd::DataSetModel *model, QEventLoop *loop)
        : m_model(model)
        , m_loop(loop)
    {
        widget->installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint && m_model->rowCount() >= shownRows) {
            painted = true;
            m_loop->quit();
        }
        return false;
    }

private:
    qd::DataSetModel *m_model;
    QEventLoop *m_loop;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The baseline: on a session logged on beforehand (as the worksheet's is when run is pressed),
// the plain query executes the select and reads the first 200 rows with every field as text, as
// the grid shows them. What the worksheet adds beyond it is its thread, dataset, model and paint.
Times plainFirstRows(const QString &select)
{
    qd::TOracleSession session;
    session.SetLogonUsername(QStringLiteral("DEMO"));
    session.SetLogonPassword(QStringLiteral("DEMO"));
    session.SetLogonDatabase(QStringLiteral("DEMO"));
    session.LogOn();
    qd::TOracleQuery query;
    query.SetSession(&session);
    query.SetStringFieldsOnly(true);
    query.SQL().SetText(select);
    const Stopwatch watch;
    query.Execute();
    qsizetype chars = 0;
    for (int row = 0; row < shownRows && !query.Eof(); ++row) {
        for (int i = 0; i < query.FieldCount(); ++i)
            chars += query.FieldAsString(i).size();
        query.Next();
    }
    const Times t = watch.elapsed();
    if (chars == 0)
        std::fprintf(stderr, "the plain query read no text\n");
    query.Close();
    session.LogOff();
    return t;
}

// Runs the select in a new worksheet until 200 rows are painted; with `measureMemory`, then
// scrolls to the last row and reports the resident memory before and after.
bool worksheetFirstRows(
    const QString &select, Times &times, bool measureMemory, double &before, double &after)
{
    qd::TSQLForm *form = qd::TSQLForm::CreateWorksheet(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        select, false);
    form->resize(1000, 800);
    form->show();
    QApplication::processEvents();
    QEventLoop loop;
    PaintWatch watch(form->Grid()->viewport(), form->GridModel(), &loop);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const Stopwatch stopwatch;
    form->RunSQL(qd::kpmAll, 0);
    if (!watch.painted)
        loop.exec();
    times = stopwatch.elapsed();
    if (!watch.painted) {
        std::fprintf(stderr, "no rows painted within a minute\n");
        return false;
    }
    while (form->Running())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (measureMemory) {
        before = residentMiB();
        while (form->GridModel()->canFetchMore({})) {
            form->Grid()->scrollToBottom();
            QApplication::processEvents();
        }
        after = residentMiB();
    }
    delete form;
    QApplication::processEvents();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    const qd::bench::TempHome home("/tmp/qd-bench-ws-XXXXXX");
    qd::bench::LogOnWithBenchRows()->LogOff();
    const QString select = QStringLiteral("select * from bench_rows");

    std::vector<double> plainWall, plainCpu, sheetWall, sheetCpu, extraWall, extraCpu;
    std::vector<double> plainPages, sheetPages, extraPages;
    double before = 0, after = 0;
    for (int round = 0; round < rounds; ++round) {
        Times plain, sheet;
        // The side that runs first alternates from round to round.
        const bool plainFirst = round % 2 == 0;
        if (plainFirst)
            plain = plainFirstRows(select);
        if (!worksheetFirstRows(select, sheet, round == rounds - 1, before, after))
            return 1;
        if (!plainFirst)
            plain = plainFirstRows(select);
        plainWall.push_back(plain.wall);
        plainCpu.push_back(plain.cpu);
        sheetWall.push_back(sheet.wall);
        sheetCpu.push_back(sheet.cpu);
        extraWall.push_back(sheet.wall - plain.wall);
        extraCpu.push_back(sheet.cpu - plain.cpu);
        plainPages.push_back(plain.pages);
        sheetPages.push_back(sheet.pages);
        extraPages.push_back(sheet.pages - plain.pages);
    }
    std::printf("plain query, execute and 200 rows as text: %8.2f ms CPU, %8.2f ms wall, %6.0f "
                "pages touched (medians of %d rounds)\n",
        median(plainCpu), median(plainWall), median(plainPages), rounds);
    std::printf("worksheet, run to 200 rows painted:        %8.2f ms CPU, %8.2f ms wall, %6.0f "
                "pages touched\n",
        median(sheetCpu), median(sheetWall), median(sheetPages));
    const double extra = median(extraCpu);
    const double pages = median(extraPages);
    constexpr double aim = 50;
    std::printf("worksheet beyond the plain query to 200 rows: %.2f ms (aim: at most %.0f ms; %s) "
                "CPU time of the process, median of the per-round differences; wall time %.2f "
                "ms; %.0f pages touched beyond the plain query's (median), net of them at %.0f ns "
                "each %.2f ms\n",
        extra, aim, extra <= aim ? "holds" : "MISSED", median(extraWall), pages,
        qd::bench::FreshPageCost().cpuNs, extra - qd::bench::PagesCpuSeconds(pages) * 1e3);
    std::printf("memory: %.0f MiB before scrolling, %.0f MiB at the last of %d rows\n", before,
        after, qd::bench::benchRowCount);
    return 0;
}
