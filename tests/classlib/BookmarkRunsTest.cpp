// The grid's list of bookmarks kept as runs of counted-up bookmarks.
#include "classlib/BookmarkRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace qd::test {
namespace {

// Copies the four bytes of value in the machine's byte order, making a four-byte bookmark.
QByteArray mark32(quint32 value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

QByteArray mark64(quint64 value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

// Builds bookmarks from, from+1, and so on; for example, counted32(12, 20) gives 12 through 31.
std::vector<QByteArray> counted32(quint32 from, int count)
{
    std::vector<QByteArray> marks;
    for (int i = 0; i < count; ++i)
        marks.push_back(mark32(from + static_cast<quint32>(i)));
    return marks;
}

// The left list is taken by value, and the right one is added to its end.
std::vector<QByteArray> operator+(std::vector<QByteArray> a, const std::vector<QByteArray> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds the bookmarks one by one, in order, as pointer and size.
BookmarkRuns runsOf(const std::vector<QByteArray> &marks)
{
    BookmarkRuns runs;
    for (const QByteArray &mark : marks)
        runs.add(mark.constData(), static_cast<int>(mark.size()));
    return runs;
}

// Every bookmark comes back as it was given, is found where it stands from anywhere in the list,
// and no other bookmark equals it.
void expectHolds(const BookmarkRuns &runs, const std::vector<QByteArray> &marks)
{
    // This is an assert, not an expect, so the loop below never indexes past the end of marks.
    ASSERT_EQ(runs.count(), static_cast<int>(marks.size()));
    const int n = runs.count();
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(runs.at(i), marks[static_cast<size_t>(i)]) << i;
        EXPECT_TRUE(runs.equals(i, marks[static_cast<size_t>(i)])) << i;
        // A bookmark held twice is found at either place.
        if (std::count(marks.begin(), marks.end(), marks[static_cast<size_t>(i)]) != 1)
            continue;
        // Searches from the start, the middle, the end and the bookmark's own place; all of them
        // must land on i.
        for (const int near : { 0, n / 2, n - 1, i })
            EXPECT_EQ(runs.find(marks[static_cast<size_t>(i)], near), i) << i << " near " << near;
        // The neighbour check is only made when the next bookmark differs, since equal bookmarks
        // compare equal.
        if (i + 1 < n && marks[static_cast<size_t>(i)] != marks[static_cast<size_t>(i + 1)]) {
            EXPECT_FALSE(runs.equals(i, marks[static_cast<size_t>(i + 1)])) << i;
        }
    }
    // An empty list gives an empty QByteArray as its last bookmark.
    EXPECT_EQ(runs.last(), marks.empty() ? QByteArray() : marks.back());
}

TEST(BookmarkRuns, KeepsEveryBookmarkAndCountsRunsOfNumbersCountingUp)
{
    constexpr quint32 max32 = std::numeric_limits<quint32>::max();
    constexpr quint64 max64 = std::numeric_limits<quint64>::max();
    struct Case {
        const char *name;
        std::vector<QByteArray> marks;
        int runs;
    };
    // runs is the expected runCount. For example, 1..5, 40, 6..10 makes three runs, because 40
    // breaks the count and 6 does not follow 40. Likewise, max32-1 and max32 join, but 0 starts a
    // new run.
    const std::vector<Case> cases = {
        { "nothing", {}, 0 },
        { "one", { mark32(7) }, 1 },
        { "counting up", counted32(1, 1000), 1 },
        { "a gap (a record deleted)", counted32(1, 10) + counted32(12, 20), 2 },
        { "a record inserted in between", counted32(1, 5) + counted32(40, 1) + counted32(6, 5), 3 },
        { "counting down", { mark32(5), mark32(4), mark32(3) }, 3 },
        { "the same twice", { mark32(7), mark32(7) }, 2 },
        { "no wrap past the largest number", { mark32(max32 - 1), mark32(max32), mark32(0) }, 2 },
        { "eight-byte numbers", { mark64(1ULL << 40), mark64((1ULL << 40) + 1), mark64(3) }, 2 },
        { "no wrap past the largest eight-byte number", { mark64(max64), mark64(0) }, 2 },
        { "other sizes are runs of one",
            { QByteArray("\x01\x00\x00", 3), QByteArray("\x02\x00\x00", 3),
                QByteArray("\x03\x00\x00", 3) },
            3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BookmarkRuns runs = runsOf(c.marks);
        expectHolds(runs, c.marks);
        EXPECT_EQ(runs.runCount(), c.runs);
    }
}

TEST(BookmarkRuns, AppendedListsJoinWhereTheyCountOn)
{
    struct Case {
        const char *name;
        std::vector<QByteArray> first, second;
        int runs;
    };
    // In "to an empty list", 5, 6 and 7 form one run, and 1 and 2 form a second.
    const std::vector<Case> cases = {
        { "counting on", counted32(1, 100), counted32(101, 50), 1 },
        { "after a gap", counted32(1, 100), counted32(200, 50), 2 },
        { "to an empty list", {}, counted32(5, 3) + counted32(1, 2), 2 },
        { "nothing appended", counted32(1, 3), {}, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookmarkRuns runs = runsOf(c.first);
        runs.append(runsOf(c.second));
        expectHolds(runs, c.first + c.second);
        EXPECT_EQ(runs.runCount(), c.runs);
    }
}

TEST(BookmarkRuns, BookmarksItDoesNotHoldAreNotFound)
{
    // The list holds 10..109 and 500..509, so 9, 110, 499 and 510 lie just outside it. mark64(10)
    // has a held number but another size, so it is not found either.
    const BookmarkRuns runs = runsOf(counted32(10, 100) + counted32(500, 10));
    for (const QByteArray &missing : { mark32(9), mark32(110), mark32(499), mark32(510), mark64(10),
             QByteArray(), QByteArray("\x0a\x00", 2) }) {
        EXPECT_EQ(runs.find(missing, 50), -1) << missing.toHex().constData();
    }
    EXPECT_FALSE(runs.equals(5, mark64(15))) << "a bookmark of another size";
    // The list holds 110 bookmarks, so index 110 is one past the last.
    EXPECT_FALSE(runs.equals(110, mark32(510))) << "past the end";
    EXPECT_FALSE(runs.equals(-1, mark32(10)));
    EXPECT_EQ(BookmarkRuns().find(mark32(1), 0), -1);

    BookmarkRuns cleared = runs;
    cleared.clear();
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_EQ(cleared.find(mark32(10), 0), -1);
}

} // namespace
} // namespace qd::test
