// Exports 500,000 rows of 5 columns to a CSV file through the grid export (the rows read through
// the worksheet's dataset, as the grid thread reads them) and fetches the same rows as text with
// the query loop (TOracleQuery, every field as a string), in the same process, and prints the
// ratio.
#define QD_BENCH_ORACLE_ROWS
#include "BenchSupport.h"
#include "oracle_data/OracleDataSet.h"
#include "worksheet/GridExport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <memory>

namespace {

using namespace qd;

constexpr int exportRows = 500000;
const QString exportSelect = QString::fromLatin1(bench::benchSelectText)
    + QStringLiteral(" where id < ") + QString::number(exportRows);

std::unique_ptr<TOracleSession> session;
QString exportFile;

void ExportCsv(benchmark::State &state)
{
    qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        TOracleDataSet dataSet;
        dataSet.SetSession(session.get());
        dataSet.SetReadOnly(true);
        dataSet.SetReadBuffer(bench::benchArraySize);
        dataSet.SQL().SetText(exportSelect);
        dataSet.Open();
        TGridExportOptions options;
        options.FileName = exportFile;
        options.Format = gefCommaSeparated;
        ExportGridToFile(dataSet, *session, options);
        // Both loops see every row: the heading and one line per row (export lines end with LF).
        state.PauseTiming();
        countPages.Pause();
        QFile file(exportFile);
        const qsizetype lines = file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
        countPages.Resume();
        state.ResumeTiming();
        // After ResumeTiming: the framework refuses to resume a run that reported an error.
        if (lines != exportRows + 1)
            state.SkipWithError("wrong line count");
    }
}

// The baseline: the plainest way to read the same rows as text (the query loop with every field
// as a string), what the export must do at least before it writes a line.
void QueryAsText(benchmark::State &state)
{
    TOracleQuery query;
    query.SetSession(session.get());
    query.SetReadBuffer(bench::benchArraySize);
    query.SetStringFieldsOnly(true);
    query.SQL().SetText(exportSelect);
    qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        query.Execute();
        qint64 rows = 0;
        qsizetype chars = 0;
        while (!query.Eof()) {
            for (int i = 0; i < 5; ++i)
                chars += query.FieldAsString(i).size();
            ++rows;
            query.Next();
        }
        benchmark::DoNotOptimize(chars);
        if (rows != exportRows)
            state.SkipWithError("wrong row count");
    }
}

} // namespace

BENCHMARK(ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(QueryAsText)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    bench::InitializeInterleaved(argc, argv, 7);
    qd::bench::PrintFreshPageCost();
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bench::TempHome home("/tmp/qd-export-bench-XXXXXX");
    session = bench::LogOnWithBenchRows();
    exportFile = QDir(qEnvironmentVariable("QD_HOME")).filePath(QStringLiteral("export.csv"));
    bench::RatioReporter reporter;
    reporter.RunRounds({ "QueryAsText", "ExportCsv" });
    reporter.PrintRatio("grid export to CSV / query loop as text", "ExportCsv", "QueryAsText", 1.5);
    QFile::remove(exportFile);
    session->LogOff();
    session.reset();
    return 0;
}
