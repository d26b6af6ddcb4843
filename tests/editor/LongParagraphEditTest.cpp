// Keys typed into one very long wrapped paragraph of the SQL editor (generated SQL, a one-line
// JSON literal) touch only the records and lines around the edit; the text, the colours, the
// display lines and the caret must still be what the same text loaded afresh gives, the painted
// lines deep inside the paragraph must show the colours in force there, and undo must bring
// everything back.
#include "HighlightTestSupport.h"

#include "editor/SQLEditor.h"
#include "editor/SQLHighlighting.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace qd {
namespace {

// About length characters of SQL words, strings, comments and numbers on one line.
QString longParagraph(qint64 length, unsigned seed)
{
    static const char *const words[] = { "select", "from", "where", "nvl(", "'text'", "/* c */",
        "1234", "3.5", "\"Name\"", "count(*)", "||", "col_7", "null" };
    std::mt19937 rng(seed);
    QString text;
    while (text.size() < length) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QLatin1String(words[rng() % (sizeof(words) / sizeof(words[0]))]);
    }
    text.truncate(length);
    return text;
}

std::unique_ptr<TSQLEditor> makeEditor(const QString &text)
{
    auto editor = std::make_unique<TSQLEditor>();
    editor->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    editor->SetUpdateMode(umImmediate);
    editor->SetWordWrap(true);
    editor->resize(500, 300);
    editor->show();
    editor->AddKeywords({ QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"),
        QStringLiteral("NULL"), QStringLiteral("NVL") });
    editor->SetTextBuf(text);
    editor->FormatRange(0, editor->ParagraphCount() - 1);
    editor->Highlighting().HighlightAll();
    return editor;
}

// Every display line as "start-end" offsets with its widths and records in force.
QString lineDump(CodeMemoCore &memo)
{
    QString out;
    memo.FormatRange(0, memo.ParagraphCount() - 1);
    for (qint64 par = 0; par < memo.ParagraphCount(); ++par) {
        TLinesList view(&memo.Paragraphs(), par);
        for (qint64 k = 0; k < view.Count(); ++k) {
            const TLineRecord &r = *view.Line(k);
            out += QStringLiteral("%1:%2-%3 w%4/%5 a%6\n")
                       .arg(par)
                       .arg(r.StartOffset)
                       .arg(r.EndOffset)
                       .arg(r.Width)
                       .arg(r.FullWidth)
                       .arg(r.AttrAtStart);
        }
    }
    return out;
}

// The display line (over the whole text) holding position, found from the line records alone.
qint64 lineOfPosition(CodeMemoCore &memo, qint64 position)
{
    const TParagraphsList &pars = memo.Paragraphs();
    const qint64 par = pars.ParagraphOfPos(position);
    const qint64 offset = position - pars.StartPos(par);
    TLinesList view(&memo.Paragraphs(), par);
    qint64 k = 0;
    while (k < view.Count() - 1 && view.Line(k)->EndOffset <= offset)
        ++k;
    return pars.FirstLine(par) + k;
}

struct Edit {
    const char *name;
    double at; // where in the long paragraph, as a fraction of its length
    // What is done there: characters typed, or a key pressed `presses` times, or a selection of
    // `remove` characters replaced by `insert`.
    const char *typed;
    Qt::Key key;
    int presses;
    int remove;
    const char *insert;
};

class LongParagraphEdit : public ::testing::TestWithParam<Edit> { };

TEST_P(LongParagraphEdit, GivesTheTextColoursLinesAndCaretOfAFreshLoadAndUndoesWhole)
{
    const Edit &edit = GetParam();
    const QString head = QStringLiteral("select 1 from dual;\r\n");
    const QString original = head + longParagraph(60000, 7) + QStringLiteral("\r\nfrom dual");
    auto editor = makeEditor(original);
    const QString runsBefore = test::attributeRuns(*editor);
    const QString linesBefore = lineDump(*editor);
    const qint64 parStart = editor->ParagraphStart(1);
    const qint64 parLength = editor->Paragraphs().At(1)->Length;
    ASSERT_GT(editor->Paragraphs().At(1)->LineCount, 500);
    ASSERT_GT(editor->Paragraphs().At(1)->AttrCount, 5000);
    // After a blank (or at either end), so that typing makes a word of its own.
    qint64 at = parStart + qint64(edit.at * double(parLength));
    while (at > parStart && at < parStart + parLength && editor->CharAt(at - 1) != u' ')
        --at;
    editor->SetSelStart(at);
    editor->ScrollInView();
    QApplication::processEvents();

    QString expected = original;
    qint64 caret = at;
    if (edit.typed) {
        QTest::keyClicks(editor.get(), QString::fromLatin1(edit.typed));
        expected.insert(at, QString::fromLatin1(edit.typed));
        caret = at + qint64(qstrlen(edit.typed));
    } else if (edit.key != Qt::Key_unknown) {
        for (int i = 0; i < edit.presses; ++i)
            QTest::keyClick(editor.get(), edit.key);
        if (edit.key == Qt::Key_Backspace) {
            caret = at - edit.presses;
            expected.remove(caret, edit.presses);
        } else if (edit.key == Qt::Key_Delete) {
            expected.remove(at, edit.presses);
        } else {
            ASSERT_EQ(edit.key, Qt::Key_Return);
            expected.insert(at, QStringLiteral("\r\n").repeated(edit.presses));
            caret = at + 2 * edit.presses;
        }
    } else {
        editor->SetSelLength(edit.remove);
        editor->ReplaceSel(QString::fromLatin1(edit.insert));
        expected.replace(at, edit.remove, QString::fromLatin1(edit.insert));
        caret = at + qint64(qstrlen(edit.insert));
    }
    editor->viewport()->repaint();
    editor->Check();
    ASSERT_EQ(editor->Text(), expected);
    EXPECT_EQ(editor->GetSelStart(), caret);
    EXPECT_EQ(editor->GetCaretLine(), lineOfPosition(*editor, caret));

    auto fresh = makeEditor(expected);
    editor->Highlighting().HighlightAll();
    EXPECT_EQ(test::attributeRuns(*editor), test::attributeRuns(*fresh));
    EXPECT_EQ(lineDump(*editor), lineDump(*fresh));

    while (editor->CanUndo())
        editor->Undo();
    editor->Highlighting().HighlightAll();
    editor->Check();
    EXPECT_EQ(editor->Text(), original);
    EXPECT_EQ(test::attributeRuns(*editor), runsBefore);
    EXPECT_EQ(lineDump(*editor), linesBefore);
    // Undo leaves the caret after the text it brought back last: what the first key or the
    // replacement removed.
    EXPECT_EQ(editor->GetSelStart(), at + (edit.key == Qt::Key_Delete ? 1 : edit.remove));
}

INSTANTIATE_TEST_SUITE_P(StartMiddleAndEnd, LongParagraphEdit,
    ::testing::Values(Edit { "TypedAtTheStart", 0.0, "abc ", Qt::Key_unknown, 0, 0, nullptr },
        Edit { "TypedInTheMiddle", 0.5, "where x ", Qt::Key_unknown, 0, 0, nullptr },
        Edit { "TypedAtTheEnd", 1.0, " nvl(", Qt::Key_unknown, 0, 0, nullptr },
        Edit { "AQuoteOpenedInTheMiddle", 0.5, "'", Qt::Key_unknown, 0, 0, nullptr },
        Edit { "ACommentOpenedAtTheStart", 0.0, "/* ", Qt::Key_unknown, 0, 0, nullptr },
        Edit { "BackspacedInTheMiddle", 0.5, nullptr, Qt::Key_Backspace, 6, 0, nullptr },
        Edit { "DeletedForwardInTheMiddle", 0.5, nullptr, Qt::Key_Delete, 7, 0, nullptr },
        Edit { "SplitInTheMiddle", 0.5, nullptr, Qt::Key_Return, 1, 0, nullptr },
        Edit { "AStretchOfRecordsRemoved", 0.3, nullptr, Qt::Key_unknown, 0, 400, "" },
        Edit {
            "AStretchReplacedByAString", 0.7, nullptr, Qt::Key_unknown, 0, 250, "'replaced' 42 " }),
    [](const ::testing::TestParamInfo<Edit> &info) { return std::string(info.param.name); });

// Ink of a painted band of the viewport: dark grey pixels (the plain text's black blended with
// the white background) and pixels of the comment colour's green.
struct Ink {
    int grey = 0;
    int green = 0;
};

Ink inkOf(const QImage &image, int top, int height)
{
    Ink ink;
    for (int y = top; y < top + height && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Faint edges of glyphs are left out: blended far enough into the white, green
            // and grey come close.
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            const int high = qMax(c.red(), qMax(c.green(), c.blue()));
            const int low = qMin(c.red(), qMin(c.green(), c.blue()));
            if (high - low <= 10 && high < 160)
                ++ink.grey;
            else if (c.green() > c.red() + 40 && c.green() > c.blue() + 40)
                ++ink.green;
        }
    return ink;
}

// Lines deep inside a long paragraph paint in the colours in force where they start: a line
// inside a comment that opened lines before is green, a plain line after it is black, though
// thousands of coloured records come before both.
TEST(LongParagraphPaint, LinesDeepInsideTakeTheColoursInForceAtTheirStart)
{
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("'s' 12 ");
    const qint64 commentAt = text.size();
    text += QStringLiteral("/*");
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral(" inside");
    text += QStringLiteral(" */");
    const qint64 plainAt = text.size();
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral(" plain");
    auto editor = makeEditor(text);
    editor->SetColor(0xFFFFFF);
    TParagraph *p = editor->Paragraphs().At(0);
    ASSERT_GT(p->AttrCount, 8000);
    TLinesList view(&editor->Paragraphs(), 0);
    // The first line that starts inside the comment, and the first one after it.
    qint64 inComment = -1;
    qint64 afterComment = -1;
    for (qint64 k = 0; k < view.Count(); ++k) {
        const qint64 start = view.Line(k)->StartOffset;
        if (inComment < 0 && start > commentAt + 2)
            inComment = k;
        if (afterComment < 0 && start > plainAt)
            afterComment = k;
    }
    ASSERT_GT(inComment, 100);
    ASSERT_LT(inComment + 2, afterComment);
    ASSERT_LT(afterComment + 1, view.Count());
    const int lh = editor->LineHeightPx();
    for (const auto &[line, comment] : { std::pair { inComment, true }, { afterComment, false } }) {
        editor->ScrollToLine(line);
        editor->viewport()->repaint();
        const QImage image
            = editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const Ink ink = inkOf(image, editor->LineToY(0), lh);
        if (comment) {
            EXPECT_GT(ink.green, 20) << "line " << line;
            EXPECT_EQ(ink.grey, 0) << "line " << line;
        } else {
            EXPECT_GT(ink.grey, 20) << "line " << line;
            EXPECT_EQ(ink.green, 0) << "line " << line;
        }
    }
}

} // namespace
} // namespace qd
