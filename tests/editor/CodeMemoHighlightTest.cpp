// The editor core with the SQL set-up attached: its formatting drives the highlighting passes,
// an edit re-colours a screenful past itself at once and the rest in background slices.
#include "HighlightTestSupport.h"

#include "editor/CodeHighlighter.h"
#include "editor/CodeMemoCore.h"
#include "editor/CodeNavigator.h"
#include "editor/SQLHighlighting.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qd {
namespace {

using test::labelAt;
using test::recordDump;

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

// A one-line script of about length characters: keywords, numbers, strings and comments, one
// comment left open at its end.
QString longScriptLine(qint64 length)
{
    static const char *const words[] = { "select", "from", "where", "and", "nvl(", "'text'",
        "decode(", "sysdate", "count(*)", "null", "=", "||", "/* c */", "1234", "3.5", "\"Name\"",
        "-- not a line comment in the middle?" };
    QString text;
    quint32 seed = 7;
    while (text.size() < length) {
        seed = seed * 1103515245u + 12345u;
        const quint32 r = seed >> 8;
        text += r % 3 == 0 ? QStringLiteral("col_%1").arg(r % 500)
                           : QString::fromLatin1(words[r % (sizeof(words) / sizeof(words[0]) - 1)]);
        text += QChar(u' ');
    }
    return text + QStringLiteral("/* left open");
}

// The same text in an editor that colours every paragraph whole (formatting at once), laid out
// at the fixture's width.
struct WholeTwin {
    FixedWidthMeasurer measurer { 8, 16 };
    TSQLHighlighting sql;
    CodeMemoCore memo;
    explicit WholeTwin(const QString &text)
    {
        memo.SetMeasurer(&measurer);
        sql.AddKeywords(BuiltInSQLKeywords());
        sql.AttachTo(memo);
        memo.SetWordWrap(true);
        memo.SetClientSize(400, 10 * 16);
        memo.SetUpdateMode(umImmediate);
        memo.SetTextBuf(text);
        memo.FormatRange(0, memo.ParagraphCount() - 1);
    }
};

// Display lines of paragraph par: offsets, widths and the record in force at each start.
QString lineDump(CodeMemoCore &memo, qint64 par)
{
    QString out;
    TCodeNavigator nav(&memo);
    nav.SetParagraph(par);
    const TParagraph *p = memo.Paragraphs().At(par);
    for (qint32 k = 0; k < p->LineCount; ++k) {
        const TLineRecord *line = nav.LinesView().Line(k);
        out += QStringLiteral("%1-%2:%3/%4@%5 ")
                   .arg(line->StartOffset)
                   .arg(line->EndOffset)
                   .arg(line->Width)
                   .arg(line->FullWidth)
                   .arg(line->AttrAtStart);
    }
    return out;
}

TEST_F(MemoHighlight, ASavedFormattedStateHoldsTheColoursOfPartsNeverShown)
{
    // A loaded formatted state counts as coloured throughout: what it saves of the parts that
    // background formatting only laid out is coloured first. The colour window is set small, so
    // that a short text reaches past it; the copy's is as small, so it colours nothing itself.
    const qint64 reach = 200;
    const qint64 count = 3 * reach;
    memo.SetHighlightReach(reach);
    memo.SetTextBuf(test::selectLinesWithOpenComment(count, count - 100));
    runBackground();
    ASSERT_GT(count / 2, memo.HighlightHorizon());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    memo.SaveFormattedState(out);
    CodeMemoCore copy;
    copy.SetMeasurer(&measurer);
    copy.SetHighlightReach(reach);
    QBuffer in(&out.buffer());
    in.open(QIODevice::ReadOnly);
    copy.LoadFormattedState(in);
    EXPECT_EQ(labelAt(copy, copy.ParagraphStart(count / 2)), keyword(QStringLiteral("SELECT")));
    EXPECT_EQ(labelAt(copy, copy.ParagraphStart(count - 100) + 5), BlockComment);
}

TEST_F(MemoHighlight, ALongParagraphShowsAStretchColouredAndTheBackgroundFinishesItAsIfWhole)
{
    memo.SetWordWrap(true);
    const QString text = QStringLiteral("select 1 from dual;\r\n") + longScriptLine(300000)
        + QStringLiteral("\r\nstill inside the comment */ select 2 from dual;");
    WholeTwin whole(text);
    memo.SetTextBuf(text);

    // Shown: the start of the line coloured (much more of it than a screenful), its ranges
    // (and the state it hands on) whole.
    const TParagraph *line = memo.Paragraphs().At(1);
    EXPECT_TRUE(line->StartStopApplied);
    EXPECT_FALSE(line->KeywordsApplied);
    EXPECT_FALSE(memo.AllFormatted());
    const qint64 start = memo.ParagraphStart(1);
    for (qint64 at = 0; at < 4096; at += 7)
        ASSERT_EQ(labelAt(memo, start + at), labelAt(whole.memo, start + at)) << at;
    const qint64 farSelect = text.indexOf(QStringLiteral(" select "), start + 250000) + 1;
    ASSERT_GT(farSelect, 0);
    EXPECT_EQ(labelAt(whole.memo, farSelect), keyword(QStringLiteral("SELECT")));
    EXPECT_NE(labelAt(memo, farSelect), keyword(QStringLiteral("SELECT")));
    const qint64 last = memo.ParagraphStart(2);
    for (const qint64 at : { qint64(0), qint64(30) })
        EXPECT_EQ(labelAt(memo, last + at), labelAt(whole.memo, last + at)) << at;

    // The background colours the rest: the records and the display lines are those of the
    // paragraph coloured and laid out whole.
    runBackground();
    EXPECT_TRUE(memo.AllFormatted());
    EXPECT_TRUE(line->KeywordsApplied);
    EXPECT_EQ(recordDump(memo), recordDump(whole.memo));
    EXPECT_EQ(lineDump(memo, 1), lineDump(whole.memo, 1));
    EXPECT_EQ(memo.LineCount(), whole.memo.LineCount());
    memo.Check();
}

TEST_F(MemoHighlight, ChangesWhileALongParagraphIsColouredInPartEndAsIfColouredWhole)
{
    memo.SetWordWrap(true);
    const QString text = QStringLiteral("select 1 from dual;\r\n") + longScriptLine(300000);
    // Each change is made while the line is coloured only in part; the twin makes it coloured
    // whole.
    const std::vector<std::function<void(CodeMemoCore &)>> changes {
        // typing far into the line, past the coloured stretch
        [](CodeMemoCore &m) {
            m.SetSelStart(m.ParagraphStart(1) + 200000);
            m.ReplaceSel(QStringLiteral(" select 42 "));
        },
        // a comment opened near the start of the line that swallows the rest of it
        [](CodeMemoCore &m) {
            m.SetSelStart(m.ParagraphStart(1) + 10);
            m.ReplaceSel(QStringLiteral(" /* "));
        },
        // a line inserted above moves the line down
        [](CodeMemoCore &m) {
            m.SetSelStart(0);
            m.ReplaceSel(QStringLiteral("select 0 from dual;\r\n"));
        },
        // a line break in the middle splits it
        [](CodeMemoCore &m) {
            m.SetSelStart(m.ParagraphStart(1) + 150001);
            m.ReplaceSel(QStringLiteral("\r\n"));
        },
        // a narrower window wraps it again (a scroll bar that appears does this)
        [](CodeMemoCore &m) { m.SetClientSize(300, 10 * 16); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        WholeTwin whole(text);
        memo.SetTextBuf(text);
        ASSERT_FALSE(memo.Paragraphs().At(1)->KeywordsApplied) << i;
        changes[i](memo);
        changes[i](whole.memo);
        whole.memo.FormatRange(0, whole.memo.ParagraphCount() - 1);
        runBackground();
        EXPECT_TRUE(memo.AllFormatted()) << i;
        EXPECT_EQ(recordDump(memo), recordDump(whole.memo)) << i;
        for (qint64 par = 0; par < memo.ParagraphCount(); ++par)
            EXPECT_EQ(lineDump(memo, par), lineDump(whole.memo, par)) << i << " " << par;
        memo.Check();
    }
}

TEST_F(MemoHighlight, AskingForALongParagraphFormattedFinishesItsColoursAtOnce)
{
    // What a print or a view of display lines asks for is coloured whole, without the
    // background.
    const QString text = longScriptLine(200000);
    WholeTwin whole(text);
    memo.SetTextBuf(text);
    ASSERT_FALSE(memo.Paragraphs().At(0)->KeywordsApplied);
    memo.FormatRange(0, 0);
    EXPECT_TRUE(memo.Paragraphs().At(0)->KeywordsApplied);
    EXPECT_TRUE(memo.AllFormatted());
    EXPECT_EQ(recordDump(memo), recordDump(whole.memo));
}

TEST_F(MemoHighlight, ALongParagraphIsColouredWholeWhereTheHighlighterCannotPartIt)
{
    const QString text = longScriptLine(200000);
    const qint64 farSelect = text.indexOf(QStringLiteral(" select "), 150000) + 1;
    ASSERT_GT(farSelect, 0);
    struct Case {
        const char *name;
        std::function<void(TSQLHighlighting &)> setUp;
        bool inStretches;
    };
    const std::vector<Case> cases {
        { "keywords of one word", [](TSQLHighlighting &) {}, true },
        { "a keyword of two words",
            [](TSQLHighlighting &h) { h.AddKeywords({ QStringLiteral("FROM DUAL") }); }, false },
        { "a keyword handler",
            [](TSQLHighlighting &h) {
                h.Highlighter().OnKeyword = [](TCustomExtHighlighter *, TCodeNavigator &,
                                                TCodeNavigator *, int, bool &) {};
            },
            false },
    };
    for (const Case &c : cases) {
        TSQLHighlighting own;
        own.AddKeywords(BuiltInSQLKeywords());
        c.setUp(own);
        CodeMemoCore editor;
        editor.SetMeasurer(&measurer);
        own.AttachTo(editor);
        editor.SetClientSize(400, 10 * 16);
        editor.SetTextBuf(text);
        EXPECT_EQ(!editor.Paragraphs().At(0)->KeywordsApplied, c.inStretches) << c.name;
        int slices = 0;
        while (editor.BackgroundStep() && ++slices < 100000) { }
        EXPECT_TRUE(editor.Paragraphs().At(0)->KeywordsApplied) << c.name;
        EXPECT_EQ(labelAt(editor, farSelect), keyword(QStringLiteral("SELECT"))) << c.name;
    }
}

} // namespace
} // namespace qd
