// Filling the remote folder tree from listings of 5,000 and 20,000 sub-folders, next to handing
// the same names to a plain QTreeWidget in one insertion in the same process. Aims: 20,000
// sub-folders within a second, and at most 3 times the plain widget (the tree also skips names
// it has, sorts and selects).
//
// Seven rounds, each filling both in turn (the order alternating from round to round), in the
// GUI thread's processor time with wall time beside it: the ratio is the median of the rounds'
// own ratios; the one-second aim is judged on the slowest round (a user meets every fill).
#include "BenchSupport.h"
#include "ftp/Ftp.h"
#include "tools/ftp/FtpTreeView.h"

#include <QApplication>
#include <QTreeWidget>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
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
        QTreeWidget plain;
        plain.resize(300, 600);
        plain.setSortingEnabled(true);
        plain.show();
        const auto fillTree = [&]() -> std::optional<qd::bench::Times> {
            return qd::bench::TimeOnce([&] {
                ftp.Notify(qd::FtpNotify::ListingDone);
                QApplication::processEvents();
            });
        };
        const auto fillPlain = [&]() -> std::optional<qd::bench::Times> {
            return qd::bench::TimeOnce([&] {
                plain.clear();
                auto *root = new QTreeWidgetItem(QStringList { QStringLiteral("root") });
                plain.addTopLevelItem(root);
                QList<QTreeWidgetItem *> items;
                for (const QString &name : names)
                    items << new QTreeWidgetItem(QStringList { name });
                root->addChildren(items);
                root->setExpanded(true);
                QApplication::processEvents();
            });
        };
        qd::bench::Rounds rounds;
        rounds.Run({ fillTree, fillPlain }, 7);
        const auto ms = [](const qd::bench::Times &t) { return t.cpu * 1e3; };
        const auto wallMs = [](const qd::bench::Times &t) { return t.wall * 1e3; };
        const qd::bench::Spread treeMs = rounds.SpreadOfSide(0, ms);
        const qd::bench::Spread base = rounds.SpreadOfSide(1, ms);
        std::printf("%d sub-folders: tree %.1f ms CPU (range %.1f-%.1f), plain QTreeWidget %.1f ms "
                    "CPU (range %.1f-%.1f), median of %zu rounds\n",
            count, treeMs.median, treeMs.low, treeMs.high, base.median, base.low, base.high,
            treeMs.count);
        char label[96];
        std::snprintf(label, sizeof label, "%d sub-folders, tree / plain QTreeWidget", count);
        met = rounds.PrintRatio(label, 0, 1, 3) && met;
        if (count == 20000) {
            std::vector<double> cpu, wall, pages;
            for (const qd::bench::Times &t : rounds.Of(0)) {
                cpu.push_back(ms(t));
                wall.push_back(wallMs(t));
                pages.push_back(t.pages);
            }
            met = qd::bench::PrintWorst(
                      "20000 sub-folders, tree fill", cpu, wall, 1000, " ms", pages)
                && met;
        }
    }
    return met ? 0 : 1;
}
