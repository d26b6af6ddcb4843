#include "classlib/Stream.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qd;

namespace {

// A stream of a given size with nothing behind it: only the seek arithmetic is under test.
class SizedStream : public TPositionedStream {
public:
    explicit SizedStream(qint64 size)
        : m_size(size)
    {
    }
    qint64 Read(void *, qint64) override { return 0; }
    qint64 Write(const void *, qint64) override { return 0; }
    qint64 Size() override { return m_size; }

private:
    qint64 m_size;
};

} // namespace

// Seeking from each origin: the end is the stream's Size(), past the end is allowed (a write
// there fills the gap), before the start stops at 0, and huge offsets saturate instead of
// wrapping around.
TEST(Stream, SeekFromEachOriginStaysInRange)
{
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    const struct {
        qint64 from, offset;
        TSeekOrigin origin;
        qint64 expected;
    } cases[] = {
        { 3, 5, soBeginning, 5 },
        { 3, 5, soCurrent, 8 },
        { 3, -2, soCurrent, 1 },
        { 3, 0, soEnd, 10 },
        { 3, -4, soEnd, 6 },
        { 3, 7, soEnd, 17 },
        { 3, -5, soCurrent, 0 },
        { 3, -11, soEnd, 0 },
        { 3, -1, soBeginning, 0 },
        { 3, Max, soCurrent, Max },
        { 3, Max, soEnd, Max },
        { 3, Min, soCurrent, 0 },
        { 0, Min, soBeginning, 0 },
    };
    SizedStream stream(10);
    for (const auto &c : cases) {
        stream.SetPosition(c.from);
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.expected)
            << c.from << " " << c.offset << " " << c.origin;
        EXPECT_EQ(stream.Position(), c.expected);
    }
}

// The memory stream reads and writes where the shared seek put it.
TEST(Stream, MemoryStreamReadsAndWritesAtTheSoughtPosition)
{
    TMemoryStream stream(QByteArray("0123456789"));
    char buffer[3] = {};
    stream.Seek(-3, soEnd);
    ASSERT_EQ(stream.Read(buffer, 3), 3);
    EXPECT_EQ(QByteArray(buffer, 3), "789");
    stream.Seek(-5, soCurrent);
    EXPECT_EQ(stream.Write("ab", 2), 2);
    stream.Seek(2, soEnd);
    EXPECT_EQ(stream.Write("z", 1), 1);
    EXPECT_EQ(stream.Data(), QByteArray("01234ab789\0\0z", 13));
}
