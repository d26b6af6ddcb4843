/*
 * Keeps identity columns in two side tables of the session's database: QDSI_IDENTITY_COLS maps
 * each table and column to its generation type, ON NULL flag, sequence name and options, and
 * QDSI_SEQUENCES holds each sequence's last number and increment. createIdentities writes both
 * tables, alterIdentity and dropIdentities change or remove the rows, and identityNext draws
 * values through the session's nextval. Each change to a sequence's row is paired with
 * forgetSequenceCounter on the database path, so that no counter kept under that name carries on
 * from an earlier value. Readers first check that the side table exists, so a database that never
 * had an identity column behaves as having none.
 */
#include "engine/IdentityColumns.h"

#include "engine/Database.h"
#include "engine/OraErrors.h"
#include "engine/Sequences.h"
#include "engine/Session.h"
#include "engine/SessionQuery.h"
#include "sql/Lexer.h"

namespace qdsi::engine {

namespace {

const char *const kCreateSide
    = "CREATE TABLE IF NOT EXISTS main.QDSI_IDENTITY_COLS (TABLE_NAME TEXT, COLUMN_NAME TEXT, "
      "GENERATION_TYPE TEXT, ON_NULL INTEGER, SEQUENCE_NAME TEXT, START_WITH INTEGER, "
      "INCREMENT_BY INTEGER, PRIMARY KEY (TABLE_NAME, COLUMN_NAME))";
const char *const kCreateSequences
    = "CREATE TABLE IF NOT EXISTS main.QDSI_SEQUENCES (NAME TEXT PRIMARY KEY, LAST_NUMBER "
      "INTEGER, INCREMENT_BY INTEGER, STARTED INTEGER)";

// Every lookup goes through this check, so a database where no identity was ever made needs
// neither side table.
bool sideTableExists(sqlite3 *db)
{
    return hasTable(db, "main", "QDSI_IDENTITY_COLS");
}

// Gives the sequence behind an identity column, or an empty string when the side table is missing
// or the column has no identity row; callers treat empty as "not an identity".
std::string sequenceOf(Session &session, const std::string &table, const std::string &column)
{
    if (!sideTableExists(session.db()))
        return {};
    SessionQuery q(session,
        "SELECT SEQUENCE_NAME FROM main.QDSI_IDENTITY_COLS WHERE TABLE_NAME = ?1 AND "
        "COLUMN_NAME = ?2");
    q.text(1, table).text(2, column);
    return q.step() ? q.textAt(0) : std::string();
}

} // namespace

// Records each identity definition of a new table and creates its sequence row with STARTED = 0 at
// the definition's start and increment; an empty list writes nothing, not even the side tables.
void createIdentities(
    Session &session, const std::string &table, const std::vector<sql::IdentityDefinition> &ids)
{
    if (ids.empty())
        return;
    // The server names the sequence after the table's object number, as the dictionary shows.
    const int64_t objectNumber = session.tableNumber(table);
    // Both tables are created on demand here, so later reads can rely on them once any identity
    // exists.
    session.write(kCreateSide);
    session.write(kCreateSequences);
    for (const sql::IdentityDefinition &d : ids) {
        const std::string sequence = "ISEQ$$_" + std::to_string(objectNumber);
        SessionQuery seq(session,
            "INSERT INTO main.QDSI_SEQUENCES (NAME, LAST_NUMBER, INCREMENT_BY, STARTED) VALUES "
            "(?1, ?2, ?3, 0)");
        seq.text(1, sequence).integer(2, d.sequence.start).integer(3, d.sequence.increment);
        seq.run();
        // The name of a table dropped before (the same object number) starts over.
        forgetSequenceCounter(session.databasePath(), sequence);
        SessionQuery row(session,
            "INSERT OR REPLACE INTO main.QDSI_IDENTITY_COLS VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        row.text(1, table)
            .text(2, d.column)
            .text(3, d.always ? "ALWAYS" : "BY DEFAULT")
            .integer(4, d.onNull ? 1 : 0)
            .text(5, sequence)
            .integer(6, d.sequence.start)
            .integer(7, d.sequence.increment);
        row.run();
    }
}

// Changes one identity column: drops it, or updates its generation type and ON NULL flag and, when
// given, its increment and restart point. Fails with 30673 when the column has no identity
// sequence.
void alterIdentity(Session &session, const std::string &table, const sql::IdentityDefinition &d)
{
    const std::string sequence = sequenceOf(session, table, d.column);
    if (sequence.empty())
        throw oraFail(30673);
    // The pending transaction is committed first, and the steps below sit inside a savepoint, so a
    // failure part way rolls back only this statement's changes.
    session.commit();
    session.write("SAVEPOINT QD_IDENTITY");
    try {
        if (d.drop) {
            SessionQuery del(session,
                "DELETE FROM main.QDSI_IDENTITY_COLS WHERE TABLE_NAME = ?1 AND COLUMN_NAME = ?2");
            del.text(1, table).text(2, d.column).run();
            SessionQuery seq(session, "DELETE FROM main.QDSI_SEQUENCES WHERE NAME = ?1");
            seq.text(1, sequence).run();
            forgetSequenceCounter(session.databasePath(), sequence);
        } else {
            SessionQuery gen(session,
                "UPDATE main.QDSI_IDENTITY_COLS SET GENERATION_TYPE = ?3, ON_NULL = ?4 "
                "WHERE TABLE_NAME = ?1 AND COLUMN_NAME = ?2");
            gen.text(1, table)
                .text(2, d.column)
                .text(3, d.always ? "ALWAYS" : "BY DEFAULT")
                .integer(4, d.onNull ? 1 : 0)
                .run();
            // The increment is written to both tables: the sequence row drives nextval, while the
            // identity row keeps the column's recorded options.
            if (d.incrementGiven) {
                SessionQuery inc(
                    session, "UPDATE main.QDSI_SEQUENCES SET INCREMENT_BY = ?2 WHERE NAME = ?1");
                inc.text(1, sequence).integer(2, d.sequence.increment).run();
                SessionQuery opt(session,
                    "UPDATE main.QDSI_IDENTITY_COLS SET INCREMENT_BY = ?3 "
                    "WHERE TABLE_NAME = ?1 AND COLUMN_NAME = ?2");
                opt.text(1, table).text(2, d.column).integer(3, d.sequence.increment).run();
            }
            if (d.startGiven) {
                // The next number handed out: the given start, or past the column's highest
                // value (its lowest for a descending sequence) with LIMIT VALUE.
                int64_t next = d.sequence.start;
                if (d.limitValue) {
                    SessionQuery inc(session,
                        "SELECT INCREMENT_BY, LAST_NUMBER FROM main.QDSI_SEQUENCES WHERE NAME = "
                        "?1");
                    inc.text(1, sequence);
                    // The increment's sign picks the direction: with increment 2 and a column
                    // maximum of 10 the next number is 12; with increment -1 and a minimum of -5
                    // it is -6.
                    const int64_t by = inc.step() ? inc.integerAt(0) : 1;
                    const std::string column = sql::quoteName(d.column);
                    SessionQuery limit(session,
                        "SELECT " + std::string(by > 0 ? "max(" : "min(") + column + ") FROM main."
                            + sql::quoteName(table));
                    // An empty column (max or min is NULL) keeps the sequence's current
                    // LAST_NUMBER as the next number.
                    next = limit.step() && !limit.isNull(0) ? limit.integerAt(0) + by
                                                            : inc.integerAt(1);
                }
                SessionQuery restart(session,
                    "UPDATE main.QDSI_SEQUENCES SET LAST_NUMBER = ?2, STARTED = 0 WHERE NAME = ?1");
                restart.text(1, sequence).integer(2, next).run();
                forgetSequenceCounter(session.databasePath(), sequence);
                // START_WITH is recorded only for an explicit start; a LIMIT VALUE restart leaves
                // it unchanged.
                if (!d.limitValue) {
                    SessionQuery opt(session,
                        "UPDATE main.QDSI_IDENTITY_COLS SET START_WITH = ?3 "
                        "WHERE TABLE_NAME = ?1 AND COLUMN_NAME = ?2");
                    opt.text(1, table).text(2, d.column).integer(3, next).run();
                }
            }
        }
        session.write("RELEASE QD_IDENTITY");
    } catch (...) {
        // Run straight through sqlite3_exec with its result ignored, so a failed rollback cannot
        // replace the exception being rethrown.
        sqlite3_exec(session.db(), "ROLLBACK TO QD_IDENTITY; RELEASE QD_IDENTITY", nullptr, nullptr,
            nullptr);
        throw;
    }
}

// Removes every identity of a table, along with its sequences and their counters.
void dropIdentities(Session &session, const std::string &table)
{
    if (!sideTableExists(session.db()))
        return;
    SessionQuery names(
        session, "SELECT SEQUENCE_NAME FROM main.QDSI_IDENTITY_COLS WHERE TABLE_NAME = ?1");
    names.text(1, table);
    // Counters are forgotten while the identity rows still name their sequences.
    while (names.step())
        forgetSequenceCounter(session.databasePath(), names.textAt(0));
    // The sequences must be deleted before the identity rows, because this subquery finds them
    // through QDSI_IDENTITY_COLS.
    SessionQuery seq(session,
        "DELETE FROM main.QDSI_SEQUENCES WHERE NAME IN (SELECT SEQUENCE_NAME FROM "
        "main.QDSI_IDENTITY_COLS WHERE TABLE_NAME = ?1)");
    seq.text(1, table).run();
    SessionQuery del(session, "DELETE FROM main.QDSI_IDENTITY_COLS WHERE TABLE_NAME = ?1");
    del.text(1, table).run();
}

// True only when some identity column uses the sequence; a missing side table or a failed prepare
// gives false.
bool isIdentitySequence(sqlite3 *db, const std::string &sequence)
{
    if (!sideTableExists(db))
        return false;
    sqlite3_stmt *st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(
            db, "SELECT 1 FROM main.QDSI_IDENTITY_COLS WHERE SEQUENCE_NAME = ?1", -1, &st, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(st, 1, sequence.c_str(), -1, SQLITE_TRANSIENT);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

// Lists every column of the table in column order with its identity kind, or an empty list when
// none of the columns is an identity.
std::vector<std::pair<std::string, sql::IdentityKind>> identityColumns(
    sqlite3 *db, const std::string &table)
{
    std::vector<std::pair<std::string, sql::IdentityKind>> out;
    if (!sideTableExists(db))
        return out;
    sqlite3_stmt *st = nullptr;
    // Columns in table order, each joined with its identity row (if any).
    const std::string sql = "SELECT upper(c.name), i.GENERATION_TYPE, i.ON_NULL FROM "
                            "pragma_table_info(?1, 'main') c LEFT JOIN main.QDSI_IDENTITY_COLS i "
                            "ON i.TABLE_NAME = ?1 AND i.COLUMN_NAME = upper(c.name) ORDER BY c.cid";
    bool any = false;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            const auto *gen = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
            sql::IdentityKind kind = sql::IdentityKind::None;
            // ALWAYS wins over the ON NULL flag; otherwise ON_NULL = 1 gives OnNull and 0 gives
            // ByDefault.
            if (gen)
                kind = std::string(gen) == "ALWAYS" ? sql::IdentityKind::Always
                    : sqlite3_column_int(st, 2)     ? sql::IdentityKind::OnNull
                                                    : sql::IdentityKind::ByDefault;
            any |= kind != sql::IdentityKind::None;
            out.emplace_back(name ? name : "", kind);
        }
    }
    sqlite3_finalize(st);
    if (!any)
        out.clear();
    return out;
}

int64_t identityNext(Session &session, const std::string &table, const std::string &column)
{
    const std::string sequence = sequenceOf(session, table, column);
    if (sequence.empty()) // DROP IDENTITY left the column NOT NULL without a default
        throw oraFail(1400, "\"" + session.user() + "\".\"" + table + "\".\"" + column + "\"");
    return session.nextval(sequence);
}

} // namespace qdsi::engine
