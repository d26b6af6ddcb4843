// Typing into one long paragraph (generated SQL, a one-line JSON literal, a minified script) with
// word wrap on: one keystroke with its repaint, in paragraphs of 20,000, 200,000 and 1,000,000
// characters, against the same keystroke in a 100-character paragraph in the same process. Both
// the plain editor and the SQL editor (with its highlighting) are measured. The cost of a
// keystroke should not grow with the paragraph's length: aim at most 3 times the short one.
//
// Each editor holds the four paragraphs in four widgets made before the rounds. Seven rounds
// each type ten keys into every one of them in turn (the order alternating from round to round),
// so the long and the short paragraph are typed into side by side; a round's figure per
// paragraph is the median of its keys, and each ratio is the median over the rounds of the
// round's long / short ratio, with its range. The aim is judged on the GUI thread's processor
// time and, in a line of its own, on the wall time.
#include "BenchSupport.h"
#include "ThreadTimes.h"
#include "editor/CodeMemo.h"
#include "editor/SQLEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <time.h>

using namespace qd;

namespace {

// One paragraph of about length characters of SQL-looking words, strings and comments.
QString makeParagraph(qint64 length, unsigned seed)
{
    static const char *const words[] = { "select", "from", "where", "and", "or", "nvl(", "'text'",
        "decode(", "to_char(", "sysdate", "count(*)", "null", "=", "<>", "+", "||", "/* c */",
        "1234", "3.5", "\"Name\"", "json_value(" };
    std::mt19937 rng(seed);
    QString text;
    text.reserve(length + 32);
    while (text.size() < length) {
        if (!text.isEmpty())
            text += QChar(u' ');
        if (rng() % 3 == 0)
            text += QStringLiteral("col_%1").arg(rng() % 500);
        else
            text += QLatin1String(words[rng() % (sizeof(words) / sizeof(words[0]))]);
    }
    text.truncate(length);
    return text;
}

double median(std::vector<double> v)
{
    return qd::bench::SpreadOf(std::move(v)).median;
}

// An editor holding one paragraph of `length` characters, the caret in its middle, shown.
std::unique_ptr<TCodeMemo> makeMemo(bool sqlEditor, qint64 length)
{
    std::unique_ptr<TCodeMemo> memo;
    if (sqlEditor)
        memo = std::make_unique<TSQLEditor>();
    else
        memo = std::make_unique<TCodeMemo>();
    memo->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    memo->resize(900, 600);
    memo->SetUpdateMode(umImmediate);
    memo->SetWordWrap(true);
    memo->show();
    // The paragraph typed into follows one statement and has 100 short paragraphs after it, so
    // that both cases repaint a full screen of text and start in the same highlighting state.
    QStringList pars;
    pars << QStringLiteral("select 1 from dual;");
    pars << makeParagraph(length, 7);
    for (int i = 0; i < 100; ++i)
        pars << makeParagraph(100, 300 + i);
    memo->SetTextBuf(pars.join(QStringLiteral("\r\n")));
    memo->FormatRange(0, memo->ParagraphCount() - 1);
    // In the middle of the paragraph, after a blank, so that typing makes a word.
    const qint64 typed = 1;
    qint64 at = memo->ParagraphStart(typed) + length / 2;
    while (at > memo->ParagraphStart(typed) && memo->CharAt(at - 1) != u' ')
        --at;
    memo->SetSelStart(at);
    memo->ScrollInView();
    memo->viewport()->repaint();
    QApplication::processEvents();
    return memo;
}

// Median wall and CPU seconds of one typed character (key event, edit, formatting,
// highlighting and the repaint) over `keys` keys.
qd::bench::Times keystrokes(TCodeMemo &memo, int keys)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < keys; ++i) {
        const QString ch(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, ch);
        const qd::bench::Times t = qd::bench::TimeOnce([&] {
            QApplication::sendEvent(&memo, &press);
            QApplication::sendEvent(&memo, &release);
            memo.viewport()->repaint();
        });
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
        QApplication::processEvents();
    }
    return { median(wall), median(cpu) };
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Optional arguments: "plain" or "sql" for one editor only, then one length only.
    const QStringList args = QCoreApplication::arguments();
    const QString only = args.size() > 1 ? args.at(1) : QString();
    const qint64 onlyLength = args.size() > 2 ? args.at(2).toLongLong() : 0;
    constexpr int rounds = 7;
    constexpr int keysPerRound = 10;
    const std::vector<qint64> lengths { 100, 20000, 200000, 1000000 };
    bool allHold = true;
    for (const bool sql : { false, true }) {
        if ((only == QLatin1String("plain") && sql) || (only == QLatin1String("sql") && !sql))
            continue;
        const char *editor = sql ? "SQL editor" : "plain editor";
        std::vector<std::unique_ptr<TCodeMemo>> memos;
        std::vector<qd::bench::Rounds::Side> sides;
        for (const qint64 length : lengths) {
            if (onlyLength > 0 && length != onlyLength && length != lengths.front())
                continue;
            memos.push_back(makeMemo(sql, length));
            TCodeMemo *memo = memos.back().get();
            keystrokes(*memo, 3); // the first keys warm caches
            sides.push_back([memo]() -> std::optional<qd::bench::Times> {
                return keystrokes(*memo, keysPerRound);
            });
        }
        qd::bench::Rounds typing;
        typing.Run(sides, rounds);
        const qd::bench::Spread base
            = typing.SpreadOfSide(0, [](const qd::bench::Times &t) { return t.cpu * 1e3; });
        std::printf("%s, 100-character paragraph: %.3f ms CPU per keystroke (range %.3f-%.3f), "
                    "median of %zu rounds\n",
            editor, base.median, base.low, base.high, base.count);
        size_t side = 1;
        for (const qint64 length : lengths) {
            if (length == lengths.front() || (onlyLength > 0 && length != onlyLength))
                continue;
            const qd::bench::Spread keyMs
                = typing.SpreadOfSide(side, [](const qd::bench::Times &t) { return t.cpu * 1e3; });
            std::printf("%s, %lld-character paragraph: %.3f ms CPU per keystroke (range "
                        "%.3f-%.3f)\n",
                editor, static_cast<long long>(length), keyMs.median, keyMs.low, keyMs.high);
            for (const qd::bench::JudgedOn on :
                { qd::bench::JudgedOn::Cpu, qd::bench::JudgedOn::Wall }) {
                char label[160];
                std::snprintf(label, sizeof label,
                    "%s, keystroke in a %lld-character paragraph / in a 100-character one, judged "
                    "on %s time",
                    editor, static_cast<long long>(length),
                    on == qd::bench::JudgedOn::Cpu ? "CPU" : "wall");
                allHold = typing.PrintRatio(label, side, 0, 3.0, qd::bench::AimKind::AtMost, on)
                    && allHold;
            }
            ++side;
        }
        for (const auto &memo : memos)
            memo->Check();
    }
    std::fflush(stdout);
    return allHold ? 0 : 1;
}
