// The gutter beside an editor: bookmarks and their keys, numbers, following the editor.
#include "editor/CodeGutter.h"
#include "editor/CodeMemo.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qd;

namespace {

// Each test gets a fresh window with the gutter and the editor side by side. The layout has no
// margins or spacing, so window coordinates can turn an editor display line into a pixel band
// inside the gutter.
class Gutter : public ::testing::Test {
protected:
    Gutter()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The layout reparents both widgets to the window, so they are destroyed with the fixture.
        gutter = new TCodeGutter;
        memo = new TCodeMemo;
        layout->addWidget(gutter);
        layout->addWidget(memo);
        // Fixed fonts keep the pixel measurements repeatable; the gutter's font is smaller than
        // the editor's.
        memo->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        gutter->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 8));
        // inkOnLine and iconOnLine treat pure white as empty, so the gutter is given a white color
        // here.
        gutter->SetColor(Qt::white);
        gutter->SetCodeMemo(memo);
        window.resize(300, 240);
        // Showing the window and processing events lets layout and the first paint finish before a
        // test measures anything.
        window.show();
        memo->setFocus();
        QApplication::processEvents();
    }

    // Replaces the whole text, puts the caret at the start and processes events so the gutter
    // repaints and resizes for the new text.
    void load(const QString &text)
    {
        memo->SetTextBuf(text);
        memo->SetSelStart(0);
        QApplication::processEvents();
    }

    // The argument is a display line, not a paragraph; with word wrap they can differ.
    void caretToLine(qint64 line) { memo->SetCaretLine(line); }

    // Pending updates are flushed first, so the grab shows the current state. RGB32 makes pixel()
    // return comparable values once the alpha byte is masked off.
    QImage render()
    {
        QApplication::processEvents();
        return gutter->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Pixels of the band of a display line (as drawn beside the editor) that are not white,
    // leaving out the gutter's two edge lines.
    int inkOnLine(const QImage &image, qint64 line)
    {
        const int lh = memo->LineHeightPx();
        const int top = memo->viewport()->mapTo(&window, QPoint(0, 0)).y()
            - gutter->mapTo(&window, QPoint(0, 0)).y() + memo->LineToY(line - memo->TopLine());
        int n = 0;
        // Rows are clamped to the image, so a line that is off screen yields 0. Columns stop two
        // short of the width to leave out the edge lines.
        for (int y = qMax(0, top); y < qMin(image.height(), top + lh); ++y)
            for (int x = 0; x < image.width() - 2; ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    ++n;
        return n;
    }

    // Pixels of the bookmark icons' blue on a line.
    int iconOnLine(const QImage &image, qint64 line)
    {
        // The reference blue is read from column 1, half way down icon 0. Tests that set other
        // indexes rely on their icons sharing that exact color, because only exact matches are
        // counted across the full width.
        const QImage icon = TCodeGutter::BookmarkIcon(0).toImage();
        const QRgb blue = icon.pixel(1, TCodeGutter::IconSize / 2) & 0xFFFFFF;
        const int lh = memo->LineHeightPx();
        const int top = memo->viewport()->mapTo(&window, QPoint(0, 0)).y()
            - gutter->mapTo(&window, QPoint(0, 0)).y() + memo->LineToY(line - memo->TopLine());
        int n = 0;
        for (int y = qMax(0, top); y < qMin(image.height(), top + lh); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == blue)
                    ++n;
        return n;
    }

    QWidget window;
    TCodeGutter *gutter;
    TCodeMemo *memo;
};

const QString SixLines = QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix");

} // namespace

// The bookmark is toggled by index: the first Ctrl+Shift+3 sets bookmark 3 on the caret's line and
// the second removes it.
TEST_F(Gutter, CtrlShiftDigitTwiceSetsAndRemovesThatBookmark)
{
    load(SixLines);
    caretToLine(2);
    QTest::keyClick(memo, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(gutter->BookmarkLine(3), 2);
    QTest::keyClick(memo, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(gutter->BookmarkLine(3), -1);
    EXPECT_EQ(memo->Text(), SixLines); // the keys typed nothing
}

// A line holds at most one bookmark, so a second index on a taken line is ignored, while the same
// index pressed on another line moves there.
TEST_F(Gutter, ABookmarkKeyOnALineHoldingAnotherBookmarkDoesNothing)
{
    load(SixLines);
    caretToLine(1);
    QTest::keyClick(memo, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(gutter->BookmarkLine(5), 1);
    QTest::keyClick(memo, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(gutter->BookmarkLine(3), -1);
    EXPECT_EQ(gutter->BookmarkLine(5), 1);
    // The same bookmark on another line moves there.
    caretToLine(4);
    QTest::keyClick(memo, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(gutter->BookmarkLine(5), 4);
}

TEST_F(Gutter, CtrlDigitGoesToASetBookmarkOnly)
{
    load(SixLines);
    caretToLine(4);
    // The caret is left at column 2 so the jump below shows that the caret lands at column 0, not
    // where the bookmark was set.
    memo->SetCaretColumn(2);
    QTest::keyClick(memo, Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier);
    caretToLine(0);
    QTest::keyClick(memo, Qt::Key_3, Qt::ControlModifier); // unset: nothing
    EXPECT_EQ(memo->GetCaretLine(), 0);
    QTest::keyClick(memo, Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(memo->GetCaretLine(), 4);
    EXPECT_EQ(memo->GetCaretColumn(), 0);
    // The shifted sign a keyboard reports for Shift+digit counts as the digit.
    caretToLine(1);
    // On a US layout Shift+3 produces '#', so the key arrives as Key_NumberSign and must still map
    // to bookmark 3.
    QTest::keyClick(memo, Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(gutter->BookmarkLine(3), 1);
}

// ToggleBookmark takes the line first and the index second; it reports false and leaves every slot
// empty when either is out of range.
TEST_F(Gutter, BookmarkIndexesOutsideZeroToNineAreRefused)
{
    load(SixLines);
    for (int index : { -1, 10, 128, 131 })
        EXPECT_FALSE(gutter->ToggleBookmark(1, index)) << index;
    for (int i = 0; i < TCodeGutter::BookmarkCount; ++i)
        EXPECT_EQ(gutter->BookmarkLine(i), -1);
    EXPECT_FALSE(gutter->ToggleBookmark(99, 1)); // past the last line
    EXPECT_TRUE(gutter->ToggleBookmark(5, 9));
}

TEST_F(Gutter, BookmarksStayOnTheirLineWhileTextIsEdited)
{
    load(SixLines);
    ASSERT_TRUE(gutter->ToggleBookmark(3, 1)); // "four"
    memo->SetSelStart(0);
    memo->ReplaceSel(QStringLiteral("zero\r\n"));
    EXPECT_EQ(gutter->BookmarkLine(1), 4);
    // Typing in front of the bookmarked line keeps the bookmark at the line's start.
    memo->SetSelStart(memo->ParagraphStart(4));
    memo->ReplaceSel(QStringLiteral("x"));
    EXPECT_EQ(gutter->BookmarkLine(1), 4);
    EXPECT_EQ(gutter->BookmarkPosition(1), memo->ParagraphStart(4));
    memo->Undo();
    memo->Undo();
    EXPECT_EQ(gutter->BookmarkLine(1), 3);
}

TEST_F(Gutter, ABookmarkedLineShowsItsIconInsteadOfItsNumber)
{
    load(SixLines);
    const QImage before = render();
    EXPECT_GT(inkOnLine(before, 2), 0);
    EXPECT_EQ(iconOnLine(before, 2), 0);
    ASSERT_TRUE(gutter->ToggleBookmark(2, 4));
    const QImage after = render();
    EXPECT_GT(iconOnLine(after, 2), 10);
    EXPECT_EQ(iconOnLine(after, 1), 0);
    // Without line numbers only the icon remains.
    gutter->SetLineNumbers(false);
    const QImage bare = render();
    EXPECT_EQ(inkOnLine(bare, 1), 0);
    EXPECT_GT(iconOnLine(bare, 2), 10);
}

// The middle paragraph is 200 characters: each "ww" becomes "w ", giving 100 one-letter words that
// must wrap in the 300-pixel window.
TEST_F(Gutter, ParagraphNumbersShowOnlyOnAParagraphsFirstWrappedLine)
{
    memo->SetWordWrap(true);
    load(QStringLiteral("short\r\n")
        + QString(200, QLatin1Char('w')).replace(QLatin1String("ww"), QLatin1String("w "))
        + QStringLiteral("\r\nend"));
    // Everything is formatted before counting, so LineCount includes the wrapped lines.
    memo->FormatRange(0, memo->ParagraphCount() - 1, true);
    ASSERT_GT(memo->LineCount(), 4) << "the middle paragraph wraps";
    const qint64 endLine = memo->LineCount() - 1;
    gutter->SetParagraphNumbers(true);
    const QImage numbered = render();
    EXPECT_GT(inkOnLine(numbered, 0), 0);
    EXPECT_GT(inkOnLine(numbered, 1), 0);
    EXPECT_EQ(inkOnLine(numbered, 2), 0);
    EXPECT_EQ(inkOnLine(numbered, 3), 0);
    EXPECT_GT(inkOnLine(numbered, endLine), 0);
    // Display-line numbering numbers every line.
    gutter->SetParagraphNumbers(false);
    const QImage lines = render();
    EXPECT_GT(inkOnLine(lines, 2), 0);
    EXPECT_GT(inkOnLine(lines, 3), 0);
}

TEST_F(Gutter, ParagraphNumbersAtTheEndOfATextStillBeingFormattedFormatOnlyTheScreen)
{
    // Select All shows the end of a long text before the background has formatted it: the
    // numbers beside the screen need the screen's paragraphs, not every paragraph above them.
    memo->SetWordWrap(true);
    gutter->SetParagraphNumbers(true);
    QStringList lines;
    // 40000 paragraphs are enough that the background formatter cannot have finished when the
    // assertion below runs.
    for (int i = 0; i < 40000; ++i)
        lines << QStringLiteral("select col_%1 from t;").arg(i);
    memo->SetTextBuf(lines.join(QStringLiteral("\r\n")));
    const auto formatted = [this] {
        qint64 n = 0;
        for (qint64 i = 0; i < memo->ParagraphCount(); ++i)
            n += memo->Paragraphs().At(i)->Formatted;
        return n;
    };
    ASSERT_LT(formatted(), 20000) << "the background finished too early";
    const qint64 before = formatted();
    memo->SelectAll();
    memo->ScrollInView();
    // Grabbed directly rather than through render(), because processing events would let
    // background slices run and inflate the formatted count.
    const QImage image = gutter->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(formatted() - before, 200);
    // The last paragraph's first display line is where its number should be drawn.
    const qint64 lastLine = memo->Paragraphs().FirstLine(memo->ParagraphCount() - 1);
    EXPECT_GT(inkOnLine(image, lastLine), 0) << "the last paragraph's number is drawn";
}

TEST_F(Gutter, FollowsTheEditorsScrolling)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    memo->SetWordWrap(false);
    load(text);
    ASSERT_TRUE(gutter->ToggleBookmark(40, 2));
    EXPECT_EQ(iconOnLine(render(), 40), 0) << "not on screen yet";
    memo->ScrollToLine(38);
    QApplication::processEvents();
    const QImage scrolled = render();
    EXPECT_GT(iconOnLine(scrolled, 40), 10);
    EXPECT_EQ(iconOnLine(scrolled, 39), 0);
}

TEST_F(Gutter, AnEditorThatGoesAwayLeavesTheGutterEmpty)
{
    load(SixLines);
    ASSERT_TRUE(gutter->ToggleBookmark(1, 1));
    // Once the editor is deleted, the fixture's memo pointer must no longer be used; the rest of
    // this test touches only the gutter.
    delete memo;
    EXPECT_EQ(gutter->CodeMemo(), nullptr);
    EXPECT_EQ(gutter->BookmarkLine(1), -1);
    EXPECT_FALSE(gutter->ToggleBookmark(1, 1));
    render(); // paints without an editor
}

TEST_F(Gutter, AnotherEditorDropsTheBookmarks)
{
    load(SixLines);
    ASSERT_TRUE(gutter->ToggleBookmark(1, 1));
    TCodeMemo other;
    other.SetTextBuf(SixLines);
    // Each bookmark is held as one navigator on the editor, so switching editors must remove
    // exactly one navigator here.
    const size_t before = memo->Navigators().size();
    gutter->SetCodeMemo(&other);
    EXPECT_EQ(memo->Navigators().size(), before - 1);
    EXPECT_EQ(gutter->BookmarkLine(1), -1);
    QTest::keyClick(memo, Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(gutter->BookmarkLine(2), -1); // the old editor's keys no longer reach it
    // Detached before other, a local, is destroyed at the end of the body.
    gutter->SetCodeMemo(nullptr);
}

TEST_F(Gutter, LoadingAnotherTextDropsTheBookmarks)
{
    load(SixLines);
    ASSERT_TRUE(gutter->ToggleBookmark(2, 1));
    ASSERT_TRUE(gutter->ToggleBookmark(4, 2));
    const size_t navigators = memo->Navigators().size();
    load(QStringLiteral("a\r\nb\r\nc\r\nd\r\ne"));
    EXPECT_EQ(gutter->BookmarkLine(1), -1);
    EXPECT_EQ(gutter->BookmarkLine(2), -1);
    // Two bookmarks were set, so two navigators leave the editor when new text is loaded.
    EXPECT_EQ(memo->Navigators().size(), navigators - 2);
    EXPECT_TRUE(gutter->ToggleBookmark(2, 1));
}

TEST_F(Gutter, WidensToTheDigitsOfTheLastNumberAndBackAgain)
{
    gutter->SetParagraphNumbers(true);
    // The counts have 1, 5, 6 and 7 digits. Each text is count - 1 copies of "x\n" plus a final
    // "x", so it has exactly count paragraphs.
    for (const qint64 count : { qint64(9), qint64(99999), qint64(199062), qint64(1234567) }) {
        SCOPED_TRACE(count);
        QString text;
        text.reserve(count * 2);
        for (qint64 i = 1; i < count; ++i)
            text += QStringLiteral("x\n");
        text += u'x';
        load(text);
        memo->SetCaretLine(memo->LineCount() - 1);
        memo->ScrollInView();
        QApplication::processEvents();
        const QString last = QString::number(count);
        // At least the last number's advance plus 4 pixels, and never narrower than 30 pixels.
        EXPECT_GE(gutter->width(), gutter->fontMetrics().horizontalAdvance(last) + 4);
        EXPECT_GE(gutter->width(), 30);
        // The last number is drawn whole: no ink in the first column (cut off on the left) or
        // right at the edge lines.
        const QImage image = render();
        const qint64 line = memo->LineCount() - 1;
        ASSERT_GT(inkOnLine(image, line), 0);
        const int lh = memo->LineHeightPx();
        const int top = memo->viewport()->mapTo(&window, QPoint(0, 0)).y()
            - gutter->mapTo(&window, QPoint(0, 0)).y() + memo->LineToY(line - memo->TopLine());
        for (int y = qMax(0, top); y < qMin(image.height(), top + lh); ++y) {
            // Column 0 and the column just left of the two edge lines must stay white on the last
            // line's band.
            EXPECT_EQ(image.pixel(0, y) & 0xFFFFFF, 0xFFFFFFu) << "y " << y;
            EXPECT_EQ(image.pixel(image.width() - 3, y) & 0xFFFFFF, 0xFFFFFFu) << "y " << y;
        }
    }
    // A short text again: back to the narrow gutter.
    load(SixLines);
    EXPECT_EQ(gutter->width(), 30);

    // Display-line numbers widen it the same.
    gutter->SetParagraphNumbers(false);
    // Immediate updating makes the display-line count complete before the width is checked.
    memo->SetUpdateMode(umImmediate);
    QString text;
    // 123455 copies of "y\n" plus a final "y" give 123456 lines, so the widest number is "123456".
    for (int i = 1; i < 123456; ++i)
        text += QStringLiteral("y\n");
    load(text + u'y');
    EXPECT_GE(
        gutter->width(), gutter->fontMetrics().horizontalAdvance(QStringLiteral("123456")) + 4);
}

TEST_F(Gutter, ABigFileLoadedInSlicesEndsWithTheRightWidthScrollRangeAndBookmarks)
{
    gutter->SetParagraphNumbers(true);
    QByteArray bytes;
    // Every line is 20 bytes, and the loop stops once the text passes the chunked-load threshold
    // plus three slices.
    bytes.reserve(CodeMemoCore::ChunkedLoadBytes + 4 * CodeMemoCore::LoadSliceBytes);
    while (bytes.size() < CodeMemoCore::ChunkedLoadBytes + 3 * CodeMemoCore::LoadSliceBytes)
        bytes += "select 1 from dual;\n";
    const qint64 lines = bytes.count('\n') + 1; // six digits; the first part holds five
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    memo->LoadFromStream(file);
    // LoadFromStream returns after the first part, so the bookmark and the Ctrl+End below happen
    // while the rest is still arriving.
    ASSERT_TRUE(memo->Loading());
    ASSERT_LT(memo->ParagraphCount(), 100000);
    // A bookmark set and a scroll made while the rest arrives.
    ASSERT_TRUE(gutter->ToggleBookmark(3, 4));
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QElapsedTimer clock;
    clock.start();
    // Events are processed in 50 ms rounds until loading and formatting both end, with a 60-second
    // limit.
    while ((memo->Loading() || !memo->AllFormatted()) && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(memo->Loading());
    QApplication::processEvents();
    EXPECT_EQ(memo->ParagraphCount(), lines);
    EXPECT_EQ(gutter->BookmarkLine(4), 3);
    EXPECT_GE(gutter->width(), gutter->fontMetrics().horizontalAdvance(QString::number(lines)) + 4);
    // The scroll bar reaches the last line now.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(memo->GetCaretParagraph(), lines - 1);
    const CodeMemoCore::ScrollRange range = memo->VScrollRange();
    // The bar's maximum is the range maximum minus the page plus one, clamped at 0.
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), qMax(0, range.Max - range.Page + 1));
    // Every line counts (the range is in scroll units, rounded down).
    EXPECT_GE((qint64(range.Max) + 1) * memo->VScrollUnit(), lines * memo->LineHeightPx());
    // After Ctrl+End the visible lines must reach the final line.
    EXPECT_GE(memo->TopLine() + memo->VisibleLines(), memo->LineCount());
}
