// Big files in the worksheet's script editor, measured along the whole program path: the
// worksheet's editor pane (SQL editor, highlighting, gutter) shown in a window offscreen, a file
// opened the way File > Open does, and saved the way File > Save does. Prints each figure with
// its aim:
// - the first screen of a 100 MB file painted within 1 s of the open;
// - the memory the process holds for the text once every part of the open has ended (resident
//   set from /proc/self/statm before and after): at most 6 bytes per byte of text;
//   each open runs in a fresh process of this program;
// - the processor time of the whole open, background work included, within 4 times a plain
//   UTF-8 decode of the same bytes (QString::fromUtf8): each round decodes the bytes here and
//   then opens the file in a fresh process, so both halves of a round see the same load on the
//   machine, and the verdict takes the median of the rounds' ratios;
// - while a 50 MB text is saved, no input event waits more than 50 ms: a thread types a key
//   every 5 ms through the window system's queue (where the platform puts a real key press),
//   and the time from each key's post to its arrival at the editor is its wait. A user meets
//   the longest wait of every save, the first included, so the aim is judged on the longest
//   wait of all rounds (the median of the rounds' longest is printed beside it).
// - what a user does next in the 100 MB text, each step in the open file's process: Ctrl+End
//   right after the first screen, then from an idle editor a scroll to the middle (the scroll
//   bar's thumb dragged there), Find of a word near the end from the top, and Select All + Copy.
//   Each step is timed from its key or drag until the editor is idle again (everything it set
//   off in the background included): at most 2 s of processor time, the resident memory after
//   it at most 6 bytes per byte of text, and no key typed meanwhile waiting over 50 ms. Ctrl+End
//   right after the first screen shares the processor with the rest of the open, so its figure
//   is the open with Ctrl+End less the median open alone.
#include "editor/CodeEditor.h"
#include "editor/FindDialog.h"
#include "worksheet/EditorPane.h"

#include "BenchSupport.h"
#include "GuiWaits.h"
#include "SqlText.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace qd;

namespace {

constexpr qint64 OpenBytes = 100 * 1024 * 1024;
constexpr qint64 SaveBytes = 50 * 1024 * 1024;
constexpr int Rounds = 5;

// Resident set of this process in bytes (second field of /proc/self/statm, in pages).
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Notes the moment the widget's first paint after Arm() has ended.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    void Arm()
    {
        m_armed = true;
        m_painted = false;
    }
    bool Painted() const { return m_painted; }
    double PaintedAt() const { return m_at; } // seconds on Clock()

    static double Clock() { return qd::bench::SteadySeconds(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (m_armed && event->type() == QEvent::Paint) {
            m_armed = false;
            // The paint runs after this filter returns: its end is the next turn of the loop.
            QTimer::singleShot(0, this, [this] {
                m_at = Clock();
                m_painted = true;
            });
        }
        return false;
    }

private:
    bool m_armed = false;
    bool m_painted = false;
    double m_at = 0;
};

struct OpenFigures {
    double firstScreen = 0; // s from the open to the first screen painted
    double cpu = 0; // process CPU s from the open until the editor is idle
    double bytesPerByte = 0; // resident bytes per byte of text, idle
    double pages = 0; // fresh pages the process touched from the open until idle
    bool idle = false;
};

EditorPane *showPane()
{
    auto *pane = new EditorPane(EditorPane::SqlScript);
    pane->resize(1200, 800);
    pane->show();
    qd::bench::RunUntil([] { return false; }, 0.3);
    return pane;
}

OpenFigures openOnce(const QString &fileName, qint64 size)
{
    OpenFigures f;
    EditorPane *pane = showPane();
    TCodeEditor *memo = pane->memo();
    PaintWatch watch(memo->viewport());
    const qint64 residentBefore = residentBytes();
    const double cpuBefore = qd::bench::ProcessCpuClockSeconds();
    const double faultsBefore = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    const double start = PaintWatch::Clock();
    watch.Arm();
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return f;
        memo->LoadFileBytes(file); // the bytes, line breaks and encoding kept for saving
        memo->SetSelStart(0);
    }
    qd::bench::RunUntil([&] { return watch.Painted(); }, 60);
    f.firstScreen = watch.PaintedAt() - start;
    // Idle: every paragraph formatted and highlighted, nothing left for the background.
    f.idle = qd::bench::RunUntil([&] { return memo->AllFormatted(); }, 300);
    f.cpu = qd::bench::ProcessCpuClockSeconds() - cpuBefore;
    f.pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - faultsBefore;
    f.bytesPerByte = double(residentBytes() - residentBefore) / double(size);
    delete pane;
    return f;
}

struct SaveFigures {
    double longestWait = 0; // s
    double saveSeconds = 0;
    bool bytesRight = false;
    bool typedKept = false;
};

SaveFigures saveOnce(const QString &source, const QString &target, const QByteArray &bytes)
{
    SaveFigures f;
    EditorPane *pane = showPane();
    TCodeEditor *memo = pane->memo();
    pane->activateWindow();
    memo->setFocus();
    {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return f;
        memo->LoadFileBytes(file); // the bytes, line breaks and encoding kept for saving
        memo->SetSelStart(0);
    }
    // The save starts from an idle editor: no background formatting shares the thread.
    qd::bench::RunUntil([&] { return memo->AllFormatted(); }, 300);
    qd::bench::RunUntil([&] { return QApplication::focusWidget() == memo; }, 2);
    // Keys typed through the window system's queue every 5 ms while the save runs.
    qd::bench::KeyTypist typist(pane->windowHandle(), memo, Qt::Key_X);
    QElapsedTimer clock;
    clock.start();
    typist.Start();
    if (memo->ConfirmEncoding())
        memo->WriteFile(target);
    f.saveSeconds = clock.nsecsElapsed() / 1e9;
    typist.Stop();
    // Keys still queued arrive now, with their waits.
    qd::bench::RunUntil([&] { return typist.ArrivedCount() >= typist.Sent(); }, 10);
    f.longestWait = typist.Longest();
    QFile written(target);
    f.bytesRight = written.open(QIODevice::ReadOnly) && written.readAll() == bytes;
    f.typedKept = memo->TextLength() >= typist.Sent() && pane->line(0).count(u'x') >= 1;
    delete pane;
    QFile::remove(target);
    return f;
}

// A word found once, near the end of the big text.
const char *const Needle = "needle_near_the_end";

// The big text with the needle on a line of its own about a thousand lines before its end.
QByteArray withNeedle(QByteArray text)
{
    qsizetype at = text.size() - 1;
    for (int lines = 0; lines < 1000 && at > 0; ++lines)
        at = text.lastIndexOf('\n', at - 1);
    text.insert(at + 1, QByteArray("select ") + Needle + " from dual\n");
    return text;
}

struct StepFigures {
    double cpu = 0; // process CPU s from the step's input until the editor is idle
    double wall = 0;
    double bytesPerByte = 0; // resident bytes per byte of text after the step (since the open)
    double longestWait = 0; // s, of a key typed during the step
    double pages = 0; // fresh pages the process touched during the step
    bool idle = false;
    bool right = false; // the step did what it should
};

void sendKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

// Runs a step: starts a typist of harmless keys (Shift), runs act, waits until the editor is idle
// and settled, and measures. right() is asked once the editor is idle.
template <typename Act, typename Right>
StepFigures runStep(EditorPane *pane, qint64 residentBefore, qint64 size, Act act, Right right)
{
    StepFigures f;
    TCodeEditor *memo = pane->memo();
    qd::bench::KeyTypist typist(pane->windowHandle(), memo, Qt::Key_Shift);
    const double cpuBefore = qd::bench::ProcessCpuClockSeconds();
    const double faultsBefore = qd::bench::MinorFaults(qd::bench::FaultsOf::Process);
    QElapsedTimer clock;
    clock.start();
    typist.Start();
    act();
    f.idle = qd::bench::RunUntil([&] { return memo->AllFormatted() && !memo->Searching(); }, 300);
    // Whatever the step queued (a paint, a scroll) runs before the figures are read.
    qd::bench::RunUntil([] { return false; }, 0.1);
    f.cpu = qd::bench::ProcessCpuClockSeconds() - cpuBefore;
    f.pages = qd::bench::MinorFaults(qd::bench::FaultsOf::Process) - faultsBefore;
    f.wall = clock.nsecsElapsed() / 1e9;
    typist.Stop();
    qd::bench::RunUntil([&] { return typist.ArrivedCount() >= typist.Sent(); }, 10);
    f.longestWait = typist.Longest();
    f.bytesPerByte = double(residentBytes() - residentBefore) / double(size);
    f.right = right();
    return f;
}

// Opens the file and takes the steps; prints one line a step: name, cpu, wall, bytes per byte,
// longest wait, idle, right. The first line is the open's CPU until Ctrl+End was pressed.
void stepsOnce(const QString &fileName, qint64 size)
{
    EditorPane *pane = showPane();
    TCodeEditor *memo = pane->memo();
    pane->activateWindow();
    memo->setFocus();
    PaintWatch watch(memo->viewport());
    const qint64 residentBefore = residentBytes();
    const double cpuBefore = qd::bench::ProcessCpuClockSeconds();
    watch.Arm();
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return;
        memo->LoadFileBytes(file); // the bytes, line breaks and encoding kept for saving
        memo->SetSelStart(0);
    }
    qd::bench::RunUntil([&] { return watch.Painted(); }, 60);
    std::printf("open %.6f\n", qd::bench::ProcessCpuClockSeconds() - cpuBefore);
    const auto print = [](const char *name, const StepFigures &f) {
        std::printf("%s %.6f %.6f %.6f %.6f %d %d %.0f\n", name, f.cpu, f.wall, f.bytesPerByte,
            f.longestWait, f.idle ? 1 : 0, f.right ? 1 : 0, f.pages);
        std::fflush(stdout);
    };
    print("end",
        runStep(
            pane, residentBefore, size, [&] { sendKey(memo, Qt::Key_End, Qt::ControlModifier); },
            [&] {
                return memo->GetSelStart() == memo->TextLength()
                    && memo->TopLine() + memo->VisibleLines() >= memo->LineCount();
            }));
    sendKey(memo, Qt::Key_Home, Qt::ControlModifier);
    qd::bench::RunUntil([&] { return memo->AllFormatted(); }, 300);
    print("middle",
        runStep(
            pane, residentBefore, size,
            [&] {
                QScrollBar *bar = memo->verticalScrollBar();
                bar->setValue(bar->maximum() / 2);
            },
            [&] {
                const qint64 top = memo->TopNav().ParIndex();
                const qint64 half = memo->ParagraphCount() / 2;
                return qAbs(top - half) <= memo->ParagraphCount() / 20;
            }));
    sendKey(memo, Qt::Key_Home, Qt::ControlModifier);
    qd::bench::RunUntil([&] { return memo->AllFormatted(); }, 300);
    TFindDialog *find = memo->FindDialog();
    find->SetFindText(QString::fromLatin1(Needle));
    print("find",
        runStep(
            pane, residentBefore, size, [&] { memo->FindNext(find); },
            [&] {
                return memo->CodeDocument::GetSelText() == QLatin1String(Needle)
                    && memo->TopLine() <= memo->GetCaretLine()
                    && memo->GetCaretLine() < memo->TopLine() + memo->VisibleLines();
            }));
    print("copy",
        runStep(
            pane, residentBefore, size,
            [&] {
                sendKey(memo, Qt::Key_A, Qt::ControlModifier);
                sendKey(memo, Qt::Key_C, Qt::ControlModifier);
            },
            [&] {
                QFile file(fileName);
                return file.open(QIODevice::ReadOnly)
                    && QApplication::clipboard()->text() == QString::fromUtf8(file.readAll());
            }));
}

const char *verdict(bool met)
{
    return met ? "holds" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each open runs in a process of its own, so that it starts from a fresh heap as the
    // program does and no round reuses the memory an earlier one freed.
    if (argc == 4 && qstrcmp(argv[1], "--open") == 0) {
        const OpenFigures open = openOnce(QString::fromLocal8Bit(argv[2]), atoll(argv[3]));
        std::printf("%.6f %.6f %.6f %d %.0f\n", open.firstScreen, open.cpu, open.bytesPerByte,
            open.idle ? 1 : 0, open.pages);
        return 0;
    }
    if (argc == 4 && qstrcmp(argv[1], "--steps") == 0) {
        stepsOnce(QString::fromLocal8Bit(argv[2]), atoll(argv[3]));
        return 0;
    }
    qd::bench::PrintFreshPageCost();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString big = dir.filePath(QStringLiteral("big.sql"));
    const QString medium = dir.filePath(QStringLiteral("medium.sql"));
    const QString saved = dir.filePath(QStringLiteral("saved.sql"));
    const QByteArray mediumBytes = qd::bench::MakeSqlText(SaveBytes, 7);
    const QByteArray bigBytes = withNeedle(qd::bench::MakeSqlText(OpenBytes, 62));
    if (!writeFile(big, bigBytes) || !writeFile(medium, mediumBytes))
        return 1;
    const qint64 size = QFile(big).size();

    std::vector<double> firstScreen, cpu, decodes, ratios, memory, waits, saves, openPages;
    // The steps after the open, by name: CPU, resident bytes per byte, longest key wait; and the
    // open's CPU until Ctrl+End was pressed.
    static const char *const stepNames[] = { "end", "middle", "find", "copy" };
    constexpr int StepCount = 4;
    std::vector<double> stepCpu[StepCount], stepWall[StepCount], stepMemory[StepCount],
        stepWait[StepCount], stepPages[StepCount];
    std::vector<double> openBeforeEnd;
    bool stepsRight[StepCount] = { true, true, true, true };
    bool stepsIdle[StepCount] = { true, true, true, true };
    bool allIdle = true;
    bool savesRight = true;
    for (int round = 0; round < Rounds; ++round) {
        // The baseline of the round: the same bytes decoded from memory.
        {
            const double start = qd::bench::ThreadCpuClockSeconds();
            const QString text = QString::fromUtf8(bigBytes);
            decodes.push_back(qd::bench::ThreadCpuClockSeconds() - start);
            if (text.size() != bigBytes.size())
                return 1;
        }
        OpenFigures open;
        {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--open"), big, QString::number(size) });
            child.waitForFinished(-1);
            const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
            if (parts.size() != 5)
                return 1;
            open.firstScreen = parts[0].toDouble();
            open.cpu = parts[1].toDouble();
            open.bytesPerByte = parts[2].toDouble();
            open.idle = parts[3] == "1";
            open.pages = parts[4].toDouble();
        }
        {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--steps"), big, QString::number(size) });
            child.waitForFinished(-1);
            const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
            if (lines.size() != StepCount + 1)
                return 1;
            openBeforeEnd.push_back(lines[0].split(' ').value(1).toDouble());
            for (int k = 0; k < StepCount; ++k) {
                const QList<QByteArray> parts = lines[k + 1].split(' ');
                if (parts.size() != 8 || parts[0] != stepNames[k])
                    return 1;
                stepCpu[k].push_back(parts[1].toDouble());
                stepWall[k].push_back(parts[2].toDouble());
                stepMemory[k].push_back(parts[3].toDouble());
                stepWait[k].push_back(parts[4].toDouble());
                stepPages[k].push_back(parts[7].toDouble());
                stepsIdle[k] = stepsIdle[k] && parts[5] == "1";
                stepsRight[k] = stepsRight[k] && parts[6] == "1";
            }
            std::printf("round %d steps: open to first screen %.3f s CPU; Ctrl+End %.3f s CPU, "
                        "%.3f s wall, %.2f bytes/byte, longest key wait %.1f ms; middle %.3f s "
                        "CPU, %.2f bytes/byte, %.1f ms; find %.3f s CPU, %.2f bytes/byte, %.1f "
                        "ms; Select All + Copy %.3f s CPU, %.2f bytes/byte, %.1f ms\n",
                round + 1, openBeforeEnd.back(), stepCpu[0].back(), stepWall[0].back(),
                stepMemory[0].back(), stepWait[0].back() * 1000, stepCpu[1].back(),
                stepMemory[1].back(), stepWait[1].back() * 1000, stepCpu[2].back(),
                stepMemory[2].back(), stepWait[2].back() * 1000, stepCpu[3].back(),
                stepMemory[3].back(), stepWait[3].back() * 1000);
            std::fflush(stdout);
        }
        firstScreen.push_back(open.firstScreen);
        openPages.push_back(open.pages);
        cpu.push_back(open.cpu);
        ratios.push_back(open.cpu / std::max(decodes.back(), 1e-9));
        memory.push_back(open.bytesPerByte);
        allIdle = allIdle && open.idle;
        const SaveFigures save = saveOnce(medium, saved, mediumBytes);
        waits.push_back(save.longestWait);
        saves.push_back(save.saveSeconds);
        savesRight = savesRight && save.bytesRight && save.typedKept;
        std::printf("round %d: first screen %.3f s, open CPU %.3f s / decode %.3f s = %.2f, "
                    "%.2f bytes/byte, longest key wait %.1f ms in a %.3f s save%s%s\n",
            round + 1, open.firstScreen, open.cpu, decodes.back(), ratios.back(), open.bytesPerByte,
            save.longestWait * 1000, save.saveSeconds, open.idle ? "" : " (open never became idle)",
            save.bytesRight && save.typedKept ? "" : " (saved bytes or typed text wrong)");
        std::fflush(stdout);
    }

    std::printf("%lld bytes opened, %lld bytes saved, median of %d rounds\n",
        static_cast<long long>(size), static_cast<long long>(mediumBytes.size()), Rounds);
    const qd::bench::Spread shown = qd::bench::SpreadOf(firstScreen);
    std::printf("first screen after the open: %.3f s (aim: at most 1 s; %s) wall time, median of "
                "%zu rounds, range %.3f-%.3f\n",
        shown.median, verdict(shown.median <= 1.0), shown.count, shown.low, shown.high);
    const qd::bench::Spread ratio = qd::bench::SpreadOf(ratios);
    std::printf("whole open / plain UTF-8 decode: %.2f (aim: at most 4%s; %s) CPU time, median of "
                "%zu rounds, range %.2f-%.2f; open %.3f s, decode %.3f s; the open touched %.0f "
                "pages (%.3f s at the run's fresh-page cost)\n",
        ratio.median, allIdle ? "" : ", and idle after it: it never became idle",
        verdict(ratio.median <= 4 && allIdle), ratio.count, ratio.low, ratio.high, median(cpu),
        median(decodes), median(openPages), qd::bench::PagesCpuSeconds(median(openPages)));
    const qd::bench::Spread perByte = qd::bench::SpreadOf(memory);
    std::printf("resident memory after the open, bytes per byte of text: %.2f (aim: at most 6; %s) "
                "median of %zu rounds, range %.2f-%.2f\n",
        perByte.median, verdict(perByte.median <= 6), perByte.count, perByte.low, perByte.high);
    // A user meets the longest wait of any save, the first included.
    const qd::bench::Spread wait = qd::bench::SpreadOf(waits);
    std::printf(
        "longest wait of a key typed during a save: %.1f ms (aim: at most 50 ms%s; %s) wall "
        "time, longest of %zu saves (median of the saves' longest %.1f ms), a save taking "
        "%.3f s\n",
        wait.high * 1000, savesRight ? "" : ", with the saved bytes and typed keys right: WRONG",
        verdict(wait.high * 1000 <= 50 && savesRight), wait.count, wait.median * 1000,
        median(saves));
    // Ctrl+End right after the first screen shares the processor with the rest of the open: the
    // open with Ctrl+End less the open alone.
    const double openAlone = median(cpu);
    const char *const stepLabels[] = { "Ctrl+End right after the first screen",
        "scroll to the middle", "Find of a word near the end", "Select All + Copy" };
    for (int k = 0; k < StepCount; ++k) {
        std::vector<double> own = stepCpu[k];
        if (k == 0)
            for (size_t r = 0; r < own.size(); ++r)
                own[r] = std::max(0.0, openBeforeEnd[r] + stepCpu[0][r] - openAlone);
        const qd::bench::Spread c = qd::bench::SpreadOf(own);
        const qd::bench::Spread m = qd::bench::SpreadOf(stepMemory[k]);
        const qd::bench::Spread w = qd::bench::SpreadOf(stepWait[k]);
        const char *wrong = !stepsRight[k] ? " (the step did not do what it should: WRONG)"
            : !stepsIdle[k]                ? " (never became idle)"
                                           : "";
        std::printf("%s, processor time: %.3f s (aim: at most 2 s; %s) CPU time, median of %zu "
                    "rounds, range %.3f-%.3f%s; wall %.3f s%s\n",
            stepLabels[k], c.median, verdict(c.median <= 2 && stepsRight[k] && stepsIdle[k]),
            c.count, c.low, c.high, k == 0 ? ", the open with it less the open alone" : "",
            median(stepWall[k]), wrong);
        std::printf("%s, resident memory after it: %.2f bytes per byte of text (aim: at most 6; "
                    "%s) median of %zu rounds, range %.2f-%.2f\n",
            stepLabels[k], m.median, verdict(m.median <= 6), m.count, m.low, m.high);
        std::printf("%s, longest wait of a key typed meanwhile: %.1f ms (aim: at most 50 ms; %s) "
                    "wall time, longest of %zu rounds (median of the rounds' longest %.1f ms)\n",
            stepLabels[k], w.high * 1000, verdict(w.high * 1000 <= 50), w.count, w.median * 1000);
    }
    return 0;
}
