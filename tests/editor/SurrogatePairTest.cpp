// Characters of two UTF-16 units (emoji, musical symbols, rare CJK) must move, select, delete and
// save as one character: splitting one leaves a lone surrogate, which is written as U+FFFD.
#include "MemoWidgetFixture.h"
#include "editor/CodeMemo.h"
#include "editor/CodeMemoInput.h"
#include "editor/StyleCodes.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qd;

namespace {

// "E" in a case's text stands for U+1F600 (two units), "G" for U+1D11E.
QString expand(const char *pattern)
{
    QString out = QString::fromUtf8(pattern);
    out.replace(u'E', QString::fromUcs4(U"\U0001F600"));
    out.replace(u'G', QString::fromUcs4(U"\U0001D11E"));
    return out;
}

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (text.at(i).isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

using PairInput = test::MemoWidgetFixture;

struct KeyCase {
    const char *name;
    const char *text; // CR LF between paragraphs
    qint64 caret; // in UTF-16 units
    int key;
    Qt::KeyboardModifiers mods;
    const char *expectText;
    qint64 expectCaret;
    const char *expectSelection;
};

const KeyCase keyCases[] = {
    // At a paragraph's start.
    { "right over a pair at the start", "Eb", 0, Qt::Key_Right, {}, "Eb", 2, "" },
    { "left back to the start", "Eb", 2, Qt::Key_Left, {}, "Eb", 0, "" },
    { "backspace after a pair at the start", "Eb", 2, Qt::Key_Backspace, {}, "b", 0, "" },
    { "delete before a pair at the start", "Eb", 0, Qt::Key_Delete, {}, "b", 0, "" },
    { "shift+right selects the whole pair", "Eb", 0, Qt::Key_Right, Qt::ShiftModifier, "Eb", 2,
        "E" },
    { "left from the next paragraph's pair", "x\r\nEy", 5, Qt::Key_Left, {}, "x\r\nEy", 3, "" },
    { "right from the line break onto the pair", "x\r\nEy", 3, Qt::Key_Right, {}, "x\r\nEy", 5,
        "" },
    // In a paragraph's middle.
    { "left over a pair in the middle", "aEb", 3, Qt::Key_Left, {}, "aEb", 1, "" },
    { "right over a pair in the middle", "aEb", 1, Qt::Key_Right, {}, "aEb", 3, "" },
    { "backspace after a pair in the middle", "aEb", 3, Qt::Key_Backspace, {}, "ab", 1, "" },
    { "delete before a pair in the middle", "aEb", 1, Qt::Key_Delete, {}, "ab", 1, "" },
    { "shift+left selects the whole pair", "aEb", 3, Qt::Key_Left, Qt::ShiftModifier, "aEb", 1,
        "E" },
    { "two pairs side by side, right", "EG", 2, Qt::Key_Right, {}, "EG", 4, "" },
    { "two pairs side by side, backspace", "EG", 4, Qt::Key_Backspace, {}, "E", 2, "" },
    { "ctrl+left over a word of pairs", "ab EGE", 9, Qt::Key_Left, Qt::ControlModifier, "ab EGE", 3,
        "" },
    { "ctrl+right over a word of pairs", "EGE cd", 0, Qt::Key_Right, Qt::ControlModifier, "EGE cd",
        7, "" },
    { "ctrl+backspace removes a word of pairs", "ab EG", 7, Qt::Key_Backspace, Qt::ControlModifier,
        "ab ", 3, "" },
    // At a paragraph's end.
    { "left from the end over a pair", "aE", 3, Qt::Key_Left, {}, "aE", 1, "" },
    { "backspace at the end after a pair", "aE\r\nz", 3, Qt::Key_Backspace, {}, "a\r\nz", 1, "" },
    { "delete of the last pair of a paragraph", "aE\r\nz", 1, Qt::Key_Delete, {}, "a\r\nz", 1, "" },
    { "shift+end from before a final pair", "aE", 1, Qt::Key_End, Qt::ShiftModifier, "aE", 3, "E" },
};

TEST_F(PairInput, KeysTreatAPairAsOneCharacter)
{
    for (const KeyCase &c : keyCases) {
        SCOPED_TRACE(c.name);
        setText(expand(c.text));
        memo->SetSelStart(c.caret);
        ASSERT_EQ(memo->GetSelStart(), c.caret);
        key(c.key, c.mods);
        EXPECT_EQ(memo->Text(), expand(c.expectText));
        EXPECT_EQ(memo->GetSelStart(), c.expectCaret);
        EXPECT_EQ(memo->GetSelText(), expand(c.expectSelection));
        EXPECT_FALSE(hasLoneSurrogate(memo->Text()));
        memo->Check();
    }
}

// The issue's own sequence: from the end of "aEb", Left twice, then every editing key.
TEST_F(PairInput, LeftTwiceFromTheEndNeverStopsInsideThePair)
{
    setText(expand("aEb"));
    key(Qt::Key_End);
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(memo->GetSelStart(), 1);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(memo->GetSelText(), expand("E"));
    key(Qt::Key_End);
    key(Qt::Key_Left);
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo->Text(), QStringLiteral("ab"));
    memo->Undo();
    EXPECT_EQ(memo->Text(), expand("aEb"));
}

// Typing over a pair in overwrite mode replaces the whole character, and a typed pair replaces
// one character.
TEST_F(PairInput, OverwriteReplacesWholeCharacters)
{
    setText(expand("aEb"));
    memo->SetSelStart(1);
    key(Qt::Key_Insert);
    ASSERT_TRUE(memo->Overwrite());
    QTest::keyClicks(memo.get(), QStringLiteral("z"));
    EXPECT_EQ(memo->Text(), QStringLiteral("azb"));
    memo->SetSelStart(2);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, expand("G"));
    QApplication::sendEvent(memo.get(), &press);
    EXPECT_EQ(memo->Text(), expand("azG"));
}

// Positions from outside the keys (a program's SetSelStart, SetSelLength) cannot split a pair.
TEST_F(PairInput, SelectionCallsKeepPairsWhole)
{
    setText(expand("aEb"));
    memo->SetSelStart(2);
    EXPECT_EQ(memo->GetSelStart(), 1);
    memo->SetSelStart(0);
    memo->SetSelLength(2);
    EXPECT_EQ(memo->GetSelText(), expand("aE"));
    memo->SetSelStart(4);
    memo->SetSelLength(-2);
    EXPECT_EQ(memo->GetSelText(), expand("Eb"));
}

// Every point of a line maps to a position between characters: clicks, drops and vertical moves
// go through this mapping.
TEST_F(PairInput, PointsNeverMapInsideAPair)
{
    setText(expand("aEEbGGc\r\nEEEEEEE"));
    for (int line = 0; line < 2; ++line) {
        const int y = memo->LineToY(line) + memo->LineHeightPx() / 2;
        for (int x = 0; x < 200; ++x) {
            const qint64 pos = memo->Input().positionAt(QPoint(x, y), false);
            ASSERT_FALSE(memo->SplitsPair(pos)) << "x " << x << " line " << line;
        }
    }
    // Down from after the third pair of line 2 and back up lands between characters.
    memo->SetSelStart(memo->ParagraphStart(1) + 6);
    key(Qt::Key_Up);
    EXPECT_FALSE(memo->SplitsPair(memo->GetSelStart()));
    key(Qt::Key_Down);
    EXPECT_EQ(memo->GetSelStart(), memo->ParagraphStart(1) + 6);
}

TEST(PairColumns, ColumnMappingCountsAPairAsOneColumn)
{
    const QString text = expand("aEbG\tc");
    struct Case {
        qint64 column;
        qint64 index;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 3 }, { 3, 4 }, { 4, 6 }, { 8, 7 }, { 9, 8 } };
    for (const Case &c : cases) {
        EXPECT_EQ(CharIndexOfColumn(text, c.column, 8, false), c.index) << c.column;
        if (c.index < text.size()) {
            EXPECT_EQ(ColumnOfCharIndex(text, c.index, 8, false), c.column) << c.index;
        }
    }
    // No column lands between the two units.
    for (qint64 col = 0; col < 12; ++col) {
        const qint64 i = CharIndexOfColumn(text, col, 8, false);
        EXPECT_FALSE(i > 0 && i < text.size() && text.at(i).isLowSurrogate()) << col;
    }
}

TEST_F(PairInput, ColumnBlockCutsWholePairs)
{
    memo->SetWordWrap(false);
    memo->SetOptions(memo->Options() | cmoBlockSelection);
    setText(expand("aEb\r\ncGd"));
    memo->SetSelStart(1);
    key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(memo->ColumnSelection());
    EXPECT_EQ(memo->GetSelText(), expand("E\r\nG\r\n"));
    key(Qt::Key_Delete);
    EXPECT_EQ(memo->Text(), QStringLiteral("ab\r\ncd"));
}

// Dragging a selection to a point over a pair drops it before or after the pair, never inside.
TEST_F(PairInput, DropNextToAPairKeepsItWhole)
{
    setText(expand("xy EEEE"));
    memo->SetSelStart(0);
    memo->SetSelLength(2);
    const auto pointAt = [&](qint64 position) {
        TCodeNavigator nav(memo.get());
        nav.SetPos(position);
        const int x = memo->ColumnToX(nav.ParIndex(), nav.Column(), nav.LineInPar());
        return QPoint(x, memo->LineToY(0) + memo->LineHeightPx() / 2);
    };
    // A point just right of the middle of the second pair.
    const QPoint target = (pointAt(5) + pointAt(7)) / 2 + QPoint(1, 0);
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(1));
    ASSERT_TRUE(memo->Input().DraggingText());
    QTest::mouseMove(memo->viewport(), target);
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_FALSE(hasLoneSurrogate(memo->Text()));
    EXPECT_EQ(memo->Text().size(), 11);
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("xy"));
    memo->Check();
}

// A file with such characters saves byte for byte after edits next to them.
TEST_F(PairInput, LoadEditSaveRoundTripIsByteExact)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray original = expand("aEb\r\nEG\r\n  GendE").toUtf8();
    const QString path = dir.filePath(QStringLiteral("pairs.sql"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    memo->LoadFromFile(path);
    // Next to every pair: step over it, delete the character beside it and type it again.
    memo->SetSelStart(0);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Backspace); // the first pair
    QKeyEvent typeE(QEvent::KeyPress, 0, Qt::NoModifier, expand("E"));
    QApplication::sendEvent(memo.get(), &typeE);
    key(Qt::Key_Delete); // "b"
    QTest::keyClicks(memo.get(), QStringLiteral("b"));
    key(Qt::Key_Down);
    key(Qt::Key_Home);
    key(Qt::Key_Right, Qt::ShiftModifier);
    memo->CopyToClipboard();
    memo->PasteFromClipboard(); // the pair replaced by itself
    key(Qt::Key_End);
    key(Qt::Key_Left);
    key(Qt::Key_Delete); // "G" at the paragraph's end
    QKeyEvent typeG(QEvent::KeyPress, 0, Qt::NoModifier, expand("G"));
    QApplication::sendEvent(memo.get(), &typeG);
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Backspace); // the last pair of the text
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    QApplication::sendEvent(memo.get(), &typeE);
    EXPECT_TRUE(memo->Modified());

    const QString saved = dir.filePath(QStringLiteral("saved.sql"));
    memo->SaveToFile(saved);
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.toHex(' '), original.toHex(' '));
    EXPECT_FALSE(bytes.contains("\xef\xbf\xbd"));
}

} // namespace
