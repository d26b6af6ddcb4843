// Throughput of the listing parser on 1,000,000 listing lines (UNIX lines with years and with
// times, links to folders and files, DOS folders and files), next to a plain split of the same
// text into lines in the same process. The parse covers what a listing costs: the text cut into
// lines and every line turned into an entry. Aim: at least 50 MB/s.
#include "ThreadTimes.h"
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
    const qd::bench::BestTimes parse = qd::bench::BestSeconds(
        [&] {
            qd::FtpListingParser parser;
            qd::FtpListingEntry entry;
            entries = folders = 0;
            forEachLine(text, [&](QStringView line) {
                if (parser.ParseListingLineOther(qd::ftpstAutoDetect, line, entry)) {
                    ++entries;
                    folders += entry.IsDir ? 1 : 0;
                }
            });
        },
        5);
    volatile qsizetype characters = 0;
    int lines = 0;
    const qd::bench::BestTimes split = qd::bench::BestSeconds(
        [&] {
            qsizetype sum = 0;
            lines = 0;
            forEachLine(text, [&](QStringView line) {
                ++lines;
                sum += line.size();
            });
            characters = sum;
        },
        5);
    if (entries != lineCount || lines != lineCount) {
        std::fprintf(stderr, "only %d of %d lines became entries (%d lines split)\n", entries,
            lineCount, lines);
        return 1;
    }
    const double parseRate = megabytes / parse.wall;
    std::printf("%d lines, %.1f MB, %d folders\n", lineCount, megabytes, folders);
    std::printf("parse: %.1f MB/s (cpu %.1f MB/s), %.3f us/line\n", parseRate,
        megabytes / parse.cpu, parse.wall * 1e6 / lineCount);
    std::printf("split into lines: %.1f MB/s (cpu %.1f MB/s)\n", megabytes / split.wall,
        megabytes / split.cpu);
    std::printf("parse/split time: %.1f\n", parse.wall / split.wall);
    std::printf("parse rate: %.1f MB/s (aim: at least 50 MB/s; %s)\n", parseRate,
        parseRate >= 50 ? "holds" : "MISSED");
    return 0;
}
