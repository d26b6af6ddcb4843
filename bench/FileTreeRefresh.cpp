// The file tree's refresh after one file changed in a tree of 50,000 scripts in 2,000 folders,
// against a plain QDirIterator walk of the same tree: the refresh must list the folders, but
// finding each listed entry among the tree's nodes must not cost more than a look-up.
#include "BenchSupport.h"

#include "browsers/SQLTreeBrowser.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int topFolders = 40;
constexpr int subFolders = 49; // each top folder and its sub-folders make 50 folders
constexpr int filesPerFolder = 25;
constexpr int folderCount = topFolders * (subFolders + 1);
constexpr int fileCount = folderCount * filesPerFolder;

QTemporaryDir *treeDir = nullptr;
qd::TSQLTreeBrowser *tree = nullptr;
QString changing; // the file removed and made again, in turn

bool makeFiles(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int f = 0; f < filesPerFolder; ++f) {
        QFile file(folder + QStringLiteral("/script%1.sql").arg(f));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

bool makeTree(const QString &root)
{
    for (int t = 0; t < topFolders; ++t) {
        const QString top = root + QStringLiteral("/area%1").arg(t);
        if (!makeFiles(top))
            return false;
        for (int s = 0; s < subFolders; ++s) {
            if (!makeFiles(top + QStringLiteral("/part%1").arg(s)))
                return false;
        }
    }
    return true;
}

void PlainWalk(benchmark::State &state)
{
    qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        int files = 0;
        int folders = 0;
        QDirIterator it(treeDir->path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileInfo().isDir())
                ++folders;
            else if (it.fileName().endsWith(QLatin1String(".sql"), Qt::CaseInsensitive))
                ++files;
        }
        // The changing file may be away.
        if ((files != fileCount && files != fileCount - 1) || folders != folderCount)
            state.SkipWithError("wrong count");
    }
}

void RefreshAfterOneChange(benchmark::State &state)
{
    qd::bench::CountPages countPages(state);
    for (auto _ : state) {
        state.PauseTiming();
        countPages.Pause();
        QFile file(changing);
        const bool removing = file.exists();
        if (removing)
            file.remove();
        else if (file.open(QIODevice::WriteOnly))
            file.close();
        countPages.Resume();
        state.ResumeTiming();
        tree->ReadSQLDir(true);
        // Each folder and file has an entry, and the listed top folder one more.
        const int expected = 1 + folderCount + fileCount - (removing ? 1 : 0);
        if (tree->EntryCount() != expected)
            state.SkipWithError("wrong entry count");
    }
}

} // namespace

BENCHMARK(PlainWalk)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RefreshAfterOneChange)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::InitializeInterleaved(argc, argv, 7);
    qd::bench::PrintFreshPageCost();
    QTemporaryDir dir(QStringLiteral("/tmp/qd-bench-filetree-XXXXXX"));
    if (!dir.isValid() || !makeTree(dir.path())) {
        std::fprintf(stderr, "cannot make the sample folders\n");
        return 1;
    }
    treeDir = &dir;
    changing = dir.path() + QStringLiteral("/area17/part23/script11.sql");
    qd::TSQLTreeBrowser browser;
    browser.SetSQLDir(dir.path());
    browser.ReadSQLDir(false);
    tree = &browser;

    qd::bench::RatioReporter reporter;
    reporter.RunRounds({ "PlainWalk", "RefreshAfterOneChange" });
    reporter.PrintRatio(
        "file tree refresh / plain walk", "RefreshAfterOneChange", "PlainWalk", 2.0);
    const QString check = browser.Check();
    if (!check.isEmpty())
        std::printf("tree check failed: %s\n", qPrintable(check));
    benchmark::Shutdown();
    return check.isEmpty() ? 0 : 1;
}
