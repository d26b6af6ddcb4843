// SQL highlighting against QScintilla's SQL lexer, in one process on the same text: a generated
// SQL script of 5, 10 and 20 MB (linear growth: the time per MB should stay flat) and one
// statement of 24,000 lines. Ours: highlighting every paragraph of the text model with the SQL
// editor's set-up; QScintilla: styling the whole document with QsciLexerSQL. Prints the time
// ratio (ours / QScintilla, median of five rounds that run both in turn, the order alternating)
// and the time after typing "/*" at the top, in the text model and in the SQL editor widget (key
// events and the repaint), in wall and GUI-thread CPU time, with its aim judged on the longest
// CPU time of five runs (a user meets the worst one).
//
// QScintilla is a baseline only: linked by this benchmark, used through its public API.
#include "BenchSupport.h"
#include "ThreadTimes.h"
#include "editor/CodeDocument.h"
#include "editor/HighlightHost.h"
#include "editor/SQLEditor.h"
#include "editor/SQLHighlighting.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <time.h>
#include <utility>
#include <vector>

using namespace qd;

namespace {

constexpr int rounds = 5;

class Document : public CodeDocument {
public:
    Document()
        : Host(*this)
    {
    }
    void ApplyStartStopPass(TCodeNavigator &from, TCodeNavigator &to) override
    {
        Host.ApplyStartStopPass(from, to);
    }
    void ApplyKeywordPass(TCodeNavigator &from, qint64 to) override
    {
        Host.ApplyKeywordPass(from, to);
    }
    THighlightHost Host;
};

const char *const words[] = { "select", "from", "where", "and", "or", "order by", "group by",
    "insert into", "values", "update", "set", "delete", "join", "on", "nvl(", "decode(", "to_char(",
    "sysdate", "count(*)", "sum(", "'text'", "null", "is not", "=", "<>", "+", "||", "12.5",
    "-- a comment", "/* a note */", "emp.ename", "col_17", ",", "$1F" };

// Lines of SQL words; statement ends only when statements is set.
QString makeSql(qint64 bytes, bool statements, unsigned seed)
{
    std::mt19937 rng(seed);
    QString text;
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        const int n = 2 + int(rng() % 9);
        for (int w = 0; w < n; ++w) {
            if (w > 0)
                text += QChar(u' ');
            text += QLatin1String(words[rng() % std::size(words)]);
        }
        if (statements && rng() % 5 == 0)
            text += QChar(u';');
    }
    return text;
}

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    double ours = 1e9;
    double qsci = 1e9;
    double oursTyped = 1e9;
    double oursTypedCpu = 1e9;
    double editorTyped = 1e9;
    double editorTypedCpu = 1e9;
    // The pages touched by the run of the longest processor time, in the model and in the editor.
    double oursTypedPages = 0;
    double editorTypedPages = 0;
    qd::bench::Spread ratioCpu, ratioWall;
    double oursPages = 0, qsciPages = 0; // medians of the highlighting rounds
};

// The same in the SQL editor as a user meets it: the text formatted and highlighted to its end,
// then "/" and "*" typed at the top as key events, and the repaint that shows the comment. The
// editor's own flow limit leaves the paragraphs past about a screenful to background slices,
// which run after the paint and are not counted.
void measureEditor(const QString &text, Result &r)
{
    TSQLEditor editor;
    editor.AddKeywords(BuiltInSQLKeywords());
    editor.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    editor.resize(900, 600);
    editor.show();
    editor.SetTextBuf(text);
    // The longest of the rounds; between them the comment goes again and the background brings
    // the whole text up to date.
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> pages;
    for (int round = 0; round < rounds; ++round) {
        while (editor.BackgroundStep()) { }
        editor.SetSelStart(0);
        editor.viewport()->repaint();
        QApplication::processEvents();
        const double pagesBefore = qd::bench::MinorFaults();
        const double cpuBefore = qd::bench::ThreadCpuClockSeconds();
        wall.push_back(seconds([&] {
            for (const QChar ch : { QChar(u'/'), QChar(u'*') }) {
                const int key = ch == u'/' ? Qt::Key_Slash : Qt::Key_Asterisk;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(&editor, &press);
                QApplication::sendEvent(&editor, &release);
            }
            editor.viewport()->repaint();
        }));
        cpu.push_back(qd::bench::ThreadCpuClockSeconds() - cpuBefore);
        pages.push_back(qd::bench::MinorFaults() - pagesBefore);
        if (editor.GetParagraphText(0).left(2) != QLatin1String("/*"))
            std::printf("the editor did not take the keys\n");
        editor.SetSelStart(0);
        editor.SetSelLength(2);
        editor.ReplaceSel(QString());
    }
    r.editorTyped = *std::max_element(wall.begin(), wall.end());
    const auto longest = std::max_element(cpu.begin(), cpu.end());
    r.editorTypedCpu = *longest;
    r.editorTypedPages = pages[size_t(longest - cpu.begin())];
}

Result measure(const QString &text)
{
    Result r;
    Document doc;
    TSQLHighlighting sql;
    sql.AddKeywords(BuiltInSQLKeywords());
    doc.BeginUpdate();
    doc.ReplaceSel(text);
    doc.EndUpdate();
    doc.ClearUndo();
    sql.AttachTo(doc.Host);

    QsciScintilla editor;
    QsciLexerSQL lexer;
    editor.SendScintilla(QsciScintillaBase::SCI_SETCODEPAGE, QsciScintillaBase::SC_CP_UTF8);
    editor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0ul);
    const QByteArray utf8 = text.toUtf8();
    editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, utf8.constData());
    editor.setLexer(&lexer);

    // Both sides in each round, the one that runs first alternating.
    qd::bench::Rounds both;
    both.Run({ [&]() -> std::optional<qd::bench::Times> {
                  doc.Host.Rehighlight();
                  return qd::bench::TimeOnce([&] { doc.Host.HighlightAll(); });
              },
                 [&]() -> std::optional<qd::bench::Times> {
                     editor.SendScintilla(QsciScintillaBase::SCI_CLEARDOCUMENTSTYLE);
                     return qd::bench::TimeOnce(
                         [&] { editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0l, -1l); });
                 } },
        rounds);
    r.ours = both.SpreadOfSide(0, [](const qd::bench::Times &t) { return t.wall; }).median;
    r.qsci = both.SpreadOfSide(1, [](const qd::bench::Times &t) { return t.wall; }).median;
    r.ratioCpu = both.RatioSpread(0, 1, qd::bench::JudgedOn::Cpu);
    r.ratioWall = both.RatioSpread(0, 1, qd::bench::JudgedOn::Wall);
    r.oursPages = both.SpreadOfSide(0, [](const qd::bench::Times &t) { return t.pages; }).median;
    r.qsciPages = both.SpreadOfSide(1, [](const qd::bench::Times &t) { return t.pages; }).median;
    // Typing "/*" at the top with the flow left to background slices after a screenful, as the
    // editor does: the time until the screen shows the comment.
    doc.Host.SetFlowLimit(60);
    // Rehighlight left the whole text waiting to be formatted; an editor has formatted it long
    // before anyone types, so that is done here, outside the timing.
    // The longest of five runs; between them the comment goes again, formatted outside the
    // timing.
    r.oursTyped = 0;
    r.oursTypedCpu = 0;
    for (int round = 0; round < rounds; ++round) {
        doc.BeginUpdate();
        doc.EndUpdate();
        const double pagesBefore = qd::bench::MinorFaults();
        const double cpuBefore = qd::bench::ThreadCpuClockSeconds();
        r.oursTyped = std::max(r.oursTyped, seconds([&] {
            doc.SetSelStart(0);
            doc.ReplaceSel(QStringLiteral("/"));
            doc.ReplaceSel(QStringLiteral("*"));
        }));
        const double cpu = qd::bench::ThreadCpuClockSeconds() - cpuBefore;
        if (cpu > r.oursTypedCpu) {
            r.oursTypedCpu = cpu;
            r.oursTypedPages = qd::bench::MinorFaults() - pagesBefore;
        }
        doc.SetSelStart(0);
        doc.SetSelLength(2);
        doc.ReplaceSel(QString());
    }
    measureEditor(text, r);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();

    std::printf("%-28s %10s %10s %8s %8s %12s %14s\n", "text", "ours ms", "qsci ms", "ratio", "CPU",
        "ours ns/char", "typed /* ms");
    std::vector<std::pair<QByteArray, Result>> typed;
    const auto report = [&typed](const char *name, const QString &text) {
        const Result r = measure(text);
        // Wall times are medians of the rounds, ratios medians of the rounds' ratios.
        std::printf("%-28s %10.1f %10.1f %8.2f %8.2f %12.1f %14.2f\n", name, r.ours * 1e3,
            r.qsci * 1e3, r.ratioWall.median, r.ratioCpu.median, r.ours * 1e9 / double(text.size()),
            r.oursTyped * 1e3);
        std::printf("%-28s pages touched by the highlighting (medians): ours %.0f, QScintilla "
                    "%.0f\n",
            "", r.oursPages, r.qsciPages);
        typed.emplace_back(QByteArray(name), r);
    };
    for (int mb : { 5, 10, 20 }) {
        const QByteArray name = QByteArray::number(mb) + " MB script";
        report(name.constData(), makeSql(qint64(mb) * 1000 * 1000, true, 20261211));
    }
    {
        QString statement = QStringLiteral("select\r\n");
        const QString body = makeSql(24000 * 40, false, 7);
        statement += body;
        statement += QStringLiteral("\r\nfrom dual;");
        report("24,000-line statement", statement);
    }
    constexpr double aimMs = 16;
    for (const auto &[name, r] : typed) {
        const double pageNs = qd::bench::FreshPageCost().cpuNs;
        const double cpuMs = r.oursTypedCpu * 1e3;
        std::printf(
            "typing \"/*\" at the top of the %s until the screen shows it: %.2f ms (aim: "
            "at most %.0f ms; %s) CPU time, longest of %d runs; wall time longest %.2f ms; the "
            "longest touched %.0f pages, net of them at %.0f ns each %.2f ms\n",
            name.constData(), cpuMs, aimMs, cpuMs <= aimMs ? "holds" : "MISSED", rounds,
            r.oursTyped * 1e3, r.oursTypedPages, pageNs,
            cpuMs - qd::bench::PagesCpuSeconds(r.oursTypedPages) * 1e3);
        const double editorMs = r.editorTypedCpu * 1e3;
        std::printf(
            "typing \"/*\" at the top of the %s in the SQL editor, keys and repaint: %.2f ms "
            "(aim: at most %.0f ms; %s) CPU time, longest of %d runs; wall time longest %.2f ms; "
            "the longest touched %.0f pages, net of them at %.0f ns each %.2f ms\n",
            name.constData(), editorMs, aimMs, editorMs <= aimMs ? "holds" : "MISSED", rounds,
            r.editorTyped * 1e3, r.editorTypedPages, pageNs,
            editorMs - qd::bench::PagesCpuSeconds(r.editorTypedPages) * 1e3);
    }
    return 0;
}
