// The worksheet's Grid > Get All Rows over a 1,000,000-row five-column select (or the count
// given as the first argument), next to the dataset's own Open + Last over the same select in
// the same process, in rounds that run both sides alternately (the side that runs first changes
// from round to round).
//
// The worksheet side starts once the run has shown the first rows (as a user presses Get All
// Rows) and ends when the operation has ended: every row fetched, the grid showing all of them
// and the status counter set. The baseline opens a dataset set up as the worksheet's (read-only,
// rows fetched as needed, the same read buffer) and goes to Last: the records the grid shows
// must cost little beyond holding them. Both sessions read the rows once in a plain query pass
// outside the timing (the stand-in keeps a page cache per session, an Oracle server's buffer
// cache is shared), so both fetch from a warm server; neither side hands free memory back to the
// system before it runs, so both allocate from the heap as the process left it. Both sides are
// timed in CPU time of the process (the worksheet fetches on a worker thread) and in wall time.
//
// Memory: the heap memory the operation adds (the pieces the store takes from the memory closed
// stores kept count as growth), less what the dataset's record store grew by, per row: what the
// grid holds beyond the records.
#define QD_BENCH_ORACLE_ROWS
#include "BenchSupport.h"

#include "classlib/DataSetModel.h"
#include "classlib/RetainedMemory.h"
#include "oracle_data/OracleDataSet.h"
#include "oracle_data/OracleRecordStore.h"
#include "worksheet/SQLForm.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each side runs half a second: on a loaded machine single rounds vary by a third, so more rounds.
constexpr int rounds = 11;

// The heap bytes in use (in every arena, and the pieces mapped on their own).
double heapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// One plain pass over the rows on the session: the stand-in then has them at hand.
void readRowsOnce(qd::TOracleSession &session, const QString &select)
{
    qd::TOracleQuery warm;
    warm.SetSession(&session);
    warm.SetReadBuffer(qd::bench::benchArraySize);
    warm.SQL().SetText(select);
    warm.Execute();
    while (!warm.Eof())
        warm.Next();
}

// Milliseconds, and the pages the process touched.
struct Times {
    double wall = 0;
    double cpu = 0;
    double guiCpu = 0;
    double pages = 0;
};

class Stopwatch {
public:
    Stopwatch() { m_timer.start(); }
    Times elapsed() const
    {
        return { m_timer.nsecsElapsed() / 1e6, (qd::bench::ProcessCpuClockSeconds() * 1e3) - m_cpu,
            (qd::bench::ThreadCpuClockSeconds() * 1e3) - m_gui,
            qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - m_pages };
    }

private:
    QElapsedTimer m_timer;
    double m_pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    double m_cpu = (qd::bench::ProcessCpuClockSeconds() * 1e3);
    double m_gui = (qd::bench::ThreadCpuClockSeconds() * 1e3);
};

// The milliseconds net of the pages touched, on the processor or wall clock.
double netMs(const Times &t, bool cpu)
{
    return cpu ? t.cpu - qd::bench::PagesCpuSeconds(t.pages) * 1e3
               : t.wall - qd::bench::PagesWallSeconds(t.pages) * 1e3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The baseline: the dataset's Open + Last, set up as the worksheet's dataset is.
Times dataSetOpenLast(qd::TOracleSession &session, const QString &select, int rowCount)
{
    qd::TOracleDataSet ds;
    ds.SetSession(&session);
    ds.SetReadOnly(true);
    ds.SetQueryAllRecords(false);
    ds.SetSQLText(select);
    const Stopwatch watch;
    ds.Open();
    ds.Last();
    const Times t = watch.elapsed();
    if (ds.RecordCount() != rowCount)
        std::fprintf(stderr, "the dataset holds %d records, not %d\n", ds.RecordCount(), rowCount);
    ds.Close();
    return t;
}

struct SheetRun {
    Times times;
    double extraBytesPerRow = 0;
    // While the worker fetches, the counter shows its position and the grid waits detached: the
    // last position can reach the total just before the end puts every row in the grid. How long
    // the counter named the total before the grid had the rows (0 when it never did early).
    double counterAheadMs = 0;
    int cachedRows = 0;
};

// Runs the select in a worksheet until its first rows show, then times Get All Rows.
bool worksheetGetAllRows(const QString &select, int rowCount, SheetRun &run)
{
    qd::TSQLForm *form = qd::TSQLForm::CreateWorksheet(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        select, false);
    form->resize(1000, 800);
    form->show();
    QApplication::processEvents();
    // The worksheet logs on a session of its own: it reads the rows once first, as the
    // baseline's session did before the rounds.
    readRowsOnce(*form->Session(), select);
    form->RunSQL(qd::kpmAll, 0);
    while (form->Running())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    qd::DataSetModel *model = form->GridModel();
    if (model->rowCount() == 0 || model->rowCount() >= rowCount) {
        std::fprintf(stderr, "the run showed %d rows first\n", model->rowCount());
        delete form;
        return false;
    }
    const double heapBefore = heapBytesInUse();
    const double keptBefore = double(qd::RetainedMemory::KeptBytes());
    const double storeBefore = double(form->DataSet()->RecordStore()->BytesHeld());

    QEventLoop loop;
    QObject::connect(form, &qd::TSQLForm::gridOperationFinished, &loop, &QEventLoop::quit);
    // Watches the status counter for the moment it names the total ahead of the grid.
    const QString total = QString::number(rowCount);
    QElapsedTimer counterAhead;
    QTimer counterWatch;
    counterWatch.setInterval(5);
    QObject::connect(&counterWatch, &QTimer::timeout, [&] {
        const QString counter = form->StatusPanels()->PanelText(2);
        const bool ahead
            = counter.section(QLatin1Char('/'), 0, 0) == total && model->rowCount() != rowCount;
        if (ahead && !counterAhead.isValid())
            counterAhead.start();
    });
    QObject::connect(form, &qd::TSQLForm::gridOperationFinished, &loop, [&] {
        if (counterAhead.isValid())
            run.counterAheadMs = counterAhead.nsecsElapsed() / 1e6;
    });
    counterWatch.start();
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const Stopwatch stopwatch;
    form->GetAllRows();
    if (form->GridBusy())
        loop.exec();
    run.times = stopwatch.elapsed();
    counterWatch.stop();
    QApplication::processEvents(); // paints the grid
    const bool complete = model->rowCount() == rowCount
        && form->StatusPanels()->PanelText(2).endsWith(QLatin1Char('/') + total)
        && !form->GridBusy();
    if (!complete)
        std::fprintf(stderr, "Get All Rows ended with %d rows and counter \"%s\"\n",
            model->rowCount(), qPrintable(form->StatusPanels()->PanelText(2)));
    const double storeGrowth = double(form->DataSet()->RecordStore()->BytesHeld()) - storeBefore;
    const double keptTaken = keptBefore - double(qd::RetainedMemory::KeptBytes());
    run.extraBytesPerRow = (heapBytesInUse() - heapBefore + keptTaken - storeGrowth) / rowCount;
    run.cachedRows = model->CachedRowCount();
    delete form;
    QApplication::processEvents();
    return complete;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    const int rowCount = qd::bench::RowCountArgument(argc, argv, qd::bench::benchRowCount);
    const qd::bench::TempHome home("/tmp/qd-bench-getall-XXXXXX");
    auto session = qd::bench::LogOnWithBenchRows(rowCount);
    const QString select = QString::fromLatin1(qd::bench::benchSelectText);
    readRowsOnce(*session, select);

    std::vector<double> ratioCpu, ratioWall, baseCpu, sheetCpu, extraBytes;
    std::vector<double> netRatioCpu, netRatioWall, basePages, sheetPages;
    double counterAheadMs = 0;
    int cachedRows = 0;
    for (int round = 0; round < rounds; ++round) {
        Times base;
        SheetRun sheet;
        const bool baselineFirst = round % 2 == 0;
        if (baselineFirst)
            base = dataSetOpenLast(*session, select, rowCount);
        if (!worksheetGetAllRows(select, rowCount, sheet))
            return 1;
        if (!baselineFirst)
            base = dataSetOpenLast(*session, select, rowCount);
        std::printf("round %d: Get All Rows %.0f ms CPU (%.0f ms of it on the GUI thread), %.0f ms "
                    "wall, %.0f pages touched; dataset Open + Last %.0f ms CPU, %.0f ms wall, %.0f "
                    "pages touched\n",
            round + 1, sheet.times.cpu, sheet.times.guiCpu, sheet.times.wall, sheet.times.pages,
            base.cpu, base.wall, base.pages);
        ratioCpu.push_back(sheet.times.cpu / base.cpu);
        ratioWall.push_back(sheet.times.wall / base.wall);
        netRatioCpu.push_back(netMs(sheet.times, true) / netMs(base, true));
        netRatioWall.push_back(netMs(sheet.times, false) / netMs(base, false));
        sheetPages.push_back(sheet.times.pages);
        basePages.push_back(base.pages);
        baseCpu.push_back(base.cpu);
        sheetCpu.push_back(sheet.times.cpu);
        extraBytes.push_back(sheet.extraBytesPerRow);
        counterAheadMs = std::max(counterAheadMs, sheet.counterAheadMs);
        cachedRows = std::max(cachedRows, sheet.cachedRows);
    }
    qd::bench::PagesTouched pages;
    pages.touched = qd::bench::Rounds::RatioPagesText(
        qd::bench::SpreadOf(sheetPages).median, qd::bench::SpreadOf(basePages).median, "a round");
    pages.netCpu = qd::bench::SpreadOf(netRatioCpu);
    pages.netWall = qd::bench::SpreadOf(netRatioWall);
    qd::bench::PrintVerdict("worksheet Get All Rows / dataset Open + Last (process)",
        qd::bench::SpreadOf(ratioCpu), qd::bench::SpreadOf(ratioWall), 1.5,
        qd::bench::AimKind::AtMost, qd::bench::JudgedOn::Cpu, "", pages);
    qd::bench::PrintAim(
        "grid bytes per row beyond the record store (heap, median)", median(extraBytes), 150);
    std::printf("longest time the progress counter named the total before the grid showed every "
                "row (for information; a frame is 16 ms): %.0f ms\n",
        counterAheadMs);
    std::printf("rows whose texts the grid held at the end: %d of %d\n", cachedRows, rowCount);
    session->LogOff();
    return 0;
}
