#include "SQLHistoryCheck.h"

#include "DbfTable.h"
#include "SQLHistoryOperations.h"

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

void SQLHistoryCheck::Start()
{
    if (m_table.Active())
        m_timer.start();
}

bool SQLHistoryCheck::Step()
{
    if (!m_table.Active()) {
        m_timer.stop();
        return false;
    }
    DbfHistoryFiles &files = m_table.Files();
    try {
        if (!files.checkMore(SliceRecords))
            return true;
    } catch (const Exception &e) {
        fail(e.Message());
        return false;
    }
    // Then, again in slices, look for a record the purge would drop; only then is the purge
    // (a walk over every record and a pack) worth running.
    if (m_keepDays > 0 && !m_purgeNeeded) {
        const QDate keepFrom = m_today.addDays(-m_keepDays);
        const quint32 end = qMin(files.recordCount(), m_scannedTo + SliceRecords);
        for (; m_scannedTo < end && !m_purgeNeeded; ++m_scannedTo) {
            const QDate runDate = files.runDate(m_scannedTo);
            m_purgeNeeded
                = files.isDeleted(m_scannedTo) || !runDate.isValid() || runDate < keepFrom;
        }
        if (!m_purgeNeeded && m_scannedTo < files.recordCount())
            return true;
    }
    finish();
    return false;
}

void SQLHistoryCheck::finish()
{
    m_timer.stop();
    if (!m_purgeNeeded)
        return;
    try {
        const quint32 before = m_table.Files().recordCount();
        PurgeSQLHistory(m_table, m_keepDays, m_today);
        // A pack leaves the first record current; the history starts at its last one.
        if (m_table.Active() && m_table.Files().recordCount() != before)
            m_table.Last();
    } catch (const EDbfError &e) {
        fail(e.Message());
    } catch (...) {
        // A purge that fails otherwise leaves the history as it was; it is tried again at the
        // next start.
    }
}

void SQLHistoryCheck::fail(const QString &fault)
{
    m_timer.stop();
    m_table.Close();
    if (m_onDamage)
        m_onDamage(fault);
}

} // namespace qd
