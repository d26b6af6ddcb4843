// MERGE: the translation gives an UPDATE of the matched rows and an INSERT of the unmatched
// source rows; each iteration runs both inside a savepoint, so a failing part undoes the other.
#include "engine/ColumnRules.h"
#include "engine/OraErrors.h"
#include "engine/Statement.h"

namespace qdsi::engine {

void Statement::runMerge(Session &session, const sql::Translation &t,
    const std::vector<BoundValue> &binds, uint32_t iterations, uint32_t rowOffset,
    bool describeOnly)
{
    sqlite3 *db = session.db();
    if (!describeOnly && !t.tables.empty())
        session.columnRules().prepare(t.targetOwner, t.tables.front());
    std::vector<sqlite3_stmt *> parts;
    auto finalizeAll = [&parts] {
        for (sqlite3_stmt *st : parts)
            sqlite3_finalize(st);
        parts.clear();
    };
    for (const std::string *text : { &t.sqlite, &t.mergeInsert }) {
        if (text->empty())
            continue;
        sqlite3_stmt *st = nullptr;
        const int rc = sqlite3_prepare_v2(db, text->c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            finalizeAll();
            sql::OraError e = session.sqliteError(rc);
            m_parseErrorOffset = e.offset;
            throw e;
        }
        parts.push_back(st);
    }
    if (describeOnly) {
        finalizeAll();
        return;
    }
    if (iterations == 0) {
        finalizeAll();
        throw oraFail(24333);
    }
    session.beginChange();
    for (uint32_t row = rowOffset; row < iterations; ++row) {
        session.write("SAVEPOINT QD_MERGE");
        uint32_t merged = 0;
        for (sqlite3_stmt *st : parts) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            for (const BoundValue &b : binds)
                if (b.sqliteIndex > 0 && b.sqliteIndex <= sqlite3_bind_parameter_count(st))
                    bindInput(st, b.sqliteIndex, b.buffer, row);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) { }
            if (rc != SQLITE_DONE) {
                sql::OraError e = t.targetOwner.empty()
                    ? session.sqliteError(rc)
                    : fromSqlite(db, rc, t.targetOwner, session.broken());
                finalizeAll();
                sqlite3_exec(
                    db, "ROLLBACK TO QD_MERGE; RELEASE QD_MERGE", nullptr, nullptr, nullptr);
                throw e;
            }
            merged += static_cast<uint32_t>(sqlite3_changes(db));
        }
        session.write("RELEASE QD_MERGE");
        m_rowCount += merged;
    }
    finalizeAll();
}

} // namespace qdsi::engine
