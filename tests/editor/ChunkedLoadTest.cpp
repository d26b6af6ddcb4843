// A big UTF-8 file shows its first part at once and the rest arrives in background slices: the
// text that arrives is exactly the file's, a save in the meantime writes the whole file, and
// edits made meanwhile stay where they were made.
#include "editor/CodeMemoCore.h"
#include "editor/TextFinder.h"
#include "editor/TextMeasurer.h"

#include "classlib/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

// The size from which a file loads in slices, and a slice, set small: a text of a hundred
// kilobytes or so loads as a file of many megabytes does, crossing as many slices.
constexpr qint64 Threshold = 64 * 1024;
constexpr qsizetype Slice = 16 * 1024;

struct ChunkedLoad : public ::testing::Test {
    FixedWidthMeasurer measurer { 8, 16 };
    CodeMemoCore memo;
    ChunkedLoad()
    {
        memo.SetMeasurer(&measurer);
        memo.SetChunkedLoadSizes(Threshold, Slice);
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
        QByteArray bytes = bigText(Threshold + 3 * Slice, c.lineBreak, c.bom, c.asciiOnly);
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
    const QByteArray bytes = bigText(Threshold + 1000, "\r\n", false);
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

TEST_F(ChunkedLoad, ASearchWhileTheFileArrivesLooksThroughAllOfIt)
{
    // Replace (and Replace All) search from the caret with no find dialog's help: a match in
    // the part still to come is found all the same.
    QByteArray bytes = bigText(Threshold + 1000, "\n", false);
    bytes += "select needle from t\n";
    load(bytes);
    ASSERT_TRUE(memo.Loading());
    memo.SetSelStart(0);
    ASSERT_TRUE(memo.FindText(QStringLiteral("NEEDLE"), true, false, true, false));
    EXPECT_FALSE(memo.Loading());
    EXPECT_EQ(memo.GetSelText(), QStringLiteral("needle"));
    EXPECT_EQ(memo.GetCaretParagraph(), memo.ParagraphCount() - 2);
}

// Ctrl+End while the file arrives: the caret (with the selection's other end where it was)
// stays at the end of the text as the rest arrives, unless the user moves it meanwhile.
TEST_F(ChunkedLoad, TheEndFollowedWhileTheFileArrivesIsTheFilesEnd)
{
    const QByteArray bytes = bigText(Threshold * 2, "\n", false);
    struct Case {
        const char *name;
        qint64 anchor; // -1: no selection
        bool userMovesOn;
    };
    for (const Case &c :
        { Case { "caret alone", -1, false }, Case { "selection to the end", 10, false },
            Case { "caret moved meanwhile", -1, true } }) {
        load(bytes);
        ASSERT_TRUE(memo.Loading()) << c.name;
        const qint64 shownEnd = memo.TextLength();
        memo.SetSelStart(shownEnd);
        if (c.anchor >= 0)
            memo.SetSelLength(c.anchor - shownEnd);
        memo.FollowEndWhileLoading(c.anchor);
        memo.BackgroundStep();
        ASSERT_TRUE(memo.Loading()) << c.name;
        EXPECT_GT(memo.TextLength(), shownEnd) << c.name;
        EXPECT_EQ(memo.GetSelStart(), memo.TextLength()) << c.name;
        if (c.userMovesOn)
            memo.SetSelStart(5);
        runBackground();
        ASSERT_FALSE(memo.Loading()) << c.name;
        if (c.userMovesOn) {
            EXPECT_EQ(memo.GetSelStart(), 5) << c.name;
            EXPECT_EQ(memo.SelLength(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(memo.GetSelStart(), memo.TextLength()) << c.name;
        EXPECT_EQ(memo.SelLength(), c.anchor < 0 ? 0 : c.anchor - memo.TextLength()) << c.name;
        // The view went along: the last line is on screen.
        EXPECT_GE(memo.TopLine() + memo.VisibleLines(), memo.LineCount()) << c.name;
    }
}

// A search run in parts goes along the text as it arrives and finds what only the rest holds.
TEST_F(ChunkedLoad, ASearchInPartsWaitsForTheRestOfTheFile)
{
    QByteArray bytes = bigText(Threshold * 2, "\r\n", false, true);
    bytes += "select needle_at_the_end from dual\r\n";
    load(bytes);
    ASSERT_TRUE(memo.Loading());
    memo.SetSelStart(0);
    TTextFinder finder(memo, QStringLiteral("NEEDLE_AT_THE_END"), true, false, true, false);
    int parts = 0;
    TTextFinder::Result result = TTextFinder::More;
    while (result == TTextFinder::More && parts < 100000) {
        result = finder.Step(Slice / 32);
        if (result == TTextFinder::More && memo.Loading())
            memo.BackgroundStep();
        ++parts;
    }
    ASSERT_EQ(result, TTextFinder::Found);
    EXPECT_GT(parts, 1);
    EXPECT_EQ(memo.GetSelText(), QStringLiteral("needle_at_the_end"));
    EXPECT_EQ(memo.Caret().ParIndex(), memo.ParagraphCount() - 2);
}

TEST_F(ChunkedLoad, ClearingTheTextEndsTheLoadEvenWhenAllShownWasDeleted)
{
    load(bigText(Threshold + 1000, "\n", false));
    ASSERT_TRUE(memo.Loading());
    // Everything shown so far deleted by hand (Select All would take the rest first).
    memo.SetSelStart(0);
    memo.SetSelLength(memo.TextLength());
    memo.ReplaceSel(QString());
    ASSERT_EQ(memo.TextLength(), 0);
    ASSERT_TRUE(memo.Loading());
    // Then the document is closed: nothing of the file arrives after that.
    memo.Clear();
    EXPECT_FALSE(memo.Loading());
    runBackground();
    EXPECT_EQ(memo.TextLength(), 0);
    EXPECT_EQ(memo.ParagraphCount(), 1);
}

TEST_F(ChunkedLoad, EditsWhileTheFileArrivesStayWhereTheyWereMade)
{
    const QByteArray bytes = bigText(Threshold + 1000, "\n", false);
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
    TTextEncoding encoding;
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
    return { whole.GetTextRange(0, whole.TextLength()), whole.LineBreak(), whole.Encoding(),
        whole.Bom() };
}

// The texts the cases below are made of, built once: each is over the size that loads in slices.
struct NotUtf8Texts {
    QByteArray ascii, mixed, bomMixed, asciiThenUtf8;
};
const NotUtf8Texts &notUtf8Texts()
{
    static const NotUtf8Texts texts = [] {
        const qint64 big = Threshold + 3 * Slice;
        NotUtf8Texts t;
        t.ascii = bigText(big, "\n", false, true);
        t.mixed = bigText(big, "\n", false);
        t.bomMixed = bigText(big, "\n", true);
        // The first screen shows ASCII only, UTF-8 characters follow far later, then the byte
        // that is not UTF-8: the characters already decoded must not read as UTF-8 then.
        t.asciiThenUtf8 = t.ascii + "-- \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n"
            + t.ascii.left(3 * Slice / 2);
        return t;
    }();
    return texts;
}

struct NotUtf8Case {
    const char *name;
    QByteArray (*bytes)();
    TTextEncoding encoding;
};

constexpr TTextEncoding Latin1 = TTextEncoding::Latin1;
constexpr TTextEncoding Cp1252 = TTextEncoding::Windows1252;
constexpr TTextEncoding Utf8 = TTextEncoding::Utf8;

// Each case is a test of its own: one big load apiece keeps every test short on a busy machine.
// The UTF-8 characters of the mixed text (the euro sign, the smiley) bring bytes of 0x80-0x9F that
// Windows-1252 defines: a file of them that is not UTF-8 is Windows-1252.
const NotUtf8Case notUtf8Cases[] = {
    { "NotUtf8InTheFirstPart", [] { return "\xE9t\xE9\n" + notUtf8Texts().mixed; }, Cp1252 },
    { "Utf8FirstALatin1LetterAtTheEnd", [] { return notUtf8Texts().mixed + "\xE9t\xE9\nend\n"; },
        Cp1252 },
    { "AnOverlongFormAtTheEnd", [] { return notUtf8Texts().mixed + "\xC0\x80\nend"; }, Cp1252 },
    { "ASurrogateAtTheEnd", [] { return notUtf8Texts().mixed + "\xED\xA0\x80\nend"; }, Cp1252 },
    { "PastU10FFFFAtTheEnd", [] { return notUtf8Texts().mixed + "\xF4\x90\x80\x80\nend"; },
        Cp1252 },
    { "ACutSequenceAsTheLastByte", [] { return notUtf8Texts().mixed + "\xC3"; }, Cp1252 },
    { "AsciiFirstALatin1LetterAtTheEnd", [] { return notUtf8Texts().ascii + "caf\xE9\n"; },
        Latin1 },
    // Curly quotes far past the first screen, which showed ASCII only.
    { "AsciiFirstWindows1252QuotesAtTheEnd",
        [] { return notUtf8Texts().ascii + "\x93quoted\x94 caf\xE9\n"; }, Cp1252 },
    // 0x81 is no character of Windows-1252: a file with no other such byte stays Latin-1.
    { "AsciiFirstAnUndefinedByteAtTheEnd",
        [] { return notUtf8Texts().ascii + "caf\xE9 \x81\x8D\x8F\x90\x9D\n"; }, Latin1 },
    { "AsciiUtf8LaterALatin1LetterAtTheEnd",
        [] { return notUtf8Texts().asciiThenUtf8 + "caf\xE9\nend\n"; }, Cp1252 },
    { "AByteOrderMarkALatin1LetterAtTheEnd", [] { return notUtf8Texts().bomMixed + "\xE9\n"; },
        Cp1252 },
    // Well-formed sequences at the edges of the ranges stay UTF-8 (U+FFFF, U+10FFFF, U+0080).
    { "Utf8EdgesAtTheEnd",
        [] { return notUtf8Texts().mixed + "\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xC2\x80\nend\n"; }, Utf8 },
    { "AsciiUtf8Later", [] { return notUtf8Texts().asciiThenUtf8; }, Utf8 },
    { "AByteOrderMarkUtf8", [] { return notUtf8Texts().bomMixed; }, Utf8 },
};

struct AFileThatIsNotUtf8Somewhere : public ChunkedLoad,
                                     public ::testing::WithParamInterface<NotUtf8Case> { };

TEST_P(AFileThatIsNotUtf8Somewhere, ReadsAsAWholeReadOfItDoes)
{
    const QByteArray bytes = GetParam().bytes();
    const WholeRead expected = wholeRead(bytes);
    ASSERT_EQ(expected.encoding, GetParam().encoding);
    load(bytes);
    EXPECT_TRUE(memo.Loading());
    // Whatever shows at once already reads as the whole file does.
    const qint64 shown = memo.ParagraphCount();
    for (qint64 k = 0; k < shown - 1; k += 97)
        ASSERT_TRUE(memo.GetParagraphText(k)
            == expected.text.mid(memo.ParagraphStart(k), memo.GetParagraphText(k).size()))
            << "paragraph " << k;
    runBackground();
    ASSERT_FALSE(memo.Loading());
    EXPECT_EQ(memo.Encoding(), expected.encoding);
    EXPECT_EQ(memo.Bom(), expected.bom);
    EXPECT_EQ(memo.LineBreak(), expected.lineBreak);
    EXPECT_TRUE(memo.GetTextRange(0, memo.TextLength()) == expected.text);
    EXPECT_TRUE(memo.LoadError().isEmpty());
    EXPECT_TRUE(saved() == bytes);
    memo.Check();
}

INSTANTIATE_TEST_SUITE_P(ChunkedLoad, AFileThatIsNotUtf8Somewhere,
    ::testing::ValuesIn(notUtf8Cases),
    [](const ::testing::TestParamInfo<NotUtf8Case> &info) { return std::string(info.param.name); });

TEST_F(ChunkedLoad, TypingWhileAFileThatTurnsOutLatin1ArrivesStaysAsTyped)
{
    const QByteArray ascii = bigText(Threshold + 3 * Slice, "\r\n", false, true);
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
    const QByteArray bytes = bigText(Threshold + 3 * Slice, "\n", false);
    // Another text of the same size, so only its bytes tell it from the first.
    QByteArray other = bigText(bytes.size(), "\n", false, true).left(bytes.size());
    other[0] = 'S';
    const auto write = [&](const QByteArray &content, QIODevice::OpenMode mode, qint64 at) {
        QFile file(name);
        ASSERT_TRUE(file.open(mode));
        ASSERT_TRUE(file.seek(at));
        ASSERT_EQ(file.write(content), content.size());
    };
    struct Case {
        const char *name;
        std::function<void()> change;
    };
    // Written in place after the first screen showed, not replaced by another file: what the
    // load reads next is the new text, which must not be taken as the rest of the old one.
    const Case cases[] = {
        { "nothing changes", [] {} },
        { "the end rewritten", [&] { write("XYZ", QIODevice::ReadWrite, bytes.size() - 4); } },
        { "the whole file rewritten with another text",
            [&] { write(other, QIODevice::WriteOnly | QIODevice::Truncate, 0); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(bytes, QIODevice::WriteOnly | QIODevice::Truncate, 0);
        {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            memo.LoadFromStream(file);
            memo.ClearUndo();
            memo.SetModified(false);
        } // the caller's file is closed while the rest is still to come
        ASSERT_TRUE(memo.Loading());
        const bool changed = std::string(c.name) != "nothing changes";
        if (changed) {
            // A later modification time than the one the load began with.
            QThread::msleep(20);
            c.change();
        }
        runBackground();
        ASSERT_FALSE(memo.Loading());
        if (!changed) {
            EXPECT_TRUE(memo.LoadError().isEmpty());
            EXPECT_FALSE(memo.Modified());
            EXPECT_TRUE(saved() == bytes);
            continue;
        }
        EXPECT_EQ(memo.LoadError(), QStringLiteral("The file changed while it was read."));
        EXPECT_TRUE(memo.Modified());
        // What stays is a part of the text the load began with, nothing of the new one.
        memo.ClearLoadError();
        const QByteArray part = saved();
        EXPECT_TRUE(bytes.startsWith(part));
        EXPECT_FALSE(part.contains("XYZ"));
        memo.Check();
    }
}

TEST_F(ChunkedLoad, AFileThatCannotBeReadToItsEndIsNotTakenForTheWholeFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("big.sql"));
    const QByteArray bytes = bigText(Threshold + 3 * Slice, "\n", false);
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
    load(bigText(Threshold - 100, "\n", false));
    EXPECT_FALSE(memo.Loading());
    EXPECT_EQ(memo.GetParagraphText(0), QStringLiteral("select col_1 from t 0"));

    CodeMemoCore windowless;
    windowless.SetMeasurer(&measurer);
    windowless.SetChunkedLoadSizes(Threshold, Slice);
    const QByteArray bytes = bigText(Threshold + 1000, "\n", false);
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    windowless.LoadFromStream(file);
    EXPECT_FALSE(windowless.Loading());
    EXPECT_EQ(windowless.TextLength(), QString::fromUtf8(bytes).size() + bytes.count('\n'));
}

} // namespace
} // namespace qd
