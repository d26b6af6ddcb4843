#pragma once

#include <QDate>
#include <QTimer>

#include <chrono>
#include <functional>

namespace qd {

class TDbfTable;

// Checks every record of the open history in short slices on the event loop, so the program
// is usable at once whatever the history's size; then looks, again in slices, for a record to
// drop (older than keepDays, or deleted), and when there is one purges the history by age as
// PurgeSQLHistory does, copying the records it keeps into the new pair in slices as well, and
// goes to the last record. A damaged record stops the work before anything is deleted: the
// table is closed, its files stay as they are, and onDamage gets the fault.
//
// Everything runs on the thread of the table, between the other work of the event loop, except
// the waits for the disk that put the purged pair in place, which run on a worker thread; so
// appends and the history window may use the table at any time. A slice ends when it has used
// its time budget rather than after a fixed number of records: the cost of a record varies with
// the disk and the machine's load, and what a user feels is the time the event loop waits.
class SQLHistoryCheck {
public:
    // A slice stops at the first look at the clock after this much time: under a third of a
    // frame, so the program keeps answering while the check runs, with room left in the frame
    // for the last records' reads and for a busy machine's hiccups.
    static constexpr std::chrono::nanoseconds SliceBudget = std::chrono::milliseconds(5);
    // Records between two looks at the clock: a small fraction of the budget.
    static constexpr unsigned RecordsPerClockRead = 16;
    // The time now, on a clock that never goes back.
    using Clock = std::function<std::chrono::nanoseconds()>;

    SQLHistoryCheck(TDbfTable &table, int keepDays, const QDate &today,
        std::function<void(const QString &fault)> onDamage);
    ~SQLHistoryCheck();
    SQLHistoryCheck(const SQLHistoryCheck &) = delete;
    SQLHistoryCheck &operator=(const SQLHistoryCheck &) = delete;

    void Start();
    bool Running() const;
    // Runs one slice: at least RecordsPerClockRead records (or the rest), more while the slice
    // is within its budget; returns whether work is left. While the purge's new pair goes to
    // the disk on a worker thread (WaitsForDisk), a slice does nothing; a started check goes on
    // by itself once the disk has it.
    bool Step();
    bool WaitsForDisk() const;
    // Measures slices on `clock` (the steady clock when empty) against `budget`.
    void SetSliceBudget(std::chrono::nanoseconds budget, Clock clock = {});

private:
    void fail(const QString &fault);

    TDbfTable &m_table;
    int m_keepDays;
    QDate m_today;
    std::function<void(const QString &)> m_onDamage;
    QTimer m_timer;
    std::chrono::nanoseconds m_budget = SliceBudget;
    Clock m_clock;
    quint32 m_scannedTo = 0; // records before it were looked at for the purge
    bool m_started = false;
    bool m_purgeNeeded = false;
    quint32 m_recordsBeforePurge = 0;
};

} // namespace qd
