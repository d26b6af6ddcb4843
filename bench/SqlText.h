#pragma once

// The SQL-like text the editor benchmarks load and save: lines of 2 to 10 words drawn from a
// small vocabulary of keywords, column names, literals and operators, from a fixed seed so every
// run measures the same bytes.

#include <QByteArray>

#include <random>

namespace qd::bench {

struct SqlTextShape {
    // Ends every line.
    const char *lineBreak = "\n";
    // Comments among the words ("/* note */", "-- done"), so a highlighter has ranges to open
    // and close as well as keywords to mark.
    bool comments = true;
};

// At least targetBytes bytes of whole lines.
inline QByteArray MakeSqlText(qint64 targetBytes, unsigned seed, const SqlTextShape &shape = {})
{
    static const char *const words[] = { "select", "from", "where", "and", "or", "order by",
        "insert into", "values", "update", "set", "nvl(", "to_char(", "sysdate", "'text'", "null",
        "=", "<>", "||", "/* note */", "-- done" };
    // The two comments are the last words.
    const unsigned wordCount = sizeof words / sizeof *words - (shape.comments ? 0 : 2);
    std::mt19937 rng(seed);
    QByteArray text;
    text.reserve(targetBytes + 200);
    while (text.size() < targetBytes) {
        const int n = 2 + int(rng() % 9);
        for (int w = 0; w < n; ++w) {
            if (w > 0)
                text += ' ';
            if (rng() % 3 == 0)
                text += "col_" + QByteArray::number(int(rng() % 500));
            else
                text += words[rng() % wordCount];
        }
        text += shape.lineBreak;
    }
    return text;
}

} // namespace qd::bench
