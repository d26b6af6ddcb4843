// Filling the remote folder tree from listings of 5,000 and 20,000 sub-folders, next to handing
// the same names to a plain QTreeWidget in one insertion in the same process. Aims: 20,000
// sub-folders within a second, and at most 3 times the plain widget (the tree also skips names
// it has, sorts and selects).
#include "ftp/Ftp.h"
#include "tools/ftp/FtpTreeView.h"

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianSeconds(const std::function<void()> &run, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool met = true;
    for (const int count : { 5000, 20000 }) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("folder %1").arg((i * 7919) % count);
        qd::TMFtp ftp;
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.Cache = false;
        qd::TMFtpTreeView tree;
        tree.resize(300, 600);
        tree.show();
        tree.SetClient(&ftp);
        for (const QString &name : names)
            ftp.CurrentFolders().Add(name, QStringLiteral("drwxr-xr-x"),
                QStringLiteral("Jan 15  2002"), QStringLiteral("0"), QString(),
                QStringLiteral("ftp"), QStringLiteral("ftp"), QString());
        const double fill = medianSeconds(
            [&] {
                ftp.Notify(qd::FtpNotify::ListingDone);
                QApplication::processEvents();
            },
            5);
        QTreeWidget plain;
        plain.resize(300, 600);
        plain.setSortingEnabled(true);
        plain.show();
        const double baseline = medianSeconds(
            [&] {
                plain.clear();
                auto *root = new QTreeWidgetItem(QStringList { QStringLiteral("root") });
                plain.addTopLevelItem(root);
                QList<QTreeWidgetItem *> items;
                for (const QString &name : names)
                    items << new QTreeWidgetItem(QStringList { name });
                root->addChildren(items);
                root->setExpanded(true);
                QApplication::processEvents();
            },
            5);
        const double ratio = fill / baseline;
        std::printf("%6d sub-folders: tree %.3f s, plain QTreeWidget %.3f s, ratio %.2f "
                    "(aims: under 1 s at 20,000, ratio at most 3)\n",
            count, fill, baseline, ratio);
        if (ratio > 3 || (count == 20000 && fill >= 1.0))
            met = false;
    }
    std::printf("%s\n", met ? "aims met" : "AIMS MISSED");
    return met ? 0 : 1;
}
