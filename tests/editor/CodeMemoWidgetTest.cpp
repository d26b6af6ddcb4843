// The editor widget under the offscreen platform: what it draws, its caret and scroll bars.
#include "editor/CodeMemo.h"
#include "editor/CodeMemoViews.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qd;

namespace {

// TColor values are 0x00BBGGRR, so Blue shows up in grabbed images as qRgb(0, 0, 255) and Green as
// qRgb(0, 255, 0), and the pixel checks below compare against those QRgb values.
constexpr TColor White = 0xFFFFFF;
constexpr TColor Blue = 0xFF0000; // 0x00BBGGRR
constexpr TColor Green = 0x00FF00;

// Google Test builds a fresh fixture for each test, so every test starts from a memo with the same
// monospaced font, white background, blue selection with green selected text and a 300x200 size,
// and pixel positions depend only on these settings.
struct Widget : public ::testing::Test {
    TCodeMemo memo;
    Widget()
    {
        memo.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        memo.SetColor(White);
        memo.SetSelBackColor(Blue);
        memo.SetSelTextColor(Green);
        memo.resize(300, 200);
    }
    QImage render()
    {
        // Grabs the viewport alone, so coordinates are relative to the text area without frame or
        // scroll bars; converting to RGB32 makes pixel() values comparable across tests.
        return memo.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void focus()
    {
        // Focus needs a shown, active window, and processEvents delivers the activation and focus
        // events before a test asks hasFocus or CaretVisible.
        memo.show();
        QApplication::setActiveWindow(&memo);
        memo.activateWindow();
        memo.setFocus();
        QApplication::processEvents();
    }
    static int count(const QImage &img, const QRect &r, QRgb colour)
    {
        // QRect's right() and bottom() are inclusive, so QRect(0, lh, w, 1) counts exactly row lh;
        // the top byte is masked off so only RGB is compared.
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    ++n;
        return n;
    }
    // Pixels neither white nor the given colours: ink of some kind.
    static int ink(const QImage &img, const QRect &r)
    {
        // Every non-white pixel counts, whatever its colour, so glyphs, marks and selection all
        // count as ink.
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    ++n;
        return n;
    }
    QString lines(int n)
    {
        // Each statement ends in CR LF, so lines(3) gives three paragraphs, "select 0 from dual;"
        // to "select 2 from dual;", each followed by a break.
        QString text;
        for (int i = 0; i < n; ++i)
            text += QStringLiteral("select %1 from dual;\r\n").arg(i);
        return text;
    }
};

} // namespace

TEST_F(Widget, StartsWithTheDefaults)
{
    EXPECT_TRUE(memo.WordWrap());
    EXPECT_TRUE(memo.HideSelection());
    EXPECT_EQ(memo.ScrollBars(), ssVertical);
    EXPECT_EQ(memo.CaretWidth(), 1);
    EXPECT_EQ(memo.MouseWheelFactor(), -1);
    EXPECT_EQ(memo.UndoMaxLevel(), 256);
    EXPECT_EQ(memo.UndoMaxSpace(), 65536);
    // In 0x00BBGGRR, 255 is pure red, which is why the drawing tests look for qRgb(255, 0, 0) for
    // the highlight and end-of-text colours.
    EXPECT_EQ(memo.HighlightColor(), 255);
    EXPECT_EQ(memo.RightLinePen().Color, 8421504);
    EXPECT_EQ(memo.RightLinePen().Style, Qt::DotLine);
    EXPECT_EQ(memo.EndOfTextMark().Color, 255);
    EXPECT_EQ(memo.Options(),
        TCodeMemoOptions(
            cmoWrapCaret | cmoInsertKeyActive | cmoWideOverwriteCaret | cmoAutoScrollBars));
    // The client width is the viewport's, not the widget's, since frame and scroll bars lie
    // outside the viewport.
    EXPECT_EQ(memo.ClientWidth(), memo.viewport()->width());
    EXPECT_EQ(memo.CharWidth(), QFontMetrics(memo.font()).horizontalAdvance(u' '));
}

TEST_F(Widget, AnEmptyMemoDrawsTheEndOfTextAndRightMarginLines)
{
    memo.SetRightLinePos(10);
    const QImage img = render();
    const int lh = memo.LineHeightPx();
    // The tests take text to begin 8 pixels in, so the margin at column 10 lies at 8 + 10 *
    // CharWidth; with a 7-pixel character it is at x = 78.
    const int x = 8 + 10 * memo.CharWidth();
    // The end-of-text line right below the single line, across the width.
    EXPECT_GT(count(img, QRect(0, lh, img.width(), 1), qRgb(255, 0, 0)), img.width() - 4);
    // The mark is one row only: the band from lh + 3 down, left of the margin, holds no red.
    EXPECT_EQ(count(img, QRect(0, lh + 3, x - 2, 20), qRgb(255, 0, 0)), 0);
    // The dotted grey margin line from top to bottom.
    const int grey = count(img, QRect(x, 0, 1, img.height()), qRgb(128, 128, 128));
    // A dotted line lights some but not all pixels of its column, hence more than a quarter and
    // fewer than all.
    EXPECT_GT(grey, img.height() / 4);
    EXPECT_LT(grey, img.height());
    // Elsewhere only the background.
    EXPECT_EQ(ink(img, QRect(x + 3, lh + 3, 40, 40)), 0);
    // A pen of colour -1 draws no end-of-text line.
    memo.SetEndOfTextMark(TMemoPen { -1, 1, Qt::SolidLine });
    EXPECT_EQ(count(render(), QRect(0, lh, img.width(), 1), qRgb(255, 0, 0)), 0);
}

TEST_F(Widget, SelectionColoursOrInversion)
{
    // HideSelection is on by default, so the selection is drawn only while the memo has focus.
    focus();
    ASSERT_TRUE(memo.hasFocus());
    memo.SetTextBuf(QStringLiteral("aaaaaaaaaa bbbbbbbbbb"));
    memo.SetSelStart(0);
    memo.SetSelLength(10);
    const int lh = memo.LineHeightPx();
    const int x2 = memo.ColumnToX(0, 10, 0);
    // Inset one pixel from the text's left edge at 8 and from the line's top and bottom, ending
    // two pixels before column 10, so anti-aliased borders are left out.
    const QRect selected(9, 1, x2 - 10, lh - 2);
    // Without selection colours the selection is inverted: white turns black, no blue.
    QImage img = render();
    // Inverted white gives black, but inverted glyphs turn white, so only more than half of the
    // area is required to be black.
    EXPECT_GT(count(img, selected, qRgb(0, 0, 0)), selected.width() * selected.height() / 2);
    EXPECT_EQ(count(img, selected, qRgb(0, 0, 255)), 0);
    // With them: the selection colour behind, text in the selected text colour.
    memo.SetOptions(memo.Options() | cmoWindowsSelColors);
    img = render();
    EXPECT_GT(count(img, selected, qRgb(0, 0, 255)), selected.width() * selected.height() / 2);
    // Glyph edges blend the two: the text's pixels are those nearer green than blue.
    int green = 0;
    for (int y = selected.top(); y <= selected.bottom(); ++y)
        for (int x = selected.left(); x <= selected.right(); ++x)
            green += qGreen(img.pixel(x, y)) > qBlue(img.pixel(x, y)) ? 1 : 0;
    EXPECT_GT(green, 0);
    // Unselected text stays black on white.
    const QRect rest(x2 + memo.CharWidth() + 1, 0, 5 * memo.CharWidth(), lh);
    EXPECT_EQ(count(img, rest, qRgb(0, 0, 255)), 0);
    EXPECT_GT(ink(img, rest), 0);
}

TEST_F(Widget, HideSelectionHidesItWhileUnfocused)
{
    memo.SetOptions(memo.Options() | cmoWindowsSelColors);
    memo.SetTextBuf(QStringLiteral("aaaaaaaaaa"));
    memo.SelectAll();
    // The memo was never shown or focused, so HideSelection suppresses the selection colour.
    ASSERT_FALSE(memo.hasFocus());
    const QRect line(9, 1, 8 * memo.CharWidth(), memo.LineHeightPx() - 2);
    EXPECT_EQ(count(render(), line, qRgb(0, 0, 255)), 0);
    memo.SetHideSelection(false);
    // More than one row's worth of blue means the selection is drawn once HideSelection is off.
    EXPECT_GT(count(render(), line, qRgb(0, 0, 255)), line.width());
}

TEST_F(Widget, EndOfParagraphMarkFollowsASelectionThatCrossesTheBreak)
{
    focus();
    memo.SetOptions(memo.Options() | cmoWindowsSelColors);
    // Selecting 4 characters from 0 covers "ab", CR and LF, so the selection crosses the paragraph
    // break.
    memo.SetTextBuf(QStringLiteral("ab\r\ncd"));
    memo.SetSelStart(0);
    memo.SetSelLength(4);
    const int lh = memo.LineHeightPx();
    const int x = memo.ColumnToX(0, 2, 0);
    // The middle third of the line height, half a character wide and inset one pixel; every pixel
    // must be blue, so the mark is filled with the selection colour.
    const QRect mark(x + 1, lh / 3 + 1, memo.CharWidth() / 2 - 1, lh / 3 - 2);
    EXPECT_EQ(count(render(), mark, qRgb(0, 0, 255)), mark.width() * mark.height());
    memo.SetShowEndParSelected(false);
    EXPECT_EQ(count(render(), mark, qRgb(0, 0, 255)), 0);
}

TEST_F(Widget, ZigzagUnderlineForTheAttributeBits)
{
    memo.SetTextBuf(QStringLiteral("abcdefgh"));
    const QImage plain = render();
    // Resets the text each call so the previous attribute is gone, inserts one record at position
    // 0 with the given style bits, then reformats and repaints so the attribute shows in the next
    // grab.
    const auto withAttr = [&](quint8 style) {
        memo.SetTextBuf(QStringLiteral("abcdefgh"));
        TCodeNavigator nav(&memo);
        nav.SetPos(0);
        TAttrRecord rec;
        rec.SetStyle(style);
        rec.Words[2] = rec.Words[3] = -1;
        nav.InsertAttr(rec);
        memo.ReformatAll();
        memo.viewport()->update();
        return render();
    };
    const int lh = memo.LineHeightPx();
    const QRect line(0, 0, memo.ColumnToX(0, 8, 0), lh);
    const QImage zig = withAttr(StyleSets | StyleStrikeOut | StyleHighlight);
    // A zigzag covers more than half the line's width in red.
    EXPECT_GT(count(zig, line, qRgb(255, 0, 0)), line.width() / 2);
    // Strike-out alone draws no zigzag (and no red).
    const QImage strike = withAttr(StyleSets | StyleStrikeOut);
    EXPECT_EQ(count(strike, line, qRgb(255, 0, 0)), 0);
    // Strike-out still changes the picture compared with plain text.
    EXPECT_NE(strike, plain);
}

TEST_F(Widget, AStyleCodeSwitchesOffWhatTheFontHasOfItself)
{
    // A reference memo in the regular font, without the style code.
    TCodeMemo normal;
    normal.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    normal.SetColor(White);
    normal.resize(300, 200);
    normal.SetTextBuf(QStringLiteral("Hello"));

    QFont bold(QStringLiteral("DejaVu Sans Mono"), 10);
    bold.setBold(true);
    memo.setFont(bold);
    // The leading QChar(2) is expected to draw nothing and to cancel the font's bold, so the first
    // line must match the regular memo pixel for pixel.
    memo.SetTextBuf(QString(QChar(2)) + QStringLiteral("Hello"));
    const QRect line(0, 0, 200, memo.LineHeightPx());
    const QImage a = render().copy(line);
    const QImage b
        = normal.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(line);
    EXPECT_EQ(a, b);
    // Without the code the same text is bold: different pixels.
    memo.SetTextBuf(QStringLiteral("Hello"));
    EXPECT_NE(render().copy(line), b);
}

TEST_F(Widget, CaretWidthZeroFollowsTheLineHeight)
{
    memo.SetLineHeight(27);
    EXPECT_EQ(memo.LineHeightPx(), 27);
    memo.SetCaretWidth(0);
    // With width 0 the caret width is derived from the line height: 2 pixels for a 27-pixel line.
    EXPECT_EQ(memo.CaretPixelWidth(), 2);
    memo.SetCaretWidth(3);
    EXPECT_EQ(memo.CaretPixelWidth(), 3);
    // Automatic height again for 0 and below.
    memo.SetLineHeight(-3);
    // The automatic height is the font metrics height plus one pixel.
    EXPECT_EQ(memo.LineHeightPx(), QFontMetrics(memo.font()).height() + 1);
}

TEST_F(Widget, TheCaretIsDrawnOnlyWhileFocusedAndEditable)
{
    memo.SetTextBuf(QStringLiteral("ab"));
    memo.SetSelStart(1);
    // CaretX is computed even while the caret is not drawn.
    const int x = memo.CaretX();
    ASSERT_EQ(x, memo.ColumnToX(0, 1, 0));
    EXPECT_FALSE(memo.CaretVisible());
    focus();
    EXPECT_TRUE(memo.CaretVisible());
    // Display-only hides the caret even while focused.
    memo.SetDisplayOnly(true);
    EXPECT_FALSE(memo.CaretVisible());
}

TEST_F(Widget, AutomaticScrollBarsAppearAndVanish)
{
    memo.show();
    memo.SetTextBuf(lines(3));
    // processEvents lets the deferred layout and scroll bar update run before visibility is
    // checked.
    QApplication::processEvents();
    // Three lines fit in 200 pixels, so cmoAutoScrollBars hides the bar.
    EXPECT_FALSE(memo.verticalScrollBar()->isVisible());
    memo.SetTextBuf(lines(200));
    QApplication::processEvents();
    EXPECT_TRUE(memo.verticalScrollBar()->isVisible());
    memo.SetTextBuf(lines(3));
    QApplication::processEvents();
    EXPECT_FALSE(memo.verticalScrollBar()->isVisible());
    // Without automatic bars the enabled bar stays.
    memo.SetOptions(memo.Options() & ~TCodeMemoOptions(cmoAutoScrollBars));
    memo.SetScrollBars(ssVertical);
    QApplication::processEvents();
    EXPECT_TRUE(memo.verticalScrollBar()->isVisible());
    EXPECT_FALSE(memo.horizontalScrollBar()->isVisible());
}

TEST_F(Widget, HorizontalScrollingOnlyWithoutWordWrap)
{
    memo.show();
    memo.SetScrollBars(ssBoth);
    // 200 characters without a break wrap into several display lines, so no horizontal bar shows
    // even with ssBoth.
    memo.SetTextBuf(QString(200, QChar(u'x')));
    QApplication::processEvents();
    EXPECT_FALSE(memo.horizontalScrollBar()->isVisible());
    EXPECT_GT(memo.LineCount(), 1);
    memo.SetWordWrap(false);
    QApplication::processEvents();
    EXPECT_EQ(memo.LineCount(), 1);
    EXPECT_TRUE(memo.horizontalScrollBar()->isVisible());
    memo.horizontalScrollBar()->setValue(10);
    // The bar's value counts HScrollUnit pixels: value 10 gives an offset of 10 * HScrollUnit.
    EXPECT_EQ(memo.HorizontalOffset(), 10 * memo.HScrollUnit());
}

TEST_F(Widget, TheScrollBarMovesTheViewAndReportsIt)
{
    memo.show();
    memo.SetWordWrap(false);
    memo.SetTextBuf(lines(100));
    QSignalSpy offset(&memo, &TCodeMemo::offsetChanged);
    int vscrolls = 0;
    memo.OnVScroll = [&](CodeMemoCore *) { ++vscrolls; };
    const int lh = memo.LineHeightPx();
    memo.verticalScrollBar()->setValue(lh * 10);
    EXPECT_EQ(memo.TopLine(), 10);
    // Both the Qt signal and the OnVScroll callback fire exactly once for one scroll.
    EXPECT_EQ(offset.count(), 1);
    EXPECT_EQ(vscrolls, 1);
    // The first visible line is drawn at the top.
    memo.PageDown();
    EXPECT_GT(memo.TopLine(), 10);
    // After PageDown the bar's value stays in step with VerticalOffset divided by VScrollUnit.
    EXPECT_EQ(memo.verticalScrollBar()->value(), int(memo.VerticalOffset() / memo.VScrollUnit()));
}

TEST_F(Widget, ALongTextGetsTheScrollUnitOfItsHeight)
{
    memo.SetWordWrap(false);
    memo.SetLineHeight(16);
    memo.SetTextBuf(
        QString(99999 * 2, QChar(u'\n')).replace(QStringLiteral("\n\n"), QStringLiteral("\r\n")));
    ASSERT_EQ(memo.LineCount(), 100000);
    // 100000 lines of 16 pixels make 1600000 pixels; a unit of 48 would give a range near 33333,
    // above 32760, while 49 gives about 32653.
    EXPECT_EQ(memo.VScrollUnit(), 49);
    memo.show();
    QApplication::processEvents();
    const QScrollBar *bar = memo.verticalScrollBar();
    EXPECT_LE(bar->maximum(), 32760);
    EXPECT_GT(bar->maximum(), 32000);
}

TEST_F(Widget, EditsAndCaretMovesAreSignalled)
{
    QSignalSpy changed(&memo, &TCodeMemo::changed);
    QSignalSpy moved(&memo, &TCodeMemo::caretMoved);
    memo.SetTextBuf(QStringLiteral("abc"));
    // At least once, since setting the whole text may signal more than once.
    EXPECT_GE(changed.count(), 1);
    // Cleared so only the caret move from SetSelStart is counted.
    moved.clear();
    memo.SetSelStart(2);
    EXPECT_EQ(moved.count(), 1);
    changed.clear();
    memo.ReplaceSel(QStringLiteral("x"));
    EXPECT_EQ(changed.count(), 1);
    // With an empty selection at 2, ReplaceSel inserts "x" before "c".
    EXPECT_EQ(memo.Lines().Text(), QStringLiteral("abxc"));
}

TEST_F(Widget, WordWrapFollowsTheWindowWidth)
{

    memo.SetTextBuf(
        QStringLiteral("select empno, ename, job, mgr, hiredate, sal, comm, deptno from emp"));
    memo.show();
    memo.resize(150, 200);
    // processEvents delivers the resize so the text reflows to the new width before LineCount is
    // read.
    QApplication::processEvents();
    const qint64 narrow = memo.LineCount();
    memo.resize(600, 200);
    QApplication::processEvents();
    EXPECT_LT(memo.LineCount(), narrow);
    EXPECT_GT(narrow, 2);
}

TEST_F(Widget, ASelectionAcrossAWrapShowsOnBothLines)
{
    focus();
    memo.SetOptions(memo.Options() | cmoWindowsSelColors);
    memo.SetTextBuf(QStringLiteral("aaaa bbbb cccc dddd"));
    // Ten characters a line.
    memo.SetRightMargin(memo.viewport()->width() - 8 - 10 * memo.CharWidth());
    ASSERT_EQ(memo.Lines().Get(0), QStringLiteral("aaaa bbbb "));
    memo.SetSelStart(7);
    memo.SetSelLength(5); // "bb " on line 0, "cc" on line 1
    const QImage img = render();
    const int lh = memo.LineHeightPx();
    const int cw = memo.CharWidth();
    const QRgb blue = qRgb(0, 0, 255);
    // Line 0: nothing before column 7, selected from 7 to the line's end (its blank included).
    EXPECT_EQ(count(img, QRect(8, 1, 7 * cw - 1, lh - 2), blue), 0);
    EXPECT_GT(count(img, QRect(8 + 7 * cw + 1, 1, 3 * cw - 2, lh - 2), blue), 0);
    // Line 1: the first two columns only.
    EXPECT_GT(count(img, QRect(9, lh + 1, 2 * cw - 2, lh - 2), blue), 0);
    EXPECT_EQ(count(img, QRect(8 + 2 * cw + 1, lh + 1, 5 * cw, lh - 2), blue), 0);
    // Line 2 untouched.
    EXPECT_EQ(count(img, QRect(0, 2 * lh + 1, 200, lh - 2), blue), 0);
}

TEST_F(Widget, ParagraphColoursAndHighlightCodesColourTheText)
{
    // The two QChar(3) codes bracket "hi" as highlighted text; the test expects "hi" to start at
    // column 0, x = 8, on the second line.
    memo.SetTextBuf(QStringLiteral("plain\r\n") + QChar(3) + QStringLiteral("hi") + QChar(3));
    memo.SetHighlightColor(0x0000FF);
    memo.SetHighlightBackgnd(0x00FF00);
    // In 0x00BBGGRR, 0xFF0000 is blue, 0x0000FF (highlight text) red and 0x00FF00 (highlight
    // background) green.
    memo.SetParagraphBackColor(0, 0xFF0000);
    const QImage img = render();
    const int lh = memo.LineHeightPx();
    // Paragraph 0 on blue across the whole line.
    EXPECT_GT(count(img, QRect(0, 0, img.width(), lh), qRgb(0, 0, 255)), img.width() * lh / 2);
    // The highlighted text: green behind, red letters.
    const QRect hi(8, lh, 2 * memo.CharWidth(), lh);
    EXPECT_GT(count(img, hi, qRgb(0, 255, 0)), hi.width() * hi.height() / 3);
    int reddish = 0;
    for (int y = hi.top(); y <= hi.bottom(); ++y)
        for (int x = hi.left(); x <= hi.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Anti-aliased red letters on green blend, so a loose threshold picks out mostly red
            // pixels.
            reddish += qRed(p) > 120 && qGreen(p) < 160 && qBlue(p) < 60;
        }
    EXPECT_GT(reddish, 0);
}
