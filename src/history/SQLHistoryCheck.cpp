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
    try {
        if (!m_table.Files().checkMore(SliceRecords))
            return true;
    } catch (const Exception &e) {
        fail(e.Message());
        return false;
    }
    finish();
    return false;
}

void SQLHistoryCheck::finish()
{
    m_timer.stop();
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
