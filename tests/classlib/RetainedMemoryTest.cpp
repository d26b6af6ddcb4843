// The kept pieces of freed memory: which piece a request gets, what is not kept, the limit.
#include "classlib/RetainedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qd {
namespace {

constexpr size_t MiB = size_t(1) << 20;

void *piece(size_t bytes)
{
    return std::malloc(bytes);
}

TEST(RetainedMemory, ARequestGetsTheLargestPieceThatFitsAndNothingElse)
{
    RetainedMemory::Release();
    void *small = piece(4 * MiB);
    void *middle = piece(8 * MiB);
    void *large = piece(9 * MiB);
    RetainedMemory::Give(small, 4 * MiB);
    RetainedMemory::Give(middle, 8 * MiB);
    RetainedMemory::Give(large, 9 * MiB);
    EXPECT_EQ(RetainedMemory::KeptBytes(), 21 * MiB);

    struct Case {
        size_t least, bytes;
        void *expected;
        size_t size;
    };
    // In turn: each piece taken is gone for the next request.
    const Case cases[] = {
        { 1 * MiB, 16 * MiB, large, 9 * MiB }, // the largest below an eighth more
        { 1 * MiB, 7 * MiB + MiB / 2, middle, 8 * MiB }, // 8 MiB is within an eighth more
        { 5 * MiB, 6 * MiB, nullptr, 0 }, // 4 MiB is less than the least
        { 3 * MiB, 3 * MiB, nullptr, 0 }, // 4 MiB is more than an eighth over
        { 2 * MiB, 4 * MiB, small, 4 * MiB }, { 1, 64 * MiB, nullptr, 0 }, // nothing left
    };
    for (const Case &c : cases) {
        size_t size = 0;
        void *got = RetainedMemory::Take(c.least, c.bytes, size);
        EXPECT_EQ(got, c.expected) << c.least << " " << c.bytes;
        if (got) {
            EXPECT_EQ(size, c.size);
        }
        std::free(got);
    }
    EXPECT_EQ(RetainedMemory::KeptBytes(), 0u);
}

TEST(RetainedMemory, SmallPiecesAndPiecesBeyondTheLimitGoBackToTheHeap)
{
    RetainedMemory::Release();
    RetainedMemory::Give(
        piece(RetainedMemory::SmallestPiece / 2), RetainedMemory::SmallestPiece / 2);
    RetainedMemory::Give(nullptr, 8 * MiB);
    EXPECT_EQ(RetainedMemory::KeptBytes(), 0u);
    // Up to the limit and not a byte beyond.
    const size_t each = RetainedMemory::RetainedLimit / 4;
    for (int i = 0; i < 5; ++i)
        RetainedMemory::Give(piece(each), each);
    EXPECT_EQ(RetainedMemory::KeptBytes(), RetainedMemory::RetainedLimit);
    RetainedMemory::Release();
    EXPECT_EQ(RetainedMemory::KeptBytes(), 0u);
    size_t size = 0;
    EXPECT_EQ(RetainedMemory::Take(1, each, size), nullptr);
}

// A full store of kept pieces makes room for the newest one by freeing the one given longest
// ago: pieces no request fits would otherwise hold the room for good, and every later owner
// would fill fresh memory. A piece larger than the limit displaces nothing.
TEST(RetainedMemory, TheNewestPieceDisplacesTheOldestWhenTheLimitIsReached)
{
    RetainedMemory::Release();
    const size_t each = RetainedMemory::RetainedLimit / 4;
    std::vector<void *> given;
    for (int i = 0; i < 6; ++i) {
        given.push_back(piece(each));
        RetainedMemory::Give(given.back(), each);
        EXPECT_LE(RetainedMemory::KeptBytes(), RetainedMemory::RetainedLimit);
    }
    RetainedMemory::Give(
        piece(RetainedMemory::RetainedLimit + MiB), RetainedMemory::RetainedLimit + MiB);
    EXPECT_EQ(RetainedMemory::KeptBytes(), RetainedMemory::RetainedLimit);
    // The four given last are kept, the first two are gone.
    std::vector<void *> taken;
    size_t size = 0;
    while (void *got = RetainedMemory::Take(1, each, size)) {
        EXPECT_EQ(size, each);
        taken.push_back(got);
    }
    std::sort(taken.begin(), taken.end());
    std::vector<void *> newest(given.begin() + 2, given.end());
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(taken, newest);
    for (void *p : taken)
        std::free(p);
    EXPECT_EQ(RetainedMemory::KeptBytes(), 0u);
}

// Pieces still kept when the process ends stay held to the end: the leak checker finds them
// reachable, not lost.
TEST(RetainedMemory, APieceStillKeptWhenTheProcessEndsIsNotLost)
{
    RetainedMemory::Release();
    RetainedMemory::Give(piece(2 * MiB), 2 * MiB);
    EXPECT_EQ(RetainedMemory::KeptBytes(), 2 * MiB);
}

} // namespace
} // namespace qd
