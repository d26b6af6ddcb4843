/*
 * Compares the BLOB coder (qd::LzhCompress and qd::LzhDecompress) with zlib's compress2 and
 * uncompress on one generated 10 MB text value that every benchmark shares. The decompression
 * benchmarks pack the text once before timing, so only unpacking is timed. Each benchmark reports
 * the uncompressed bytes handled per iteration and the packed-to-original size ratio. main runs
 * the four benchmarks in interleaved rounds through the ratio reporter, then prints the
 * coder-to-zlib ratios.
 */
#include "BenchSupport.h"
#include "oracle_data/OracleCompress.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

// Throughput of the BLOB coder on a 10 MB text value, next to zlib's on the same bytes, each
// coder once in each of seven rounds, the order alternating. The stored format is fixed, so this
// is for information, with no aim: how much a compressed BLOB column costs per fetched or posted
// megabyte compared with a general-purpose coder, the median of the rounds' ratios in CPU time
// beside wall time.

namespace {

const QByteArray &textValue()
{
    // Built on the first call only, as a function-local static, and then reused by every benchmark
    // and round.
    static const QByteArray value = [] {
        static const char *const words[] = { "select ", "ename, ", "sal, ", "deptno ", "from ",
            "emp ", "where ", "sal > ", "1000 ", "and ", "job = 'CLERK' ", "order by ", "1;\n",
            "-- monthly report\n", "update ", "set ", "comm = comm * 1.1 ", "commit;\n" };
        QByteArray out;
        // A fixed seed gives the same text on every run, so sizes and ratios stay comparable
        // between runs.
        std::uint32_t x = 12345;
        while (out.size() < 10 * 1024 * 1024) {
            x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
            // The word is picked from bits 16 and up of the state.
            out.append(words[(x >> 16) % (sizeof(words) / sizeof(words[0]))]);
            // When the low six bits are zero, about one word in 64, a number below 100000 follows
            // the word.
            if ((x & 0x3F) == 0) // a number now and then, as real text has
                out.append(QByteArray::number(x % 100000)).append(' ');
        }
        // The last append can run past 10 MB; truncating gives both coders exactly 10 * 1024 *
        // 1024 bytes.
        out.truncate(10 * 1024 * 1024);
        return out;
    }();
    return value;
}

QByteArray lzhCompressed()
{
    QByteArray out;
    qd::LzhCompress(textValue(), out);
    return out;
}

QByteArray zlibCompressed()
{
    const QByteArray &in = textValue();
    // compressBound is zlib's worst-case output size, so a single compress2 call fits; compress2
    // then sets size to the real packed length used at 57.
    uLongf size = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
            reinterpret_cast<const Bytef *>(in.constData()), uLong(in.size()),
            Z_DEFAULT_COMPRESSION)
        != Z_OK)
        throw std::runtime_error("zlib compress failed");
    out.truncate(qsizetype(size));
    return out;
}

void report(benchmark::State &state, qsizetype compressedSize)
{
    // Both directions count the 10 MB original, so the MB/s figures of compression and
    // decompression measure the same bytes.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * textValue().size());
    // For example, 2 MB packed from 10 MB gives a ratio of 0.2.
    state.counters["ratio"] = double(compressedSize) / double(textValue().size());
}

void BM_LzhCompress(benchmark::State &state)
{
    // Taken from the last iteration; the input never changes, so every iteration packs to the same
    // size.
    qsizetype size = 0;
    const qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        QByteArray out;
        qd::LzhCompress(textValue(), out);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    report(state, size);
}

void BM_ZlibCompress(benchmark::State &state)
{
    qsizetype size = 0;
    const qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        const QByteArray out = zlibCompressed();
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    report(state, size);
}

void BM_LzhDecompress(benchmark::State &state)
{
    const QByteArray packed = lzhCompressed();
    const qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        QByteArray out;
        qd::LzhDecompress(packed, out);
        // A mismatch marks the run as failed rather than reporting a throughput.
        if (out != textValue())
            state.SkipWithError("round trip differs");
        benchmark::DoNotOptimize(out.data());
    }
    report(state, packed.size());
}

void BM_ZlibDecompress(benchmark::State &state)
{
    const QByteArray packed = zlibCompressed();
    const qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        // Sized to the original length, which is all uncompress may write; any result other than
        // Z_OK fails the run.
        QByteArray out(textValue().size(), Qt::Uninitialized);
        uLongf size = uLongf(out.size());
        if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                reinterpret_cast<const Bytef *>(packed.constData()), uLong(packed.size()))
            != Z_OK)
            state.SkipWithError("zlib uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    report(state, packed.size());
}

} // namespace

BENCHMARK(BM_LzhCompress)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_LzhDecompress)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ZlibDecompress)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char **argv)
{
    // Seven rounds, each benchmark once per round.
    qd::bench::InitializeInterleaved(argc, argv, 7);
    qd::bench::PrintFreshPageCost();
    // Any argument the framework did not consume ends the program with status 1 before any round
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qd::bench::RatioReporter reporter;
    reporter.RunRounds(
        { "BM_LzhCompress", "BM_ZlibCompress", "BM_LzhDecompress", "BM_ZlibDecompress" });
    benchmark::Shutdown();
    // Printed after Shutdown from the medians the reporter kept, for information only, with no
    // aim.
    reporter.PrintInformation(
        "compression: BLOB coder / zlib", "BM_LzhCompress", "BM_ZlibCompress");
    reporter.PrintInformation(
        "decompression: BLOB coder / zlib", "BM_LzhDecompress", "BM_ZlibDecompress");
    return 0;
}
