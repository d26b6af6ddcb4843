// The editor widget against a QScintilla widget in one process, offscreen, each side doing the
// same work, in five rounds that run both sides in turn (the order alternating), medians and
// ranges of the ratios ours / QScintilla in CPU time beside wall time:
// - loading a 20 MB SQL text (generated from a seed): with word wrap off, until the first screen
//   is painted (both index the text's lines and lay out one screen); and with word wrap on, the
//   whole text: until its end is shown with every line above it wrapped (QScintilla wraps
//   everything to place its end, so the editor formats every paragraph too rather than
//   estimating the lines it has not formatted);
// - keystroke latency, insert one character and repaint, p50 and p99 of each round's 1,000 keys
//   (so that the p99 is the tenth-longest key of a round, not one stray key):
//   side by side at the start, the middle and the end of a 10,000-line text, QScintilla keeping
//   the layout of the lines on screen as the editor keeps its formatted lines (its default keeps
//   the caret's line alone and lays out every other visible line again at each key); then the
//   editor alone at the same places in a 1,000,000-line text, against its own keys in the short
//   text (a key should not cost more in a long text). QScintilla is not compared there: its own
//   keystroke grows with the text and the caret's line (hundreds of milliseconds a key deep in a
//   million lines), so a ratio against it says nothing about the editor. The longest key of any
//   round, the first included, is printed beside them.
//
// Aim: a key costs no more in the long text, its p99 there at most 1.5 times the p99 in the short
// text at each place, CPU time, median of the rounds' ratios. The ratios to QScintilla are for
// information (no aim is set against it).
//
// QScintilla is a baseline only: linked by this benchmark, used through its public API.
#include "BenchSupport.h"
#include "editor/CodeMemo.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QBuffer>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

using namespace qd;

namespace {

// QScintilla sends no change notifications to its container, here and in the text-model benchmark
// alike. Its own view follows every edit whatever the mask (as our editor's parts follow its
// document), so with none the baseline does the edit and its display and nothing more: its
// default mask, or even inserts and deletions alone, routes each change through the Qt layer at
// a cost that grows with the caret's position (over 100 ms a key deep in a million lines),
// which would flatter any editor measured against it.
constexpr unsigned long scintillaModEvents = 0;

QString makeSqlText(qint64 targetBytes, int maxLines, unsigned seed)
{
    static const char *const words[]
        = { "select", "from", "where", "and", "or", "order by", "group by", "insert into", "values",
              "update", "set", "delete", "join", "on", "nvl(", "decode(", "to_char(", "sysdate",
              "count(*)", "sum(", "'text'", "null", "is not", "=", "<>", "+", "||" };
    std::mt19937 rng(seed);
    QString text;
    int lines = 0;
    while (text.size() < targetBytes && lines < maxLines) {
        if (lines++ > 0)
            text += QStringLiteral("\r\n");
        text += QString(int(rng() % 4) * 2, QChar(u' '));
        const int n = 2 + int(rng() % 9);
        for (int w = 0; w < n; ++w) {
            if (w > 0)
                text += QChar(u' ');
            if (rng() % 3 == 0)
                text += QStringLiteral("col_%1").arg(rng() % 500);
            else
                text += QLatin1String(words[rng() % (sizeof(words) / sizeof(words[0]))]);
        }
    }
    return text;
}

constexpr int rounds = 5;

using qd::bench::Spread;
using qd::bench::SpreadOf;
using qd::bench::Times;

QFont editorFont()
{
    return QFont(QStringLiteral("DejaVu Sans Mono"), 10);
}

constexpr double longTextKeyAim = 1.5; // p99 of a key in the long text / in the short text

// The per-round ratios ours / theirs on each clock.
std::pair<Spread, Spread> ratios(const std::vector<Times> &ours, const std::vector<Times> &theirs)
{
    std::vector<double> cpu, wall;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        cpu.push_back(ours[i].cpu / theirs[i].cpu);
        wall.push_back(ours[i].wall / theirs[i].wall);
    }
    return { SpreadOf(cpu), SpreadOf(wall) };
}

double medianPages(const std::vector<Times> &times)
{
    std::vector<double> pages;
    for (const Times &t : times)
        pages.push_back(t.pages);
    return SpreadOf(pages).median;
}

// "<label>: ratio <cpu median> CPU time (range), wall time <median> (range), median of N rounds
//  (for information); pages touched <ours> and <theirs>"
void printRatios(
    const char *label, const std::vector<Times> &ours, const std::vector<Times> &theirs)
{
    const auto [c, w] = ratios(ours, theirs);
    std::printf("  %-34s ratio %.2f CPU time (range %.2f-%.2f), %.2f wall time (range "
                "%.2f-%.2f), median of %zu rounds (for information); pages touched %.0f and "
                "%.0f (medians)\n",
        label, c.median, c.low, c.high, w.median, w.low, w.high, c.count, medianPages(ours),
        medianPages(theirs));
}

double medianMs(const std::vector<Times> &times, bool cpu)
{
    std::vector<double> ms;
    for (const Times &t : times)
        ms.push_back((cpu ? t.cpu : t.wall) * 1e3);
    return SpreadOf(ms).median;
}

struct LoadTimes {
    Times first; // until the first screen is painted
    Times whole; // first, then until the end is shown with everything above it wrapped
};

LoadTimes loadOurs(const QString &text, const QByteArray &bytes, bool wrap)
{
    TCodeMemo memo;
    memo.setFont(editorFont());
    memo.resize(900, 600);
    memo.SetWordWrap(wrap);
    memo.SetUpdateMode(umOnNeed); // the background timer does not run here
    memo.show();
    // Warm the font caches on a small piece first, as for the baseline.
    memo.SetTextBuf(text.left(100000));
    memo.viewport()->repaint();
    QApplication::processEvents();
    LoadTimes t;
    t.first = qd::bench::TimeOnce([&] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        memo.LoadFromStream(buffer);
        memo.viewport()->repaint();
    });
    if (!wrap)
        return t;
    const Times end = qd::bench::TimeOnce([&] {
        memo.FormatRange(0, memo.ParagraphCount() - 1);
        memo.SetSelStart(memo.TextLength());
        memo.ScrollInView();
        memo.viewport()->repaint();
    });
    t.whole = { t.first.wall + end.wall, t.first.cpu + end.cpu, t.first.pages + end.pages };
    return t;
}

LoadTimes loadScintilla(const QString &text, const QByteArray &bytes, bool wrap)
{
    QsciScintilla sci;
    sci.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, scintillaModEvents);
    sci.setFont(editorFont());
    sci.setWrapMode(wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    sci.resize(900, 600);
    sci.show();
    sci.setText(text.left(100000));
    sci.viewport()->repaint();
    QApplication::processEvents();
    LoadTimes t;
    t.first = qd::bench::TimeOnce([&] {
        // The bytes decoded as the editor decodes them, then handed over.
        sci.setText(QString::fromUtf8(bytes));
        sci.viewport()->repaint();
    });
    if (!wrap)
        return t;
    const Times end = qd::bench::TimeOnce([&] {
        sci.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
        sci.viewport()->repaint();
    });
    t.whole = { t.first.wall + end.wall, t.first.cpu + end.cpu, t.first.pages + end.pages };
    return t;
}

void loadBenchmark(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::vector<Times> oursFirst, oursWhole, sciFirst, sciWhole;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 0)) {
                oursFirst.push_back(loadOurs(text, bytes, false).first);
                oursWhole.push_back(loadOurs(text, bytes, true).whole);
            } else {
                sciFirst.push_back(loadScintilla(text, bytes, false).first);
                sciWhole.push_back(loadScintilla(text, bytes, true).whole);
            }
        }
    }
    std::printf("load %.1f MB, 900x600, ours / QScintilla:\n", double(bytes.size()) / 1e6);
    std::printf("  first screen, word wrap off: ours %.1f ms CPU (%.1f wall), QScintilla %.1f ms "
                "CPU (%.1f wall), "
                "medians\n",
        medianMs(oursFirst, true), medianMs(oursFirst, false), medianMs(sciFirst, true),
        medianMs(sciFirst, false));
    printRatios("first screen, word wrap off", oursFirst, sciFirst);
    std::printf("  word wrap on, whole text wrapped, end shown: ours %.1f ms CPU (%.1f wall), "
                "QScintilla %.1f ms "
                "CPU (%.1f wall), medians\n",
        medianMs(oursWhole, true), medianMs(oursWhole, false), medianMs(sciWhole, true),
        medianMs(sciWhole, false));
    printRatios("whole text wrapped, end shown", oursWhole, sciWhole);
}

// p50 and p99 of a round's keys (seconds, as every Times; each clock and the pages touched
// sorted on their own), as the times of one round, and the p99 of the keys' times net of the
// pages each touched.
struct Latency {
    Times p50;
    Times p99;
    Times longest;
    Times netP99;
};

// The keys' times, one each.
Latency percentiles(const std::vector<Times> &keys)
{
    std::vector<double> wall, cpu, pages, netWall, netCpu;
    for (const Times &t : keys) {
        const Times net = qd::bench::NetOfPages(t);
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
        pages.push_back(t.pages);
        netWall.push_back(net.wall);
        netCpu.push_back(net.cpu);
    }
    for (std::vector<double> *v : { &wall, &cpu, &pages, &netWall, &netCpu })
        std::sort(v->begin(), v->end());
    const size_t n = wall.size();
    const size_t p99 = std::min(n - 1, n * 99 / 100);
    return { { wall[n / 2], cpu[n / 2], pages[n / 2] }, { wall[p99], cpu[p99], pages[p99] },
        { wall.back(), cpu.back(), pages.back() }, { netWall[p99], netCpu[p99], pages[p99] } };
}

const char *const places[] = { "start", "middle", "end" };

qint64 paragraphAt(qint64 count, int place)
{
    return place == 0 ? 0 : place == 1 ? count / 2 : count - 1;
}

// One round of keys at a place of the editor.
Latency typeOurs(TCodeMemo &memo, int place, int keys)
{
    const qint64 par = paragraphAt(memo.ParagraphCount(), place);
    memo.SetSelStart(memo.ParagraphStart(par) + (place == 2 ? 0 : 4));
    memo.ScrollInView();
    memo.viewport()->repaint();
    std::vector<Times> times;
    for (int k = 0; k < keys; ++k)
        times.push_back(qd::bench::TimeOnce([&] {
            memo.ReplaceSel(QStringLiteral("x"));
            memo.viewport()->repaint();
        }));
    return percentiles(times);
}

Latency typeScintilla(QsciScintilla &sci, int lines, int place, int keys)
{
    sci.setCursorPosition(int(paragraphAt(lines, place)), place == 2 ? 0 : 4);
    sci.ensureCursorVisible();
    sci.viewport()->repaint();
    std::vector<Times> times;
    for (int k = 0; k < keys; ++k)
        times.push_back(qd::bench::TimeOnce([&] {
            sci.SendScintilla(QsciScintilla::SCI_ADDTEXT, 1, "x");
            sci.viewport()->repaint();
        }));
    return percentiles(times);
}

void setUpMemo(TCodeMemo &memo, const QString &text)
{
    memo.setFont(editorFont());
    memo.resize(900, 600);
    memo.SetWordWrap(false);
    memo.SetUpdateMode(umOnNeed);
    memo.show();
    memo.SetTextBuf(text);
}

bool keystrokeBenchmark(const QString &shortText, const QString &longText, int keys)
{
    TCodeMemo memo;
    setUpMemo(memo, shortText);
    QsciScintilla sci;
    sci.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, scintillaModEvents);
    sci.setFont(editorFont());
    sci.SendScintilla(QsciScintillaBase::SCI_SETLAYOUTCACHE, QsciScintillaBase::SC_CACHE_PAGE);
    sci.resize(900, 600);
    sci.show();
    sci.setText(shortText);
    TCodeMemo longMemo;
    setUpMemo(longMemo, longText);
    QApplication::processEvents();
    const int shortLines = int(memo.ParagraphCount());
    std::printf(
        "keystrokes: insert and repaint, %d keys a round, p50 and p99 of each round\n", keys);
    bool allHold = true;
    for (int place = 0; place < 3; ++place) {
        std::vector<Times> ours50, ours99, sci50, sci99, long50, long99, oursNet99, longNet99;
        double oursLongest = 0, longLongest = 0; // the longest key of any round, CPU time
        for (int round = 0; round < rounds; ++round) {
            // The editor on the long text runs between the two sides, first or last in turn.
            const bool oursFirst = round % 2 == 0;
            const Latency a = oursFirst ? typeOurs(memo, place, keys)
                                        : typeScintilla(sci, shortLines, place, keys);
            const Latency l = typeOurs(longMemo, place, keys);
            const Latency b = oursFirst ? typeScintilla(sci, shortLines, place, keys)
                                        : typeOurs(memo, place, keys);
            const Latency &ours = oursFirst ? a : b;
            const Latency &theirs = oursFirst ? b : a;
            ours50.push_back(ours.p50);
            ours99.push_back(ours.p99);
            sci50.push_back(theirs.p50);
            sci99.push_back(theirs.p99);
            long50.push_back(l.p50);
            long99.push_back(l.p99);
            oursNet99.push_back(ours.netP99);
            longNet99.push_back(l.netP99);
            oursLongest = std::max(oursLongest, ours.longest.cpu);
            longLongest = std::max(longLongest, l.longest.cpu);
        }
        std::printf("  %s: %d lines ours p50 %.3f p99 %.3f ms CPU, QScintilla p50 %.3f p99 %.3f "
                    "ms CPU; %lld lines ours p50 %.3f p99 %.3f ms CPU (medians; wall p99 %.3f, "
                    "%.3f, %.3f ms)\n",
            places[place], shortLines, medianMs(ours50, true), medianMs(ours99, true),
            medianMs(sci50, true), medianMs(sci99, true), longMemo.ParagraphCount(),
            medianMs(long50, true), medianMs(long99, true), medianMs(ours99, false),
            medianMs(sci99, false), medianMs(long99, false));
        const QByteArray side = QByteArray(places[place]) + ", p99 ours / QScintilla";
        printRatios(side.constData(), ours99, sci99);
        std::printf("  %s: longest key of any round, the first included: %.3f ms CPU in %d "
                    "lines, %.3f ms CPU in %lld lines (for information)\n",
            places[place], oursLongest * 1e3, shortLines, longLongest * 1e3,
            longMemo.ParagraphCount());
        const QByteArray growth = QByteArray("keystroke at the ") + places[place]
            + ", p99 in the long text / in the short text (ours)";
        const auto [c, w] = ratios(long99, ours99);
        qd::bench::PagesTouched pages;
        char touched[160];
        std::snprintf(touched, sizeof touched,
            "the p99 of the pages a key touched, %.0f in the long text and %.0f in the short "
            "(medians)",
            medianPages(long99), medianPages(ours99));
        pages.touched = touched;
        std::tie(pages.netCpu, pages.netWall) = ratios(longNet99, oursNet99);
        allHold &= qd::bench::PrintVerdict(growth.constData(), c, w, longTextKeyAim,
            qd::bench::AimKind::AtMost, qd::bench::JudgedOn::Cpu, "", pages);
    }
    return allHold;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    const qint64 loadBytes = qEnvironmentVariableIntValue("QD_BENCH_MB") > 0
        ? qint64(qEnvironmentVariableIntValue("QD_BENCH_MB")) * 1000000
        : 20000000;
    const int lines = qEnvironmentVariableIntValue("QD_BENCH_LINES") > 0
        ? qEnvironmentVariableIntValue("QD_BENCH_LINES")
        : 1000000;
    loadBenchmark(makeSqlText(loadBytes, 1 << 30, 7));
    const bool holds = keystrokeBenchmark(
        makeSqlText(qint64(1) << 40, 10000, 11), makeSqlText(qint64(1) << 40, lines, 11), 1000);
    return holds ? 0 : 1;
}
