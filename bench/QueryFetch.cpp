// Fetches 1,000,000 rows of 5 columns with TOracleQuery (Next and the FieldAs... accessors,
// ReadBuffer 100) and the same rows with a raw fetch loop over the same loaded client library
// and session, in the same process, and prints the ratio. The raw loop turns each value into
// what a caller uses (an int, a double, a QString, a day count), as the accessors do.
#define QD_BENCH_ORACLE_ROWS
#include "BenchSupport.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleDate.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace qd;

// The row count each pass must reach, the batch size both sides fetch in and the select both run
// come from the shared bench rows, so the two sides read the same rows in batches of the same
// size.
constexpr int rowCount = bench::benchRowCount;
constexpr int arraySize = bench::benchArraySize;
const char *const selectText = bench::benchSelectText;

// Shared by both benchmarks: logged on in main before any run, logged off and released after the
// last.
std::unique_ptr<TOracleSession> session;

// One pass executes the query and walks every row through the accessors, folding each value into
// sums so the reads cannot be dropped; a pass that sees a row count other than rowCount is
// reported as an error.
void QueryNext(benchmark::State &state)
{
    TOracleQuery query;
    query.SetSession(session.get());
    query.SetReadBuffer(arraySize);
    query.SQL().SetText(QString::fromLatin1(selectText));
    const qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        // Executed inside the loop, so each pass starts again from the first row.
        query.Execute();
        qint64 rows = 0;
        qint64 sum = 0;
        double total = 0;
        qsizetype chars = 0;
        while (!query.Eof()) {
            sum += query.FieldAsInteger(0);
            total += query.FieldAsFloat(1);
            chars += query.FieldAsString(2).size();
            total += query.FieldAsDate(3);
            sum += query.FieldAsInteger(4);
            ++rows;
            query.Next();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(chars);
        if (rows != rowCount)
            state.SkipWithError("wrong row count");
    }
}

// The error handle is allocated once for all passes and freed at the end; each pass prepares,
// executes and fetches through a fresh statement handle.
void RawFetch(benchmark::State &state)
{
    const OracleEntryPoints &oci = session->entryPoints();
    OCIEnv *env = session->environmentHandle();
    void *errorHandle = nullptr;
    oci.OCIHandleAlloc(env, &errorHandle, OCI_HTYPE_ERROR, 0, nullptr);
    auto *err = static_cast<OCIError *>(errorHandle);
    // One slot per row of a batch for each column; names hold up to 30 characters plus the
    // terminator SQLT_STR writes, dates the 7-byte internal form, and ind and len hold one row of
    // indicators and lengths for each of the 5 columns.
    qint32 ids[arraySize];
    double amounts[arraySize];
    char names[arraySize][31];
    ub1 dates[arraySize][7];
    qint32 qtys[arraySize];
    sb2 ind[5][arraySize];
    ub2 len[5][arraySize];
    const qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        void *stmtHandle = nullptr;
        oci.OCIHandleAlloc(env, &stmtHandle, OCI_HTYPE_STMT, 0, nullptr);
        auto *stmt = static_cast<OCIStmt *>(stmtHandle);
        oci.OCIStmtPrepare(stmt, err, reinterpret_cast<const OraText *>(selectText),
            static_cast<ub4>(std::strlen(selectText)), OCI_NTV_SYNTAX, OCI_DEFAULT);
        ub4 zero = 0;
        // Prefetch off, so rows arrive only through the array fetches below.
        oci.OCIAttrSet(stmt, OCI_HTYPE_STMT, &zero, 0, OCI_ATTR_PREFETCH_ROWS, err);
        // With zero iterations a select fetches nothing at execute, which lets the defines follow
        // it.
        oci.OCIStmtExecute(
            session->ServiceContext(), stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT);
        OCIDefine *d = nullptr;
        // The define handle is reused; each call binds the next column position to its array.
        oci.OCIDefineByPos(
            stmt, &d, err, 1, ids, 4, SQLT_INT, ind[0], len[0], nullptr, OCI_DEFAULT);
        oci.OCIDefineByPos(
            stmt, &d, err, 2, amounts, 8, SQLT_FLT, ind[1], len[1], nullptr, OCI_DEFAULT);
        oci.OCIDefineByPos(
            stmt, &d, err, 3, names, 31, SQLT_STR, ind[2], len[2], nullptr, OCI_DEFAULT);
        oci.OCIDefineByPos(
            stmt, &d, err, 4, dates, 7, SQLT_DAT, ind[3], len[3], nullptr, OCI_DEFAULT);
        oci.OCIDefineByPos(
            stmt, &d, err, 5, qtys, 4, SQLT_INT, ind[4], len[4], nullptr, OCI_DEFAULT);
        qint64 rows = 0;
        qint64 sum = 0;
        double total = 0;
        qsizetype chars = 0;
        // OCI_ATTR_ROW_COUNT is cumulative, so each fetch's new rows are the difference: after
        // batches of 100 and then 40 it reads 100, then 140, giving got = 40.
        ub4 before = 0;
        for (;;) {
            const sword status
                = oci.OCIStmtFetch(stmt, err, arraySize, OCI_FETCH_NEXT, OCI_DEFAULT);
            ub4 count = 0;
            oci.OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, err);
            const int got = static_cast<int>(count - before);
            before = count;
            for (int r = 0; r < got; ++r) {
                // An indicator of -1 marks a null, which adds nothing.
                sum += ind[0][r] == -1 ? 0 : ids[r];
                total += ind[1][r] == -1 ? 0 : amounts[r];
                if (ind[2][r] != -1)
                    chars += QString::fromUtf8(
                        names[r], static_cast<qsizetype>(strnlen(names[r], 31)))
                                 .size();
                total += ind[3][r] == -1 ? 0 : DecodeOracleDate(dates[r]);
                sum += ind[4][r] == -1 ? 0 : qtys[r];
            }
            rows += got;
            // A status other than success, or a batch shorter than arraySize, means the cursor has
            // no more rows.
            if (status != OCI_SUCCESS || got < arraySize)
                break;
        }
        oci.OCIHandleFree(stmt, OCI_HTYPE_STMT);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(chars);
        if (rows != rowCount)
            state.SkipWithError("wrong row count");
    }
    oci.OCIHandleFree(err, OCI_HTYPE_ERROR);
}

} // namespace

// Each registered run is a single pass; repeating it is left to the rounds main asks for.
BENCHMARK(QueryNext)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RawFetch)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    bench::InitializeInterleaved(argc, argv, 7);
    // Measured first, before the session and its rows take memory.
    qd::bench::PrintFreshPageCost();
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bench::TempHome home("/tmp/qd-query-bench-XXXXXX");
    session = bench::LogOnWithBenchRows();
    bench::RatioReporter reporter;
    reporter.RunRounds({ "RawFetch", "QueryNext" });
    // QueryNext's time divided by RawFetch's, set against 1.3.
    reporter.PrintRatio("query fetch / raw client-library loop", "QueryNext", "RawFetch", 1.3);
    // Logged off and released before returning, rather than left to static destruction at exit.
    session->LogOff();
    session.reset();
    return 0;
}
