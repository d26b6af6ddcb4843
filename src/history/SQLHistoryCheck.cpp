#include "SQLHistoryCheck.h"

#include "DbfTable.h"
#include "SQLHistoryOperations.h"

#include "classlib/Exception.h"

namespace qd {

SQLHistoryCheck::SQLHistoryCheck(TDbfTable &table, int keepDays, const QDate &today,
    std::function<void(const QString &fault)> onDamage)
    : m_table(table)
    , m_keepDays(keepDays)
    , m_today(today)
    , m_onDamage(std::move(onDamage))
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
}

SQLHistoryCheck::~SQLHistoryCheck()
{
    // A purge cut short leaves the old pair as it is.
    if (m_purgeNeeded && m_table.Active())
        m_table.Files().cancelPack();
}

void SQLHistoryCheck::Start()
{
    if (m_table.Active()) {
        m_started = true;
        m_timer.start();
    }
}

bool SQLHistoryCheck::WaitsForDisk() const
{
    return m_table.Active() && m_table.Files().packWaitsForDisk();
}

bool SQLHistoryCheck::Running() const
{
    return m_timer.isActive() || WaitsForDisk();
}

void SQLHistoryCheck::SetSliceBudget(std::chrono::nanoseconds budget, Clock clock)
{
    m_budget = budget;
    m_clock = std::move(clock);
}

bool SQLHistoryCheck::Step()
{
    if (!m_table.Active()) {
        m_timer.stop();
        return false;
    }
    const auto now = [this] {
        return m_clock ? m_clock() : std::chrono::steady_clock::now().time_since_epoch();
    };
    const std::chrono::nanoseconds start = now();
    // Whether the slice may take on another piece of work: the first always, so every slice
    // moves on; the others while the budget lasts.
    bool first = true;
    const auto mayGoOn = [&] {
        if (first) {
            first = false;
            return true;
        }
        return now() - start < m_budget;
    };
    DbfHistoryFiles &files = m_table.Files();
    if (files.packWaitsForDisk())
        return true;
    try {
        while (!files.allChecked()) {
            if (!mayGoOn())
                return true;
            files.checkMore(RecordsPerClockRead);
        }
    } catch (const Exception &e) {
        fail(e.Message());
        return false;
    }
    // Then, again in slices, look for a record the purge would drop; only then is the purge
    // (a walk over every record and a pack) worth running.
    if (m_keepDays > 0) {
        const QDate keepFrom = m_today.addDays(-m_keepDays);
        while (!m_purgeNeeded && m_scannedTo < files.recordCount()) {
            if (!mayGoOn())
                return true;
            const quint32 end = qMin(files.recordCount(), m_scannedTo + RecordsPerClockRead);
            for (; m_scannedTo < end && !m_purgeNeeded; ++m_scannedTo) {
                const QDate runDate = files.runDate(m_scannedTo);
                m_purgeNeeded
                    = files.isDeleted(m_scannedTo) || !runDate.isValid() || runDate < keepFrom;
            }
        }
    }
    if (m_purgeNeeded) {
        // The purge copies the records it keeps into a new pair, in slices too. Getting the new
        // pair to the disk starts a slice of its own and waits on a worker thread, and putting
        // it in place starts another once the disk has it.
        try {
            if (!m_table.Files().packing()) {
                if (!mayGoOn())
                    return true;
                m_recordsBeforePurge = files.recordCount();
                m_table.BeginPack(SQLHistoryKeeps(files, m_keepDays, m_today), [this] {
                    if (m_started)
                        m_timer.start();
                });
            }
            for (;;) {
                if (m_table.Files().packCopied() ? !first : !mayGoOn())
                    return true;
                first = false;
                if (m_table.PackMore(RecordsPerClockRead))
                    break;
                if (m_table.Files().packWaitsForDisk()) {
                    m_timer.stop();
                    return true;
                }
            }
        } catch (const EDbfError &e) {
            fail(e.Message());
            return false;
        } catch (...) {
            // A purge that fails otherwise leaves the history as it was; it is tried again at
            // the next start.
            m_table.Files().cancelPack();
            m_timer.stop();
            return false;
        }
        // A pack leaves the first record current; the history starts at its last one.
        if (m_table.Active() && m_table.Files().recordCount() != m_recordsBeforePurge)
            m_table.Last();
    }
    m_timer.stop();
    return false;
}

void SQLHistoryCheck::fail(const QString &fault)
{
    m_timer.stop();
    m_table.Close();
    if (m_onDamage)
        m_onDamage(fault);
}

} // namespace qd
