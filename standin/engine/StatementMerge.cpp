// MERGE: the translation gives an UPDATE of the matched rows and an INSERT of the unmatched
// source rows; each iteration runs both inside a savepoint, so a failing part undoes the other.
#include "engine/ColumnRules.h"
#include "engine/OraErrors.h"
#include "engine/Statement.h"
#include "engine/Triggers.h"
#include "sql/Lexer.h"

namespace qdsi::engine {

void Statement::runMerge(Session &session, const sql::Translation &t,
    const std::vector<BoundValue> &binds, uint32_t iterations, uint32_t rowOffset,
    bool describeOnly)
{
    sqlite3 *db = session.db();
    // The target's row triggers as they stand now fire for the rows it updates and inserts.
    const std::string table = t.tables.empty() ? std::string() : sql::upperCase(t.tables.front());
    bool triggered = false;
    if (!describeOnly && iterations > 0 && t.targetOwner.empty() && !table.empty()) {
        const bool onInsert = session.triggers().prepare(table, sql::StatementKind::Insert, {});
        triggered = session.triggers().prepare(table, sql::StatementKind::Update, setColumns())
            || onInsert;
    }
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
    Triggers &triggers = session.triggers();
    // Statement triggers of both events run around the whole MERGE.
    auto fireStatement = [&](bool before) {
        if (!triggered)
            return;
        try {
            triggers.fireStatementTriggers(table, sql::StatementKind::Update, before);
            triggers.fireStatementTriggers(table, sql::StatementKind::Insert, before);
        } catch (...) {
            finalizeAll();
            sqlite3_exec(
                db, "ROLLBACK TO QD_MERGE_ALL; RELEASE QD_MERGE_ALL", nullptr, nullptr, nullptr);
            throw;
        }
    };
    if (triggered)
        session.write("SAVEPOINT QD_MERGE_ALL");
    fireStatement(true);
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
                if (triggered && row == rowOffset)
                    sqlite3_exec(db, "ROLLBACK TO QD_MERGE_ALL; RELEASE QD_MERGE_ALL", nullptr,
                        nullptr, nullptr);
                else if (triggered)
                    sqlite3_exec(db, "RELEASE QD_MERGE_ALL", nullptr, nullptr, nullptr);
                throw e;
            }
            merged += static_cast<uint32_t>(sqlite3_changes(db));
        }
        session.write("RELEASE QD_MERGE");
        // Rows a BEFORE row trigger wrote again count once, as they were changed once.
        int64_t last = 0;
        merged += static_cast<uint32_t>(triggers.takeRewritten(table, last));
        m_rowCount += merged;
    }
    fireStatement(false);
    if (triggered)
        session.write("RELEASE QD_MERGE_ALL");
    finalizeAll();
}

} // namespace qdsi::engine
