// A big UTF-8 file shows its first part at once and the rest arrives in background slices: the
// text that arrives is exactly the file's, a save in the meantime writes the whole file, and
// edits made meanwhile stay where they were made.
#include "editor/CodeMemoCore.h"
#include "editor/TextMeasurer.h"

#include "classlib/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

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

// What a read of all of the bytes at once gives: a core without a window never loads in slices.
struct WholeRead {
    QString text;
    TCodeLineBreak lineBreak;
    bool latin1;
    bool bom;
};
WholeRead wholeRead(const QByteArray &bytes)
{
    FixedWidthMeasurer measurer(8, 16);
    CodeMemoCore whole;
    whole.SetMeasurer(&measurer);
    whole.SetOptions(whole.Options() | cmoAutoLineBreak);
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    whole.LoadFromStream(file);
    EXPECT_FALSE(whole.Loading());
    return { whole.GetTextRange(0, whole.TextLength()), whole.LineBreak(), whole.Latin1(),
        whole.Bom() };
}

TEST_F(ChunkedLoad, AFileThatIsNotUtf8SomewhereReadsAsAWholeReadOfItDoes)
{
    const qint64 big = CodeMemoCore::ChunkedLoadBytes + 3 * CodeMemoCore::LoadSliceBytes;
    const QByteArray ascii = bigText(big, "\n", false, true);
    const QByteArray mixed = bigText(big, "\n", false);
    const QByteArray bomMixed = bigText(big, "\n", true);
    // The first screen shows ASCII only, UTF-8 characters follow far later, then the byte
    // that is not UTF-8: the characters already decoded must not read as UTF-8 then.
    const QByteArray asciiThenUtf8
        = ascii + "-- \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n" + ascii.left(3000000);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool latin1;
    };
    const Case cases[] = {
        { "not UTF-8 in the first part", "\xE9t\xE9\n" + mixed, true },
        { "UTF-8 first, a Latin-1 letter at the end", mixed + "\xE9t\xE9\nend\n", true },
        { "an overlong form at the end", mixed + "\xC0\x80\nend", true },
        { "a surrogate at the end", mixed + "\xED\xA0\x80\nend", true },
        { "past U+10FFFF at the end", mixed + "\xF4\x90\x80\x80\nend", true },
        { "a cut sequence as the last byte", mixed + "\xC3", true },
        { "ASCII first, a Latin-1 letter at the end", ascii + "caf\xE9\n", true },
        { "ASCII, UTF-8 later, a Latin-1 letter at the end", asciiThenUtf8 + "caf\xE9\nend\n",
            true },
        { "a byte-order mark, a Latin-1 letter at the end", bomMixed + "\xE9\n", true },
        // Well-formed sequences at the edges of the ranges stay UTF-8 (U+FFFF, U+10FFFF,
        // U+0080).
        { "UTF-8 edges at the end", mixed + "\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xC2\x80\nend\n", false },
        { "ASCII, UTF-8 later", asciiThenUtf8, false },
        { "a byte-order mark, UTF-8", bomMixed, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WholeRead expected = wholeRead(c.bytes);
        ASSERT_EQ(expected.latin1, c.latin1);
        load(c.bytes);
        EXPECT_TRUE(memo.Loading());
        // Whatever shows at once already reads as the whole file does.
        const qint64 shown = memo.ParagraphCount();
        for (qint64 k = 0; k < shown - 1; k += 97)
            ASSERT_TRUE(memo.GetParagraphText(k)
                == expected.text.mid(memo.ParagraphStart(k), memo.GetParagraphText(k).size()))
                << "paragraph " << k;
        runBackground();
        ASSERT_FALSE(memo.Loading());
        EXPECT_EQ(memo.Latin1(), expected.latin1);
        EXPECT_EQ(memo.Bom(), expected.bom);
        EXPECT_EQ(memo.LineBreak(), expected.lineBreak);
        EXPECT_TRUE(memo.GetTextRange(0, memo.TextLength()) == expected.text);
        EXPECT_TRUE(memo.LoadError().isEmpty());
        EXPECT_TRUE(saved() == c.bytes);
        memo.Check();
    }
}

TEST_F(ChunkedLoad, TypingWhileAFileThatTurnsOutLatin1ArrivesStaysAsTyped)
{
    const QByteArray ascii = bigText(
        CodeMemoCore::ChunkedLoadBytes + 3 * CodeMemoCore::LoadSliceBytes, "\r\n", false, true);
    const QByteArray bytes = ascii + "caf\xE9\r\n";
    load(bytes);
    ASSERT_TRUE(memo.Loading());
    memo.SetSelStart(0);
    memo.ReplaceSel(QStringLiteral("-- d\u00E9j\u00E0\r\n"));
    runBackground();
    ASSERT_FALSE(memo.Loading());
    EXPECT_TRUE(memo.Latin1());
    EXPECT_EQ(memo.GetParagraphText(0), QStringLiteral("-- d\u00E9j\u00E0"));
    EXPECT_EQ(memo.GetParagraphText(memo.ParagraphCount() - 2), QStringLiteral("caf\u00E9"));
    // Saved in the file's encoding, with the typed line in it.
    EXPECT_TRUE(saved() == "-- d\xE9j\xE0\r\n" + bytes);
}

TEST_F(ChunkedLoad, AFileIsReadASliceAtATimeAfterTheFirstScreen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("big.sql"));
    const QByteArray bytes
        = bigText(CodeMemoCore::ChunkedLoadBytes + 3 * CodeMemoCore::LoadSliceBytes, "\n", false);
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        memo.LoadFromStream(file);
        memo.ClearUndo();
        memo.SetModified(false);
    } // the caller's file is closed while the rest is still to come
    ASSERT_TRUE(memo.Loading());
    // The end of the file changes after the first screen showed: what arrives is what the
    // file holds when it is read, so the end had not been read before.
    QByteArray changed = bytes;
    changed.replace(changed.size() - 4, 3, "XYZ");
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(bytes.size() - 4));
        ASSERT_EQ(file.write("XYZ"), 3);
    }
    runBackground();
    ASSERT_FALSE(memo.Loading());
    EXPECT_TRUE(memo.LoadError().isEmpty());
    EXPECT_FALSE(memo.Modified());
    EXPECT_TRUE(saved() == changed);
}

TEST_F(ChunkedLoad, AFileThatCannotBeReadToItsEndIsNotTakenForTheWholeFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("big.sql"));
    const QByteArray bytes
        = bigText(CodeMemoCore::ChunkedLoadBytes + 3 * CodeMemoCore::LoadSliceBytes, "\n", false);
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    for (const bool saveFirst : { false, true }) {
        SCOPED_TRACE(saveFirst ? "a save takes the rest" : "the background takes the rest");
        {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            memo.LoadFromStream(file);
            memo.ClearUndo();
            memo.SetModified(false);
            ASSERT_TRUE(memo.Loading());
            // The file gets shorter after the first screen.
            ASSERT_TRUE(QFile::resize(name, bytes.size() / 2));
        }
        const qint64 shown = memo.ParagraphCount();
        if (saveFirst) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            EXPECT_THROW(memo.SaveToStream(out), Exception);
            EXPECT_TRUE(out.data().isEmpty());
        } else {
            runBackground();
        }
        ASSERT_FALSE(memo.Loading());
        EXPECT_FALSE(memo.LoadError().isEmpty());
        EXPECT_TRUE(memo.Modified());
        // The paragraphs read stay, and none beyond them is made up.
        EXPECT_GE(memo.ParagraphCount(), shown);
        EXPECT_LT(memo.TextLength(), QString::fromUtf8(bytes).size());
        EXPECT_EQ(memo.GetParagraphText(0), QStringLiteral("select col_1 from t 0"));
        // Nothing saves the part until the failure has been dealt with.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_THROW(memo.SaveToStream(out), Exception);
        memo.ClearLoadError();
        const QByteArray part = saved();
        EXPECT_TRUE(bytes.startsWith(part));
        EXPECT_LT(part.size(), bytes.size() / 2 + 1);
        memo.Check();
        // Restore the file for the next round.
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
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
