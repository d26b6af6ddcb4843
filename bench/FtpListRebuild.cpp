// Rebuilding the remote file list view from 200,000 entries sorted by name, next to copying and
// sorting the same lists with the listing's own sort in the same process, in seven rounds that
// run both in turn. Aim: at most 2, CPU time, median of the rounds.
#include "BenchSupport.h"

#include "ftp/Ftp.h"
#include "tools/ftp/FtpListView.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <random>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    constexpr int entryCount = 200000;
    constexpr int folderCount = 5000;
    qd::TMFtp ftp;
    std::mt19937 random(42);
    for (int i = 0; i < entryCount; ++i) {
        const QString name = QStringLiteral("entry %1.%2")
                                 .arg(random() % 1000000000u)
                                 .arg(i % 7 == 0 ? "txt" : "dat");
        qd::TMFtpFileInfoList &list = i < folderCount ? ftp.CurrentFolders() : ftp.CurrentFiles();
        list.Add(name, QStringLiteral("-rw-r--r--"), QStringLiteral("Jan 15  2002"),
            QString::number(random() % 100000000u), QString(), QStringLiteral("ftp"),
            QStringLiteral("ftp"), QString());
    }
    qd::TMFtpListView view;
    view.resize(900, 600);
    view.show();
    view.SetClient(&ftp);
    QApplication::processEvents();

    const auto rebuild = [&]() -> std::optional<qd::bench::Times> {
        return qd::bench::TimeOnce([&] {
            ftp.Notify(qd::FtpNotify::ListingDone);
            QApplication::processEvents();
        });
    };
    const auto sort = [&]() -> std::optional<qd::bench::Times> {
        return qd::bench::TimeOnce([&] {
            qd::TMFtpFileInfoList folders, files;
            folders.CopyFrom(ftp.CurrentFolders());
            files.CopyFrom(ftp.CurrentFiles());
            folders.Sort(qd::TMFtpFileInfoList::sortName, true);
            files.Sort(qd::TMFtpFileInfoList::sortName, true);
        });
    };
    qd::bench::Rounds rounds;
    rounds.Run({ rebuild, sort }, 7);
    if (view.Model()->rowCount() != entryCount) {
        std::fprintf(
            stderr, "the view shows %d of %d entries\n", view.Model()->rowCount(), entryCount);
        return 1;
    }
    const auto ms = [&](size_t side, bool cpu) {
        return rounds
            .SpreadOfSide(
                side, [&](const qd::bench::Times &t) { return (cpu ? t.cpu : t.wall) * 1e3; })
            .median;
    };
    const auto pages = [&](size_t side) {
        return rounds.SpreadOfSide(side, [](const qd::bench::Times &t) { return t.pages; }).median;
    };
    std::printf("%d entries: view rebuild %.1f ms CPU time (%.1f ms wall time, %.0f pages "
                "touched), copy and sort %.1f ms CPU time (%.1f ms wall time, %.0f pages touched), "
                "medians\n",
        entryCount, ms(0, true), ms(0, false), pages(0), ms(1, true), ms(1, false), pages(1));
    rounds.PrintRatio("rebuild/sort time", 0, 1, 2);
    return 0;
}
