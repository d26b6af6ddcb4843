#pragma once

#include <QByteArray>

#include <vector>

namespace qd {

// A list of record bookmarks in dataset order, kept as runs: a run is a bookmark followed by
// the bookmarks that count up by one from it. A bookmark of 4 or 8 bytes is read as an unsigned
// number in the machine's byte order for that; a dataset that numbers its records as it fetches
// them (most do) so gives a million rows in a handful of runs instead of a million copies. Any
// other bookmark makes a run of one. The list gives back exactly the bytes it was given: the
// runs are a way of storing them, not a reading of what they mean.
//
// Every bookmark in one list has the size of the first one added.
class BookmarkRuns {
public:
    int count() const { return m_ends.empty() ? 0 : m_ends.back(); }
    bool isEmpty() const { return m_ends.empty(); }
    // The number of runs (for tests and benchmarks).
    int runCount() const { return static_cast<int>(m_ends.size()); }
    int bookmarkSize() const { return m_size; }

    // The bookmark at `index` (0 <= index < count()).
    QByteArray at(int index) const;
    QByteArray last() const { return isEmpty() ? QByteArray() : at(count() - 1); }
    bool equals(int index, const char *bookmark, int size) const;
    bool equals(int index, const QByteArray &bookmark) const
    {
        return equals(index, bookmark.constData(), static_cast<int>(bookmark.size()));
    }
    // The index of the bookmark, looked for in the runs outwards from the one holding `near`;
    // -1 when the list does not hold it.
    int find(const QByteArray &bookmark, int near = 0) const;

    void add(const char *bookmark, int size);
    void append(const BookmarkRuns &other);
    void clear();

private:
    bool counting() const { return m_size == 4 || m_size == 8; }
    quint64 number(const char *bookmark) const;
    void writeNumber(quint64 value, char *out) const;
    const char *first(int run) const { return m_firsts.data() + static_cast<size_t>(run) * m_size; }
    int start(int run) const { return run == 0 ? 0 : m_ends[static_cast<size_t>(run) - 1]; }
    int runOf(int index) const;
    // Index of the bookmark within the run, or -1.
    int indexIn(int run, const char *bookmark) const;
    void addRun(const char *firstBookmark, int length);

    int m_size = 0;
    std::vector<char> m_firsts; // each run's first bookmark, m_size bytes
    std::vector<int> m_ends; // each run's end: the index after its last bookmark
};

} // namespace qd
