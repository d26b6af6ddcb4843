// Typing into one long paragraph (generated SQL, a one-line JSON literal, a minified script) with
// word wrap on: one keystroke with its repaint, in paragraphs of 20,000, 200,000 and 1,000,000
// characters, against the same keystroke in a 100-character paragraph in the same process. Both
// the plain editor and the SQL editor (with its highlighting) are measured. The cost of a
// keystroke should not grow with the paragraph's length: aim at most 3 times the short one.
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

struct Cost {
    double wall = 0;
    double cpu = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Median wall and CPU milliseconds of one typed character (key event, edit, formatting,
// highlighting and the repaint), typed in the middle of a paragraph of length characters.
Cost keystroke(bool sqlEditor, qint64 length, int keys)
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

    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < keys + 3; ++i) {
        const QString ch(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, ch);
        const double c0 = qd::bench::ThreadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        QApplication::sendEvent(memo.get(), &press);
        QApplication::sendEvent(memo.get(), &release);
        memo->viewport()->repaint();
        const double w
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                  .count();
        const double c = qd::bench::ThreadCpuMs() - c0;
        if (i >= 3) { // the first keys warm caches
            wall.push_back(w);
            cpu.push_back(c);
        }
        QApplication::processEvents();
    }
    memo->Check();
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
    bool allHold = true;
    for (const bool sql : { false, true }) {
        if ((only == QLatin1String("plain") && sql) || (only == QLatin1String("sql") && !sql))
            continue;
        const char *editor = sql ? "SQL editor" : "plain editor";
        const Cost base = keystroke(sql, 100, 60);
        std::printf("%s, 100-character paragraph: %.3f ms wall, %.3f ms CPU per keystroke\n",
            editor, base.wall, base.cpu);
        for (const qint64 length : { 20000, 200000, 1000000 }) {
            if (onlyLength > 0 && length != onlyLength)
                continue;
            const Cost c = keystroke(sql, length, length >= 1000000 ? 20 : 40);
            const double wallRatio = c.wall / std::max(base.wall, 1e-6);
            const double cpuRatio = c.cpu / std::max(base.cpu, 1e-6);
            const bool holds = wallRatio <= 3.0 && cpuRatio <= 3.0;
            allHold = allHold && holds;
            const long long n = static_cast<long long>(length);
            std::printf("%s, keystroke in a %lld-character paragraph over a 100-character one, "
                        "wall time: %.2f (aim: at most 3; %s) [%.3f ms]\n",
                editor, n, wallRatio, wallRatio <= 3.0 ? "holds" : "MISSED", c.wall);
            std::printf("%s, keystroke in a %lld-character paragraph over a 100-character one, "
                        "CPU time: %.2f (aim: at most 3; %s) [%.3f ms]\n",
                editor, n, cpuRatio, cpuRatio <= 3.0 ? "holds" : "MISSED", c.cpu);
        }
    }
    std::fflush(stdout);
    return allHold ? 0 : 1;
}
