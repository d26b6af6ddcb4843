// The editor's text model against QScintilla's editor, in one process: a 500,000-line SQL text
// (generated from a seed), 2,000 single-character inserts at the top, the middle and the end,
// then undo of all of them, each side once per round in alternating order. Prints per position
// the median over the rounds of the per-round ratio ours / QScintilla, of inserts and of undo
// apart, in CPU time and wall time (the times beside them are CPU time), and the memory each
// holds per line of text next to the text's own bytes per line. For information: no aim is set
// against QScintilla; the editor's own aims on typing are judged in the widget benchmarks.
//
// QScintilla is a baseline only: linked by this benchmark, used through its public API.
#include "ThreadTimes.h"
#include "editor/CodeDocument.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QString>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace qd;

namespace {

const int lineCount = qEnvironmentVariableIntValue("QD_BENCH_LINES") > 0
    ? qEnvironmentVariableIntValue("QD_BENCH_LINES")
    : 500000;
const int editCount = qEnvironmentVariableIntValue("QD_BENCH_EDITS") > 0
    ? qEnvironmentVariableIntValue("QD_BENCH_EDITS")
    : 2000;
constexpr int rounds = 9;

// QScintilla sends no change notifications to its container, here and in the widget benchmark
// alike. Its own view follows every edit whatever the mask (as our editor's parts follow its
// document), so with none the baseline does the edit and its display and nothing more: its
// default mask, or even inserts and deletions alone, routes each change through the Qt layer at
// a cost that grows with the caret's position (over 100 ms a key deep in a million lines),
// which would flatter any editor measured against it.
constexpr unsigned long scintillaModEvents = 0;

QString makeSqlText(unsigned seed)
{
    static const char *const words[]
        = { "select", "from", "where", "and", "or", "order by", "group by", "insert into", "values",
              "update", "set", "delete", "join", "on", "nvl(", "decode(", "to_char(", "sysdate",
              "count(*)", "sum(", "'text'", "null", "is not", "=", "<>", "+", "||" };
    std::mt19937 rng(seed);
    QString text;
    text.reserve(qsizetype(lineCount) * 44);
    for (int line = 0; line < lineCount; ++line) {
        if (line > 0)
            text += QStringLiteral("\r\n");
        const int indent = int(rng() % 4) * 2;
        text += QString(indent, QChar(u' '));
        const int n = 2 + int(rng() % 9);
        for (int w = 0; w < n; ++w) {
            if (w > 0)
                text += QChar(u' ');
            if (rng() % 3 == 0)
                text += QStringLiteral("col_%1").arg(rng() % 500);
            else
                text += QLatin1String(words[rng() % (sizeof(words) / sizeof(words[0]))]);
        }
        if (rng() % 5 == 0)
            text += QChar(u';');
    }
    return text;
}

qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Wall and CPU seconds of one piece of work, and the pages it touched.
using Cost = qd::bench::Times;

Cost seconds(const std::function<void()> &work)
{
    return qd::bench::TimeOnce(work);
}

// One round of one side.
struct Timing {
    Cost inserts;
    Cost undo;
    int undoSteps = 0;
    bool restored = true;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

enum class Where { Top, Middle, End };

const char *name(Where where)
{
    return where == Where::Top ? "top" : where == Where::Middle ? "middle" : "end";
}

Timing runOurs(CodeDocument &doc, Where where)
{
    Timing t;
    const qint64 length = doc.TextLength();
    {
        const qint64 middle = length / 2;
        t.inserts = seconds([&] {
            for (int i = 0; i < editCount; ++i) {
                const qint64 at = where == Where::Top ? 0
                    : where == Where::Middle          ? middle
                                                      : doc.TextLength();
                // As a user types: the caret is placed only when it is elsewhere.
                if (doc.GetSelStart() != at || doc.SelLength() != 0)
                    doc.SetSelStart(at);
                doc.ReplaceSel(QStringLiteral("x"));
            }
        });
        int steps = 0;
        t.undo = seconds([&] {
            while (doc.CanUndo()) {
                doc.Undo();
                ++steps;
            }
        });
        t.undoSteps = steps;
        t.restored = doc.TextLength() == length;
    }
    return t;
}

Timing runScintilla(QsciScintilla &editor, Where where)
{
    Timing t;
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    {
        const long middle = length / 2;
        t.inserts = seconds([&] {
            for (int i = 0; i < editCount; ++i) {
                const long at = where == Where::Top ? 0
                    : where == Where::Middle
                    ? middle
                    : editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
                editor.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, at, "x");
            }
        });
        int steps = 0;
        t.undo = seconds([&] {
            while (editor.SendScintilla(QsciScintillaBase::SCI_CANUNDO)) {
                editor.SendScintilla(QsciScintillaBase::SCI_UNDO);
                ++steps;
            }
        });
        t.undoSteps = steps;
        t.restored = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == length;
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();

    const QString text = makeSqlText(20251211);
    const QByteArray utf8 = text.toUtf8();
    std::printf("text: %d lines, %lld bytes (%.1f bytes per line)\n", lineCount,
        qint64(utf8.size()), double(utf8.size()) / lineCount);

    const qint64 beforeOurs = heapBytes();
    auto doc = std::make_unique<CodeDocument>();
    // A copy made inside the measurement: the text model reads its paragraphs from the text it
    // was given, so that text is part of what it holds.
    doc->ReplaceSel(QString(text.constData(), text.size()));
    doc->ClearUndo();
    const qint64 oursBytes = heapBytes() - beforeOurs;
    if (doc->ParagraphCount() != lineCount) {
        std::fprintf(stderr, "the text model holds %lld paragraphs\n", doc->ParagraphCount());
        return 1;
    }

    const qint64 beforeScintilla = heapBytes();
    auto editor = std::make_unique<QsciScintilla>();
    editor->SendScintilla(QsciScintillaBase::SCI_SETCODEPAGE, QsciScintillaBase::SC_CP_UTF8);
    editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, scintillaModEvents);
    editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, utf8.constData());
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    const qint64 scintillaBytes = heapBytes() - beforeScintilla;
    if (editor->lines() != lineCount) {
        std::fprintf(stderr, "QScintilla holds %d lines\n", editor->lines());
        return 1;
    }

    std::printf("memory per line: ours %.1f bytes, QScintilla %.1f bytes, text %.1f bytes "
                "(ours %.2fx the text, QScintilla %.2fx)\n",
        double(oursBytes) / lineCount, double(scintillaBytes) / lineCount,
        double(utf8.size()) / lineCount, double(oursBytes) / utf8.size(),
        double(scintillaBytes) / utf8.size());

    std::printf("\n%d single-character inserts, then undo of all; ours / QScintilla, median of "
                "the per-round ratios over %d rounds (medians of the CPU times in ms; for "
                "information):\n",
        editCount, rounds);
    std::printf("%-7s %10s %10s %9s %9s   %10s %10s %9s %9s\n", "where", "ours ins", "qsci ins",
        "ins CPU", "ins wall", "ours undo", "qsci undo", "undo CPU", "undo wall");
    bool ok = true;
    for (Where where : { Where::Top, Where::Middle, Where::End }) {
        std::vector<double> oursIns, qsciIns, oursUndo, qsciUndo;
        std::vector<double> insCpu, insWall, undoCpu, undoWall;
        std::vector<double> oursInsPages, qsciInsPages, oursUndoPages, qsciUndoPages;
        int oursSteps = 0, qsciSteps = 0;
        for (int round = 0; round < rounds; ++round) {
            // The side that runs first alternates from round to round.
            Timing ours, qsci;
            if (round % 2 == 0) {
                ours = runOurs(*doc, where);
                qsci = runScintilla(*editor, where);
            } else {
                qsci = runScintilla(*editor, where);
                ours = runOurs(*doc, where);
            }
            ok = ok && ours.restored && qsci.restored;
            oursIns.push_back(ours.inserts.cpu * 1e3);
            qsciIns.push_back(qsci.inserts.cpu * 1e3);
            oursUndo.push_back(ours.undo.cpu * 1e3);
            qsciUndo.push_back(qsci.undo.cpu * 1e3);
            insCpu.push_back(ours.inserts.cpu / qsci.inserts.cpu);
            insWall.push_back(ours.inserts.wall / qsci.inserts.wall);
            undoCpu.push_back(ours.undo.cpu / qsci.undo.cpu);
            undoWall.push_back(ours.undo.wall / qsci.undo.wall);
            oursInsPages.push_back(ours.inserts.pages);
            qsciInsPages.push_back(qsci.inserts.pages);
            oursUndoPages.push_back(ours.undo.pages);
            qsciUndoPages.push_back(qsci.undo.pages);
            oursSteps = ours.undoSteps;
            qsciSteps = qsci.undoSteps;
        }
        std::printf("%-7s %10.2f %10.2f %9.2f %9.2f   %10.2f %10.2f %9.4f %9.4f   (undo steps: "
                    "ours %d, QScintilla %d)\n",
            name(where), median(oursIns), median(qsciIns), median(insCpu), median(insWall),
            median(oursUndo), median(qsciUndo), median(undoCpu), median(undoWall), oursSteps,
            qsciSteps);
        std::printf("%-7s pages touched (medians): inserts ours %.0f, QScintilla %.0f; undo ours "
                    "%.0f, QScintilla %.0f\n",
            "", median(oursInsPages), median(qsciInsPages), median(oursUndoPages),
            median(qsciUndoPages));
    }
    if (!ok) {
        std::fprintf(stderr, "undo did not restore a text's length\n");
        return 1;
    }
    return 0;
}
