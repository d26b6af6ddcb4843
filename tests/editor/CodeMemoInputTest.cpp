/*
 * Drives a TCodeMemo editor through simulated keys, mouse clicks and drags, wheel, drag-and-drop,
 * input-method and context-menu events, then checks its text, selection, scroll position,
 * clipboard and undo state. The MemoInput fixture adds to the shared memo fixture: it empties the
 * clipboard before each test, and its helpers turn character positions into viewport points, so
 * mouse tests aim at character cells instead of fixed pixels. Positions count characters, and each
 * "\r\n" paragraph break counts as two. Option flags and the read-only or display-only modes are
 * set before the input they govern.
 */
#include "editor/CodeMemoInput.h"
#include "MemoWidgetFixture.h"
#include "editor/ClipboardText.h"
#include "editor/CodeMemo.h"
#include "editor/StyleCodes.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace qd;

namespace {

// Fixture for every test here. The memo widget, key() and setText() come from the base fixture;
// the helpers below send input to the memo or to its viewport, which is where mouse and wheel
// events are delivered.
class MemoInput : public test::MemoWidgetFixture {
protected:
    void SetUp() override
    {
        MemoWidgetFixture::SetUp();
        // Tests that need an empty clipboard depend on this, such as the one expecting the menu's
        // Paste item to be disabled. It also keeps text copied by one test from reaching the next.
        QGuiApplication::clipboard()->clear();
    }

    // Key clicks go to the memo widget itself, one per character, so each character takes the
    // editor's ordinary key path, including the OnKeyDown and OnKeyPress handlers.
    void type(const QString &text) { QTest::keyClicks(memo.get(), text); }

    // Client point in the middle of the character cell before position.
    QPoint pointOf(qint64 position)
    {
        // A navigator is set on the position to read its paragraph, column and display line. The
        // layout is then made ready at that position before the coordinate queries that follow.
        TCodeNavigator nav(memo.get());
        nav.SetPos(position);
        memo->EnsureFormattedAt(position);
        // The x coordinate comes from the paragraph index, the column and the display line inside
        // that paragraph.
        const int x = memo->ColumnToX(nav.ParIndex(), nav.Column(), nav.LineInPar());
        // The display line is made relative to TopLine, so the point is right for the current
        // scroll. Adding half a line height aims at the line's vertical middle.
        const int y = memo->LineToY(nav.LineIndex() - memo->TopLine()) + memo->LineHeightPx() / 2;
        // Moving one pixel right keeps the point off the boundary with the previous cell.
        return QPoint(x + 1, y);
    }
    void click(qint64 position, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Clicks go to the viewport, as every mouse event in these tests does.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, mods, pointOf(position));
    }
    void wheel(int delta)
    {
        // A fixed point inside the viewport. Only the vertical angle delta matters to the scroll
        // tests.
        const QPointF at(50, 50);
        // pixelDelta is left empty and angleDelta carries the delta, so the editor works from
        // wheel angle units: 120 per notch, positive meaning up.
        QWheelEvent event(at, memo->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers at once, so TopLine can be checked straight after the call.
        QApplication::sendEvent(memo->viewport(), &event);
    }

    // The full text, with "\r\n" between paragraphs.
    QString text() const { return memo->Text(); }
};

} // namespace

// "abc", Return and "de" give "abc\r\nde". Its length is 7, and the caret ends at its end.
TEST_F(MemoInput, TypingEnterBackspaceAndDelete)
{
    type(QStringLiteral("abc"));
    key(Qt::Key_Return);
    type(QStringLiteral("de"));
    EXPECT_EQ(text(), QStringLiteral("abc\r\nde"));
    EXPECT_EQ(memo->GetSelStart(), 7);
    // The first two presses remove "e" and "d". The third removes the two-character break in a
    // single press.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace); // joins the paragraphs
    EXPECT_EQ(text(), QStringLiteral("abc"));
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    EXPECT_EQ(text(), QStringLiteral("bc"));
    key(Qt::Key_End);
    key(Qt::Key_Delete); // nothing after the end
    EXPECT_EQ(text(), QStringLiteral("bc"));
    // Position 2 is the end of "ab", just before the break.
    setText(QStringLiteral("ab\r\ncd"));
    memo->SetSelStart(2);
    key(Qt::Key_Delete); // joins with the next paragraph
    EXPECT_EQ(text(), QStringLiteral("abcd"));
    memo->Check();
}

// A Backspace that removes nothing must not record an undo step.
TEST_F(MemoInput, BackspaceAtTheStartChangesNothing)
{
    setText(QStringLiteral("abc"));
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("abc"));
    EXPECT_EQ(memo->GetSelStart(), 0);
    EXPECT_FALSE(memo->CanUndo());
}

// Shift+End from position 0 selects all 11 characters, and typing one character replaces them all.
TEST_F(MemoInput, SelectionIsReplacedByTypingAndDeletedByBackspace)
{
    setText(QStringLiteral("hello world"));
    key(Qt::Key_End, Qt::ShiftModifier);
    type(QStringLiteral("X"));
    EXPECT_EQ(text(), QStringLiteral("X"));
    setText(QStringLiteral("hello world"));
    // From 6 to the end selects "world". Backspace removes only the selection, not the character
    // before it.
    memo->SetSelStart(6);
    key(Qt::Key_End, Qt::ShiftModifier);
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("hello "));
}

// "abc" typed in one run becomes one undo step. The "X" typed after a caret move is a separate
// step, so the second Ctrl+Z empties the text. Ctrl+Shift+Z redoes the steps in their original
// order.
TEST_F(MemoInput, UndoAndRedoKeys)
{
    type(QStringLiteral("abc"));
    key(Qt::Key_Left);
    type(QStringLiteral("X"));
    EXPECT_EQ(text(), QStringLiteral("abXc"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("abc"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QString());
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("abc"));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("abXc"));
}

// Each editing key below must leave "abc" as it is. The undo history made before SetReadOnly
// stays, and CanUndo still answers true.
TEST_F(MemoInput, ReadOnlyRefusesEditingKeysButNotCopyOrMoves)
{
    type(QStringLiteral("abc"));
    memo->SetReadOnly(true);
    key(Qt::Key_Z, Qt::ControlModifier);
    type(QStringLiteral("x"));
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("abc"));
    EXPECT_TRUE(memo->CanUndo());
    // Selecting and copying still work in read-only mode. Ctrl+X then neither cuts nor changes the
    // clipboard.
    key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(memo->SelLength(), 3);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("abc"));
}

// The editing commands themselves, whatever reaches them (a tool button, another window's menu,
// the editor's own menu), leave a read-only or display-only text as it is; the program's own
// insertion still acts.
TEST_F(MemoInput, ReadOnlyAndDisplayOnlyRefuseEveryEditingCommand)
{
    // Pairs a name for the failure trace with the action to run.
    struct Command {
        const char *name;
        std::function<void()> run;
    };
    // The menu's item order (Undo, Redo, separator, Cut, Copy, Paste, separator, Select all) is
    // checked in ContextMenuItemsFollowTheState. The indexes below rely on it.
    QMenu *menu = memo->DefaultPopupMenu();
    const auto item = [menu](int i) { return menu->actions().at(i); };
    const Command commands[] = {
        { "cut", [&] { memo->CutToClipboard(); } },
        { "paste", [&] { memo->PasteFromClipboard(); } },
        { "undo", [&] { memo->Undo(); } },
        { "redo", [&] { memo->Redo(); } },
        { "bold", [&] { memo->ToggleBold(); } },
        { "menu undo", [&] { item(0)->trigger(); } },
        { "menu cut", [&] { item(3)->trigger(); } },
        { "menu paste", [&] { item(5)->trigger(); } },
    };
    // Every command runs twice: once under read-only and once under display-only.
    for (const bool displayOnly : { false, true }) {
        for (const Command &command : commands) {
            SCOPED_TRACE(
                std::string(command.name) + (displayOnly ? " display-only" : " read-only"));
            setText(QString());
            // "abc" and "d" are kept as separate undo steps by SetBreakMerge. Undoing "d" leaves
            // one step to undo and one to redo, so the undo and redo commands each have something
            // they could wrongly act on.
            memo->SetSelText(QStringLiteral("abc"));
            memo->SetBreakMerge();
            memo->SetSelText(QStringLiteral("d"));
            memo->SetBreakMerge();
            memo->Undo(); // something to redo, and "abc" to undo
            ASSERT_TRUE(memo->CanUndo() && memo->CanRedo());
            ASSERT_EQ(text(), QStringLiteral("abc"));
            // Cleared so that any change a command made would show in Modified().
            memo->SetModified(false);
            // A known clipboard text: a cut would overwrite it, and a paste would insert it.
            QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
            // Everything is selected, so Cut, Bold and Paste would each have a selection to act
            // on.
            memo->SelectAll();
            if (displayOnly)
                memo->SetDisplayOnly(true);
            else
                memo->SetReadOnly(true);
            // Emitting aboutToShow makes the menu recompute its enabled states, which are then
            // expected to be off for Undo and Redo.
            emit menu->aboutToShow();
            command.run();
            EXPECT_EQ(text(), QStringLiteral("abc"));
            EXPECT_FALSE(memo->Modified());
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
            EXPECT_FALSE(item(0)->isEnabled());
            EXPECT_FALSE(item(1)->isEnabled());
            // The program writes into it all the same (an output pane is read-only).
            memo->SetSelStart(memo->TextLength());
            memo->SetSelText(QStringLiteral("!"));
            EXPECT_EQ(text(), QStringLiteral("abc!"));
            // Both modes are cleared, whichever was set, so the next command starts from an
            // editable memo.
            memo->SetReadOnly(false);
            memo->SetDisplayOnly(false);
        }
    }
    // Editable again, the same commands act.
    setText(QStringLiteral("abc"));
    QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
    memo->SelectAll();
    // Paste replaces the selected "abc". One Undo brings it back.
    memo->PasteFromClipboard();
    EXPECT_EQ(text(), QStringLiteral("xyz"));
    memo->Undo();
    EXPECT_EQ(text(), QStringLiteral("abc"));
    memo->SelectAll();
    memo->CutToClipboard();
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
}

// Arrows, Home and End move the caret; with Shift they extend the selection from its anchor.
TEST_F(MemoInput, NavigationWithAndWithoutShift)
{
    // The offsets are "hello world" 0 to 11, break 11 to 13, "ab" 13 to 15, break 15 to 17 and
    // "second line" 17 to 28.
    setText(QStringLiteral("hello world\r\nab\r\nsecond line"));
    key(Qt::Key_End);
    EXPECT_EQ(memo->GetSelStart(), 11);
    key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(memo->GetSelStart(), 0);
    // GetSelStart reports the caret, and SelLength is the anchor minus the caret. Here the caret
    // is at 0 and the anchor at 11, which gives 11. With the caret after the anchor the length is
    // negative.
    EXPECT_EQ(memo->SelLength(), 11);
    // Right moves on from the caret at 0, not from the far end of the selection, and drops the
    // selection.
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 1);
    EXPECT_EQ(memo->SelLength(), 0);
    // Down keeps aiming at the column it started from, over a shorter line.
    memo->SetSelStart(9);
    key(Qt::Key_Down);
    // Column 9 does not fit in "ab", so Down stops at its end: 13 + 2. The next Down goes back to
    // column 9 of "second line".
    EXPECT_EQ(memo->GetSelStart(), 13 + 2);
    key(Qt::Key_Down);
    EXPECT_EQ(memo->GetSelStart(), 17 + 9);
    key(Qt::Key_Up, Qt::ShiftModifier);
    // Shift+Up puts the caret back at 15 and keeps the anchor at 26, so the length is 26 − 15 =
    // 11.
    EXPECT_EQ(memo->GetSelStart(), 15);
    EXPECT_EQ(memo->SelLength(), 11);
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("\r\nsecond li"));
    // Right over a paragraph break is one step; Left back too.
    memo->SetSelStart(11);
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 13);
    key(Qt::Key_Left);
    EXPECT_EQ(memo->GetSelStart(), 11);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(memo->GetSelStart(), memo->TextLength());
    key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo->SelLength(), memo->TextLength());
    // Ctrl+Right goes from 0 to the start of "world" at 6. Ctrl+Shift+Left then selects back to 0
    // with the anchor at 6.
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(memo->GetSelStart(), 6);
    key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo->GetSelStart(), 0);
    EXPECT_EQ(memo->SelLength(), 6);
}

TEST_F(MemoInput, PageKeysMoveByAScreen)
{
    QString t;
    for (int i = 0; i < 100; ++i)
        t += QStringLiteral("line %1\r\n").arg(i);
    setText(t);
    // One page is one line less than the view shows.
    const qint64 page = memo->VisibleLines() - 1;
    ASSERT_GT(page, 2);
    key(Qt::Key_PageDown);
    EXPECT_EQ(memo->Caret().LineIndex(), page);
    EXPECT_EQ(memo->TopLine(), page);
    key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(memo->Caret().LineIndex(), 2 * page);
    // The anchor is at the start of line page, where the first PageDown left the caret. The caret
    // is further on, so the length is negative.
    EXPECT_EQ(memo->SelLength(), -(memo->Caret().Position() - memo->ParagraphStart(page)));
    // With Ctrl only the caret moves; the view then follows it just enough to show it.
    key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(memo->Caret().LineIndex(), 3 * page);
    EXPECT_GE(memo->TopLine(), 2 * page);
    EXPECT_LT(memo->TopLine(), 3 * page);
    // The caret's line fits completely inside the client area after the scroll.
    EXPECT_LE(
        memo->LineToY(3 * page - memo->TopLine()) + memo->LineHeightPx(), memo->ClientHeight());
    key(Qt::Key_PageUp);
    EXPECT_EQ(memo->Caret().LineIndex(), 2 * page);
    // Plain PageUp moves both the caret and the view back.
    EXPECT_LT(memo->TopLine(), 2 * page);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(memo->GetSelStart(), 0);
    EXPECT_EQ(memo->TopLine(), 0);
}

// A big selection's clipboard text is made once, as soon as it is copied: every reader gets the
// same bytes (an outside paste reads them in pieces, each a request), cut to the selection,
// with LF between its lines, as UTF-8; edits after the copy do not reach them.
TEST_F(MemoInput, ABigCopyIsMadeOnceAndServedAsTheSameBytes)
{
    // "é" and the emoji, a surrogate pair of two QChars, make the UTF-8 byte count differ from the
    // character count, so size checks catch a wrong encoding.
    const QString line = QStringLiteral("select 'caf\u00e9 \U0001F600' from dual;");
    QStringList lines;
    // Enough lines to pass SnapshotCopyCharacters by about 100 lines, so the large-copy path is
    // taken.
    const int count = int(TCodeMemo::SnapshotCopyCharacters / line.size()) + 100;
    for (int i = 0; i < count; ++i)
        lines << line + QString::number(i);
    setText(lines.join(QStringLiteral("\r\n")));
    // From the third character of the first line to two characters short of the last.
    memo->SetSelStart(2);
    memo->SetSelLength(memo->TextLength() - 4);
    memo->CopyToClipboard();
    // The expected text joins lines with LF. Both trimmed ends lie inside the first and last
    // lines, so cutting 2 characters from each end matches the selection even though the memo
    // counts its breaks as two characters.
    QString expected = lines.join(u'\n');
    expected = expected.mid(2, expected.size() - 4);
    // Replacing the selection after the copy must leave the clipboard contents unchanged.
    memo->SetSelText(QStringLiteral("changed after the copy"));

    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasText());
    // Reading the same format twice stands for two readers of the data.
    const QByteArray first = data->data(QStringLiteral("text/plain"));
    const QByteArray second = data->data(QStringLiteral("text/plain"));
    EXPECT_EQ(first.size(), expected.toUtf8().size());
    EXPECT_TRUE(first == expected.toUtf8());
    // The very same bytes, not made again for the second reader.
    EXPECT_EQ(first.constData(), second.constData());
    EXPECT_EQ(data->text().size(), expected.size());
    EXPECT_TRUE(data->text() == expected);
}

TEST_F(MemoInput, SelectAllCopyCutAndPasteKeys)
{
    setText(QStringLiteral("one\r\ntwo"));
    key(Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A leaves the caret at the end of the 8 characters and the anchor at 0, hence -8.
    EXPECT_EQ(memo->SelLength(), -8);
    key(Qt::Key_C, Qt::ControlModifier);
    // The clipboard receives LF between lines. On paste the LF is turned back into a paragraph
    // break.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("one\r\ntwoone\r\ntwo"));
    // Shift+Home selects from the caret back to the start of the last paragraph, which is "two".
    key(Qt::Key_Home, Qt::ShiftModifier);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("one\r\ntwoone\r\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two"));
    // Paste is one undo step.
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("one\r\ntwoone\r\n"));
}

TEST_F(MemoInput, OverwriteReplacesAndEnterOnTheLastLineAppends)
{
    setText(QStringLiteral("ab\r\ncd"));
    // Insert switches to overwrite mode, so the "X" replaces "a" and the text keeps its length.
    key(Qt::Key_Insert);
    ASSERT_TRUE(memo->Overwrite());
    type(QStringLiteral("X"));
    EXPECT_EQ(text(), QStringLiteral("Xb\r\ncd"));
    key(Qt::Key_Return); // to the next line's start, nothing inserted
    EXPECT_EQ(text(), QStringLiteral("Xb\r\ncd"));
    EXPECT_EQ(memo->GetSelStart(), 4);
    // The caret moves from 4 to 5, inside "cd" on the last paragraph. Return there adds the break
    // at the end of the text instead of splitting "cd", and the caret ends at 8.
    key(Qt::Key_Right);
    key(Qt::Key_Return); // on the last line: a break at the end of the text
    EXPECT_EQ(text(), QStringLiteral("Xb\r\ncd\r\n"));
    EXPECT_EQ(memo->GetSelStart(), 8);
    key(Qt::Key_Insert);
    EXPECT_FALSE(memo->Overwrite());
}

// Each wheel message adds delta x factor; every full 120 is one line (positive: up).
TEST_F(MemoInput, WheelWithFactorThreeScrollsOneThenTwoLines)
{
    QString t;
    for (int i = 0; i < 100; ++i)
        t += QStringLiteral("line %1\r\n").arg(i);
    setText(t);
    memo->SetMouseWheelFactor(3);
    memo->ScrollToLine(20);
    ASSERT_EQ(memo->TopLine(), 20);
    // 60 × 3 = 180. One full 120 scrolls one line, and the remaining 60 is kept in the
    // accumulator.
    wheel(60);
    EXPECT_EQ(memo->TopLine(), 19);
    EXPECT_EQ(memo->Input().WheelAccumulator(), 60);
    // 60 + 180 = 240 makes two lines, 19 to 17, with nothing left over.
    wheel(60);
    EXPECT_EQ(memo->TopLine(), 17);
    EXPECT_EQ(memo->Input().WheelAccumulator(), 0);
    // -120 × 3 = -360 makes three lines down, 17 to 20.
    wheel(-120);
    EXPECT_EQ(memo->TopLine(), 20);
}

TEST_F(MemoInput, WheelFactorBelowZeroTakesTheSystemSetting)
{
    QString t;
    for (int i = 0; i < 100; ++i)
        t += QStringLiteral("line %1\r\n").arg(i);
    setText(t);
    // -1 is the starting value. The first wheel event replaces it with the system's wheel line
    // count, which then sets the scroll step.
    ASSERT_EQ(memo->MouseWheelFactor(), -1);
    memo->ScrollToLine(20);
    wheel(-120);
    EXPECT_EQ(memo->MouseWheelFactor(), QApplication::wheelScrollLines());
    EXPECT_EQ(memo->TopLine(), 20 + QApplication::wheelScrollLines());
}

TEST_F(MemoInput, AutoIndentCopiesTheIndentationAbove)
{
    // Options are combined with |, so the flags already set stay on.
    memo->SetOptions(memo->Options() | cmoAutoIndent);
    setText(QStringLiteral("  \tbegin\r\n"));
    memo->SetSelStart(9);
    key(Qt::Key_Return);
    type(QStringLiteral("x"));
    EXPECT_EQ(text(), QStringLiteral("  \tbegin\r\n  \tx\r\n"));
    // The empty line below takes the indentation of the nearest line that is not empty.
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("  \tbegin\r\n  \tx\r\n\r\n"));
    // At most up to the caret's column.
    memo->SetSelStart(1);
    key(Qt::Key_Return);
    EXPECT_EQ(memo->GetParagraphText(1), QStringLiteral("  \tbegin"));
    EXPECT_EQ(memo->GetParagraphText(0), QStringLiteral(" "));
}

TEST_F(MemoInput, BackIndentReturnsToAnEarlierIndentation)
{
    memo->SetOptions(memo->Options() | cmoBackIndent);
    // Paragraph 3 is indented by six blanks, "  b" by two and "a" by none. The empty paragraph 2
    // lies in between.
    setText(QStringLiteral("a\r\n  b\r\n\r\n      c"));
    memo->SetSelStart(memo->ParagraphStart(3) + 6);
    // The first Backspace drops to the two-blank indentation of "  b". The second drops to the
    // zero indentation of "a".
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo->GetParagraphText(3), QStringLiteral("  c"));
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo->GetParagraphText(3), QStringLiteral("c"));
}

TEST_F(MemoInput, CtrlBWithNoSelectionPutsTheCaretBetweenTheCodes)
{
    setText(QStringLiteral("ab"));
    memo->SetSelStart(1);
    // Ctrl+B with no selection inserts two bold codes at position 1 and sets the caret between
    // them, at 2.
    key(Qt::Key_B, Qt::ControlModifier);
    const QString bold(1, QChar(scBold));
    EXPECT_EQ(text(), QStringLiteral("a") + bold + bold + QStringLiteral("b"));
    EXPECT_EQ(memo->GetSelStart(), 2);
    // Text typed between the two codes lands inside the bold run.
    type(QStringLiteral("X"));
    EXPECT_EQ(
        text(), QStringLiteral("a") + bold + QStringLiteral("X") + bold + QStringLiteral("b"));
    EXPECT_TRUE(memo->CurrentStyle() & StyleBold);
    // Ctrl+I on a selection wraps it and keeps it selected.
    key(Qt::Key_Home, Qt::ShiftModifier);
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(memo->GetSelText().front(), QChar(scItalic));
    EXPECT_EQ(memo->GetSelText().back(), QChar(scItalic));
}

TEST_F(MemoInput, ClickShiftClickDragAndDoubleClick)
{
    setText(QStringLiteral("select name from emp\r\nwhere x = 1"));
    click(7);
    EXPECT_EQ(memo->GetSelStart(), 7);
    // Shift+click keeps the anchor at 7 and sets the caret at 11, selecting "name".
    click(11, Qt::ShiftModifier);
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("name"));
    // Pressing and dragging selects from the press to the mouse.
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(2));
    QTest::mouseMove(memo->viewport(), pointOf(24));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(24));
    // The caret sits where the mouse was released, and the selection runs from the press at 2 to
    // the caret at 24.
    EXPECT_EQ(memo->GetSelStart(), 24);
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("lect name from emp\r\nwh"));
    // A double click selects the word.
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(14));
    // The release ends the drag that the double click starts, which would otherwise extend by
    // words on later moves.
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(14));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("from"));
    // A click below the last line goes to the end of the text.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 180));
    EXPECT_EQ(memo->GetSelStart(), memo->TextLength());
    EXPECT_EQ(memo->SelLength(), 0);
}

TEST_F(MemoInput, LeftMarginClickSelectsTheLineWithItsBreak)
{
    setText(QStringLiteral("first\r\nsecond\r\nthird"));
    const int y = pointOf(memo->ParagraphStart(1)).y();
    // x = 2 falls in the left margin zone in front of the text. A click there selects the whole
    // paragraph together with its break.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("second\r\n"));
}

TEST_F(MemoInput, DraggingTheSelectionMovesItAsOneUndoStep)
{
    setText(QStringLiteral("alpha beta gamma"));
    memo->SetSelStart(6);
    // Positions 6 to 11 cover "beta ".
    memo->SetSelLength(5); // "beta "
    // A press inside the selection starts a text drag instead of a new selection.
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(8));
    EXPECT_TRUE(memo->Input().DraggingText());
    QTest::mouseMove(memo->viewport(), pointOf(16));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(16));
    EXPECT_FALSE(memo->Input().DraggingText());
    // "beta " leaves position 6 and is inserted at the text's end, position 16, giving "alpha
    // gammabeta ". The moved text stays selected.
    EXPECT_EQ(text(), QStringLiteral("alpha gammabeta "));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("beta "));
    // A single Undo reverts both the removal and the insertion, and Redo repeats both.
    memo->Undo();
    EXPECT_EQ(text(), QStringLiteral("alpha beta gamma"));
    memo->Redo();
    EXPECT_EQ(text(), QStringLiteral("alpha gammabeta "));
    memo->Check();
}

TEST_F(MemoInput, DraggingWithCtrlCopies)
{
    setText(QStringLiteral("ab cd"));
    memo->SetSelStart(0);
    memo->SetSelLength(2);
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(1));
    QTest::mouseMove(memo->viewport(), pointOf(5));
    // Only the release carries Ctrl, and it turns the move into a copy: "ab" is inserted at 5 and
    // the source is kept.
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(5));
    EXPECT_EQ(text(), QStringLiteral("ab cdab"));
}

TEST_F(MemoInput, DropInsideTheSelectionMovesNothing)
{
    setText(QStringLiteral("alpha beta gamma"));
    memo->SetSelStart(6);
    memo->SetSelLength(4);
    bool selMoved = false;
    // OnSelMove is set to show that the caret moved although the text did not change.
    memo->OnSelMove = [&](CodeMemoCore *) { selMoved = true; };
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(7));
    ASSERT_TRUE(memo->Input().DraggingText());
    QTest::mouseMove(memo->viewport(), pointOf(9));
    // The drop point 9 lies inside the selection 6 to 10. No text moves, no undo step is recorded,
    // and the caret goes to the drop point with an empty selection.
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(9));
    EXPECT_EQ(text(), QStringLiteral("alpha beta gamma"));
    EXPECT_EQ(memo->GetSelStart(), 9);
    EXPECT_EQ(memo->SelLength(), 0);
    EXPECT_TRUE(selMoved);
    EXPECT_FALSE(memo->CanUndo());
}

TEST_F(MemoInput, DragReleasedOutsideDropsNothing)
{
    setText(QStringLiteral("alpha beta"));
    memo->SetSelStart(0);
    memo->SetSelLength(5);
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(2));
    // Negative coordinates are outside the viewport. Releasing there drops nothing and keeps the
    // 5-character selection.
    QTest::mouseMove(memo->viewport(), QPoint(-50, -50));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
    EXPECT_EQ(text(), QStringLiteral("alpha beta"));
    EXPECT_EQ(memo->SelLength(), 5);
}

// A column block goes to the clipboard as plain lines with the block marker; pasted back it
// fills short lines with blanks and appends the lines the text lacks.
TEST_F(MemoInput, ColumnCopyPastesPaddedAndAppended)
{
    // Word wrap is off and block selection on, so columns map directly to characters.
    memo->SetWordWrap(false);
    memo->SetOptions(memo->Options() | cmoBlockSelection);
    setText(QStringLiteral("abcdef\r\nghijkl\r\nx\r\nyyyyyyy"));
    // The expected clipboard text shows that this selects columns 1 to 3 of the first two
    // paragraphs.
    memo->SetColumnSelection(1, 0, 3, 1);
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("bc\nhi\n"));
    // Besides plain text, the clipboard carries the block format, which marks the data as a column
    // block.
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(MemoBlockMimeType)));
    // Caret in the last paragraph at column 4: the second line has no paragraph yet.
    memo->SetSelStart(memo->ParagraphStart(3) + 4);
    key(Qt::Key_V, Qt::ControlModifier);
    // On "yyyyyyy" at column 4, "bc" goes in and gives "yyyybcyyy". No paragraph follows, so one
    // is appended and padded with four blanks before "hi".
    EXPECT_EQ(text(), QStringLiteral("abcdef\r\nghijkl\r\nx\r\nyyyybcyyy\r\n    hi"));
    // Without block selection the same clipboard pastes as a stream.
    memo->SetOptions(memo->Options() & ~TCodeMemoOptions(cmoBlockSelection));
    setText(QStringLiteral("Z"));
    key(Qt::Key_V, Qt::ControlModifier);
    // Without block selection the same data pastes as plain lines, each ending in a paragraph
    // break.
    EXPECT_EQ(text(), QStringLiteral("bc\r\nhi\r\nZ"));
}

TEST_F(MemoInput, AltShiftArrowsMakeAColumnBlock)
{
    memo->SetWordWrap(false);
    memo->SetOptions(memo->Options() | cmoBlockSelection);
    setText(QStringLiteral("abcdef\r\nghijkl\r\nmnopqr"));
    memo->SetSelStart(1);
    // Alt+Shift+Right twice from column 1 covers columns 1 to 3. Alt+Shift+Down adds the second
    // paragraph.
    key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(memo->ColumnSelection());
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("bc\r\nhi\r\n"));
    // Delete removes only the block's columns from each paragraph, not the breaks.
    key(Qt::Key_Delete);
    EXPECT_EQ(text(), QStringLiteral("adef\r\ngjkl\r\nmnopqr"));
}

// Text copied from the editor reaches other programs with Linux line breaks, and their text
// comes back as paragraphs.
TEST_F(MemoInput, ClipboardRoundTripWithAPlainTextEdit)
{
    setText(QStringLiteral("select 1\r\nfrom dual"));
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    QPlainTextEdit other;
    // The plain text edit pastes from the shared clipboard.
    other.paste();
    EXPECT_EQ(other.toPlainText(), QStringLiteral("select 1\nfrom dual"));
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(u'\r'));

    // The empty line between "b" and "c" must come back as an empty paragraph of its own.
    other.setPlainText(QStringLiteral("a\nb\n\nc"));
    other.selectAll();
    other.copy();
    setText(QString());
    key(Qt::Key_V, Qt::ControlModifier);
    // The four lines become four paragraphs: "a", "b", "", "c".
    EXPECT_EQ(memo->ParagraphCount(), 4);
    EXPECT_EQ(memo->GetParagraphText(1), QStringLiteral("b"));
    EXPECT_EQ(memo->GetParagraphText(3), QStringLiteral("c"));
    EXPECT_EQ(text(), QStringLiteral("a\r\nb\r\n\r\nc"));
}

TEST_F(MemoInput, DropFromAnotherProgramInsertsParagraphs)
{
    setText(QStringLiteral("0123456789"));
    QMimeData data;
    data.setText(QStringLiteral("p\nq"));
    const QPointF at = pointOf(5);
    // An accepted drag-enter is needed before the drop is delivered.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // "p\nq" is inserted at position 5 with its LF made into a paragraph break. The inserted text
    // is left selected.
    EXPECT_EQ(text(), QStringLiteral("01234p\r\nq56789"));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("p\r\nq"));
    // Read-only mode refuses the drag at its entry.
    memo->SetReadOnly(true);
    QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(MemoInput, InputMethodCommitsComposedText)
{
    setText(QStringLiteral("ab"));
    memo->SetSelStart(1);
    // A preedit string is only a composition in progress, so the text stays "ab".
    QInputMethodEvent preedit(QStringLiteral("e"), {});
    QApplication::sendEvent(memo.get(), &preedit);
    EXPECT_EQ(text(), QStringLiteral("ab"));
    QInputMethodEvent commit;
    // The committed string is inserted at the caret, and the caret moves past it, to 2.
    commit.setCommitString(QStringLiteral("\u00e9"));
    QApplication::sendEvent(memo.get(), &commit);
    EXPECT_EQ(text(), QStringLiteral("a\u00e9b"));
    EXPECT_EQ(memo->GetSelStart(), 2);
}

TEST_F(MemoInput, ContextMenuItemsFollowTheState)
{
    setText(QStringLiteral("abc"));
    QMenu *menu = memo->DefaultPopupMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts,
        (QStringList { "&Undo", "&Redo", "-", "Cu&t", "&Copy", "&Paste", "-", "&Select all" }));
    const auto item = [&](int i) { return menu->actions().at(i); };
    emit menu->aboutToShow();
    // With no undo history, no selection and the clipboard emptied in SetUp, Undo, Cut, Copy and
    // Paste start disabled.
    EXPECT_FALSE(item(0)->isEnabled());
    EXPECT_FALSE(item(3)->isEnabled());
    EXPECT_FALSE(item(4)->isEnabled());
    EXPECT_FALSE(item(5)->isEnabled()); // the clipboard is empty
    // Select all puts the caret at the end of "abc", giving a length of -3.
    item(7)->trigger();
    EXPECT_EQ(memo->SelLength(), -3);
    emit menu->aboutToShow();
    EXPECT_TRUE(item(3)->isEnabled());
    EXPECT_TRUE(item(4)->isEnabled());
    // Cut puts "abc" on the clipboard. That enables Paste, and the recorded undo step enables
    // Undo.
    item(3)->trigger();
    EXPECT_EQ(text(), QString());
    emit menu->aboutToShow();
    EXPECT_TRUE(item(0)->isEnabled());
    EXPECT_TRUE(item(5)->isEnabled());
    item(0)->trigger();
    EXPECT_EQ(text(), QStringLiteral("abc"));
    // In read-only mode with a selection, only Copy stays enabled among Cut, Copy and Paste.
    memo->SetReadOnly(true);
    memo->SelectAll();
    emit menu->aboutToShow();
    EXPECT_FALSE(item(3)->isEnabled());
    EXPECT_TRUE(item(4)->isEnabled());
    EXPECT_FALSE(item(5)->isEnabled());
}

TEST_F(MemoInput, TabGoesIntoTheTextWhileTheEditorWantsTabs)
{
    // A separate window with a second focusable widget gives Tab somewhere to move focus. The
    // fixture's memo is not used here.
    QWidget window;
    auto *host = new TCodeMemo(&window);
    auto *next = new QPlainTextEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    host->setFocus();
    ASSERT_TRUE(host->hasFocus());
    // While tabs are wanted, Tab inserts a tab and keeps the focus.
    QTest::keyClick(host, Qt::Key_Tab);
    EXPECT_EQ(host->Text(), QStringLiteral("\t"));
    EXPECT_TRUE(host->hasFocus());
    host->SetWantTabs(false);
    // With SetWantTabs(false), Tab moves the focus on to the next widget and the text stays "\t".
    QTest::keyClick(host, Qt::Key_Tab);
    EXPECT_EQ(host->Text(), QStringLiteral("\t"));
    EXPECT_TRUE(next->hasFocus());
}

TEST_F(MemoInput, HotKeysForPageBreakTabAndWordDeletion)
{
    setText(QStringLiteral("one two three"));
    memo->SetSelStart(3);
    // Ctrl+P at 3 inserts a break, a page-break character and another break. The rest of the
    // paragraph, " two three", moves below them.
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(
        text(), QStringLiteral("one\r\n") + QChar(scPageBreak) + QStringLiteral("\r\n two three"));
    setText(QStringLiteral("one two three"));
    memo->SetSelStart(4);
    memo->SetSelLength(3);
    // Ctrl+T replaces the selected "two" with a tab.
    key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("one \t three"));
    setText(QStringLiteral("one two three"));
    memo->SetSelStart(8);
    // Position 8 is the start of "three". Ctrl+Backspace deletes the word before it together with
    // its blank, "two ".
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("one three"));
    // From the caret at 4, Ctrl+Delete deletes "three" up to the end of the line.
    key(Qt::Key_Delete, Qt::ControlModifier); // to the end of the line
    EXPECT_EQ(text(), QStringLiteral("one "));
    // Shift+Delete cuts a selection, and without one deletes the character before the caret.
    key(Qt::Key_Home, Qt::ShiftModifier);
    // With "one " selected, Shift+Delete cuts it to the clipboard.
    key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one "));
    type(QStringLiteral("ab"));
    // Without a selection, Shift+Delete removes the "b" before the caret.
    key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("a"));
}

TEST_F(MemoInput, ArrowsPassOverStyleCodesAndBackspaceTakesThemAlong)
{
    const QString b(1, QChar(scBold));
    // The layout is a 0, code 1, b 2, c 3, code 4, d 5.
    setText(QStringLiteral("a") + b + QStringLiteral("bc") + b + QStringLiteral("d"));
    memo->SetSelStart(1);
    // One Right from 1 passes over the code and the "b", reaching 3.
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 3); // over the code and the "b"
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 4);
    // From 4 the caret passes over the code and the "d", reaching 6. Left moves back over the "d"
    // to 5, then over the code and the "c" to 3.
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 6);
    key(Qt::Key_Left);
    EXPECT_EQ(memo->GetSelStart(), 5);
    key(Qt::Key_Left);
    EXPECT_EQ(memo->GetSelStart(), 3);
    // Deleting before a bold run keeps the run bold and never gets stuck on a code.
    setText(QStringLiteral("a") + b + QStringLiteral("bc") + b + QStringLiteral("d"));
    memo->SetSelStart(3);
    // Three presses from position 3 remove the "b", then the "a", and must not stop on the bold
    // code in between.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    EXPECT_EQ(StripStyleCodes(text()), QStringLiteral("cd"));
    // A navigator just past the "c" reads the style there, to show the bold run survived the
    // deletions.
    TCodeNavigator at(memo.get());
    at.SetPos(text().indexOf(u'c') + 1);
    EXPECT_TRUE(at.StyleAt() & StyleBold);
    // With passing over codes off, Right stops right after the code, at 2.
    memo->SetPassOverCodes(false);
    setText(QStringLiteral("a") + b + QStringLiteral("b"));
    memo->SetSelStart(1);
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 2);
    key(Qt::Key_End);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), QString()); // the "b", then the "a" with the code after it gone with "b"
}

TEST_F(MemoInput, DisplayOnlyKeysScrollTheView)
{
    QString t;
    for (int i = 0; i < 100; ++i)
        t += QStringLiteral("line %1\r\n").arg(i);
    setText(t);
    // In display-only mode, navigation keys scroll the view instead of moving the caret.
    memo->SetDisplayOnly(true);
    const qint64 visible = memo->VisibleLines();
    key(Qt::Key_PageDown);
    // PageDown scrolls one page, visible − 1 lines. Down adds one line, and two Ups take two lines
    // back.
    EXPECT_EQ(memo->TopLine(), visible - 1);
    key(Qt::Key_Down);
    EXPECT_EQ(memo->TopLine(), visible);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(memo->TopLine(), visible - 2);
    key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(memo->TopLine(), 0);
    // Typing and Return change nothing, and the caret stays at 0.
    type(QStringLiteral("x"));
    key(Qt::Key_Return);
    EXPECT_EQ(text(), t);
    EXPECT_EQ(memo->GetSelStart(), 0);
}

TEST_F(MemoInput, InputIsIgnoredInsideAnUpdateBracket)
{
    setText(QStringLiteral("abc"));
    // Between BeginUpdate and EndUpdate, typed text, Backspace and clicks are all ignored.
    memo->BeginUpdate();
    type(QStringLiteral("x"));
    key(Qt::Key_Backspace);
    click(2);
    memo->EndUpdate();
    EXPECT_EQ(text(), QStringLiteral("abc"));
    // The caret stays at 0, where setText left it, because the click at 2 was also ignored.
    EXPECT_EQ(memo->GetSelStart(), 0);
}

// Holding the button below the view scrolls it line by line and extends the selection.
TEST_F(MemoInput, AutoScrollWhileSelectingBelowTheView)
{
    QString t;
    for (int i = 0; i < 100; ++i)
        t += QStringLiteral("line %1\r\n").arg(i);
    setText(t);
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(2));
    // A point 30 pixels below the viewport.
    const QPoint below(20, memo->viewport()->height() + 30);
    QTest::mouseMove(memo->viewport(), below);
    // Sent directly with LeftButton among the held buttons, so the editor sees a move while the
    // button is down.
    QMouseEvent move(QEvent::MouseMove, below, memo->viewport()->mapToGlobal(below), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &move);
    // The view scrolls over time while the mouse stays still, so the test waits until TopLine
    // reaches 3.
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo->TopLine() >= 3; }, 60000));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    const qint64 top = memo->TopLine();
    // The selection reaches from the press to below what the first screen showed.
    EXPECT_EQ(memo->SelStartNav().Position(), 2);
    // During a mouse selection the caret is the selection's end navigator, the same object.
    EXPECT_EQ(&memo->Caret(), &memo->SelEndNav());
    EXPECT_GE(memo->SelEndNav().LineIndex(), memo->VisibleLines());
    QTest::qWait(500);
    // Waiting half a second after the release shows that no further scroll happens.
    EXPECT_EQ(memo->TopLine(), top); // stopped with the release
}

TEST_F(MemoInput, RightClickShowsTheDefaultMenuUnlessSwitchedOff)
{
    setText(QStringLiteral("abc"));
    const QPoint at = pointOf(1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, memo->viewport()->mapToGlobal(at));
    QApplication::sendEvent(memo->viewport(), &event);
    QMenu *menu = memo->DefaultPopupMenu();
    // The menu may appear only after the event has been handled, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 60000));
    menu->close();
    // cmoNoDefaultPopup stops the same right click from showing the menu.
    memo->SetOptions(memo->Options() | cmoNoDefaultPopup);
    QContextMenuEvent again(QContextMenuEvent::Mouse, at, memo->viewport()->mapToGlobal(at));
    QApplication::sendEvent(memo->viewport(), &again);
    QTest::qWait(50);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(MemoInput, AltWithALetterTypesNothing)
{
    setText(QStringLiteral("ab"));
    // Alt with a letter, and Escape, insert nothing.
    QTest::keyClick(memo.get(), Qt::Key_F, Qt::AltModifier);
    QTest::keyClick(memo.get(), Qt::Key_Escape);
    EXPECT_EQ(text(), QStringLiteral("ab"));
    // Text a key produces through the keyboard layout is typed as it comes.
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u00e4"));
    QApplication::sendEvent(memo.get(), &umlaut);
    EXPECT_EQ(text(), QStringLiteral("\u00e4ab"));
}

// With cmoKeepColumnPos the caret may stand beyond the line's end; text typed there is padded.
TEST_F(MemoInput, VirtualColumnBeyondTheLineEnd)
{
    memo->SetWordWrap(false);
    // cmoWrapCaret is turned off so Right at a line end stays on that line.
    memo->SetOptions(
        (memo->Options() | cmoKeepColumnPos | cmoPutExtraSpaces) & ~TCodeMemoOptions(cmoWrapCaret));
    setText(QStringLiteral("ab\r\nlonger line"));
    key(Qt::Key_End);
    // At the end of "ab", Right keeps the position at 2 and raises the virtual column from 1 to 2.
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 2);
    EXPECT_EQ(memo->VirtualColumn(), 2);
    key(Qt::Key_Left);
    EXPECT_EQ(memo->VirtualColumn(), 1);
    // At virtual column 1 past the end, the "x" is padded with one blank, giving "ab x".
    type(QStringLiteral("x"));
    EXPECT_EQ(memo->GetParagraphText(0), QStringLiteral("ab x"));
    // Going down from beyond a short line keeps the column on a long one, and back up.
    memo->SetSelStart(memo->ParagraphStart(1) + 8);
    // Paragraph 0 is now "ab x", 4 characters. Up from column 8 lands at its end, position 4, with
    // a virtual column of 8 − 4 = 4.
    key(Qt::Key_Up);
    EXPECT_EQ(memo->GetSelStart(), 4);
    EXPECT_EQ(memo->VirtualColumn(), 4);
    // Down restores column 8 on the long line, where no virtual column is needed.
    key(Qt::Key_Down);
    EXPECT_EQ(memo->GetSelStart(), memo->ParagraphStart(1) + 8);
    EXPECT_EQ(memo->VirtualColumn(), 0);
    // With cmoWrapCaret, Right at the end goes on to the next line.
    memo->SetOptions(memo->Options() | cmoWrapCaret);
    // With cmoWrapCaret on, Right at the end of paragraph 0 (4) moves past the break to 6.
    memo->SetSelStart(4);
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 6);
}

TEST_F(MemoInput, DoubleClickThenDragExtendsByWords)
{
    setText(QStringLiteral("select name from emp"));
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(9));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("name"));
    // After a double click, a move extends by whole words: forward to the end of "emp", and back
    // to the start of "select" while "name" stays selected.
    QTest::mouseMove(memo->viewport(), pointOf(18));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("name from emp"));
    QTest::mouseMove(memo->viewport(), pointOf(2));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("select name"));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(2));
    // After the release, a click drops the word selection.
    click(3);
    EXPECT_EQ(memo->SelLength(), 0);
}

// A click on text whose attribute carries a context reports the context and the attribute's range.
TEST_F(MemoInput, ClickOnAnAttributeWithAContextReportsIt)
{
    setText(QStringLiteral("select ename from emp"));
    // An attribute over "ename" that carries context 42, then the plain look again.
    TCodeNavigator nav(memo.get());
    // The attribute goes in at 7, where "ename" starts. A plain attribute at 12 ends it, so the
    // attribute covers 7 to 12.
    nav.SetPos(7);
    TAttrRecord attribute;
    attribute.SetStyle(StyleSets);
    attribute.Words[2] = attribute.Words[3] = -1;
    attribute.Words[4] = 42;
    nav.InsertAttr(attribute);
    nav.SetPos(12);
    TAttrRecord plain;
    plain.Words[2] = plain.Words[3] = -1;
    nav.InsertAttr(plain);
    QList<QList<qint64>> reports;
    // Each contextClicked emission is recorded as its context, start and stop.
    QObject::connect(
        memo.get(), &TCodeMemo::contextClicked, [&](int context, qint64 start, qint64 stop) {
            reports << QList<qint64> { context, start, stop };
        });
    click(9);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], (QList<qint64> { 42, 7, 12 }));
    // Clicks at 2 and 15 fall outside the attribute and report nothing.
    click(2); // plain text
    click(15);
    EXPECT_EQ(reports.size(), 1);
    // A right click inside the attribute reports as well.
    QTest::mouseClick(memo->viewport(), Qt::RightButton, Qt::NoModifier, pointOf(8));
    EXPECT_EQ(reports.size(), 2);
}

TEST_F(MemoInput, HoverShowsTheCursorOfAnAttributeAndOfTheLineZone)
{
    setText(QStringLiteral("select ename from emp"));
    TCodeNavigator nav(memo.get());
    nav.SetPos(7);
    TAttrRecord link;
    link.SetStyle(StyleSets);
    link.Words[2] = link.Words[3] = -1;
    // The value is masked to its low 16 bits to fit a Words entry.
    link.Words[5] = 0xFFFF & -21; // pointing hand
    nav.InsertAttr(link);
    nav.SetPos(12);
    TAttrRecord plain;
    plain.Words[2] = plain.Words[3] = -1;
    nav.InsertAttr(plain);
    // Hovering over the attribute shows the pointing hand, plain text shows an I-beam, and x = 1
    // in the line zone shows a bitmap cursor.
    QTest::mouseMove(memo->viewport(), pointOf(9));
    EXPECT_EQ(memo->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(memo->viewport(), pointOf(3));
    EXPECT_EQ(memo->viewport()->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(memo->viewport(), QPoint(1, pointOf(3).y()));
    EXPECT_EQ(memo->viewport()->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(MemoInput, DraggingInTheLineZoneSelectsWholeLines)
{
    setText(QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
    const int y0 = pointOf(memo->ParagraphStart(1)).y();
    const int y2 = pointOf(memo->ParagraphStart(2)).y();
    // Pressing in the line zone at paragraph 1 and dragging to paragraph 2 selects both paragraphs
    // whole, breaks included.
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, y0));
    QTest::mouseMove(memo->viewport(), QPoint(30, y2));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, y2));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("two\r\nthree\r\n"));
}

// Ctrl+E repaints and checks that paragraphs and display lines agree; the first disagreement is
// shown in a box, its text the error's followed by the editor's version.
TEST_F(MemoInput, CtrlEShowsTheFirstDisagreementOfParagraphsAndLines)
{
    setText(QStringLiteral("one\r\ntwo"));
    const auto boxes = [this] { return memo->findChildren<QMessageBox *>(); };
    key(Qt::Key_E, Qt::ControlModifier);
    // Consistent paragraphs and lines show no box, and the text stays as it is.
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(text(), QStringLiteral("one\r\ntwo"));

    // The last paragraph one character shorter than the positions say.
    TParagraph *last = memo->Paragraphs().At(1);
    const bool formatted = last->Formatted;
    // The paragraph's stored length is shortened, and its first line's end with it when the
    // paragraph is formatted, so the two stay alike and only the positions disagree.
    --last->Length;
    if (formatted)
        --last->FirstLine.EndOffset;
    memo->SetReadOnly(true);
    // Ctrl+E does nothing in read-only mode.
    key(Qt::Key_E, Qt::ControlModifier); // a key press of a read-only editor
    EXPECT_TRUE(boxes().isEmpty());
    memo->SetReadOnly(false);
    key(Qt::Key_E, Qt::ControlModifier);
    // The fields are restored before the assertions, so the memo is consistent again even if an
    // assertion stops the test.
    ++last->Length;
    if (formatted)
        ++last->FirstLine.EndOffset;
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front()->text(), QStringLiteral("Error 5 in ") + memo->Version());
    // The box is a child of the memo and is deleted explicitly.
    delete boxes().front();
    EXPECT_EQ(text(), QStringLiteral("one\r\ntwo"));
}

// A double click selects the word under the mouse: up to separators, or with cmoLargeWordSelect
// up to blanks, tabs and line breaks; dragging after it extends by the same words.
TEST_F(MemoInput, LargeWordSelectTakesEverythingBetweenBlanks)
{
    // The offsets are "scott" 5 to 10, "." 10, "emp" 11 to 14, "e," 15 to 17 and "dept" 18 to 22.
    setText(QStringLiteral("from scott.emp e, dept\r\nx"));
    // Without the option, the "." separator limits the word to "emp".
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(12));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("emp"));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(12));

    memo->SetOptions(memo->Options() | cmoLargeWordSelect);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(12));
    // With cmoLargeWordSelect, only blanks bound the word, so it grows to "scott.emp".
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("scott.emp"));
    QTest::mouseMove(memo->viewport(), pointOf(16));
    // Dragging extends by the next blank-bounded word, "e,".
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("scott.emp e,"));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(16));
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(20));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("dept")); // the line break ends it
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(20));
}

// With cmoDiscardTrailingSpaces blanks at a paragraph's end stand for a virtual column: Left and
// Right never stop among them.
TEST_F(MemoInput, DiscardTrailingSpacesKeepsLeftAndRightOutOfTrailingBlanks)
{
    // Blanks kept from before the option (the document's own switch does not reload the text).
    setText(QStringLiteral("ab \t \r\ncd"));
    // CodeDocument::SetOptions is called directly, so the text keeps the trailing blanks that
    // setText gave it.
    memo->CodeDocument::SetOptions(memo->Options() | cmoDiscardTrailingSpaces);
    ASSERT_EQ(text(), QStringLiteral("ab \t \r\ncd"));
    // The layout is "ab" 0 to 2, the blanks 2 to 5, the break 5 to 7 and "cd" from 7.
    memo->SetSelStart(7); // start of "cd"
    key(Qt::Key_Left);
    EXPECT_EQ(memo->GetSelStart(), 2); // before the blanks, not after them
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 7); // over the blanks and the break at once
    memo->SetSelStart(4); // inside the blanks
    key(Qt::Key_Left);
    EXPECT_EQ(memo->GetSelStart(), 2);
    memo->SetSelStart(4);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(memo->GetSelStart(), 7);
    // Shift+Right from inside the blanks keeps the anchor at 4 and moves the caret to 7, giving
    // -3.
    EXPECT_EQ(memo->SelLength(), -3);

    // With cmoKeepColumnPos (and no caret wrap) Right at the end goes on in the virtual column.
    memo->CodeDocument::SetOptions(
        (memo->Options() | cmoKeepColumnPos) & ~TCodeMemoOptions(cmoWrapCaret));
    memo->SetWordWrap(false);
    memo->SetSelStart(4);
    key(Qt::Key_Right);
    // With column keeping on, the caret stays at 2, the end of the visible text, and each Right
    // raises the virtual column.
    EXPECT_EQ(memo->GetSelStart(), 2);
    EXPECT_EQ(memo->VirtualColumn(), 1);
    key(Qt::Key_Right);
    EXPECT_EQ(memo->GetSelStart(), 2);
    EXPECT_EQ(memo->VirtualColumn(), 2);
    key(Qt::Key_Left);
    EXPECT_EQ(memo->VirtualColumn(), 1);

    // Without the option a blank is a character like any other.
    memo->CodeDocument::SetOptions(
        memo->Options() & ~TCodeMemoOptions(cmoDiscardTrailingSpaces | cmoKeepColumnPos));
    memo->SetSelStart(7);
    key(Qt::Key_Left);
    // Without the option, Left from 7 stops at 5, after the blanks.
    EXPECT_EQ(memo->GetSelStart(), 5);
}

// The published input events fire before the editor acts, and may keep it from acting.
TEST_F(MemoInput, KeyAndMouseEventsComeBeforeTheEditorActs)
{
    setText(QStringLiteral("abc\r\ndef"));
    QStringList log;
    memo->OnKeyDown = [&](TCodeMemo *sender, QKeyEvent *event, bool &handled) {
        EXPECT_EQ(sender, memo.get());
        log << QStringLiteral("down %1 at %2").arg(event->key()).arg(memo->GetSelStart());
        // Setting handled for Delete keeps the editor from acting on that key.
        handled = event->key() == Qt::Key_Delete;
    };
    // The handler may change the text before it is typed: clearing it swallows the key, and
    // replacing it types the replacement.
    memo->OnKeyPress = [&](TCodeMemo *, QString &text) {
        log << QStringLiteral("press %1 at %2").arg(text).arg(memo->GetSelStart());
        if (text == QStringLiteral("q"))
            text.clear(); // swallowed
        else if (text == QStringLiteral("x"))
            text = QStringLiteral("yz"); // typed instead
    };
    memo->OnKeyUp
        = [&](TCodeMemo *, QKeyEvent *event) { log << QStringLiteral("up %1").arg(event->key()); };
    key(Qt::Key_Right);
    key(Qt::Key_Delete); // handled by the OnKeyDown handler: nothing deleted
    type(QStringLiteral("q"));
    type(QStringLiteral("x"));
    // Right moves the caret to 1. Delete was handled, "q" was swallowed, and "x" became "yz"
    // inserted at 1.
    EXPECT_EQ(text(), QStringLiteral("ayzbc\r\ndef"));
    // For each key the order is down, press, up. Right and Delete carry no text, so they log no
    // press.
    EXPECT_EQ(log,
        QStringList({ QStringLiteral("down %1 at 0").arg(Qt::Key_Right),
            QStringLiteral("up %1").arg(Qt::Key_Right),
            QStringLiteral("down %1 at 1").arg(Qt::Key_Delete),
            QStringLiteral("up %1").arg(Qt::Key_Delete),
            QStringLiteral("down %1 at 1").arg(Qt::Key_Q), QStringLiteral("press q at 1"),
            QStringLiteral("up %1").arg(Qt::Key_Q), QStringLiteral("down %1 at 1").arg(Qt::Key_X),
            QStringLiteral("press x at 1"), QStringLiteral("up %1").arg(Qt::Key_X) }));

    // Mouse: the handler sees the caret where it was; the editor moves it afterwards.
    setText(QStringLiteral("abc\r\ndef"));
    log.clear();
    memo->OnMouseDown = [&](TCodeMemo *, QMouseEvent *event) {
        log << QStringLiteral("mouse down %1 at %2")
                   .arg(int(event->type()))
                   .arg(memo->GetSelStart());
    };
    memo->OnMouseMove = [&](TCodeMemo *, QMouseEvent *) {
        log << QStringLiteral("mouse move at %1").arg(memo->GetSelStart());
    };
    memo->OnMouseUp = [&](TCodeMemo *, QMouseEvent *) {
        log << QStringLiteral("mouse up at %1").arg(memo->GetSelStart());
    };
    memo->OnAfterMouseDown = [&](TCodeMemo *, QMouseEvent *) {
        log << QStringLiteral("after down at %1").arg(memo->GetSelStart());
    };
    memo->SetSelStart(0);
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(6));
    QTest::mouseMove(memo->viewport(), pointOf(7));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(7));
    ASSERT_GE(log.size(), 4);
    // OnMouseDown runs before the caret moves, so it still sees 0. OnAfterMouseDown sees the caret
    // at the press point, 6.
    EXPECT_EQ(log[0], QStringLiteral("mouse down %1 at 0").arg(int(QEvent::MouseButtonPress)));
    EXPECT_EQ(log[1], QStringLiteral("after down at 6"));
    EXPECT_EQ(log[2], QStringLiteral("mouse move at 6"));
    EXPECT_EQ(log.back(), QStringLiteral("mouse up at 7"));
    log.clear();
    // A double click calls OnMouseDown again with a double-click event type.
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(1));
    const QString dblClick = QStringLiteral("mouse down %1 ").arg(int(QEvent::MouseButtonDblClick));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString &l) {
        return l.startsWith(dblClick);
    })) << log.join(u'|').toStdString();
    // The release ends the word drag that the double click started.
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(1));
}
