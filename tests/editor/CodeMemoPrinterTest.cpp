// The editor printer printing to PDF files, read back with poppler-utils: pages, header and
// footer, margins, line and paragraph numbers, word wrap, forced breaks, selections, colours.
#include "PdfSupport.h"

#include "HighlightTestSupport.h"
#include "classlib/Exception.h"
#include "editor/CodeMemo.h"
#include "editor/CodeMemoPrinter.h"
#include "editor/PrintCopy.h"
#include "editor/SQLHighlighting.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

// Letter paper, 8.5 x 11 inches: 612 x 792 points.
constexpr double PageWidthPt = 612;
// The tests read y coordinates from the sheet's top edge, as lineTop shows, so the footer's
// position is measured back from this height.
constexpr double PageHeightPt = 792;
// Multiply a setting in inches by Pt to compare it with poppler's word boxes in points: the
// 0.75-inch left margin is 54 pt.
constexpr double Pt = 72; // points per inch

// "Line001" CR LF "Line002" ... without a break after the last.
QString lines(int count, int first = 1)
{
    // Numbers are zero-padded to three digits, so every line is seven characters, such as
    // "Line007"; LineNumbersEndWhereTheTextStarts divides a word's width by 7 on that basis.
    QStringList all;
    for (int i = first; i < first + count; ++i)
        all << QStringLiteral("Line%1").arg(i, 3, 10, QLatin1Char('0'));
    // Joining leaves no trailing CR LF, so a case that wants a break after the last line appends
    // one itself.
    return all.join(QStringLiteral("\r\n"));
}

// One paragraph of numbered words separated by single spaces, to exercise wrapping; the stem lets
// a second call give distinct words such as "third1 third2 third3".
QString words(int count, const QString &stem = QStringLiteral("word"))
{
    QStringList all;
    for (int i = 1; i <= count; ++i)
        all << stem + QString::number(i);
    return all.join(u' ');
}

// Each test gets a fresh temporary directory, editor, printer and editor printer, so settings
// never leak between tests; mp is declared last and is therefore destroyed before the printer and
// editor it points to.
struct Printing : public ::testing::Test {
    QTemporaryDir dir;
    TCodeMemo memo;
    QPrinter printer { QPrinter::HighResolution };
    TCodeMemoPrinter mp;

    Printing()
    {
        // A monospaced font gives every character the same width, which the line-number test
        // relies on.
        memo.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Letter matches PageWidthPt and PageHeightPt, which the tests use to compute the right
        // margin and the footer position.
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setOutputFileName(file());
        // The printer and the editor are attached once here; tests then change only the layout
        // settings on mp before printing.
        mp.SetPrinter(&printer);
        mp.SetMemoToPrint(&memo);
        // A quarter inch a line: 9.5 inches between the default margins hold 38 lines.
        mp.SetLineSpacing(0.25);
    }
    QString file() const { return dir.filePath(QStringLiteral("out.pdf")); }
    // Each Print rewrites out.pdf, so the pages read back always come from this call alone.
    std::vector<PdfPage> print()
    {
        mp.Print();
        return pdfPages(file());
    }
    // Top of a text row in points: the 0.75-inch top margin plus a quarter inch per row, so row 2
    // is 54 + 36 = 90 pt.
    static double lineTop(int row) { return 0.75 * Pt + row * 0.25 * Pt; }
};

} // namespace

// Sixteen lines fit between the default margins only as 38 rows a page, so 76 lines fill two pages
// and 77 lines push Line077 alone onto a third page.
TEST_F(Printing, PageCountFollowsTheLinesAndTheForcedBreaks)
{
    // QChar(16) is the forced-break character these cases insert at the start of a paragraph.
    const QString pb(QChar(16));
    const struct {
        const char *name;
        QString text;
        int pages;
        const char *firstOnLastPage;
    } cases[] = {
        { "one line", lines(1), 1, "Line001" },
        { "a page filled exactly", lines(38), 1, "Line001" },
        { "two pages filled exactly", lines(76), 2, "Line039" },
        { "one line more", lines(77), 3, "Line077" },
        { "a line break after a full page", lines(38) + QStringLiteral("\r\n"), 1, "Line001" },
        { "a break in the middle of a page",
            lines(10) + QStringLiteral("\r\n") + pb + QStringLiteral("after"), 2, "after" },
        { "a break standing at the top of a page",
            lines(38) + QStringLiteral("\r\n") + pb + QStringLiteral("after"), 2, "after" },
        { "a break on the last line of a page",
            lines(37) + QStringLiteral("\r\n") + pb + QStringLiteral("after\r\n") + lines(2, 50), 2,
            "after" },
        { "a break on the first line", pb + QStringLiteral("first\r\n") + lines(2), 1, "first" },
    };
    // The same editor and printer serve every case; each Print overwrites the file, so the checks
    // see only the current case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        memo.SetTextBuf(c.text);
        mp.Print();
        // The printer's own page count and the count found in the written file must agree.
        EXPECT_EQ(mp.PageCount(), c.pages);
        EXPECT_EQ(pdfPageCount(file()), c.pages);
        const std::vector<PdfPage> pages = pdfPages(file());
        ASSERT_EQ(int(pages.size()), c.pages);
        // The last page starts with the expected line, in the first row.
        const auto rows = pages.back().lines();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().front().Text, QLatin1String(c.firstOnLastPage));
        // The last page's first word stands at the top margin, so no blank rows come before it.
        EXPECT_NEAR(rows.front().front().YMin, lineTop(0), 1.5);
    }
}

// Thirty-seven lines leave "after" for the 38th row; the break moves it to the next page instead,
// and it must not pad that page with empty rows.
TEST_F(Printing, ABreakOnTheLastLineOfAPageAddsNoBlankLinesBeyondIt)
{
    memo.SetTextBuf(lines(37) + QStringLiteral("\r\n") + QChar(16) + QStringLiteral("after\r\n")
        + lines(2, 50));
    const auto pages = print();
    ASSERT_EQ(pages.size(), 2u);
    // Page one ends after Line037, leaving its last row empty.
    EXPECT_EQ(pages[0].lines().size(), 37u);
    const auto second = pages[1].lines();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[1].front().Text, QStringLiteral("Line050"));
    // Line050 stands directly below "after" in row 1, with no gap.
    EXPECT_NEAR(second[1].front().YMin, lineTop(1), 1.5);
}

TEST_F(Printing, LinesPerPageFollowTheMarginsAndTheLineSpacing)
{
    // One hundred lines at 38 a page give 38 + 38 + 24, which is three pages.
    memo.SetTextBuf(lines(100));
    auto pages = print();
    ASSERT_EQ(pages.size(), 3u);
    auto rows = pages[0].lines();
    ASSERT_EQ(rows.size(), 38u);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_NEAR(rows[r].front().YMin, lineTop(int(r)), 1.5) << r;
    EXPECT_EQ(pages[1].lines().front().front().Text, QStringLiteral("Line039"));

    // Half an inch less at the bottom: two more lines.
    mp.SetMarginBottom(0.25);
    pages = print();
    EXPECT_EQ(pages[0].lines().size(), 40u);

    // Negative spacing: a multiple of the printed line height.
    mp.SetLineSpacing(-1);
    pages = print();
    // Spacing is measured as the distance between the tops of the first two rows.
    const double single = pages[0].lines()[1].front().YMin - pages[0].lines()[0].front().YMin;
    mp.SetLineSpacing(-2);
    pages = print();
    const double twice = pages[0].lines()[1].front().YMin - pages[0].lines()[0].front().YMin;
    // For a 10-point font, a single printed line is taller than 8 pt.
    EXPECT_GT(single, 8.0);
    // A factor of -2 must double the -1 spacing to within 0.2 pt.
    EXPECT_NEAR(twice, 2 * single, 0.2);
}

// Margins of 5.5 and 5.4 inches leave 0.1 inch, which is less than one quarter-inch row, yet
// LinesPerPage stays at 1, so three lines print on three pages.
TEST_F(Printing, MarginsSoLargeThatNoLineFitsStillPrintOneLineAPage)
{
    memo.SetTextBuf(lines(3));
    mp.SetMarginTop(5.5);
    mp.SetMarginBottom(5.4);
    const auto pages = print();
    EXPECT_EQ(mp.LinesPerPage(), 1);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].text(), QStringLiteral("Line003"));
}

// Only the first {p} in the header is replaced, so on page 3 the header reads "Page 3 of {p}".
TEST_F(Printing, TheFirstPageMarkOfTheHeaderBecomesThePageNumber)
{
    memo.SetTextBuf(lines(100));
    mp.SetHeader(QStringLiteral("Page {p} of {p}"));
    mp.SetFooter(QStringLiteral("- {p} -"));
    auto pages = print();
    ASSERT_EQ(pages.size(), 3u);
    // The header is the topmost row that poppler finds on the page.
    const auto headerOf = [](const PdfPage &page) { return page.lines().front(); };
    QStringList header;
    for (const PdfWord &w : headerOf(pages[2]))
        header << w.Text;
    EXPECT_EQ(header.join(u' '), QStringLiteral("Page 3 of {p}"));
    // The footer "- 3 -" splits into three words; the number is the middle one.
    EXPECT_EQ(pages[2].lines().back()[1].Text, QStringLiteral("3"));

    // Numbering starts from the given value, so the third page shows 5 + 2 = 7.
    mp.SetStartingPageNumber(5);
    pages = print();
    EXPECT_EQ(headerOf(pages[2])[1].Text, QStringLiteral("7"));
    EXPECT_EQ(headerOf(pages[0])[1].Text, QStringLiteral("5"));
}

// Left alignment is checked against the 0.75-inch margin at 54 pt, right alignment against 612 -
// 36 = 576 pt, and centring against their midpoint at 315 pt.
TEST_F(Printing, HeaderAndFooterStandInTheirAreasWithTheirAlignment)
{
    memo.SetTextBuf(lines(2));
    mp.SetHeader(QStringLiteral("Head"));
    mp.SetFooter(QStringLiteral("Foot"));
    const double left = 0.75 * Pt;
    const double right = PageWidthPt - 0.5 * Pt;
    const struct {
        THeaderAlign align;
        const char *name;
    } cases[] = { { haLeft, "left" }, { haRight, "right" }, { haCenter, "centred" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mp.SetHeaderAlign(c.align);
        mp.SetFooterAlign(c.align);
        const auto pages = print();
        ASSERT_EQ(pages.size(), 1u);
        for (const char *text : { "Head", "Foot" }) {
            const PdfWord *w = pages[0].find(QLatin1String(text));
            ASSERT_NE(w, nullptr) << text;
            if (c.align == haLeft)
                EXPECT_NEAR(w->XMin, left, 1.0) << text;
            else if (c.align == haRight)
                EXPECT_NEAR(w->XMax, right, 1.0) << text;
            else
                EXPECT_NEAR((w->XMin + w->XMax) / 2, (left + right) / 2, 1.0) << text;
        }
        // Header from 0.4 inch below the top edge, footer 0.4 inch above the bottom edge.
        EXPECT_NEAR(pages[0].find(QStringLiteral("Head"))->YMin, 0.4 * Pt, 2.0);
        // The footer's top lies 0.4 inch above the bottom edge: 792 - 28.8 = 763.2 pt.
        EXPECT_NEAR(pages[0].find(QStringLiteral("Foot"))->YMin, PageHeightPt - 0.4 * Pt, 2.0);
    }
}

// For each margin, every row's first word begins at margin times 72 points, so a 1.5-inch margin
// puts it at 108 pt.
TEST_F(Printing, TextStartsAtTheLeftMargin)
{
    memo.SetTextBuf(lines(3));
    for (double margin : { 0.75, 0.25, 1.5, 3.0 }) {
        mp.SetMarginLeft(margin);
        const auto pages = print();
        for (const auto &row : pages[0].lines())
            EXPECT_NEAR(row.front().XMin, margin * Pt, 0.5) << margin;
    }
}

// Sixty words form one paragraph, which has to wrap; the limit is 576 pt with a 0.5-inch right
// margin and 468 pt with a 2-inch one.
TEST_F(Printing, WrappedTextStaysInsideTheRightMargin)
{
    memo.SetTextBuf(words(60));
    for (double margin : { 0.5, 2.0 }) {
        mp.SetMarginRight(margin);
        const auto pages = print();
        const auto rows = pages[0].lines();
        ASSERT_GT(rows.size(), 2u);
        const double limit = PageWidthPt - margin * Pt;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_LE(rows[r].back().XMax, limit + 0.5) << margin;
            // Lines are filled: the next line's first word would not have fitted.
            if (r + 1 < rows.size()) {
                const PdfWord &next = rows[r + 1].front();
                // The width of a space is taken from the gap between the first two words of the
                // row.
                const double space = (rows[r][1].XMin - rows[r][0].XMax);
                // A row is full when one more space plus the next row's first word would cross the
                // limit.
                EXPECT_GT(rows[r].back().XMax + space + (next.XMax - next.XMin), limit) << margin;
            }
        }
    }
    // Without word wrap the paragraph is one line, cut by the sheet.
    mp.SetWordWrap(false);
    // Unwrapped, the whole paragraph is a single row, whatever is cut off at the sheet's edge.
    EXPECT_EQ(print()[0].lines().size(), 1u);
}

TEST_F(Printing, LineNumbersEndWhereTheTextStarts)
{
    memo.SetTextBuf(lines(12));
    mp.SetLineNumbers(true);
    const auto pages = print();
    const auto rows = pages[0].lines();
    ASSERT_EQ(rows.size(), 12u);
    const PdfWord &text = rows[0][1];
    // "Line001" has seven characters in a monospaced font, so dividing its width by 7 gives the
    // width of one character.
    const double charWidth = (text.XMax - text.XMin) / 7;
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 2u);
        // Rows are numbered from 1 with a trailing colon: "1:" to "12:".
        EXPECT_EQ(rows[r][0].Text, QString::number(r + 1) + u':');
        // "N: " ends where the text begins.
        EXPECT_NEAR(rows[r][0].XMax + charWidth, rows[r][1].XMin, 0.3) << r;
        // The text still starts at the 0.75-inch margin, so the numbers stand to its left rather
        // than pushing it right.
        EXPECT_NEAR(rows[r][1].XMin, 0.75 * Pt, 0.5) << r;
    }
}

TEST_F(Printing, ParagraphNumbersStandOnTheFirstLineOfEachParagraphOnly)
{
    // The first paragraph's 40 words wrap over several rows; the other two paragraphs each fit on
    // one row.
    memo.SetTextBuf(
        words(40) + QStringLiteral("\r\nsecond\r\n") + words(3, QStringLiteral("third")));
    mp.SetParagraphNumbers(true);
    const auto pages = print();
    const auto rows = pages[0].lines();
    ASSERT_GT(rows.size(), 3u);
    QStringList numbered;
    for (const auto &row : rows)
        if (row.front().Text.endsWith(u':'))
            numbered << row.front().Text + row[1].Text;
    // Numbers count paragraphs, not rows: "second" gets 2 even though the first paragraph took
    // several rows.
    EXPECT_EQ(numbered,
        (QStringList {
            QStringLiteral("1:word1"), QStringLiteral("2:second"), QStringLiteral("3:third1") }));
    // The wrapped lines of the first paragraph start at the margin without a number.
    EXPECT_EQ(rows[1].front().Text.left(4), QStringLiteral("word"));
}

TEST_F(Printing, ASelectionPrintsFromItsStartToItsEnd)
{
    memo.SetTextBuf(QStringLiteral("alpha beta gamma\r\ndelta epsilon zeta"));
    // Offset 6 skips "alpha " in the first paragraph.
    const qint64 from = 6; // "beta"
    // Nine characters into the second paragraph ends the selection just after "delta eps".
    const qint64 to = memo.ParagraphStart(1) + 9; // "delta eps"
    memo.SetSelStart(from);
    memo.SetSelLength(to - from);
    mp.PrintSelection();
    EXPECT_FALSE(mp.HasLayout()); // the selection's copy serves one print only
    const auto pages = pdfPages(file());
    ASSERT_EQ(pages.size(), 1u);
    const auto rows = pages[0].lines();
    // The selection covers the tail of the first paragraph and the head of the second, so it
    // prints as two rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].front().Text, QStringLiteral("beta"));
    // The selection's first word moves to the left margin instead of keeping its place on screen.
    EXPECT_NEAR(rows[0].front().XMin, 0.75 * Pt, 0.5);
    EXPECT_EQ(pages[0].text(), QStringLiteral("beta gamma delta eps"));

    // A later whole print is not limited to the selection.
    EXPECT_EQ(print()[0].text(), QStringLiteral("alpha beta gamma delta epsilon zeta"));
}

// With "\x02" at offset 0, "words" occupies offsets 6 to 10, so the selection starts after the
// style code; pdffonts must still list a bold font.
TEST_F(Printing, ASelectionKeepsTheStylesSwitchedOnBeforeIt)
{
    // Bold from the paragraph's start; the selection starts after the code.
    memo.SetTextBuf(QStringLiteral("\x02") + QStringLiteral("bold words here"));
    memo.SetSelStart(6);
    memo.SetSelLength(5);
    mp.PrintSelection();
    const QString fonts = runTool(QStringLiteral("pdffonts"), { file() });
    EXPECT_TRUE(fonts.contains(QStringLiteral("Bold"))) << qPrintable(fonts);
    EXPECT_EQ(pdfPages(file())[0].text(), QStringLiteral("words"));
}

// The right margin of 0.5 inch puts the aligned and justified right edges at 576 pt.
TEST_F(Printing, AlignmentAndJustificationUseThePrintableWidth)
{
    const double right = PageWidthPt - 0.5 * Pt;
    memo.SetTextBuf(lines(2));
    memo.SetAlignment(taRightJustify);
    auto pages = print();
    // Right alignment ends every row at the right margin.
    for (const auto &row : pages[0].lines())
        EXPECT_NEAR(row.back().XMax, right, 0.5);

    memo.SetAlignment(taLeftJustify);
    memo.SetJustified(true);
    memo.SetTextBuf(words(40));
    pages = print();
    const auto rows = pages[0].lines();
    ASSERT_GT(rows.size(), 1u);
    // Justification stretches every row except the paragraph's last from 54 pt to 576 pt.
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
        EXPECT_NEAR(rows[r].front().XMin, 0.75 * Pt, 0.5);
        EXPECT_NEAR(rows[r].back().XMax, right, 0.5) << r;
    }
    // The paragraph's last line keeps its natural width.
    EXPECT_LT(rows.back().back().XMax, right - 20);
}

TEST_F(Printing, ColoursPrintUnlessPlainTextIsAsked)
{
    TSQLHighlighting sql;
    sql.AddKeywords(BuiltInSQLKeywords());
    sql.AttachTo(memo);
    memo.SetTextBuf(QStringLiteral("select ename from emp\r\nwhere a paragraph of its own colour"));
    memo.SetParagraphTextColor(1, 0x0000FF); // red
    // Counts the pixels of the rendered page that satisfy the given colour test.
    const auto count = [](const QImage &img, auto pick) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += pick(QColor(img.pixel(x, y))) ? 1 : 0;
        return n;
    };
    const auto blue
        = [](const QColor &c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
    const auto red
        = [](const QColor &c) { return c.red() > 150 && c.blue() < 100 && c.green() < 100; };
    const auto dark
        = [](const QColor &c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; };

    mp.Print();
    QImage page = pdfPageImage(file(), 1, 100);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(count(page, blue), 20); // the keywords
    EXPECT_GT(count(page, red), 20); // the coloured paragraph
    EXPECT_GT(count(page, dark), 20); // the rest

    // Plain text removes the blue keywords and the red paragraph, so more pixels become dark,
    // while the printed words stay the same.
    mp.SetPlainText(true);
    mp.Print();
    page = pdfPageImage(file(), 1, 100);
    EXPECT_EQ(count(page, blue), 0);
    EXPECT_EQ(count(page, red), 0);
    EXPECT_GT(count(page, dark), 60);
    EXPECT_EQ(pdfPages(file())[0].text(),
        QStringLiteral("select ename from emp where a paragraph of its own colour"));
}

TEST_F(Printing, AFarPartOfABigTextPrintsWithTheColoursItShowsOnScreen)
{
    // Background formatting colours only a window around the view; what is printed is
    // coloured as the screen would show it, far from the view too.
    TSQLHighlighting sql;
    sql.AddKeywords(BuiltInSQLKeywords());
    sql.AttachTo(memo);
    memo.resize(400, 200);
    memo.show();
    // The text spans three times HighlightAhead paragraphs, so part of it lies beyond what
    // background formatting reaches.
    const qint64 count = 3 * CodeMemoCore::HighlightAhead;
    // A comment opened far down and left open colours everything after it.
    memo.SetTextBuf(selectLinesWithOpenComment(count, count - 100));
    // Background steps run until none is left, capped at 100000 so that a step that never ends
    // cannot hang the test.
    for (int slices = 0; memo.BackgroundStep() && slices < 100000; ++slices) { }
    const qint64 far = count - 50;
    // The far paragraph must lie past the highlight horizon, so the screen formatting has not
    // coloured it.
    ASSERT_GT(far, memo.HighlightHorizon());
    memo.SetSelStart(memo.ParagraphStart(far));
    memo.SetSelLength(memo.ParagraphStart(far + 1) - memo.ParagraphStart(far));
    // The far paragraph comes after the comment opened at count - 100, so its first run must carry
    // the comment's label.
    PrintCopy copy(memo, true, false, true);
    EXPECT_EQ(labelAt(copy, 0), QStringLiteral("R1/green"));
    memo.SetSelStart(memo.ParagraphStart(count / 2));
    memo.SetSelLength(6);
    // The first six characters of a paragraph halfway through the text, before the comment, expect
    // a label beginning with K.
    PrintCopy keyword(memo, true, false, true);
    EXPECT_TRUE(labelAt(keyword, 0).startsWith(u'K')) << labelAt(keyword, 0).toStdString();
}

// Progress is reported with each page index and then -1 when printing ends; cancelling during page
// 1's report stops printing before that page is written, so the file holds one page.
TEST_F(Printing, ProgressReportsEachPageAndCancelStopsBeforeTheNext)
{
    memo.SetTextBuf(lines(100));
    std::vector<int> seen;
    mp.OnProgress = [&](TCodeMemoPrinter *sender) {
        seen.push_back(sender->CurrentPage());
        if (sender->CurrentPage() == 1)
            sender->Cancel();
    };
    mp.Print();
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, -1 }));
    EXPECT_EQ(pdfPageCount(file()), 1);
    EXPECT_EQ(mp.CurrentPage(), -1);

    seen.clear();
    // Cancel does not carry over: the next print reports all three pages.
    mp.OnProgress = [&](TCodeMemoPrinter *sender) { seen.push_back(sender->CurrentPage()); };
    mp.Print();
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, 2, -1 }));
    EXPECT_EQ(pdfPageCount(file()), 3);
}

// The dialog is configured but never shown; PrintWithDialog follows its print range, so pages 2
// and 3 begin with Line039 and Line077.
TEST_F(Printing, ThePrintDialogChoosesPagesOrTheSelection)
{
    memo.SetTextBuf(lines(100));
    QPrintDialog dialog(&printer);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintSelection);
    dialog.setMinMax(1, 3);
    dialog.setPrintRange(QAbstractPrintDialog::PageRange);
    dialog.setFromTo(2, 3);
    mp.PrintWithDialog(dialog);
    auto pages = pdfPages(file());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].lines().front().front().Text, QStringLiteral("Line039"));
    EXPECT_EQ(pages[1].lines().front().front().Text, QStringLiteral("Line077"));

    // Paragraph 4 is "Line005", and its seven characters form the selection.
    memo.SetSelStart(memo.ParagraphStart(4));
    memo.SetSelLength(7);
    dialog.setPrintRange(QAbstractPrintDialog::Selection);
    mp.PrintWithDialog(dialog);
    EXPECT_EQ(pdfPages(file())[0].text(), QStringLiteral("Line005"));

    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    mp.PrintWithDialog(dialog);
    EXPECT_EQ(pdfPageCount(file()), 3);
}

TEST_F(Printing, WhatCannotBePrintedFailsClearlyAndWritesNothing)
{
    memo.SetTextBuf(lines(3));
    // Removing the file first means that its absence afterwards shows the failed print wrote
    // nothing; the thrown Exception's message must contain the given text.
    const auto fails = [&](const std::function<void()> &run, const QString &message) {
        QFile::remove(file());
        try {
            run();
            ADD_FAILURE() << "no error for " << qPrintable(message);
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(message)) << qPrintable(e.Message());
        }
        EXPECT_FALSE(QFile::exists(file())) << qPrintable(message);
    };
    // Three lines make a single page, so asking for pages 3 to 4 must fail.
    fails([&] { mp.PrintPages(3, 4); }, QStringLiteral("no page 4"));
    fails([&] { mp.PrintSelection(); }, QStringLiteral("no selected text"));
    QPrinter nowhere(QPrinter::HighResolution);
    nowhere.setOutputFormat(QPrinter::PdfFormat);
    nowhere.setOutputFileName(dir.filePath(QStringLiteral("missing/dir/out.pdf")));
    mp.SetPrinter(&nowhere);
    // The output directory does not exist, and the error must name the path.
    fails([&] { mp.Print(); }, QStringLiteral("missing/dir/out.pdf"));
    mp.SetPrinter(&printer);
    mp.SetMemoToPrint(nullptr);
    fails([&] { mp.Print(); }, QStringLiteral("no editor"));
}

// A print leaves a cached layout, and any edit to the editor discards it, so the next print shows
// the new text.
TEST_F(Printing, TheLayoutFollowsTheEditor)
{
    memo.SetTextBuf(lines(3));
    print();
    EXPECT_TRUE(mp.HasLayout());
    memo.SetSelStart(0);
    memo.SetSelText(QStringLiteral("changed "));
    EXPECT_FALSE(mp.HasLayout());
    EXPECT_EQ(print()[0].lines().front().front().Text, QStringLiteral("changed"));

    // An editor that goes away leaves nothing behind.
    auto *other = new TCodeMemo;
    other->SetTextBuf(QStringLiteral("short lived"));
    mp.SetMemoToPrint(other);
    print();
    delete other;
    EXPECT_FALSE(mp.HasLayout());
    EXPECT_EQ(mp.MemoToPrint(), nullptr);
}
