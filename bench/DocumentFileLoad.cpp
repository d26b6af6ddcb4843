// What opening a document file costs against its size: a workspace (".qdk") opened by the
// workspace tree as the program opens it (read and parsed on a worker, nodes built on the GUI
// thread; the empty tree is made beforehand, hidden or shown), and a tuning project (".ptp") read
// by the project reader the tuning window uses, and opened in the tuning window as a user
// opens it. For a few sizes of each, of many small entries and
// of one long value, prints the heap the opened document holds per byte of file, the time per
// entry (the process's processor time, the worker's included, beside wall time), and the time
// against the baseline of reading the file's bytes alone (same process, same file), the open and
// the plain read once each in five rounds, the order alternating; medians of the rounds.
//
// Aims, at every size of the shapes a program writes (many entries, one long value): a few bytes
// held per byte of file, at most 4 (median of the rounds), and a few microseconds per entry, at
// most 5 us in CPU time (median of the rounds). An open into a shown tree or into the tuning
// window has a fixed cost of its own (the view laid out and painted, the window's first
// statement shown), so its time per entry is judged on the growth between two sizes. The shapes
// no program writes (tiny elements, many attributes) and the removal of every entry are for
// information.
//
// The tuning window's open is also set against its reader's alone, of the same file in the same
// rounds: the ratio of their CPU times (aim: at most 2, the window's own work of the reader's
// order), judged on the growth between two sizes as the window's time per entry is, with the
// ratio at each size and the pages each touches per statement (minor page faults across the
// open) printed beside it.
//
// Every open starts on a heap given back to the system (the heap held is measured around it),
// so the memory it keeps is first touched within it: on a virtual machine whose page faults are
// slow, the time per entry follows the bytes held. A few microseconds an entry is a desktop's
// figure, where a fresh page costs a fraction of a microsecond; on a virtual machine a page can
// cost tens of microseconds, a tenth of a page an entry alone then fills the aim. So the time per
// entry (at each size and on the growth) is judged net of the pages the open touched, at the
// fresh-page cost this run measured at its start, and the gross figure is printed beside it.
//
// Build with -DQD_BUILD_BENCH=ON; run build/bench/bench_DocumentFileLoad [workspace|project].
#include "BenchSupport.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/ScreenServices.h"
#include "tools/tuning/PowerTune.h"
#include "tools/tuning/TuningProjectFile.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int roundCount = 5;
// "A few bytes held per byte of file and a few microseconds per entry".
constexpr double heldAim = 4;
constexpr double microsPerEntryAim = 5;
// The tuning window's open of a project against its reader's alone, per statement in CPU time:
// the window's own work (its tables, statement list and grid) of the reader's order.
constexpr double windowToReaderAim = 2;
bool allHold = true;

// Wall and processor time of one piece of work and the pages it touched; the processor time and
// the pages are the whole process's, so that the worker that reads and parses a workspace counts
// too.
qd::bench::Times timed(const std::function<void()> &work)
{
    return qd::bench::TimeOnceInProcess(work);
}

// The pages touched per entry by the opens measured so far (medians of the rounds), by kind,
// shape and entry count, for the growth between sizes.
std::map<std::string, double> pagesPerEntry;

std::string sizeKey(const char *kind, const char *shape, qint64 entries)
{
    return std::string(kind) + '|' + shape + '|' + std::to_string(entries);
}

// Heap bytes in use (small blocks and mapped ones).
qint64 heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The one-minute load average, as uptime shows it.
QString loadAverage()
{
    QFile in(QStringLiteral("/proc/loadavg"));
    return in.open(QIODevice::ReadOnly) ? QString::fromLatin1(in.readLine()).section(u' ', 0, 0)
                                        : QStringLiteral("unknown");
}

void write(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        std::exit(1);
}

qd::bench::Times rawRead(const QString &file)
{
    return timed([&] {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly) || in.readAll().isEmpty())
            std::exit(1);
    });
}

// What a document is opened into, made before each open and outside its figures (an empty
// window costs what it costs, whatever the file), and the open itself.
struct Opening {
    std::function<std::shared_ptr<void>()> make = [] { return std::shared_ptr<void>(); };
    std::function<void(const std::shared_ptr<void> &into)> open;
};

// How the time per entry of a shape is judged.
enum class TimeJudged {
    PerSize, // at each size
    OnGrowth, // on the growth between sizes (see judgeGrowth), each size for information
};

// Opens the file and reads its bytes plainly, once each in every round, the order alternating;
// the heap held is measured in every round while the opened document is alive. Prints the
// medians over the rounds and, where `judged`, the verdicts of the heap held per byte of file
// and (for more than one entry, judged per size) of the time per entry. Returns the median CPU
// time per entry in microseconds.
//
double measure(const char *kind, const char *shape, const QString &file, qint64 entries,
    const Opening &opening, bool judged = true, TimeJudged timeJudged = TimeJudged::PerSize)
{
    const qint64 bytes = QFileInfo(file).size();
    std::vector<double> held;
    qd::bench::Rounds rounds;
    rounds.Run({ [&]() -> std::optional<qd::bench::Times> {
                    const std::shared_ptr<void> into = opening.make();
                    const qint64 before = heapInUse();
                    const qd::bench::Times t = timed([&] { opening.open(into); });
                    held.push_back(double(heapInUse() - before) / double(bytes));
                    return t;
                },
                   [&]() -> std::optional<qd::bench::Times> { return rawRead(file); } },
        roundCount);
    const double perEntry = 1e6 / double(std::max<qint64>(entries, 1));
    const auto micros = [perEntry](bool cpu) {
        return [cpu, perEntry](
                   const qd::bench::Times &t) { return (cpu ? t.cpu : t.wall) * perEntry; };
    };
    const qd::bench::Spread cpu = rounds.SpreadOfSide(0, micros(true));
    const qd::bench::Spread wall = rounds.SpreadOfSide(0, micros(false));
    const qd::bench::Spread heldSpread = qd::bench::SpreadOf(held);
    const qd::bench::Spread readCpu = rounds.RatioSpread(0, 1, qd::bench::JudgedOn::Cpu);
    const qd::bench::Spread readWall = rounds.RatioSpread(0, 1, qd::bench::JudgedOn::Wall);
    const qd::bench::Spread pages = rounds.SpreadOfSide(
        0, [perEntry](const qd::bench::Times &t) { return t.pages * perEntry * 1e-6; });
    pagesPerEntry[sizeKey(kind, shape, entries)] = pages.median;
    std::printf("%-10s %-22s %10lld bytes %7lld entries  %6.2f bytes held/byte  %7.2f us/entry "
                "CPU (%.2f wall)  %7.1fx a plain read CPU (%.1fx wall)  %.2f pages touched/entry\n",
        kind, shape, static_cast<long long>(bytes), static_cast<long long>(entries),
        heldSpread.median, cpu.median, wall.median, readCpu.median, readWall.median, pages.median);
    if (!judged)
        return cpu.median;
    const std::string what
        = std::string(kind) + ", " + shape + ", " + std::to_string(bytes) + " bytes: ";
    const std::string heldLabel = what + "bytes held per byte of file (median of "
        + std::to_string(heldSpread.count) + " rounds)";
    allHold &= qd::bench::PrintAim(heldLabel.c_str(), heldSpread.median, heldAim);
    std::printf("  (bytes held per byte, range %.2f-%.2f)\n", heldSpread.low, heldSpread.high);
    if (entries > 1 && timeJudged == TimeJudged::PerSize) {
        const std::string timeLabel = what + "time per entry";
        allHold &= qd::bench::PrintVerdict(timeLabel.c_str(), cpu, wall, microsPerEntryAim,
            qd::bench::AimKind::AtMost, qd::bench::JudgedOn::Cpu, " us",
            rounds.PagesOfSide(0, micros(true), true));
    } else if (entries > 1) {
        std::printf("  (time per entry %.2f us CPU, range %.2f-%.2f, with the fixed cost of an "
                    "open; for information, judged on the growth)\n",
            cpu.median, cpu.low, cpu.high);
    }
    return cpu.median;
}

// The time per entry on the growth from one size to a larger one, from the medians of each: an
// open into a shown view or a window has a cost of its own whatever the file (laying out and
// painting the view, a worker and its wait, the window's first statement shown), which at a
// small size is most of the time per entry and says nothing of what an entry costs.
void judgeGrowth(const char *kind, const char *shape, qint64 smallEntries, double smallMicros,
    qint64 largeEntries, double largeMicros)
{
    const double micros = (largeMicros * double(largeEntries) - smallMicros * double(smallEntries))
        / double(largeEntries - smallEntries);
    const double pages
        = (pagesPerEntry[sizeKey(kind, shape, largeEntries)] * double(largeEntries)
              - pagesPerEntry[sizeKey(kind, shape, smallEntries)] * double(smallEntries))
        / double(largeEntries - smallEntries);
    // Judged net of the pages touched per entry on the growth (see the top).
    const double net = micros - qd::bench::PagesCpuSeconds(pages) * 1e6;
    const std::string label = std::string(kind) + ", " + shape
        + ": time per entry on the growth from " + std::to_string(smallEntries) + " to "
        + std::to_string(largeEntries) + " entries (the fixed cost of an open left out; CPU "
        + "time, medians of the rounds), net of the pages touched";
    char beside[200];
    std::snprintf(beside, sizeof beside,
        "CPU time net of %.2f pages touched per entry on the growth at %.0f ns each; gross %.2f us",
        pages, qd::bench::FreshPageCost().cpuNs, micros);
    allHold &= qd::bench::PrintAim(label.c_str(), net, microsPerEntryAim, " us", beside);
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
    std::vector<std::pair<qint64, double>> shownMicros; // entries, CPU us per entry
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
        measure("workspace", "many entries", file, count, open(file, false));
        shownMicros.emplace_back(count,
            measure("workspace", "many entries, shown", file, count, open(file, true), true,
                TimeJudged::OnGrowth));
        // Every entry selected and removed, answered "Yes to All".
        qd::TQDWorkspaceTreeView tree;
        tree.Open(file, false);
        const QModelIndex files = tree.CategoryNode(qd::TQDWorkspaceTreeView::catOtherFiles);
        const QModelIndex first = tree.model()->index(0, 0, files);
        tree.selectionModel()->select(
            QItemSelection(first, tree.model()->index(count - 1, 0, files)),
            QItemSelectionModel::Select);
        tree.selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        const qd::bench::Times removal = timed([&] { tree.RemoveSelected(); });
        if (tree.EntryCount(qd::TQDWorkspaceTreeView::catOtherFiles) != 0
            || tree.Document().Nodes.Count() != 0)
            std::exit(1);
        std::printf("workspace  %-22s %10lld bytes %7d entries  %7.2f us/entry removed CPU (%.2f "
                    "wall; for information)  %.2f pages touched/entry\n",
            "removing every entry", static_cast<long long>(bytes.size()), count,
            removal.cpu * 1e6 / count, removal.wall * 1e6 / count, removal.pages / count);
    }
    for (size_t i = 1; i < shownMicros.size(); ++i)
        judgeGrowth("workspace", "many entries, shown", shownMicros[i - 1].first,
            shownMicros[i - 1].second, shownMicros[i].first, shownMicros[i].second);
    QByteArray bytes = "<?xml version=\"1.0\"?>\r\n<Main>\r\n  <FileObject FileName=\"/";
    bytes += QByteArray(qd::TQDWorkspaceTreeView::MaxValueLength - 10, 'x');
    bytes += "\"/>\r\n</Main>\r\n";
    const QString file = dir.filePath(QStringLiteral("long.qdk"));
    write(file, bytes);
    measure("workspace", "one long value", file, 1, open(file, false));

    // Shapes no program writes, at the stated limits: the least text per element, and the least
    // text per attribute (names all different, so that none is shared). They cost more per byte
    // than a workspace does, and the limits bound what they cost in all.
    QByteArray tiny = "<Main>";
    for (qsizetype i = 1; i < qd::TQDWorkspaceTreeView::MaxElements; ++i)
        tiny += "<a/>";
    tiny += "</Main>";
    const QString tinyFile = dir.filePath(QStringLiteral("tiny.qdk"));
    write(tinyFile, tiny);
    measure("workspace", "tiny elements", tinyFile, qd::TQDWorkspaceTreeView::MaxElements - 1,
        open(tinyFile, false), false);
    QByteArray attributes = "<Main><a";
    qint64 count = 0;
    while (count < qd::TQDWorkspaceTreeView::MaxAttributes) {
        attributes += " b" + QByteArray::number(count, 36) + "=''";
        ++count;
    }
    attributes += "/></Main>";
    const QString attributesFile = dir.filePath(QStringLiteral("attributes.qdk"));
    write(attributesFile, attributes);
    measure(
        "workspace", "many attributes", attributesFile, count, open(attributesFile, false), false);
}

// Minor page faults of the whole process so far (its worker threads included): the pages an
// open touches for the first time.
qint64 minorFaults()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_minflt);
}

// The window's open against the reader's alone, of the same file, once each in every round, the
// order alternating: their ratio in CPU time round by round, each one's time per statement and
// the pages each touches per statement, medians of the rounds, for information (the window's
// fixed cost of an open is in them). Both start on a heap given back to the system, so what they
// keep is first touched within them. Returns the medians of the CPU seconds of each.
struct WindowAndReader {
    qint64 statements;
    double window;
    double reader;
};
WindowAndReader compareWithReader(const QString &file, qint64 statements, const Opening &reader,
    const Opening &window, double pageMicros)
{
    std::vector<double> pages[2];
    const auto side = [&pages](const Opening &opening, int which) {
        return [&pages, &opening, which]() -> std::optional<qd::bench::Times> {
            const std::shared_ptr<void> into = opening.make();
            malloc_trim(0);
            const qint64 faults = minorFaults();
            const qd::bench::Times t = timed([&] { opening.open(into); });
            pages[which].push_back(double(minorFaults() - faults));
            return t;
        };
    };
    qd::bench::Rounds rounds;
    rounds.Run({ side(reader, 0), side(window, 1) }, roundCount);
    const double perStatement = 1.0 / double(std::max<qint64>(statements, 1));
    const auto micros
        = [perStatement](const qd::bench::Times &t) { return t.cpu * 1e6 * perStatement; };
    const qd::bench::Spread readerCpu = rounds.SpreadOfSide(0, micros);
    const qd::bench::Spread windowCpu = rounds.SpreadOfSide(1, micros);
    for (std::vector<double> &each : pages)
        for (double &p : each)
            p *= perStatement;
    const qd::bench::Spread readerPages = qd::bench::SpreadOf(pages[0]);
    const qd::bench::Spread windowPages = qd::bench::SpreadOf(pages[1]);
    const qd::bench::Spread ratio = rounds.RatioSpread(1, 0, qd::bench::JudgedOn::Cpu);
    std::printf("project    %-22s %10lld bytes %7lld entries  window/reader %.2f CPU time, "
                "median of %zu rounds, range %.2f-%.2f (for information, with the window's "
                "fixed cost of an open)\n",
        "window against reader", static_cast<long long>(QFileInfo(file).size()),
        static_cast<long long>(statements), ratio.median, ratio.count, ratio.low, ratio.high);
    std::printf("  (per statement: window %.2f us CPU (range %.2f-%.2f), %.3f pages touched "
                "(range %.3f-%.3f, %.2f us at the fresh page's cost); reader %.2f us CPU (range "
                "%.2f-%.2f), %.3f pages touched (range %.3f-%.3f, %.2f us))\n",
        windowCpu.median, windowCpu.low, windowCpu.high, windowPages.median, windowPages.low,
        windowPages.high, windowPages.median * pageMicros, readerCpu.median, readerCpu.low,
        readerCpu.high, readerPages.median, readerPages.low, readerPages.high,
        readerPages.median * pageMicros);
    const auto seconds = [](const qd::bench::Times &t) { return t.cpu; };
    return { statements, rounds.SpreadOfSide(1, seconds).median,
        rounds.SpreadOfSide(0, seconds).median };
}

// The window's CPU time per statement against the reader's on the growth from one size to a
// larger one (the fixed cost of an open, the window's layout and paint, left out).
void judgeRatioOnGrowth(const WindowAndReader &small, const WindowAndReader &large)
{
    const double statements = double(large.statements - small.statements);
    const double window = (large.window - small.window) / statements * 1e6;
    const double reader = (large.reader - small.reader) / statements * 1e6;
    const std::string label = "project, many statements: the window's open against the "
                              "reader's (window/reader) on the growth from "
        + std::to_string(small.statements) + " to " + std::to_string(large.statements)
        + " statements (CPU time, medians of the rounds)";
    allHold &= qd::bench::PrintAim(
        label.c_str(), reader > 0 ? window / reader : 1e9, windowToReaderAim);
    std::printf(
        "  (per statement on the growth: window %.2f us, reader %.2f us CPU)\n", window, reader);
}

void projects(const QTemporaryDir &dir, double pageMicros)
{
    const auto open = [](const QString &file) {
        Opening opening;
        opening.make = [] { return std::make_shared<qd::TTuningProject>(); };
        opening.open = [file](const std::shared_ptr<void> &into) {
            *static_cast<qd::TTuningProject *>(into.get()) = qd::ReadTuningProject(file);
        };
        return opening;
    };
    // As a user opens it: into the tuning window, shown and logged on (made beforehand), read on
    // a worker and built into the window's statement list, tables and comparison grid.
    const auto openInWindow = [](const QString &file) {
        Opening opening;
        opening.make = []() -> std::shared_ptr<void> {
            auto window = std::make_shared<qd::TPowerTune>(nullptr,
                qd::TLogonValues { QStringLiteral("DEMO"), QStringLiteral("DEMO"),
                    QStringLiteral("DEMO"), QString() },
                nullptr, QString());
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            window->resize(1000, 700);
            window->show();
            QApplication::processEvents();
            return window;
        };
        opening.open = [file](const std::shared_ptr<void> &into) {
            auto *window = static_cast<qd::TPowerTune *>(into.get());
            if (!window->OpenProject(file))
                std::exit(1);
            QApplication::processEvents();
            window->repaint();
        };
        return opening;
    };
    std::vector<std::pair<qint64, double>> windowMicros; // entries, CPU us per entry
    std::vector<WindowAndReader> againstReader;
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
        measure("project", "many statements", file, count, open(file));
        windowMicros.emplace_back(count,
            measure("project", "many statements, window", file, count, openInWindow(file), true,
                TimeJudged::OnGrowth));
        againstReader.push_back(
            compareWithReader(file, count, open(file), openInWindow(file), pageMicros));
    }
    for (size_t i = 1; i < windowMicros.size(); ++i)
        judgeGrowth("project", "many statements, window", windowMicros[i - 1].first,
            windowMicros[i - 1].second, windowMicros[i].first, windowMicros[i].second);
    // From 100 statements the window's fixed cost of an open is most of the growth's figure.
    for (size_t i = 2; i < againstReader.size(); ++i)
        judgeRatioOnGrowth(againstReader[i - 1], againstReader[i]);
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
    measure("project", "one long statement", file, 1, open(file));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Whole lines, also into a file shared with the toolkit's messages on stderr: a block-buffered
    // stdout would split a verdict line where a buffer ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The tuning window logs on to the stand-in, with its settings in a home of its own.
    const qd::bench::TempHome home("/tmp/qd-bench-docload-XXXXXX");
    QApplication app(argc, argv);
    qd::ScreenServices services;
    services.message = [](qd::TMessageKind, const QString &message) {
        std::fprintf(stderr, "message: %s\n", qPrintable(message));
    };
    services.confirm = [](const QString &, const QString &) { return qd::mrAll; };
    qd::InstallScreenServices(services);
    qd::SetOCIDLL(QStringLiteral(QD_STANDIN_PATH));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qd::bench::PrintFreshPageCost();
    const double pageMicros = qd::bench::FreshPageCost().cpuNs * 1e-3;
    std::printf("machine: load %s\n", qPrintable(loadAverage()));
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("workspace"))
        workspaces(dir);
    if (only.isEmpty() || only == QLatin1String("project"))
        projects(dir, pageMicros);
    return allHold ? 0 : 1;
}
