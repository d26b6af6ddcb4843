// Throughput of the listing parser on 1,000,000 listing lines (UNIX lines with years and with
// times, links to folders and files, DOS folders and files), next to a plain split of the same
// text into lines in the same process. The parse covers what a listing costs: the text cut into
// lines and every line turned into an entry. Aim: at least 50 MB/s, CPU time, median of seven
// rounds that run the parse and the split in turn.
#include "BenchSupport.h"
#include "ftp/FtpParse.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

QString generateListing(int lines)
{
    static const char *const samples[] = {
        "-rw-r--r--   1 ftp      ftp        123456 Jan 15  2002 readme-%d.txt",
        "drwxr-xr-x   2 ftp      ftp          4096 Oct  3 13:45 folder %d",
        "lrwxrwxrwx   1 root     root            7 Mar  9 09:05 bin%d -> usr/bin",
        "lrwxrwxrwx   1 root     root           10 Dec 24  1999 doc%d -> readme.txt",
        "-rw-r--r--+  1 www-data www-data 5000000000 Feb 28 00:15 image-%d.iso",
        "01-16-02  11:14AM       <DIR>          dos folder %d",
        "01-16-02  11:14PM                 1234 dosfile%d.zip",
        "-rw-------   1 user     staff         987 Jul  4  2019 notes with  spaces %d.md",
    };
    constexpr int kinds = int(sizeof(samples) / sizeof(samples[0]));
    QString text;
    text.reserve(qsizetype(lines) * 72);
    char line[160];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, samples[(i * 5) % kinds], i);
        text += QLatin1String(line);
        text += QLatin1Char('\n');
    }
    return text;
}

// Calls f with every line of text (without its line feed).
template <typename F> void forEachLine(QStringView text, F &&f)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        f(text.mid(start, end - start));
        start = end + 1;
    }
}

} // namespace

int main()
{
    constexpr int lineCount = 1000000;
    const QString text = generateListing(lineCount);
    const double megabytes = double(text.toUtf8().size()) / (1024.0 * 1024.0);

    int entries = 0, folders = 0;
    volatile qsizetype characters = 0;
    int lines = 0;
    const auto parse = [&] {
        return qd::bench::TimeOnce([&] {
            qd::FtpListingParser parser;
            qd::FtpListingEntry entry;
            entries = folders = 0;
            forEachLine(text, [&](QStringView line) {
                if (parser.ParseListingLineOther(qd::ftpstAutoDetect, line, entry)) {
                    ++entries;
                    folders += entry.IsDir ? 1 : 0;
                }
            });
        });
    };
    const auto split = [&] {
        return qd::bench::TimeOnce([&] {
            qsizetype sum = 0;
            lines = 0;
            forEachLine(text, [&](QStringView line) {
                ++lines;
                sum += line.size();
            });
            characters = sum;
        });
    };
    qd::bench::Rounds rounds;
    rounds.Run({ [&]() -> std::optional<qd::bench::Times> { return parse(); },
                   [&]() -> std::optional<qd::bench::Times> { return split(); } },
        7);
    if (entries != lineCount || lines != lineCount) {
        std::fprintf(stderr, "only %d of %d lines became entries (%d lines split)\n", entries,
            lineCount, lines);
        return 1;
    }
    const auto rate = [&](size_t side, bool cpu) {
        return rounds.SpreadOfSide(
            side, [&](const qd::bench::Times &t) { return megabytes / (cpu ? t.cpu : t.wall); });
    };
    const qd::bench::Spread parseWall = rounds.SpreadOfSide(
        0, [](const qd::bench::Times &t) { return t.wall * 1e6 / lineCount; });
    std::printf("%d lines, %.1f MB, %d folders; parse %.3f us/line (wall time, median)\n",
        lineCount, megabytes, folders, parseWall.median);
    std::printf("split into lines: %.1f MB/s CPU time, %.1f MB/s wall time (medians)\n",
        rate(1, true).median, rate(1, false).median);
    std::printf("parse/split time: %.1f CPU time, %.1f wall time (medians)\n",
        rounds.RatioSpread(0, 1, qd::bench::JudgedOn::Cpu).median,
        rounds.RatioSpread(0, 1, qd::bench::JudgedOn::Wall).median);
    qd::bench::PrintVerdict("parse rate", rate(0, true), rate(0, false), 50,
        qd::bench::AimKind::AtLeast, qd::bench::JudgedOn::Cpu, " MB/s");
    return 0;
}
