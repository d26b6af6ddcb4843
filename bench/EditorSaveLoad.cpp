// Saving and loading a 50 MB SQL text through the editor, next to writing and reading the same
// bytes with plain file calls in the same process, offscreen. Prints the ratios with their aims:
// save at most 2 times and load at most 4 times the plain calls; and the memory the loaded text
// takes, judged on what the editor holds beyond the floor its fixed layout sets: one paragraph
// record (a 96-byte stride) a line and the text in 16-bit characters. For this text's lines of
// about 40 bytes that floor alone is about 4.4 bytes per byte; the rest (the paragraph order and
// position tables, spare records, the widget) may take at most half a byte per byte.
//
// Like for like: the editor's save is atomic and durable (a temporary file beside the target,
// flushed to the disk, renamed over it, and the folder flushed so the rename is on the disk too),
// so the plain save does the same with POSIX calls (open, write, fsync, close, rename, fsync of
// the folder); a bare write that leaves the bytes in the page cache is printed beside it for
// information, and its bytes are flushed outside the timing, so that the next durable save does
// not wait for them. The plain durable save runs right beside the editor's, after the load, the
// two taking turns at going first, so both meet the same state of the disk. Both loads read the
// same file from a warm page cache (the plain read runs first in each round); a second pair reads
// it cold (its pages dropped from the cache with posix_fadvise before each read).
//
// The file editor's save of the same text writes it on a worker thread while the GUI thread
// runs a 1 ms timer: the longest gap between its ticks (the snapshot taken on the GUI thread
// included) is the GUI thread's longest stall during the save, judged on the longest of all
// rounds (a user meets the worst one). The event loop runs until the write has ended, so the
// parts of the snapshot the worker asks the GUI thread for count too. The processor time the
// GUI thread spent within that gap is printed beside it: on a loaded machine a gap may be the
// thread waiting for a processor rather than working.
//
// An editor with a window shows a big file's first part at once and reads the rest in background
// slices; a load here ends when the whole text is in (CompleteText), as a plain read ends with
// every byte read. Otherwise the rest of the load would be counted to the save that needs it.
// The memory the text takes is the resident set it adds, with heap that was freed given back to
// the system before each reading (malloc_trim): an earlier round's freed text, or the load's own
// freed buffers, are the allocator's and not the text's.
//
// Each ratio is the median over the rounds of the round's editor / plain ratio (both sides ran
// next to each other in it), printed on both clocks with its range. The saves are judged on the
// wall time: both sides wait for the disk, and the wait is what a user gets. The warm loads are
// judged on the processor time of the process: they wait for nothing, and on a loaded machine
// the wall time of a read of 50 MB from the page cache varies more than the ratio measures.
#include "BenchSupport.h"
#include "editor/CodeEditor.h"
#include "editor/TextRecords.h"

#include "SqlText.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qd;

namespace {

constexpr qint64 TextBytes = 50 * 1024 * 1024;
constexpr int Rounds = 5;

using qd::bench::Times;

// Wall and processor seconds and the pages touched (of the whole process: Qt's threads count
// too) of one piece of work.
Times timed(const std::function<void()> &work)
{
    return qd::bench::TimeOnceInProcess(work);
}

double seconds(const std::function<void()> &work)
{
    return timed(work).wall;
}

// Resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The ratio editor / plain of each round, on one clock.
qd::bench::Spread ratios(
    const std::vector<Times> &ours, const std::vector<Times> &plain, qd::bench::JudgedOn on)
{
    std::vector<double> values;
    for (size_t i = 0; i < ours.size() && i < plain.size(); ++i) {
        const double base = on == qd::bench::JudgedOn::Cpu ? plain[i].cpu : plain[i].wall;
        if (base > 0)
            values.push_back((on == qd::bench::JudgedOn::Cpu ? ours[i].cpu : ours[i].wall) / base);
    }
    return qd::bench::SpreadOf(std::move(values));
}

std::vector<Times> netOfPages(const std::vector<Times> &times)
{
    std::vector<Times> net;
    for (const Times &t : times)
        net.push_back(qd::bench::NetOfPages(t));
    return net;
}

double medianPages(const std::vector<Times> &times)
{
    std::vector<double> pages;
    for (const Times &t : times)
        pages.push_back(t.pages);
    return qd::bench::SpreadOf(std::move(pages)).median;
}

// The verdict line of a ratio with an aim (judged on `on`; net of the pages each side touched
// when `judgedNet`), or the same figures for information; with the pages each side touched.
void printRatio(const char *what, const std::vector<Times> &ours, const std::vector<Times> &plain,
    double aim, qd::bench::JudgedOn on, bool judgedNet = false)
{
    const qd::bench::Spread cpu = ratios(ours, plain, qd::bench::JudgedOn::Cpu);
    const qd::bench::Spread wall = ratios(ours, plain, qd::bench::JudgedOn::Wall);
    qd::bench::PagesTouched pages;
    pages.touched
        = qd::bench::Rounds::RatioPagesText(medianPages(ours), medianPages(plain), "a round");
    pages.netCpu = ratios(netOfPages(ours), netOfPages(plain), qd::bench::JudgedOn::Cpu);
    pages.netWall = ratios(netOfPages(ours), netOfPages(plain), qd::bench::JudgedOn::Wall);
    pages.judgedNet = judgedNet;
    if (aim > 0) {
        qd::bench::PrintVerdict(what, cpu, wall, aim, qd::bench::AimKind::AtMost, on, "", pages);
        return;
    }
    std::printf("%s: %.2f (for information) wall time, median of %zu rounds, range %.2f-%.2f; "
                "CPU time %.2f (range %.2f-%.2f); %s, net of them %.2f wall, %.2f CPU\n",
        what, wall.median, wall.count, wall.low, wall.high, cpu.median, cpu.low, cpu.high,
        pages.touched.c_str(), pages.netWall.median, pages.netCpu.median);
}

// Flushes a folder to the disk, as the editor's save does after its rename.
void syncFolderOf(const QString &fileName)
{
    const int folder
        = ::open(QFile::encodeName(QFileInfo(fileName).absolutePath()).constData(), O_RDONLY);
    if (folder < 0)
        return;
    ::fsync(folder);
    ::close(folder);
}

// Waits until the file's bytes are on the disk.
void flushFile(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::close(fd);
}

// The plain calls of an atomic, durable save.
bool plainDurableSave(const QString &fileName, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(fileName);
    const QByteArray temporary = target + ".tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temporary.constData(), target.constData()) != 0)
        return false;
    syncFolderOf(fileName);
    return true;
}

// Drops the file's pages from the page cache, so the next read comes from the disk.
void dropFromCache(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The longest gap the GUI thread left between two ticks of a 1 ms timer while the file editor
// wrote its text to fileName: wall seconds, and the GUI thread's processor seconds and pages
// touched within it.
Times longestStallDuringSave(TCodeEditor &editor, const QString &fileName)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    double lastCpu = qd::bench::ThreadCpuClockSeconds();
    double lastPages = qd::bench::MinorFaults();
    Times longest { 0, 0, 0 };
    const auto tick = [&] {
        const Clock::time_point now = Clock::now();
        const double cpu = qd::bench::ThreadCpuClockSeconds();
        const double pages = qd::bench::MinorFaults();
        const double gap = std::chrono::duration<double>(now - last).count();
        if (gap > longest.wall)
            longest = { gap, cpu - lastCpu, pages - lastPages };
        last = now;
        lastCpu = cpu;
        lastPages = pages;
    };
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, tick);
    timer.start(1);
    last = Clock::now();
    lastCpu = qd::bench::ThreadCpuClockSeconds();
    lastPages = qd::bench::MinorFaults();
    editor.WriteFile(fileName);
    tick();
    // The write goes on in the background: the event loop runs (its ticks measured) until it
    // has ended, as the program's would.
    while (editor.Writing())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    tick();
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString source = dir.filePath(QStringLiteral("source.sql"));
    const QString plainCopy = dir.filePath(QStringLiteral("plain.sql"));
    const QString editorCopy = dir.filePath(QStringLiteral("editor.sql"));
    {
        const QByteArray text = qd::bench::MakeSqlText(TextBytes, 62, { "\r\n", false });
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
    }
    const qint64 size = QFileInfo(source).size();
    // The layout's floor: a record a paragraph and two bytes a character (line breaks included,
    // as the loaded text keeps them).
    constexpr double recordStride = double((int(sizeof(TParagraph)) - 1) / 16 + 1) * 16;
    double layoutFloor = 0;
    {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray text = file.readAll();
        const double paragraphs = double(text.count("\r\n") + 1);
        layoutFloor = (recordStride * paragraphs + 2.0 * double(text.size())) / double(size);
    }

    std::vector<Times> plainLoad, editorLoad, plainSave, bareSave, editorSave;
    std::vector<Times> plainColdLoad, editorColdLoad;
    std::vector<double> bytesPerByte, backgroundSave;
    std::vector<Times> stalls;
    for (int round = 0; round < Rounds; ++round) {
        QByteArray bytes;
        plainLoad.push_back(timed([&] {
            QFile file(source);
            file.open(QIODevice::ReadOnly);
            bytes = file.readAll();
        }));
        bareSave.push_back(timed([&] {
            QFile file(plainCopy);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(bytes);
            file.flush();
        }));
        // Its bytes reach the disk here, not during the durable saves that follow.
        flushFile(plainCopy);
        QFile::remove(plainCopy);
        syncFolderOf(plainCopy);
        bytes.clear();
        bytes.squeeze();

        malloc_trim(0);
        const qint64 before = residentBytes();
        {
            TCodeMemo memo;
            editorLoad.push_back(timed([&] {
                memo.LoadFromFile(source);
                memo.CompleteText();
            }));
            const qint64 resident = residentBytes();
            // Heap the load freed again (its read buffer, pieces of its slices) is not the
            // text's: the allocator keeps it for the next allocation, so it is given back to
            // the system before the text's memory is read.
            malloc_trim(0);
            bytesPerByte.push_back(double(residentBytes() - before) / double(size));
            std::printf("round %d: resident after load %.2f bytes per byte of text, %.2f once "
                        "freed heap is given back\n",
                round + 1, double(resident - before) / double(size), bytesPerByte.back());
            // The plain save's bytes, read again now that the memory has been read.
            {
                QFile file(source);
                file.open(QIODevice::ReadOnly);
                bytes = file.readAll();
            }
            const auto plain
                = [&] { plainSave.push_back(timed([&] { plainDurableSave(plainCopy, bytes); })); };
            const auto ours
                = [&] { editorSave.push_back(timed([&] { memo.SaveToFile(editorCopy); })); };
            if (round % 2 == 0) {
                plain();
                ours();
            } else {
                ours();
                plain();
            }
            bytes.clear();
            bytes.squeeze();
        }
        QFile::remove(plainCopy);
        QFile::remove(editorCopy);
        syncFolderOf(editorCopy);

        dropFromCache(source);
        plainColdLoad.push_back(timed([&] {
            QFile file(source);
            file.open(QIODevice::ReadOnly);
            bytes = file.readAll();
        }));
        bytes.clear();
        bytes.squeeze();
        dropFromCache(source);
        {
            TCodeEditor editor;
            editorColdLoad.push_back(timed([&] {
                editor.LoadFromFile(source);
                editor.CompleteText();
            }));
            backgroundSave.push_back(
                seconds([&] { stalls.push_back(longestStallDuringSave(editor, editorCopy)); }));
        }
        QFile::remove(editorCopy);
    }

    using qd::bench::JudgedOn;
    std::printf("%lld bytes, %d rounds\n", static_cast<long long>(size), Rounds);
    printRatio("save, editor / plain durable write", editorSave, plainSave, 2, JudgedOn::Wall);
    printRatio("save, editor / plain bare write", editorSave, bareSave, 0, JudgedOn::Wall);
    printRatio("load warm, editor / plain read", editorLoad, plainLoad, 4, JudgedOn::Cpu);
    printRatio("load cold, editor / plain read", editorColdLoad, plainColdLoad, 0, JudgedOn::Wall);
    const double held = qd::bench::SpreadOf(bytesPerByte).median;
    std::printf("memory after load, bytes per byte of text (median of the rounds): %.2f, of which "
                "the layout's floor %.2f\n",
        held, layoutFloor);
    qd::bench::PrintAim("memory after load beyond the layout's floor, bytes per byte of text",
        held - layoutFloor, 0.5);
    const Times worst = *std::max_element(stalls.begin(), stalls.end(),
        [](const Times &a, const Times &b) { return a.wall < b.wall; });
    std::printf("file editor's background saves: %.3f s each (median of %d)\n",
        median(backgroundSave), Rounds);
    std::printf("longest GUI stall of each save:");
    for (const Times &t : stalls)
        std::printf(" %.1f ms (GUI thread CPU %.1f ms, %.0f pages touched)", t.wall * 1000,
            t.cpu * 1000, t.pages);
    std::printf("\n");
    char beside[120];
    std::snprintf(
        beside, sizeof beside, "%.0f pages touched by the GUI thread within it", worst.pages);
    qd::bench::PrintAim("file editor's save, longest GUI stall of all saves, wall time",
        worst.wall * 1000, 50, " ms", beside);
    return 0;
}
