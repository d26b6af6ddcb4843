// The editor core with the SQL set-up attached: its formatting drives the highlighting passes,
// an edit re-colours a screenful past itself at once and the rest in background slices.
#include "HighlightTestSupport.h"

#include "editor/CodeHighlighter.h"
#include "editor/CodeMemoCore.h"
#include "editor/SQLHighlighting.h"

#include <gtest/gtest.h>

namespace qd {
namespace {

using test::labelAt;

const QString BlockComment = QStringLiteral("R1/green");

struct MemoHighlight : public ::testing::Test {
    FixedWidthMeasurer measurer { 8, 16 };
    TSQLHighlighting sql;
    CodeMemoCore memo;
    MemoHighlight()
    {
        memo.SetMeasurer(&measurer);
        sql.AddKeywords(BuiltInSQLKeywords());
        sql.AttachTo(memo);
        memo.SetClientSize(400, 10 * 16);
    }
    QString keyword(const QString &word)
    {
        return QStringLiteral("K%1/blue").arg(sql.Highlighter().Keywords().IndexOf(word));
    }
    void runBackground()
    {
        int slices = 0;
        while (memo.BackgroundStep() && ++slices < 100000) { }
    }
};

TEST_F(MemoHighlight, TheEditorsPropertiesAreTheHighlightingHosts)
{
    EXPECT_EQ(memo.Highlighter(), &sql.Highlighter());
    EXPECT_EQ(memo.Keywords(), &memo.Highlighting().Keywords());
    EXPECT_TRUE(memo.IsSeparator(u'('));
    EXPECT_EQ(memo.Highlighting().Separators(), QStringLiteral(" \"'()+,-./:;<=>[]{|}"));
    memo.SetApplyKeyWords(false);
    EXPECT_FALSE(memo.Highlighting().ApplyKeyWords());
    memo.SetUpperCaseType(cmuAnsi);
    EXPECT_EQ(memo.Keywords()->CaseMode(), cmuAnsi);
    EXPECT_EQ(memo.StartStopKeys()->CaseMode(), cmuAnsi);
    {
        TCodeHighlighter passing;
        memo.SetHighlighter(&passing);
        EXPECT_EQ(memo.Highlighter(), &passing);
    }
    EXPECT_EQ(memo.Highlighter(), nullptr); // a highlighter that goes away detaches itself
}

TEST_F(MemoHighlight, LoadedTextIsColouredAsItIsFormatted)
{
    memo.SetTextBuf(QStringLiteral("select 1 from dual; -- done\r\n/* a\r\nb */ 'x'"));
    memo.FormatRange(0, memo.ParagraphCount() - 1);
    EXPECT_EQ(labelAt(memo, 0), keyword(QStringLiteral("SELECT")));
    EXPECT_EQ(labelAt(memo, 7), QStringLiteral("N/red"));
    EXPECT_EQ(labelAt(memo, memo.ParagraphStart(1) + 2), BlockComment);
    EXPECT_EQ(labelAt(memo, memo.ParagraphStart(2)), BlockComment);
    EXPECT_EQ(labelAt(memo, memo.ParagraphStart(2) + 5), QStringLiteral("R2/red"));
    memo.Check();
}

TEST_F(MemoHighlight, TypingACommentStartColoursTheScreenAtOnceAndTheRestInTheBackground)
{
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("select %1 from dual;").arg(i);
    memo.SetTextBuf(lines.join(QStringLiteral("\r\n")));
    runBackground();
    EXPECT_EQ(labelAt(memo, memo.ParagraphStart(2000)), keyword(QStringLiteral("SELECT")));

    memo.SetSelStart(0);
    memo.ReplaceSel(QStringLiteral("/"));
    memo.ReplaceSel(QStringLiteral("*"));
    // The screen (and a margin past it) shows the comment at once.
    for (int i : { 0, 5, 9, 100 })
        EXPECT_EQ(labelAt(memo, memo.ParagraphStart(i) + 3), BlockComment) << i;
    // Far below, the old look stays until the background gets there.
    EXPECT_EQ(labelAt(memo, memo.ParagraphStart(2000)), keyword(QStringLiteral("SELECT")));
    EXPECT_FALSE(memo.AllFormatted());
    runBackground();
    EXPECT_TRUE(memo.AllFormatted());
    for (int i : { 1000, 2000, 2999 })
        EXPECT_EQ(labelAt(memo, memo.ParagraphStart(i) + 3), BlockComment) << i;
    memo.Check();

    // Closing it again restores the keywords, the far ones through the background again.
    memo.SetSelStart(2);
    memo.ReplaceSel(QStringLiteral("*/"));
    runBackground();
    for (int i : { 1, 1000, 2999 })
        EXPECT_EQ(labelAt(memo, memo.ParagraphStart(i)), keyword(QStringLiteral("SELECT"))) << i;
    memo.Check();
}

TEST_F(MemoHighlight, ABigTextIsColouredWhereItIsShownAndAMarginPastIt)
{
    // More paragraphs than the background colours ahead of the view.
    const qint64 count = CodeMemoCore::HighlightAhead + 3000;
    QStringList lines;
    for (qint64 i = 0; i < count; ++i)
        lines << QStringLiteral("select %1 from dual;").arg(i);
    memo.SetTextBuf(lines.join(QStringLiteral("\r\n")));
    runBackground();
    EXPECT_TRUE(memo.AllFormatted());
    const qint64 horizon = memo.HighlightHorizon();
    ASSERT_GE(horizon, CodeMemoCore::HighlightAhead);
    ASSERT_LT(horizon, count - 1);
    // The margin is coloured; past it the paragraphs are only laid out, with no records.
    EXPECT_EQ(labelAt(memo, memo.ParagraphStart(horizon)), keyword(QStringLiteral("SELECT")));
    const TParagraph *far = memo.Paragraphs().At(count - 1);
    EXPECT_TRUE(far->Formatted);
    EXPECT_FALSE(far->KeywordsApplied);
    EXPECT_EQ(far->AttrCount, 0);

    // Shown, the last paragraphs are coloured at once; a comment opened at the top reaches them
    // through the background, across the paragraphs that were only laid out.
    memo.SetScrollOffsets(memo.LineCount() * 16, 0);
    EXPECT_EQ(labelAt(memo, memo.ParagraphStart(count - 1)), keyword(QStringLiteral("SELECT")));
    memo.SetSelStart(0);
    memo.ReplaceSel(QStringLiteral("/*"));
    runBackground();
    for (qint64 i : { qint64(1000), horizon + 1, count - 2, count - 1 })
        EXPECT_EQ(labelAt(memo, memo.ParagraphStart(i) + 3), BlockComment) << i;
    memo.Check();
}

// Far below the part shown, a big text keeps no colours; shown there, it looks as it would had
// everything above been coloured: the state comments and strings carry from line to line is
// followed down to it.
TEST_F(MemoHighlight, AFarPartShownLooksAsIfAllAboveItWereColoured)
{
    const qint64 count = 3 * CodeMemoCore::HighlightAhead;
    // Comments and strings that open on one line and close on a later one, among plain lines.
    QStringList lines;
    for (qint64 i = 0; i < count; ++i) {
        switch (i % 97) {
        case 3:
            lines << QStringLiteral("select '%1 a string that goes on").arg(i);
            break;
        case 5:
            lines << QStringLiteral("and ends' from dual; /* a comment");
            break;
        case 40:
            lines << QStringLiteral("that ends */ select 1 from dual; -- and a line comment");
            break;
        default:
            lines << QStringLiteral("select %1 from dual where a = 'x';").arg(i);
        }
    }
    // One comment that stays open from a third of the way down to near the end.
    lines[count / 3] = QStringLiteral("/* opened far above");
    lines[count - 200] = QStringLiteral("closed near the end */ select 2 from dual;");
    const QString text = lines.join(QStringLiteral("\r\n"));

    // The reference: every paragraph coloured from the top down.
    CodeMemoCore all;
    TSQLHighlighting allSql;
    all.SetMeasurer(&measurer);
    allSql.AddKeywords(BuiltInSQLKeywords());
    allSql.AttachTo(all);
    all.SetTextBuf(text);
    all.FormatRange(0, all.ParagraphCount() - 1);

    memo.SetTextBuf(text);
    runBackground();
    // Past the colour window nothing is coloured.
    EXPECT_EQ(memo.Paragraphs().At(count / 2)->AttrCount, 0);
    for (const qint64 shown : { count - 300, count - 150, count - 1 }) {
        memo.SetScrollOffsets(memo.Paragraphs().FirstLine(shown) * 16, 0);
        runBackground();
        EXPECT_GE(memo.StateKnownUpTo(), memo.HighlightFirst()) << shown;
        for (qint64 par = shown; par < qMin(count, shown + 9); ++par) {
            const qint64 from = memo.ParagraphStart(par);
            for (qint64 at = 0; at < memo.Paragraphs().At(par)->Length; at += 3)
                ASSERT_EQ(labelAt(memo, from + at), labelAt(all, from + at))
                    << "paragraph " << par << " offset " << at << " shown from " << shown;
        }
    }
    // The stretch between, never shown, still keeps no colours.
    ASSERT_LT(count / 2, memo.HighlightFirst());
    const TParagraph *between = memo.Paragraphs().At(count / 2);
    EXPECT_FALSE(between->KeywordsApplied);
    EXPECT_EQ(between->AttrCount, 0);

    // Closing the long comment far above, while the end is shown, reaches the end.
    const qint64 open = count / 3;
    memo.SetSelStart(memo.ParagraphStart(open) + memo.Paragraphs().At(open)->Length);
    memo.ReplaceSel(QStringLiteral(" */"));
    all.SetSelStart(all.ParagraphStart(open) + all.Paragraphs().At(open)->Length);
    all.ReplaceSel(QStringLiteral(" */"));
    all.FormatRange(0, all.ParagraphCount() - 1);
    runBackground();
    for (const qint64 par : { count - 250, count - 201, count - 5 }) {
        const qint64 from = memo.ParagraphStart(par);
        for (qint64 at = 0; at < memo.Paragraphs().At(par)->Length; at += 3)
            ASSERT_EQ(labelAt(memo, from + at), labelAt(all, from + at))
                << "after the edit, paragraph " << par << " offset " << at;
    }
    memo.Check();
}

} // namespace
} // namespace qd
