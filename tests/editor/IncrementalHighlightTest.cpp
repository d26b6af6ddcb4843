// Highlighting kept up to date through random edits ends where highlighting the same text from
// scratch does.
#include "HighlightTestSupport.h"

#include "editor/SQLHighlighting.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace qd {
namespace {

QString freshRuns(const QString &text)
{
    test::HighlightedDocument doc;
    TSQLHighlighting sql;
    sql.AddKeywords(BuiltInSQLKeywords());
    sql.AttachTo(doc.Host);
    doc.BeginUpdate();
    test::setText(doc, text);
    doc.EndUpdate();
    doc.Host.Rehighlight();
    doc.Host.HighlightAll();
    return test::attributeRuns(doc);
}

TEST(IncrementalHighlight, RandomEditsEndAsHighlightingFromScratch)
{
    const char *const pieces[] = { "select ", "from ", "'", "--", "/*", "*/", "\r", "12", " ", "x",
        ".", "where", "\r\n", "$", "-5", "'a\rb'", "end;" };
    QRandomGenerator rng(4242);
    for (int run = 0; run < 40; ++run) {
        test::HighlightedDocument doc;
        TSQLHighlighting sql;
        sql.AddKeywords(BuiltInSQLKeywords());
        sql.AttachTo(doc.Host);
        for (int step = 0; step < 60; ++step) {
            const qint64 length = doc.TextLength();
            const qint64 at = rng.bounded(int(length) + 1);
            const int kind = int(rng.bounded(10));
            if (kind < 6) {
                doc.SetSelStart(at);
                doc.ReplaceSel(QString::fromLatin1(pieces[rng.bounded(int(std::size(pieces)))]));
            } else if (kind < 8 && length > 0) {
                const qint64 to = qMin(length, at + 1 + rng.bounded(8));
                test::replace(doc, at, to, QString());
            } else if (kind == 8 && doc.CanUndo()) {
                doc.Undo();
            } else {
                // Several edits inside one update: highlighting waits for the background.
                doc.BeginUpdate();
                doc.SetSelStart(at);
                doc.ReplaceSel(QStringLiteral("/* x\r"));
                doc.SetSelStart(0);
                doc.ReplaceSel(QStringLiteral("'"));
                doc.EndUpdate();
                doc.Host.HighlightAll();
            }
            doc.Check();
            ASSERT_EQ(test::attributeRuns(doc), freshRuns(doc.Text()))
                << "run " << run << " step " << step;
        }
    }
}

// One paragraph of about length characters of SQL words, comments, strings and numbers.
QString longParagraph(int length, quint32 seed)
{
    const char *const words[] = { "select", "from", "where", "and", "col_7", "'text'", "/* c */",
        "12", "3.5", "$1F", "nvl(a,", "0)", "--x", "null", "'it''s'", "x/2" };
    QRandomGenerator rng(seed);
    QString text;
    while (text.size() < length) {
        // A line comment ends the paragraph, so it comes only at its end.
        const QString word = QString::fromLatin1(words[rng.bounded(int(std::size(words)))]);
        if (word.startsWith(QLatin1String("--")))
            continue;
        text += word + QLatin1Char(' ');
    }
    return text;
}

TEST(IncrementalHighlight, EditsInsideLongParagraphsEndAsHighlightingFromScratch)
{
    // Long paragraphs are highlighted again only around an edit; what stays must be what a
    // whole pass makes, whatever the edit opens, closes or splits.
    const char *const pieces[] = { "'", "--", "/*", "*/", "\r", "7", " ", "x", ".", "select", "$",
        "''", "from ", "*", "/", "\t", "-", "12x", "/**/", "--'", "'/*", "*/5" };
    QRandomGenerator rng(977);
    for (int run = 0; run < 8; ++run) {
        test::HighlightedDocument doc;
        TSQLHighlighting sql;
        sql.AddKeywords(BuiltInSQLKeywords());
        sql.AttachTo(doc.Host);
        test::setText(doc,
            QStringLiteral("select 1\r%1\r%2\rfrom dual")
                .arg(longParagraph(1500, 10 + run), longParagraph(900, 50 + run)));
        doc.Host.HighlightAll();
        for (int step = 0; step < 60; ++step) {
            const qint64 length = doc.TextLength();
            const qint64 at = rng.bounded(int(length) + 1);
            const int kind = int(rng.bounded(10));
            if (kind < 6) {
                QString piece = QString::fromLatin1(pieces[rng.bounded(int(std::size(pieces)))]);
                doc.SetSelStart(at);
                doc.ReplaceSel(piece);
            } else if (kind < 9 && length > 0) {
                const qint64 to = qMin(length, at + 1 + rng.bounded(12));
                test::replace(doc, at, to, QString());
            } else if (doc.CanUndo()) {
                doc.Undo();
            }
            doc.Check();
            ASSERT_EQ(test::attributeRuns(doc), freshRuns(doc.Text()))
                << "run " << run << " step " << step;
        }
    }
}

TEST(IncrementalHighlight, AnEditInALongParagraphColoursOnlyTheStretchAroundIt)
{
    test::HighlightedDocument doc;
    TSQLHighlighting sql;
    sql.AddKeywords(BuiltInSQLKeywords());
    sql.AttachTo(doc.Host);
    QString line;
    for (int i = 0; i < 500; ++i)
        line += QStringLiteral("select a from b where x = %1 'it' ").arg(i);
    test::setText(doc, QStringLiteral("begin\r") + line + QStringLiteral("\rend"));
    doc.Host.HighlightAll();
    int marked = 0;
    sql.Highlighter().OnKeyword = [&](TCustomExtHighlighter *, TCodeNavigator &, TCodeNavigator *,
                                      int, bool &) { ++marked; };
    const qint64 middle = doc.Text().indexOf(QStringLiteral("= 250 "));
    // A word typed between two keywords; the keywords around it are marked again, the 1,500
    // others of the paragraph are not looked at.
    doc.SetSelStart(middle);
    doc.ReplaceSel(QStringLiteral("y "));
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, 30);
    EXPECT_EQ(test::attributeRuns(doc), freshRuns(doc.Text()));

    // An opened comment still colours the rest of the paragraph and the next one; closing it
    // again gives the old look back.
    const QString before = test::labelAt(doc, doc.ParagraphStart(2));
    test::typeAt(doc, middle, QStringLiteral("/*"));
    EXPECT_EQ(test::labelAt(doc, doc.ParagraphStart(2) - 4), QStringLiteral("R1/green"));
    EXPECT_EQ(test::labelAt(doc, doc.ParagraphStart(2)), QStringLiteral("R1/green"));
    EXPECT_EQ(test::attributeRuns(doc), freshRuns(doc.Text()));
    test::typeAt(doc, middle + 2, QStringLiteral("*/"));
    EXPECT_EQ(test::labelAt(doc, doc.ParagraphStart(2)), before);
    EXPECT_EQ(test::attributeRuns(doc), freshRuns(doc.Text()));
    doc.Check();
}

TEST(IncrementalHighlight, AnEditReachingIntoAParagraphNotYetHighlightedAgainHighlightsItWhole)
{
    // Edits inside an update leave highlighting to the background: the paragraph keeps records
    // made for its old text. An edit that joins it to an up-to-date paragraph must not keep them
    // as if they were current.
    test::HighlightedDocument doc;
    TSQLHighlighting sql;
    sql.AddKeywords(BuiltInSQLKeywords());
    sql.AttachTo(doc.Host);
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("select col_%1 from t where a = %1 and b = 'x%1' or c = 2").arg(i);
    test::setText(doc, lines.join(QLatin1Char('\r')));
    doc.Host.HighlightAll();
    doc.BeginUpdate();
    const qint64 endOf5 = doc.ParagraphStart(6) - 1;
    test::replace(doc, endOf5 - 1, endOf5, QStringLiteral("2x where"));
    doc.EndUpdate();
    ASSERT_FALSE(doc.Paragraphs().At(5)->StartStopApplied);
    // From the middle of paragraph 4 to the start of paragraph 5.
    test::replace(doc, doc.ParagraphStart(4) + 10, doc.ParagraphStart(5) + 3, QStringLiteral("x"));
    doc.Host.HighlightAll();
    doc.Check();
    EXPECT_EQ(test::attributeRuns(doc), freshRuns(doc.Text()));
}

} // namespace
} // namespace qd
