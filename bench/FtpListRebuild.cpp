// Rebuilding the remote file list view from 200,000 entries sorted by name, next to copying and
// sorting the same lists with the listing's own sort in the same process. Aim: at most 2.
#include "ftp/Ftp.h"
#include "tools/ftp/FtpListView.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

template <typename F> double bestSeconds(F &&run, int repeats)
{
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(stop - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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

    const double rebuild = bestSeconds(
        [&] {
            ftp.Notify(qd::FtpNotify::ListingDone);
            QApplication::processEvents();
        },
        5);
    const double sort = bestSeconds(
        [&] {
            qd::TMFtpFileInfoList folders, files;
            folders.CopyFrom(ftp.CurrentFolders());
            files.CopyFrom(ftp.CurrentFiles());
            folders.Sort(qd::TMFtpFileInfoList::sortName, true);
            files.Sort(qd::TMFtpFileInfoList::sortName, true);
        },
        5);
    if (view.Model()->rowCount() != entryCount) {
        std::fprintf(
            stderr, "the view shows %d of %d entries\n", view.Model()->rowCount(), entryCount);
        return 1;
    }
    const double ratio = rebuild / sort;
    std::printf("%d entries: view rebuild %.1f ms, copy and sort %.1f ms\n", entryCount,
        rebuild * 1e3, sort * 1e3);
    std::printf(
        "rebuild/sort time: %.2f (aim: at most 2; %s)\n", ratio, ratio <= 2 ? "holds" : "MISSED");
    return 0;
}
