/*
 * BookmarkRuns packs each run's first bookmark into m_firsts and keeps each run's cumulative end
 * index in m_ends. A lookup binary-searches m_ends for the run. It then rebuilds a bookmark inside
 * that run by adding the offset to the number read from the run's first bookmark. Adding joins a
 * counting bookmark onto the last run when it continues it, so appending keeps the fewest runs.
 */
#include "BookmarkRuns.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qd {

quint64 BookmarkRuns::number(const char *bookmark) const
{
    // A 4-byte bookmark is read into 32 bits, so its upper half is zero.
    if (m_size == 4) {
        quint32 value = 0;
        std::memcpy(&value, bookmark, sizeof value);
        return value;
    }
    quint64 value = 0;
    std::memcpy(&value, bookmark, sizeof value);
    return value;
}

void BookmarkRuns::writeNumber(quint64 value, char *out) const
{
    if (m_size == 4) {
        // Narrowing cannot lose bits: addRun never extends a 4-byte run past the 32-bit maximum.
        const auto narrow = static_cast<quint32>(value);
        std::memcpy(out, &narrow, sizeof narrow);
    } else {
        std::memcpy(out, &value, sizeof value);
    }
}

int BookmarkRuns::runOf(int index) const
{
    // The first run ending after the index.
    return static_cast<int>(std::upper_bound(m_ends.begin(), m_ends.end(), index) - m_ends.begin());
}

QByteArray BookmarkRuns::at(int index) const
{
    const int run = runOf(index);
    const int offset = index - start(run);
    QByteArray bookmark(first(run), m_size);
    // At offset 0 the stored bytes are returned as given, which is the only case for runs of one.
    if (offset > 0)
        writeNumber(number(first(run)) + static_cast<quint64>(offset), bookmark.data());
    return bookmark;
}

bool BookmarkRuns::equals(int index, const char *bookmark, int size) const
{
    if (size != m_size || index < 0 || index >= count())
        return false;
    const int run = runOf(index);
    const int offset = index - start(run);
    if (offset == 0)
        return std::memcmp(first(run), bookmark, static_cast<size_t>(size)) == 0;
    // Inside a run the bookmark must equal the first's number plus the offset. Example: first 100
    // at offset 2 matches only 102.
    return number(bookmark) == number(first(run)) + static_cast<quint64>(offset);
}

int BookmarkRuns::indexIn(int run, const char *bookmark) const
{
    const int length = m_ends[static_cast<size_t>(run)] - start(run);
    // A run of one is compared byte by byte, because non-counting bookmarks only ever form such
    // runs.
    if (length == 1)
        return std::memcmp(first(run), bookmark, static_cast<size_t>(m_size)) == 0 ? start(run)
                                                                                   : -1;
    const quint64 from = number(first(run));
    const quint64 value = number(bookmark);
    // The value is checked against from before the subtraction, so the subtraction cannot wrap.
    // With from 100 and length 5, value 104 gives start+4, and both 105 and 99 give -1.
    if (value < from || value - from >= static_cast<quint64>(length))
        return -1;
    return start(run) + static_cast<int>(value - from);
}

int BookmarkRuns::find(const QByteArray &bookmark, int near) const
{
    if (isEmpty() || bookmark.size() != m_size)
        return -1;
    const int runs = runCount();
    // near is clamped, so any value is accepted. From run 2 the order is 2, 3, 1, 4, 0 and so on,
    // and each run is tried once.
    const int from = runOf(std::clamp(near, 0, count() - 1));
    for (int distance = 0; distance < runs; ++distance) {
        const int after = from + distance;
        const int before = from - distance;
        // The search ends once both directions have passed the ends of the list.
        if (after >= runs && before < 0)
            break;
        if (after < runs) {
            if (const int index = indexIn(after, bookmark.constData()); index >= 0)
                return index;
        }
        if (distance > 0 && before >= 0) {
            if (const int index = indexIn(before, bookmark.constData()); index >= 0)
                return index;
        }
    }
    return -1;
}

void BookmarkRuns::addRun(const char *firstBookmark, int length)
{
    if (counting() && !isEmpty()) {
        // Joins the last run when it counts on to this one.
        const int last = runCount() - 1;
        // lastValue is the number of the last bookmark in the last run. Example: a run starting at
        // 100 with three bookmarks gives 102, so 103 joins it.
        const quint64 lastValue
            = number(first(last)) + static_cast<quint64>(m_ends.back() - start(last) - 1);
        const quint64 limit = m_size == 4 ? std::numeric_limits<quint32>::max()
                                          : std::numeric_limits<quint64>::max();
        // The limit test keeps lastValue + 1 from wrapping to 0 and stops a 4-byte run from
        // counting past 32 bits.
        if (lastValue < limit && number(firstBookmark) == lastValue + 1) {
            m_ends.back() += length;
            return;
        }
    }
    // A new run stores m_size bytes of its first bookmark, and its end is the running total of
    // bookmarks.
    m_firsts.insert(m_firsts.end(), firstBookmark, firstBookmark + m_size);
    m_ends.push_back(count() + length);
}

void BookmarkRuns::add(const char *bookmark, int size)
{
    // The first bookmark added fixes m_size for the whole list.
    if (m_size == 0)
        m_size = size;
    addRun(bookmark, 1);
}

void BookmarkRuns::append(const BookmarkRuns &other)
{
    if (other.isEmpty())
        return;
    if (m_size == 0)
        m_size = other.m_size;
    // Each of the other list's runs goes through addRun, so a run that continues this list's last
    // run merges with it.
    for (int run = 0; run < other.runCount(); ++run)
        addRun(other.first(run), other.m_ends[static_cast<size_t>(run)] - other.start(run));
}

void BookmarkRuns::clear()
{
    // Resetting the size lets the next add fix a new size.
    m_size = 0;
    m_firsts.clear();
    m_ends.clear();
}

} // namespace qd
