/*
 * Keeps one process-wide map from each locked row to the session pointer holding it, plus each
 * owner's keys in the order taken. acquire and waitUntilFree loop under one mutex, sleeping on the
 * condition variable in 20 ms slices and checking the break callback each time round. releaseAfter
 * and wake notify the waiters. A waits-for map, fed by both waits and nested, lets waitFor find a
 * ring of sessions and fail with ORA-00060.
 */
#include "engine/RowLocks.h"

#include "engine/OraErrors.h"

#include <chrono>
#include <climits>

namespace qdsi::engine {

RowLocks &RowLocks::instance()
{
    static RowLocks registry;
    return registry;
}

void RowLocks::acquire(
    const RowKey &key, const void *owner, int waitMs, const std::function<bool()> &broken)
{
    using Clock = std::chrono::steady_clock;
    // With a negative waitMs this deadline lies in the past, but it is only compared when waitMs >
    // 0, so such waits have no time limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock lock(m_mutex);
    // Clears the owner's waits-for edge on every exit, return or throw, so a session that stopped
    // waiting is never taken as part of a later ring.
    struct Done {
        RowLocks &locks;
        const void *owner;
        ~Done() { locks.m_waitsFor.erase(owner); }
    } done { *this, owner };
    for (;;) {
        const auto it = m_holder.find(key);
        if (it == m_holder.end()) {
            m_holder.emplace(key, owner);
            // Keys are appended in acquisition order. If an owner took three locks after a mark of
            // 2, releaseAfter(owner, 2) frees only the third.
            m_held[owner].push_back(key);
            return;
        }
        // A row the owner already holds is not appended again, so each key appears once in its
        // list.
        if (it->second == owner)
            return;
        if (waitMs == 0)
            throw oraFail(54);
        if (broken && broken())
            throw oraFail(1013);
        if (waitMs > 0 && Clock::now() >= deadline)
            throw oraFail(54);
        waitFor(owner, it->second);
        // Short slices so that a break is noticed even if its wake-up came just before the wait.
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

bool RowLocks::othersHold(const std::string &database, const std::string &table, const void *owner)
{
    std::lock_guard lock(m_mutex);
    // The map is ordered by database, table, rowid, so INT64_MIN starts at the table's first row.
    // The loop stops at the first key of another table.
    for (auto it = m_holder.lower_bound({ database, table, INT64_MIN });
         it != m_holder.end() && it->first.database == database && it->first.table == table; ++it) {
        if (it->second != owner)
            return true;
    }
    return false;
}

void RowLocks::waitUntilFree(
    const RowKey &key, const void *owner, const std::function<bool()> &broken)
{
    std::unique_lock lock(m_mutex);
    struct Done {
        RowLocks &locks;
        const void *owner;
        ~Done() { locks.m_waitsFor.erase(owner); }
    } done { *this, owner };
    for (;;) {
        const auto it = m_holder.find(key);
        if (it == m_holder.end() || it->second == owner)
            return;
        if (broken && broken())
            throw oraFail(1013);
        waitFor(owner, it->second);
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void RowLocks::waitFor(const void *owner, const void *holder)
{
    // Sessions waiting on each other in a ring would wait for ever: the one that closes the
    // ring fails instead, as the server reports a deadlock.
    for (const void *next = holder; next;) {
        if (next == owner)
            throw oraFail(60);
        const auto it = m_waitsFor.find(next);
        next = it == m_waitsFor.end() ? nullptr : it->second;
    }
    // The edge is recorded only after the walk, so a failed wait leaves no edge behind.
    m_waitsFor[owner] = holder;
}

size_t RowLocks::mark(const void *owner)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(owner);
    return it == m_held.end() ? 0 : it->second.size();
}

void RowLocks::releaseAfter(const void *owner, size_t mark)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_held.find(owner);
        if (it == m_held.end())
            return;
        while (it->second.size() > mark) {
            m_holder.erase(it->second.back());
            it->second.pop_back();
        }
        // An emptied list is erased, so mark later returns 0 for this owner.
        if (it->second.empty())
            m_held.erase(it);
    }
    m_changed.notify_all();
}

void RowLocks::nested(const void *caller, const void *unit)
{
    std::lock_guard lock(m_mutex);
    m_waitsFor[caller] = unit;
}

void RowLocks::nestedEnded(const void *caller)
{
    std::lock_guard lock(m_mutex);
    m_waitsFor.erase(caller);
}

void RowLocks::wake()
{
    m_changed.notify_all();
}

} // namespace qdsi::engine
