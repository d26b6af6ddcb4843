// What stays on screen after an edit must be what a fresh paint of the same text shows: an edit
// that removes or adds display lines moves everything below it, so all of that is painted again.
#include "editor/CodeMemo.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qd;

namespace {

class Repaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        memo = std::make_unique<TCodeMemo>();
        memo->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        memo->resize(300, 220);
        memo->show();
        QApplication::setActiveWindow(memo.get());
        memo->setFocus();
        settle();
    }
    // Lets the posted repaints of the last edit reach the window.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
    }
    // The window's pixels as they stand, without painting anything again.
    QImage onScreen()
    {
        return memo->screen()
            ->grabWindow(memo->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The same after the whole editor is painted anew.
    QImage freshPaint()
    {
        memo->viewport()->repaint();
        return onScreen();
    }
    void expectScreenIsFresh(const char *what)
    {
        settle();
        memo->Check();
        const QImage before = onScreen();
        const QImage after = freshPaint();
        ASSERT_EQ(before.size(), after.size()) << what;
        int differing = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                differing += before.pixel(x, y) != after.pixel(x, y);
        EXPECT_EQ(differing, 0) << what << ": pixels left over from before the edit";
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(memo.get(), Qt::Key(k), mods);
    }
    std::unique_ptr<TCodeMemo> memo;
};

TEST_F(Repaint, SelectAllDeleteOfTypedLines)
{
    for (int i = 0; i < 5; ++i) {
        QTest::keyClicks(memo.get(), QStringLiteral("line %1").arg(i));
        if (i < 4)
            key(Qt::Key_Return);
    }
    settle();
    key(Qt::Key_A, Qt::ControlModifier);
    settle();
    key(Qt::Key_Delete);
    EXPECT_EQ(memo->Text(), QString());
    expectScreenIsFresh("Ctrl+A Delete");
}

TEST_F(Repaint, UndoOfSeveralLinesAndOfTheirDeletion)
{
    QTest::keyClicks(memo.get(), QStringLiteral("first"));
    key(Qt::Key_Return);
    memo->SetSelText(QStringLiteral("a\r\nb\r\nc\r\nd\r\n"));
    QTest::keyClicks(memo.get(), QStringLiteral("last"));
    settle();
    memo->Undo(); // "last"
    memo->Undo(); // the four lines: the text below moves up
    expectScreenIsFresh("undo of an insertion of lines");
    memo->Redo(); // back: the text below moves down
    expectScreenIsFresh("redo of an insertion of lines");
    // A deletion of lines in the middle, then its undo.
    memo->SetSelStart(memo->ParagraphStart(1));
    memo->SetSelLength(memo->ParagraphStart(4) - memo->ParagraphStart(1));
    key(Qt::Key_Delete);
    expectScreenIsFresh("deletion of lines in the middle");
    key(Qt::Key_Z, Qt::ControlModifier);
    expectScreenIsFresh("undo of that deletion");
}

// Select All in a long text that the background is still formatting puts the caret at the end
// and shows it there without formatting the whole text first (which froze the window for seconds
// on a 20 MB script); deleting everything and typing at once then shows the typed keys.
TEST_F(Repaint, SelectAllDeleteAndTypingInALongTextStillBeingFormatted)
{
    // Many screens long; no event is let through before the keys, so the background has not
    // had a slice yet, however fast the machine.
    const int count = 20000;
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("select col_%1 from t where x = %1;").arg(i);
    memo->SetTextBuf(lines.join(QStringLiteral("\r\n")));
    const auto formatted = [this] {
        qint64 n = 0;
        for (qint64 i = 0; i < memo->ParagraphCount(); ++i)
            n += memo->Paragraphs().At(i)->Formatted;
        return n;
    };
    ASSERT_FALSE(memo->AllFormatted());
    ASSERT_LT(formatted(), count / 2);
    const qint64 before = formatted();
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo->GetSelStart(), memo->TextLength());
    EXPECT_EQ(memo->SelLength(), -memo->TextLength());
    // The end is shown: the last paragraph is on screen and only about a screenful more was
    // formatted for it.
    EXPECT_LT(formatted() - before, 200);
    const qint64 lastLine = memo->Paragraphs().FirstLine(memo->ParagraphCount() - 1);
    EXPECT_GE(lastLine, memo->TopLine());
    EXPECT_LT(lastLine, memo->TopLine() + memo->VisibleLines());
    key(Qt::Key_Delete);
    QTest::keyClicks(memo.get(), QStringLiteral("abc"));
    EXPECT_EQ(memo->Text(), QStringLiteral("abc"));
    EXPECT_TRUE(memo->CanUndo());
    expectScreenIsFresh("typing after Ctrl+A Delete in a long text");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->Text(), QString());
}

// A paragraph that re-wraps into fewer lines moves the text below it too.
TEST_F(Repaint, AParagraphThatWrapsIntoFewerLines)
{
    memo->SetTextBuf(QString(120, u'x') + QStringLiteral("\r\nbelow\r\nand more"));
    memo->SetSelStart(0);
    memo->SetSelLength(100);
    settle();
    key(Qt::Key_Delete);
    expectScreenIsFresh("a shorter wrapped paragraph");
}

} // namespace
