// The one replacement through which every change of text goes, and undo and redo over it.
#include "EditorTestSupport.h"

#include "classlib/ListErrors.h"
#include "editor/StyleCodes.h"

#include <gtest/gtest.h>

#include <random>

using namespace qd;
using namespace qd::test;

namespace {

// Each of these is a one-character string holding a single style code. The tests splice them into
// text, and with static formatting on the document treats them as style toggles that open and
// close.
const QString B = QString(QChar(scBold));
const QString I = QString(QChar(scItalic));

TEST(Replace, CrSplitsParagraphsAndALoneLfStaysACharacter)
{
    struct Case {
        QString text;
        qint64 paragraphs;
        qint64 length;
    };
    // A break counts as two characters whether it was typed as CR or as CR LF. So "x\ry" and
    // "x\r\ny" both give length 4, "\r\r" gives three paragraphs and length 4, and "x\n\ry" gives
    // 5, because the LF is one ordinary character.
    const Case cases[] = {
        { QStringLiteral("x\ry"), 2, 4 },
        { QStringLiteral("x\r\ny"), 2, 4 },
        { QStringLiteral("x\ny"), 1, 3 },
        { QStringLiteral("x\n\ry"), 2, 5 },
        { QStringLiteral("\r\r"), 3, 4 },
    };
    for (const Case &c : cases) {
        CodeDocument doc;
        doc.ReplaceSel(c.text);
        EXPECT_EQ(doc.ParagraphCount(), c.paragraphs) << c.text.toStdString();
        EXPECT_EQ(doc.TextLength(), c.length) << c.text.toStdString();
        // The caret ends just after the inserted text, so the selection start equals the new
        // length.
        EXPECT_EQ(doc.GetSelStart(), c.length);
        doc.Check();
    }
    CodeDocument doc;
    // The lone LF stays inside the single paragraph's own text.
    doc.ReplaceSel(QStringLiteral("x\ny"));
    EXPECT_EQ(doc.GetParagraphText(0), QStringLiteral("x\ny"));
}

TEST(Replace, NothingSelectedAndNothingToInsertChangesNothing)
{
    CodeDocument doc;
    int changes = 0;
    doc.OnChange = [&](CodeDocument *) { ++changes; };
    // An empty replacement with nothing selected must not set Modified, push an undo record or
    // fire OnChange. The first real insertion then fires exactly one change.
    doc.ReplaceSel(QString());
    EXPECT_FALSE(doc.Modified());
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(changes, 0);
    doc.ReplaceSel(QStringLiteral("a"));
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(changes, 1);
}

TEST(Replace, EventsSeeTheTextAndTheChangedRange)
{
    CodeDocument doc;
    setText(doc, QStringLiteral("hello world"));
    // OnBeforeChange may rewrite the text about to go in; here it upper-cases it before insertion.
    doc.OnBeforeChange = [](CodeDocument *, QString &text) { text = text.toUpper(); };
    qint64 parsedFrom = -1, parsedTo = -1;
    doc.OnParse = [&](CodeDocument *, qint64 from, qint64 to) {
        parsedFrom = from;
        parsedTo = to;
    };
    // This replaces "world" (6..11) with ten characters, counting the break as two. OnParse
    // therefore reports the range 6 to 6 + 10 = 16.
    replace(doc, 6, 11, QStringLiteral("there\r\nall"));
    EXPECT_EQ(doc.Text(), QStringLiteral("hello THERE\r\nALL"));
    EXPECT_EQ(parsedFrom, 6);
    EXPECT_EQ(parsedTo, 16);
}

TEST(Replace, ANulInsideALineSurvivesCopyReplaceAndUndo)
{
    CodeDocument doc;
    const QString withNul = QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd");
    doc.ReplaceSel(withNul + QStringLiteral("\r\nline two"));
    EXPECT_EQ(doc.GetParagraphText(0), withNul);
    // GetTextRange is end-exclusive: 1..4 gives characters 1, 2 and 3, which are "b", NUL and "c".
    EXPECT_EQ(doc.GetTextRange(1, 4), QStringLiteral("b") + QChar(u'\0') + QStringLiteral("c"));
    EXPECT_EQ(doc.CharAt(2), u'\0');

    // The range 0..7 covers the five characters of the first line plus its two-character break, so
    // the two paragraphs join into "x" NUL "line two".
    replace(doc, 0, 7, QStringLiteral("x") + QChar(u'\0'));
    EXPECT_EQ(doc.Text(), QStringLiteral("x") + QChar(u'\0') + QStringLiteral("line two"));
    doc.Undo();
    EXPECT_EQ(doc.Text(), withNul + QStringLiteral("\r\nline two"));
    doc.Redo();
    // After redo the text is 2 + 8 = 10 characters.
    EXPECT_EQ(doc.TextLength(), 10);
    doc.Undo();
    doc.SelectAll();
    EXPECT_EQ(doc.GetSelText(), withNul + QStringLiteral("\r\nline two"));
    doc.Check();
}

TEST(Replace, TooLongAParagraphLeavesTextAndUndoUntouched)
{
    TTextLimits limits;
    // After the typed x, paragraph 0 is "abxcdef", 7 of the 8 allowed. Inserting "123" would make
    // it 10. Inserting "1\r\n123456789" would leave a second paragraph of 14.
    limits.MaxParagraphLength = 8;
    CodeDocument doc(limits);
    setText(doc, QStringLiteral("abcdef\r\ngh"));
    typeAt(doc, 2, QStringLiteral("x"));
    const qint64 records = doc.UndoList().Count();
    for (const QString &text : { QStringLiteral("123"), QStringLiteral("1\r\n123456789") }) {
        doc.SetSelStart(2);
        try {
            doc.ReplaceSel(text);
            FAIL() << "an over-long paragraph was accepted";
        } catch (const Exception &e) {
            // Both attempts throw "Text too long" before anything changes. The text, the undo
            // count and the update count are all as they were.
            EXPECT_EQ(e.Message(), QStringLiteral("Text too long"));
        }
        EXPECT_EQ(doc.Text(), QStringLiteral("abxcdef\r\ngh"));
        EXPECT_EQ(doc.UndoList().Count(), records);
        EXPECT_EQ(doc.UpdateCount(), 0);
    }
    doc.Undo(); // undoes the typed x, not a replacement that never happened
    EXPECT_EQ(doc.Text(), QStringLiteral("abcdef\r\ngh"));
    EXPECT_FALSE(doc.CanUndo());
    doc.Check();
}

// --- undo records and merging

TEST(Undo, TypingIsOneStepAndMovingTheCaretSplitsIt)
{
    CodeDocument doc;
    // Three keys typed in a row merge into one undo record.
    typeAt(doc, 0, QStringLiteral("abc"));
    EXPECT_EQ(doc.UndoList().Count(), 1);
    doc.Undo();
    EXPECT_EQ(doc.Text(), QString());
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_TRUE(doc.CanRedo());
    doc.Redo();
    EXPECT_EQ(doc.Text(), QStringLiteral("abc"));

    CodeDocument split;
    typeAt(split, 0, QStringLiteral("ab"));
    // Moving the caret between keys ends the merge, even though it comes back to the same place.
    // So "c" gets a record of its own.
    split.SetSelStart(1); // caret moved between the keys
    split.SetSelStart(2);
    split.ReplaceSel(QStringLiteral("c"));
    EXPECT_EQ(split.UndoList().Count(), 2);
    split.Undo();
    EXPECT_EQ(split.Text(), QStringLiteral("ab"));
    split.Undo();
    EXPECT_EQ(split.Text(), QString());
}

TEST(Undo, ASelectionReplacedByTypingComesBackAndRedoTypesItAgain)
{
    CodeDocument doc;
    setText(doc, QStringLiteral("one two three"));
    doc.SetSelStart(4);
    doc.SetSelLength(3);
    doc.ReplaceSel(QStringLiteral("2"));
    // Typing that goes on after a selection was replaced joins the same record. One undo brings
    // back "two", and redo types "2!" again.
    doc.ReplaceSel(QStringLiteral("!")); // typing goes on: merges
    EXPECT_EQ(doc.Text(), QStringLiteral("one 2! three"));
    EXPECT_EQ(doc.UndoList().Count(), 1);
    doc.Undo();
    EXPECT_EQ(doc.Text(), QStringLiteral("one two three"));
    doc.Redo();
    EXPECT_EQ(doc.Text(), QStringLiteral("one 2! three"));
    EXPECT_FALSE(doc.CanRedo());
}

TEST(Undo, EmptyListAndEndedRedoHistoryDoNothing)
{
    CodeDocument doc;
    setText(doc, QStringLiteral("abc"));
    // Right after setText, undo and redo leave the text as it is.
    doc.Undo();
    doc.Redo();
    EXPECT_EQ(doc.Text(), QStringLiteral("abc"));
    typeAt(doc, 3, QStringLiteral("d"));
    doc.Undo();
    // A new edit after an undo drops the redo history, so the Redo that follows changes nothing.
    typeAt(doc, 0, QStringLiteral("x")); // a new edit ends the redo history
    EXPECT_FALSE(doc.CanRedo());
    doc.Redo();
    EXPECT_EQ(doc.Text(), QStringLiteral("xabc"));
}

TEST(Undo, ALimitSmallerThanADeletionLeavesNothingToUndo)
{
    CodeDocument doc;
    setText(doc, QString(300, QChar(u'z')));
    // The undo space is capped at 100. The two small typed records fit under it.
    doc.SetUndoMaxSpace(100);
    typeAt(doc, 0, QStringLiteral("ab"));
    typeAt(doc, 100, QStringLiteral("c"));
    EXPECT_EQ(doc.UndoList().Count(), 2);
    // Deleting 200 characters would need a record larger than the whole cap. The list is emptied
    // completely rather than kept partly, and the text drops from 303 to 103.
    replace(doc, 10, 210, QString());
    EXPECT_EQ(doc.UndoList().Count(), 0);
    EXPECT_EQ(doc.UndoList().Bytes(), 0);
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(doc.TextLength(), 103);
}

TEST(Undo, ARemovedTextNoRecordCanHoldClearsUndoInsteadOfCuttingIt)
{
    TTextLimits limits;
    // The record in GetAndDeleteUndoRecord holds "bc" and the list counts 15 bytes, which is 13
    // plus the two removed characters. A limit of 13 + 10 therefore admits exactly ten removed
    // characters.
    limits.MaxUndoRecordSize = 13 + 10;
    CodeDocument doc(limits);
    setText(doc, QStringLiteral("0123456789abcdefghijKLMNO"));
    typeAt(doc, 0, QStringLiteral("x"));
    // This removes "0123456789" after the typed x, leaving "xabcdefghijKLMNO".
    replace(doc, 1, 11, QString()); // ten characters: fits exactly
    EXPECT_EQ(doc.UndoList().Count(), 2);
    // Removing "xabcdefghij" is eleven characters, one too many for any record. The edit still
    // happens, but undo is cleared rather than given a shortened record.
    replace(doc, 0, 11, QString()); // eleven: no record could restore them
    EXPECT_EQ(doc.Text(), QStringLiteral("KLMNO"));
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(doc.UndoList().Count(), 0);
    doc.Undo();
    EXPECT_EQ(doc.Text(), QStringLiteral("KLMNO"));
}

TEST(Undo, MaxLevelDeletesTheOldestAndIsBounded)
{
    CodeDocument doc;
    for (int i = 0; i < 5; ++i)
        typeAt(doc, doc.TextLength(), QString::number(i));
    doc.Undo();
    EXPECT_EQ(doc.UndoList().Index(), 4);
    // Shrinking the level to 2 drops the oldest records. The index keeps pointing after the same
    // newest record, and the text "0123" is left untouched.
    doc.SetUndoMaxLevel(2);
    EXPECT_EQ(doc.UndoList().Count(), 2);
    EXPECT_EQ(doc.UndoList().Index(), 2);
    // A level this large is refused with EListError, and the previous level of 2 stays.
    EXPECT_THROW(doc.SetUndoMaxLevel(134217728), EListError);
    EXPECT_EQ(doc.UndoMaxLevel(), 2);
    // A level of zero empties the list, but again leaves the text alone.
    doc.SetUndoMaxLevel(0);
    EXPECT_EQ(doc.UndoList().Count(), 0);
    EXPECT_EQ(doc.Text(), QStringLiteral("0123"));
}

TEST(Undo, GetAndDeleteUndoRecord)
{
    CodeDocument doc;
    setText(doc, QStringLiteral("abcdef"));
    // Replacing "bc" (1..3) with "XYZ" records Start 1 and End 4, which is the end of the inserted
    // text, and keeps the removed "bc" for undo.
    replace(doc, 1, 3, QStringLiteral("XYZ"));
    const TUndoRecord &record = doc.GetUndoRecord(0);
    EXPECT_EQ(record.Start, 1);
    EXPECT_EQ(record.End, 4);
    EXPECT_EQ(record.Text, QStringLiteral("bc"));
    EXPECT_EQ(doc.UndoList().Bytes(), 15);
    // Deleting the only record brings the index and byte count back to zero. Asking for record 0
    // afterwards throws ERangeError.
    doc.DeleteUndoRecord(0);
    EXPECT_EQ(doc.UndoList().Index(), 0);
    EXPECT_EQ(doc.UndoList().Bytes(), 0);
    EXPECT_THROW(doc.GetUndoRecord(0), ERangeError);
}

TEST(Undo, TypingAfterUndoEndsTheRedoHistory)
{
    CodeDocument doc;
    typeAt(doc, 0, QStringLiteral("ab"));
    doc.Undo();
    // Typing after an undo replaces the undone record instead of adding to it or merging, so one
    // undo empties the text.
    typeAt(doc, 0, QStringLiteral("cd"));
    EXPECT_EQ(doc.UndoList().Count(), 1);
    doc.Undo();
    EXPECT_EQ(doc.Text(), QString());
}

// --- style codes

TEST(StyleCodes, AnOpenedStyleIsClosedAfterTheInsertedText)
{
    CodeDocument pasted;
    setText(pasted, QStringLiteral("xy"));
    pasted.SetSelStart(1);
    // An opened bold code gets a closing code after the inserted text, so "y" keeps its old style.
    // The caret lands at 1 + 1 + 3 + 1 = 6, after that closing code.
    pasted.ReplaceSel(B + QStringLiteral("abc"));
    EXPECT_EQ(
        pasted.Text(), QStringLiteral("x") + B + QStringLiteral("abc") + B + QStringLiteral("y"));
    EXPECT_EQ(pasted.GetSelStart(), 6); // after the new text, closing code included
    pasted.Check();
}

TEST(StyleCodes, ALoneCodeLeavesTheTextAsItWasAndUndoesInOneStep)
{
    CodeDocument doc;
    setText(doc, QStringLiteral("xy"));
    doc.SetSelStart(1);
    // A code with no text to style leaves the text unchanged and the caret at 1. Undo then reports
    // nothing left to undo, and redo also changes nothing.
    doc.ReplaceSel(B);
    EXPECT_EQ(doc.Text(), QStringLiteral("xy"));
    EXPECT_EQ(doc.GetSelStart(), 1);
    doc.Undo();
    EXPECT_EQ(doc.Text(), QStringLiteral("xy"));
    EXPECT_FALSE(doc.CanUndo());
    doc.Redo();
    EXPECT_EQ(doc.Text(), QStringLiteral("xy"));
    doc.Check();
}

TEST(StyleCodes, DeletingOneCodeOfAPairKeepsTheFollowingTextsStyle)
{
    CodeDocument doc;
    setText(doc, QStringLiteral("a") + B + QStringLiteral("bc") + B + QStringLiteral("d"));
    // Removing "a" and the opening code would leave "bc" plain and swap the style of what follows.
    // Instead the text comes out with a code again before "bc", so "bc" stays bold and "d" plain.
    replace(doc, 0, 2, QString()); // "a" and the opening code
    EXPECT_EQ(doc.Text(), B + QStringLiteral("bc") + B + QStringLiteral("d"));
    doc.Undo();
    EXPECT_EQ(doc.Text(), QStringLiteral("a") + B + QStringLiteral("bc") + B + QStringLiteral("d"));
}

TEST(StyleCodes, WithoutStaticFormattingCodesAreOrdinaryCharacters)
{
    CodeDocument doc;
    // With static formatting off, codes are stored as given: no closing code is added and no pair
    // is merged.
    doc.SetStaticFormat(false);
    doc.ReplaceSel(B + B + I);
    EXPECT_EQ(doc.Text(), B + B + I);
}

TEST(StyleCodes, ReplayRestoresAdjacentCodesExactly)
{
    CodeDocument doc;
    const QString original = QStringLiteral("a") + B + B + I + QStringLiteral("b");
    doc.SetStaticFormat(false);
    // This loads redundant adjacent codes while static formatting is off. Undo of a later edit,
    // made with formatting on, must give them back character for character.
    setText(doc, original); // loaded with redundant codes
    doc.SetStaticFormat(true);
    replace(doc, 0, 1, QStringLiteral("z"));
    doc.Undo();
    EXPECT_EQ(doc.Text(), original);
}

TEST(StyleCodes, Routines)
{
    EXPECT_EQ(StripStyleCodes(QStringLiteral("a") + B), QStringLiteral("a"));
    EXPECT_EQ(StripStyleCodes(B), QString());
    // Tab and the character 0x10 are kept by StripStyleCodes.
    EXPECT_EQ(StripStyleCodes(QStringLiteral("\t\x10")), QStringLiteral("\t\x10"));
    quint8 style = 0;
    // ToggleStyle returns true for a style code and flips its bit. For any other character it
    // returns false and leaves the style unchanged.
    EXPECT_TRUE(ToggleStyle(style, scUnderline));
    EXPECT_EQ(style, StyleUnderline);
    EXPECT_FALSE(ToggleStyle(style, u'x'));
    EXPECT_EQ(style, StyleUnderline);
    // "a" is at column 0, "b" at 1, and the tab reaches column 8, so column 8 is character index
    // 3. A leading code takes no column but shifts the index to 4.
    EXPECT_EQ(CharIndexOfColumn(u"ab\tc", 8, 8, true), 3);
    EXPECT_EQ(CharIndexOfColumn(QString(B + QStringLiteral("ab\tc")), 8, 8, true), 4);
    EXPECT_EQ(CharIndexOfColumn(QString(B + QStringLiteral("ab\tc")), 8, 8, false), 4);
    // "ab" reaches column 2, three short of 5. With "ab\tc" the tab reaches column 8, so there is
    // no shortfall.
    EXPECT_EQ(ColumnShortfall(u"ab", 5, 8, true), 3);
    EXPECT_EQ(ColumnShortfall(u"ab\tc", 8, 8, true), 0);
}

// --- options

TEST(Options, DiscardTrailingSpacesDropsBlanksBeforeABreak)
{
    CodeDocument doc;
    setText(doc, QStringLiteral("abc  "));
    doc.SetOptions(doc.Options() | cmoDiscardTrailingSpaces);
    doc.SetSelStart(5);
    // Breaking the line after "abc  " drops the two trailing blanks. Undo and redo restore and
    // drop them as one step.
    doc.ReplaceSel(QStringLiteral("\r\n"));
    EXPECT_EQ(doc.Text(), QStringLiteral("abc\r\n"));
    doc.Undo();
    EXPECT_EQ(doc.Text(), QStringLiteral("abc  "));
    doc.Redo();
    EXPECT_EQ(doc.Text(), QStringLiteral("abc\r\n"));
    // Blanks before text that goes on stay.
    typeAt(doc, 0, QStringLiteral("x \t"));
    EXPECT_EQ(doc.GetParagraphText(0), QStringLiteral("x \tabc"));
}

TEST(Options, PutExtraSpacesPadsUpToTheVirtualColumn)
{
    CodeDocument doc;
    doc.SetOptions(doc.Options() | cmoPutExtraSpaces);
    setText(doc, QStringLiteral("ab"));
    doc.SetSelStart(2);
    doc.SetVirtualColumn(3);
    // With cmoPutExtraSpaces, the virtual column of 3 past the end of "ab" becomes three spaces
    // before "x". The virtual column is reset to 0 afterwards.
    doc.SetSelText(QStringLiteral("x"));
    EXPECT_EQ(doc.Text(), QStringLiteral("ab   x"));
    EXPECT_EQ(doc.VirtualColumn(), 0);
}

TEST(Replace, AColumnBlockIsCutFromEveryLineAndUndoneInOneStep)
{
    CodeDocument doc;
    setText(doc, QStringLiteral("abcdef\r\nab\r\n\tabcdef"));
    doc.SetSelStart(0);
    doc.SetSelLength(doc.TextLength());
    doc.SetColumnBlock(true, 4, 1);
    // Here the block cuts "bcd" from the first line and "b" from the short second line. The third
    // line's tab spans the block's columns, so nothing is cut there and "#" goes in before the
    // tab. The block flag is cleared afterwards, and undo and redo each take one step.
    doc.ReplaceSel(QStringLiteral("#"));
    EXPECT_EQ(doc.Text(), QStringLiteral("aef\r\na\r\n#\tabcdef"));
    EXPECT_FALSE(doc.ColumnSelection());
    doc.Undo();
    EXPECT_EQ(doc.Text(), QStringLiteral("abcdef\r\nab\r\n\tabcdef"));
    doc.Redo();
    EXPECT_EQ(doc.Text(), QStringLiteral("aef\r\na\r\n#\tabcdef"));
}

// --- selection

TEST(Selection, LengthGrowsFromTheCaretWhichStays)
{
    CodeDocument doc;
    setText(doc, QStringLiteral("0123456789"));
    doc.SetSelStart(5);
    // A negative length extends backward from the caret, which stays at 5: this selects 2..5,
    // "234".
    doc.SetSelLength(-3);
    EXPECT_EQ(doc.GetSelStart(), 5);
    EXPECT_EQ(doc.SelStartNav().Position(), 2);
    EXPECT_EQ(doc.GetSelText(), QStringLiteral("234"));
    // The length is clamped to the end of the text (5 here), and a negative start is clamped to 0.
    doc.SetSelLength(100);
    EXPECT_EQ(doc.SelLength(), 5);
    EXPECT_EQ(doc.GetSelText(), QStringLiteral("56789"));
    doc.SetSelStart(-5);
    EXPECT_EQ(doc.GetSelStart(), 0);
    // SelectAll leaves the caret at the end with a negative length, so ClearSelection then deletes
    // the whole text.
    doc.SelectAll();
    EXPECT_EQ(doc.GetSelStart(), 10);
    EXPECT_EQ(doc.SelLength(), -10);
    doc.ClearSelection();
    EXPECT_EQ(doc.TextLength(), 0);
    doc.Check();
}

TEST(Formatting, UpdateBracketsDeferReformatting)
{
    CodeDocument doc;
    FixedWidthMeasurer measurer(7, 12);
    doc.SetMeasurer(&measurer);
    int changes = 0;
    doc.OnChange = [&](CodeDocument *) { ++changes; };
    // Inside the update bracket, edits neither fire OnChange nor format paragraphs. EndUpdate does
    // both once.
    doc.BeginUpdate();
    doc.ReplaceSel(QStringLiteral("ab\tc \r\nxyz"));
    // "!" goes in after "xyz", so paragraph 0 is still "ab\tc ".
    doc.ReplaceSel(QStringLiteral("!"));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(doc.Paragraphs().Record(0)->Formatted);
    doc.EndUpdate();
    EXPECT_EQ(changes, 1);
    const TParagraph *p = doc.Paragraphs().Record(0);
    EXPECT_TRUE(p->Formatted);
    // At 7 pixels per character the tab reaches column 8 (56) and "c" adds 7. FullWidth also
    // counts the trailing blank: 56 + 14.
    EXPECT_EQ(p->FirstLine.Width, 7 * 8 + 7); // the tab reaches column 8, then "c"
    EXPECT_EQ(p->FirstLine.FullWidth, 7 * 8 + 14);
    EXPECT_EQ(doc.DirtyLast(), -1);
    doc.Check();
}

// Measures like FixedWidthMeasurer but does not say so, so every line is measured run by run.
class RunByRunMeasurer : public FixedWidthMeasurer {
public:
    using FixedWidthMeasurer::FixedWidthMeasurer;
    // Returning 0 makes the formatter measure each line run by run. The widths stay the same as
    // the parent's, so both ways of measuring must agree.
    int FixedPitch() const override { return 0; }
};

TEST(Formatting, CountedWidthsAgreeWithRunByRunMeasuring)
{
    // Lines counted by characters (the fixed-pitch way) must measure as lines measured run by run:
    // runs longer than eight plain characters, blanks and tabs at either end, style codes with
    // static formatting on and off, control characters, NUL and characters above U+7FFF.
    const char16_t alphabet[] = { u'a', u'Z', u' ', u'\t', scBold, scUnderline, u'\n', 16, 0, 0x7F,
        0x8000, 0xFFFF, 0x4E2D, u'!', u'~' };
    FixedWidthMeasurer counted(7, 12);
    RunByRunMeasurer runByRun(7, 12);
    // A fixed seed makes every round, and any failing one, repeat exactly.
    std::mt19937 rng(30);
    for (int round = 0; round < 400; ++round) {
        QString text;
        // Lengths run from 0 to 69, so empty text is covered too.
        const int length = int(rng() % 70);
        for (int i = 0; i < length; ++i) {
            // Long plain runs most of the time, so the eight-at-a-time counting is exercised.
            const bool plain = rng() % 4 != 0;
            text += QChar(plain ? char16_t(u'a' + rng() % 26)
                                : alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]))]);
        }
        for (bool staticFormat : { true, false }) {
            CodeDocument a;
            CodeDocument b;
            a.SetMeasurer(&counted);
            b.SetMeasurer(&runByRun);
            for (CodeDocument *doc : { &a, &b }) {
                doc->SetStaticFormat(staticFormat);
                // Tab stops cycle through 1 to 9 across the rounds.
                doc->SetTabStops(int(1 + round % 9));
                // Both documents get the same text, flags and tab stops, so the measurer is the
                // only difference between them.
                doc->ReplaceSel(
                    text, CodeDocument::rfNoStyleRestore | CodeDocument::rfNoCodeCleanup);
            }
            // Only the first display line of paragraph 0 is compared: its width, its full width
            // and where it ends.
            const TLineRecord &x = a.Paragraphs().Record(0)->FirstLine;
            const TLineRecord &y = b.Paragraphs().Record(0)->FirstLine;
            ASSERT_EQ(x.Width, y.Width) << round << " " << staticFormat;
            ASSERT_EQ(x.FullWidth, y.FullWidth) << round << " " << staticFormat;
            ASSERT_EQ(x.EndOffset, y.EndOffset);
        }
    }
}

} // namespace
