// What opening a document file costs against its size: a workspace (".qdk") opened by the
// workspace tree as the program opens it (read and parsed on a worker, nodes built on the GUI
// thread; the empty tree is made beforehand, hidden or shown), and a tuning project (".ptp") read
// by the project reader the tuning window uses. For a few sizes of each, of many small entries and
// of one long value, prints the heap the opened document holds per byte of file, the time per
// entry, and the time against the baseline of reading the file's bytes alone (same process, same
// file). The aim: a few bytes held per byte of file and a few microseconds per entry, at every
// size.
//
// Build with -DQD_BUILD_BENCH=ON; run build/bench/bench_DocumentFileLoad [workspace|project].
#include "browsers/QDWorkspaceTreeView.h"
#include "oracle/ScreenServices.h"
#include "tools/tuning/TuningProjectFile.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Heap bytes in use (small blocks and mapped ones).
qint64 heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void write(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        std::exit(1);
}

double rawRead(const QString &file)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, seconds([&] {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly) || in.readAll().isEmpty())
                std::exit(1);
        }));
    return best;
}

struct Figures {
    double heldPerByte = 0;
    double microsPerEntry = 0;
    double againstRead = 0;
};

// What a document is opened into, made before each open and outside its figures (an empty
// window costs what it costs, whatever the file), and the open itself.
struct Opening {
    std::function<std::shared_ptr<void>()> make = [] { return std::shared_ptr<void>(); };
    std::function<void(const std::shared_ptr<void> &into)> open;
};

// Best of three opens; the heap held is measured on the last, while its result is alive.
Figures measure(const QString &file, qint64 entries, const Opening &opening)
{
    const qint64 bytes = QFileInfo(file).size();
    double best = 1e9;
    qint64 held = 0;
    for (int i = 0; i < 3; ++i) {
        const std::shared_ptr<void> into = opening.make();
        const qint64 before = heapInUse();
        best = std::min(best, seconds([&] { opening.open(into); }));
        held = heapInUse() - before;
    }
    return { double(held) / double(bytes), best * 1e6 / double(std::max<qint64>(entries, 1)),
        best / rawRead(file) };
}

void print(const char *kind, const char *shape, qint64 bytes, qint64 entries, const Figures &f)
{
    std::printf("%-10s %-22s %10lld bytes %7lld entries  %6.2f bytes held/byte  %7.2f us/entry  "
                "%7.1fx a plain read\n",
        kind, shape, static_cast<long long>(bytes), static_cast<long long>(entries), f.heldPerByte,
        f.microsPerEntry, f.againstRead);
}

void workspaces(const QTemporaryDir &dir)
{
    // Shown, the view lays out the rows of the expanded categories and paints those in sight.
    const auto open = [](const QString &file, bool shown) {
        Opening opening;
        opening.make = [shown]() -> std::shared_ptr<void> {
            auto tree = std::make_shared<qd::TQDWorkspaceTreeView>();
            tree->InitRootNodes();
            if (shown) {
                tree->resize(400, 600);
                tree->show();
                QApplication::processEvents();
            }
            return tree;
        };
        opening.open = [file, shown](const std::shared_ptr<void> &into) {
            auto *tree = static_cast<qd::TQDWorkspaceTreeView *>(into.get());
            tree->Open(file, false);
            if (shown) {
                QApplication::processEvents();
                tree->viewport()->repaint();
            }
        };
        return opening;
    };
    for (const int count : { 1000, 10000, 100000 - 1 }) {
        if (qEnvironmentVariableIsSet("QD_ONLY_LONG"))
            break;
        QByteArray bytes = "<?xml version=\"1.0\"?>\r\n<Main>\r\n";
        for (int i = 0; i < count; ++i)
            bytes += "  <FileObject FileName=\"/home/user/project/scripts/file"
                + QByteArray::number(i) + ".txt\"/>\r\n";
        bytes += "</Main>\r\n";
        const QString file = dir.filePath(QStringLiteral("many%1.qdk").arg(count));
        write(file, bytes);
        print("workspace", "many entries", bytes.size(), count,
            measure(file, count, open(file, false)));
        print("workspace", "many entries, shown", bytes.size(), count,
            measure(file, count, open(file, true)));
        // Every entry selected and removed, answered "Yes to All".
        qd::TQDWorkspaceTreeView tree;
        tree.Open(file, false);
        const QModelIndex files = tree.CategoryNode(qd::TQDWorkspaceTreeView::catOtherFiles);
        const QModelIndex first = tree.model()->index(0, 0, files);
        tree.selectionModel()->select(
            QItemSelection(first, tree.model()->index(count - 1, 0, files)),
            QItemSelectionModel::Select);
        tree.selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        const double removal = seconds([&] { tree.RemoveSelected(); });
        if (tree.EntryCount(qd::TQDWorkspaceTreeView::catOtherFiles) != 0
            || tree.Document().Nodes.Count() != 0)
            std::exit(1);
        std::printf("workspace  %-22s %10lld bytes %7d entries  %7.2f us/entry removed\n",
            "removing every entry", static_cast<long long>(bytes.size()), count,
            removal * 1e6 / count);
    }
    QByteArray bytes = "<?xml version=\"1.0\"?>\r\n<Main>\r\n  <FileObject FileName=\"/";
    bytes += QByteArray(qd::TQDWorkspaceTreeView::MaxValueLength - 10, 'x');
    bytes += "\"/>\r\n</Main>\r\n";
    const QString file = dir.filePath(QStringLiteral("long.qdk"));
    write(file, bytes);
    print("workspace", "one long value", bytes.size(), 1, measure(file, 1, open(file, false)));

    // Shapes no program writes, at the stated limits: the least text per element, and the least
    // text per attribute (names all different, so that none is shared). They cost more per byte
    // than a workspace does, and the limits bound what they cost in all.
    QByteArray tiny = "<Main>";
    for (qsizetype i = 1; i < qd::TQDWorkspaceTreeView::MaxElements; ++i)
        tiny += "<a/>";
    tiny += "</Main>";
    const QString tinyFile = dir.filePath(QStringLiteral("tiny.qdk"));
    write(tinyFile, tiny);
    print("workspace", "tiny elements", tiny.size(), qd::TQDWorkspaceTreeView::MaxElements - 1,
        measure(tinyFile, qd::TQDWorkspaceTreeView::MaxElements - 1, open(tinyFile, false)));
    QByteArray attributes = "<Main><a";
    qint64 count = 0;
    while (count < qd::TQDWorkspaceTreeView::MaxAttributes) {
        attributes += " b" + QByteArray::number(count, 36) + "=''";
        ++count;
    }
    attributes += "/></Main>";
    const QString attributesFile = dir.filePath(QStringLiteral("attributes.qdk"));
    write(attributesFile, attributes);
    print("workspace", "many attributes", attributes.size(), count,
        measure(attributesFile, count, open(attributesFile, false)));
}

void projects(const QTemporaryDir &dir)
{
    const auto open = [](const QString &file) {
        Opening opening;
        opening.make = [] { return std::make_shared<qd::TTuningProject>(); };
        opening.open = [file](const std::shared_ptr<void> &into) {
            *static_cast<qd::TTuningProject *>(into.get()) = qd::ReadTuningProject(file);
        };
        return opening;
    };
    for (const int count : { 100, 1000, qd::MaxTuningStatements }) {
        qd::TTuningProject project;
        for (int i = 0; i < count; ++i) {
            qd::TTuningStatement statement;
            statement.name = QStringLiteral("Statement %1").arg(i);
            statement.text
                = QStringLiteral("SELECT e.empno, e.ename, d.dname\r\n  FROM emp e, dept d\r\n"
                                 " WHERE e.deptno = d.deptno AND e.empno = %1")
                      .arg(i);
            statement.plan
                = QStringLiteral("SELECT STATEMENT\r\n  NESTED LOOPS\r\n    TABLE ACCESS FULL EMP");
            statement.hints = { { QStringLiteral("RULE"), QString(), QStringLiteral("RULE") } };
            project.statements.push_back(statement);
        }
        const QString file = dir.filePath(QStringLiteral("many%1.ptp").arg(count));
        qd::WriteTuningProject(file, project);
        print("project", "many statements", QFileInfo(file).size(), count,
            measure(file, count, open(file)));
    }
    qd::TTuningProject project;
    qd::TTuningStatement statement;
    statement.name = QStringLiteral("Long");
    QString text;
    while (text.size() < qd::MaxTuningTextLength - 100)
        text += QStringLiteral("SELECT 1 FROM dual UNION ALL\r\n");
    statement.text = text.left(qd::MaxTuningTextLength - 100);
    project.statements.push_back(statement);
    const QString file = dir.filePath(QStringLiteral("long.ptp"));
    qd::WriteTuningProject(file, project);
    print("project", "one long statement", QFileInfo(file).size(), 1, measure(file, 1, open(file)));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::ScreenServices services;
    services.message = [](qd::TMessageKind, const QString &message) {
        std::fprintf(stderr, "message: %s\n", qPrintable(message));
    };
    services.confirm = [](const QString &, const QString &) { return qd::mrAll; };
    qd::InstallScreenServices(services);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("workspace"))
        workspaces(dir);
    if (only.isEmpty() || only == QLatin1String("project"))
        projects(dir);
    return 0;
}
