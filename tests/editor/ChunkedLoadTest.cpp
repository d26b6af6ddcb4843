// A big UTF-8 file shows its first part at once and the rest arrives in background slices: the
// text that arrives is exactly the file's, a save in the meantime writes the whole file, and
// edits made meanwhile stay where they were made.
#include "editor/CodeMemoCore.h"
#include "editor/TextMeasurer.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace qd {
namespace {

// Lines with characters of one to four UTF-8 bytes throughout, so the slice boundaries fall
// inside them (or of ASCII only, so the text takes all of its room), joined by breakText, with
// a byte-order mark when asked for; just over size bytes.
QByteArray bigText(qint64 size, const QByteArray &breakText, bool bom, bool asciiOnly = false)
{
    static const char *const mixed[] = { "select col_1 from t", "\xC3\xA9t\xC3\xA9",
        "\xE2\x82\xAC 12", "\xF0\x9F\x98\x80 smile", "/* note */", "'text'" };
    static const char *const ascii[]
        = { "select col_1 from t", "x", "12", "smile", "/* note */", "'text'" };
    const char *const *pieces = asciiOnly ? ascii : mixed;
    QByteArray text = bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    text.reserve(size + 100);
    for (int line = 0; text.size() < size; ++line) {
        for (int w = 0; w <= line % 7; ++w)
            text += QByteArray(pieces[(line + w) % 6]) + ' ';
        text += QByteArray::number(line) + breakText;
    }
    return text;
}

struct ChunkedLoad : public ::testing::Test {
    FixedWidthMeasurer measurer { 8, 16 };
    CodeMemoCore memo;
    ChunkedLoad()
    {
        memo.SetMeasurer(&measurer);
        // Saved with the line breaks they were read with, as the file editors do.
        memo.SetOptions(memo.Options() | cmoAutoLineBreak);
        // A window's core: loads in slices and formats in the background.
        memo.SetClientSize(400, 10 * 16);
    }
    void load(const QByteArray &bytes)
    {
        QBuffer file;
        file.setData(bytes);
        file.open(QIODevice::ReadOnly);
        memo.LoadFromStream(file);
        memo.ClearUndo();
        memo.SetModified(false);
    }
    void runBackground()
    {
        int slices = 0;
        while (memo.BackgroundStep() && ++slices < 1000000) { }
    }
    QByteArray saved()
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        memo.SaveToStream(out);
        return out.data();
    }
};

TEST_F(ChunkedLoad, TheFileArrivesWholeAndSavesBackByteForByte)
{
    struct Case {
        const char *name;
        QByteArray lineBreak;
        bool bom;
        TCodeLineBreak kind;
        bool asciiOnly = false;
    };
    const Case cases[] = {
        { "LF", "\n", false, pbLF },
        { "CR LF with a byte-order mark", "\r\n", true, pbCRLF },
        { "CR", "\r", false, pbCR },
        { "LF, ASCII only", "\n", false, pbLF, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes
            = bigText(CodeMemoCore::ChunkedLoadBytes + 3 * CodeMemoCore::LoadSliceBytes,
                c.lineBreak, c.bom, c.asciiOnly);
        // No final line break: the last paragraph arrives with the last slice.
        bytes.chop(c.lineBreak.size());
        load(bytes);
        ASSERT_TRUE(memo.Loading());
        const qint64 shown = memo.ParagraphCount();
        EXPECT_GT(shown, 10);
        EXPECT_FALSE(memo.AllFormatted());
        EXPECT_EQ(memo.GetParagraphText(0), QStringLiteral("select col_1 from t 0"));
        runBackground();
        EXPECT_FALSE(memo.Loading());
        EXPECT_TRUE(memo.AllFormatted());
        EXPECT_GT(memo.ParagraphCount(), shown);
        EXPECT_EQ(memo.LineBreak(), c.kind);
        EXPECT_EQ(memo.Bom(), c.bom);
        EXPECT_FALSE(memo.Latin1());
        EXPECT_FALSE(memo.Modified());
        // The paragraphs are the file's lines, decoded.
        QString expected = QString::fromUtf8(c.bom ? bytes.mid(3) : bytes);
        expected.replace(QString::fromLatin1(c.lineBreak), QStringLiteral("\r\n"));
        EXPECT_TRUE(memo.GetTextRange(0, memo.TextLength()) == expected);
        EXPECT_TRUE(saved() == bytes);
        memo.Check();
    }
}

TEST_F(ChunkedLoad, ASaveOrATextReadWhileTheFileArrivesTakesAllOfIt)
{
    const QByteArray bytes = bigText(CodeMemoCore::ChunkedLoadBytes + 1000, "\r\n", false);
    load(bytes);
    ASSERT_TRUE(memo.Loading());
    EXPECT_TRUE(saved() == bytes);
    EXPECT_FALSE(memo.Loading());

    load(bytes);
    ASSERT_TRUE(memo.Loading());
    EXPECT_EQ(memo.Text().size(), QString::fromUtf8(bytes).size());
    EXPECT_FALSE(memo.Loading());

    // Select All selects the whole file, not the part shown so far.
    load(bytes);
    ASSERT_TRUE(memo.Loading());
    memo.SelectAll();
    EXPECT_EQ(qAbs(memo.SelLength()), memo.TextLength());
    EXPECT_FALSE(memo.Loading());
}

TEST_F(ChunkedLoad, EditsWhileTheFileArrivesStayWhereTheyWereMade)
{
    const QByteArray bytes = bigText(CodeMemoCore::ChunkedLoadBytes + 1000, "\n", false);
    load(bytes);
    ASSERT_TRUE(memo.Loading());
    const qint64 shown = memo.ParagraphCount();
    const QString lastShown = memo.GetParagraphText(shown - 1);
    // Typed at the start, at the end of the last paragraph there so far, and a line broken.
    memo.SetSelStart(0);
    memo.ReplaceSel(QStringLiteral("-- first\r\n"));
    memo.SetSelStart(memo.TextLength());
    memo.ReplaceSel(QStringLiteral(" typed"));
    EXPECT_TRUE(memo.Modified());
    memo.BackgroundStep();
    runBackground();
    ASSERT_FALSE(memo.Loading());
    EXPECT_TRUE(memo.Modified());
    EXPECT_EQ(memo.GetParagraphText(0), QStringLiteral("-- first"));
    EXPECT_EQ(memo.GetParagraphText(1), QStringLiteral("select col_1 from t 0"));
    EXPECT_EQ(memo.GetParagraphText(shown), lastShown + QStringLiteral(" typed"));
    // The rest follows unchanged: the edits undone, the file saves as it was read.
    // The rest follows unchanged; the edits undone, the file saves as it was read.
    qsizetype lastEnd = -1; // the line break after the last paragraph shown then
    for (qint64 k = 0; k < shown; ++k)
        lastEnd = bytes.indexOf('\n', lastEnd + 1);
    QByteArray expected = bytes;
    expected.insert(lastEnd, " typed");
    expected.prepend("-- first\n");
    EXPECT_TRUE(saved() == expected);
    while (memo.CanUndo())
        memo.Undo();
    EXPECT_TRUE(saved() == bytes);
    memo.Check();
}

TEST_F(ChunkedLoad, ABigFileThatIsNotUtf8IsReadAsLatin1AtOnce)
{
    // Each ill-formed sequence stands near the end, far past the first part shown.
    const QByteArray bad[] = { "\xE9t\xE9", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xE0\x80\x80", "\xF5\x80\x80\x80", "\xC3" };
    for (const QByteArray &b : bad) {
        SCOPED_TRACE(b.toHex().toStdString());
        const QByteArray bytes
            = bigText(CodeMemoCore::ChunkedLoadBytes + 1000, "\n", false) + b + "\nend\n";
        load(bytes);
        EXPECT_FALSE(memo.Loading());
        EXPECT_TRUE(memo.Latin1());
        EXPECT_TRUE(saved() == bytes);
    }
    // Well-formed sequences at the edges of the ranges stay UTF-8 (U+FFFF, U+10FFFF, U+0080).
    const QByteArray bytes = bigText(CodeMemoCore::ChunkedLoadBytes + 1000, "\n", false)
        + "\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xC2\x80\nend\n";
    load(bytes);
    EXPECT_TRUE(memo.Loading());
    runBackground();
    EXPECT_FALSE(memo.Latin1());
    EXPECT_TRUE(saved() == bytes);
}

TEST_F(ChunkedLoad, ASmallFileOrOneWithoutAWindowLoadsAtOnce)
{
    load(bigText(CodeMemoCore::ChunkedLoadBytes - 100, "\n", false));
    EXPECT_FALSE(memo.Loading());
    EXPECT_EQ(memo.GetParagraphText(0), QStringLiteral("select col_1 from t 0"));

    CodeMemoCore windowless;
    windowless.SetMeasurer(&measurer);
    const QByteArray bytes = bigText(CodeMemoCore::ChunkedLoadBytes + 1000, "\n", false);
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    windowless.LoadFromStream(file);
    EXPECT_FALSE(windowless.Loading());
    EXPECT_EQ(windowless.TextLength(), QString::fromUtf8(bytes).size() + bytes.count('\n'));
}

} // namespace
} // namespace qd
