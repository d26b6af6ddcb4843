/*
 * Tests FtpReplyReader in its two stages. Append buffers raw bytes, and NextLine cuts them at line
 * feeds into decoded lines. Assemble then takes those lines one at a time and reports whether each
 * is ignored, opens a reply, continues it or ends it. The tests also pin the caps on an unended
 * line and on a multi-line reply's line count and bytes. They check what the reader keeps once a
 * cap is exceeded.
 */
#include "ftp/FtpReplyReader.h"

#include "FtpTestSupport.h"

#include <gtest/gtest.h>

namespace qd {
namespace {

// Drains every complete line; an unended tail stays in the reader for the next Append.
QStringList Lines(FtpReplyReader &reader)
{
    QStringList lines;
    QString line;
    while (reader.NextLine(line))
        lines << line;
    return lines;
}

TEST(FtpReplyReaderTest, CutsLinesAtLineFeedsAndKeepsTheUnendedRest)
{
    FtpReplyReader reader;
    ASSERT_TRUE(reader.Append("220 Hello\r\n230 ok\nhalf"));
    EXPECT_EQ(
        Lines(reader), (QStringList { QStringLiteral("220 Hello"), QStringLiteral("230 ok") }));
    // "half" is the 4 bytes after the last line feed, kept until a line feed arrives.
    EXPECT_EQ(reader.PendingBytes(), 4);
    ASSERT_TRUE(reader.Append(" done\r\r\n"));
    EXPECT_EQ(Lines(reader), QStringList { QStringLiteral("half done\r") })
        << "only the carriage return right before the line feed goes";
    // Bytes are decoded as UTF-8, so each two-byte sequence becomes one accented character.
    ASSERT_TRUE(reader.Append("257 \"/d\xc3\xa9j\xc3\xa0\"\r\n"));
    EXPECT_EQ(Lines(reader), QStringList { QStringLiteral("257 \"/d\u00e9j\u00e0\"") });
}

TEST(FtpReplyReaderTest, AssemblesMultiLineReplies)
{
    using Step = FtpReplyReader::Step;
    FtpReplyReader reader;
    // An empty line neither opens nor ends a reply.
    EXPECT_EQ(reader.Assemble(QString()), Step::Ignored);
    EXPECT_EQ(reader.Assemble(QStringLiteral("230-Welcome")), Step::Opened);
    EXPECT_EQ(reader.Assemble(QStringLiteral("free text")), Step::Continued);
    EXPECT_EQ(reader.Assemble(QStringLiteral("230-still inside")), Step::Continued)
        << "a second opening line of the same code is text";
    EXPECT_EQ(reader.Assemble(QStringLiteral("220 other code")), Step::Continued)
        << "only the opening code closes the reply";
    EXPECT_EQ(reader.Assemble(QStringLiteral("230 Done")), Step::Final);
    EXPECT_TRUE(reader.ClosedMultiLine());
    EXPECT_EQ(reader.ReplyLines(),
        (QStringList { QStringLiteral("230-Welcome"), QStringLiteral("free text"),
            QStringLiteral("230-still inside"), QStringLiteral("220 other code"),
            QStringLiteral("230 Done") }));
    EXPECT_EQ(reader.LastReply(), QStringLiteral("230 Done"));

    // After a reply ends the next line starts afresh; a single-line reply does not count as a
    // closed multi-line one.
    EXPECT_EQ(reader.Assemble(QStringLiteral("200 single")), Step::Final);
    EXPECT_FALSE(reader.ClosedMultiLine());
    EXPECT_EQ(reader.LastReply(), QStringLiteral("200 single"));
    EXPECT_EQ(reader.Assemble(QStringLiteral("12")), Step::Final) << "a short line is a final one";
}

TEST(FtpReplyReaderTest, AnUnendedLineBeyondTheCapIsRefused)
{
    FtpReplyReader reader;
    // Exactly MaxLineBytes with no line feed is still accepted; one more byte passes the cap, and
    // the whole buffered line is dropped.
    EXPECT_TRUE(reader.Append(QByteArray(FtpReplyReader::MaxLineBytes, 'x')));
    EXPECT_FALSE(reader.Append("y"));
    EXPECT_EQ(reader.PendingBytes(), 0) << "nothing of the endless line is kept";

    // An over-long line whose line feed came with its last chunk is refused as well.
    FtpReplyReader chunks;
    ASSERT_TRUE(chunks.Append(QByteArray(FtpReplyReader::MaxLineBytes - 10, 'a')));
    EXPECT_FALSE(chunks.Append(QByteArray(20, 'b') + "\r\n220 ok\r\n"));
    QString line;
    EXPECT_FALSE(chunks.NextLine(line));

    // A line exactly at the cap, with its carriage return, is fine.
    FtpReplyReader exact;
    // The carriage return before the line feed does not count toward the cap: MaxLineBytes
    // characters plus CR LF yield a line of exactly MaxLineBytes.
    ASSERT_TRUE(exact.Append(QByteArray(FtpReplyReader::MaxLineBytes, 'c') + "\r\n"));
    ASSERT_TRUE(exact.NextLine(line));
    EXPECT_EQ(line.size(), FtpReplyReader::MaxLineBytes);
}

TEST(FtpReplyReaderTest, AMultiLineReplyBeyondItsCapsOverflows)
{
    using Step = FtpReplyReader::Step;
    const struct {
        const char *name;
        int lineLength;
        int lines;
    } cases[] = {
        { "too many lines", 4, FtpReplyReader::MaxReplyLines + 1 },
        { "too many bytes", 4000, 400 },
    };
    for (const auto &c : cases) {
        FtpReplyReader reader;
        ASSERT_EQ(reader.Assemble(QStringLiteral("220-open")), Step::Opened);
        const QString text(c.lineLength, u'z');
        Step last = Step::Continued;
        int fed = 1;
        // The bound of c.lines + 10 stops a reader that never overflows from looping forever. The
        // checks inside show the counters stay within the caps even on the overflowing line.
        while (last == Step::Continued && fed < c.lines + 10) {
            last = reader.Assemble(text);
            ++fed;
            ASSERT_LE(reader.AccumulatedBytes(), FtpReplyReader::MaxReplyBytes) << c.name;
            ASSERT_LE(reader.AccumulatedLines(), FtpReplyReader::MaxReplyLines) << c.name;
        }
        // Overflow leaves multi-line mode and resets the byte count to zero, so the reader can
        // start on the next reply.
        EXPECT_EQ(last, Step::Overflow) << c.name;
        EXPECT_FALSE(reader.MultiLine()) << c.name;
        EXPECT_EQ(reader.AccumulatedBytes(), 0) << c.name;
    }
}

} // namespace
} // namespace qd
