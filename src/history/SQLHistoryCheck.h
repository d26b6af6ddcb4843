#pragma once

#include <QDate>
#include <QTimer>

#include <functional>

namespace qd {

class TDbfTable;

// Checks every record of the open history in short slices on the event loop, so the program
// is usable at once whatever the history's size; then looks, again in slices, for a record to
// drop (older than keepDays, or deleted), and when there is one purges the history by age
// (PurgeSQLHistory) and goes to the last record. A damaged record stops the work
// before anything is deleted: the table is closed, its files stay as they are, and onDamage
// gets the fault.
//
// Everything runs on the thread of the table, between the other work of the event loop, so
// appends and the history window may use the table at any time.
class SQLHistoryCheck {
public:
    // Records checked in one slice: a few milliseconds of reading.
    static constexpr unsigned SliceRecords = 2000;

    SQLHistoryCheck(TDbfTable &table, int keepDays, const QDate &today,
        std::function<void(const QString &fault)> onDamage);
    SQLHistoryCheck(const SQLHistoryCheck &) = delete;
    SQLHistoryCheck &operator=(const SQLHistoryCheck &) = delete;

    void Start();
    bool Running() const { return m_timer.isActive(); }
    // Runs one slice; returns whether work is left.
    bool Step();

private:
    void finish();
    void fail(const QString &fault);

    TDbfTable &m_table;
    int m_keepDays;
    QDate m_today;
    std::function<void(const QString &)> m_onDamage;
    QTimer m_timer;
    quint32 m_scannedTo = 0; // records before it were looked at for the purge
    bool m_purgeNeeded = false;
};

} // namespace qd
