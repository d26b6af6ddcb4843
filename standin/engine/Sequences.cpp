/*
 * Keeps sequence definitions apart from the numbers they have handed out. Definitions are rows of
 * the QDSI_SEQUENCES table inside each schema file; readSequences reads them and
 * ensureSequenceTable creates or widens that table. Drawn numbers are rows of a COUNTERS table in
 * one counter file per directory, reached through a single cached connection per directory that
 * every entry point opens only while holding the process-wide mutex. drawSequenceNumber reads the
 * stored next number, or the definition's first when there is none, applies the bounds and CYCLE,
 * stores the following number and returns the current one in one short transaction. The forget
 * functions delete rows so that later draws start again from the definition.
 */
#include "engine/Sequences.h"

#include "engine/Database.h"
#include "engine/OraErrors.h"
#include "engine/Session.h"
#include "sql/Lexer.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace qdsi::engine {

namespace {

// Columns of the side table beyond the four of older files.
constexpr const char *kOptionColumns[]
    = { "MIN_VALUE", "MAX_VALUE", "CYCLE_FLAG", "ORDER_FLAG", "CACHE_SIZE" };

// The counter files of the process, one connection each; every use holds the mutex, and
// SQLite's own lock keeps other processes out for the few statements of a draw.
struct CounterFiles {
    // The connections are opened with SQLITE_OPEN_NOMUTEX, so within the process this mutex is
    // what keeps two threads off one connection.
    std::mutex mutex;
    // Keyed by the directory string as keyOf returns it, which may be empty; a connection stays
    // open until its file is found missing.
    std::map<std::string, sqlite3 *> open;
};

// A function-local static is built on first use, so the first draw from any thread creates it.
CounterFiles &counterFiles()
{
    static CounterFiles files;
    return files;
}

struct CounterKey {
    std::string directory;
    std::string schema; // the schema file's own name
};

// Example: "/data/a/SCOTT.db" gives directory "/data/a" and schema "SCOTT.db". A bare "SCOTT.db"
// gives an empty directory, which counterDatabase reads as the current directory.
CounterKey keyOf(const std::string &schemaFile)
{
    const std::filesystem::path path(schemaFile);
    return { path.parent_path().string(), path.filename().string() };
}

// Reads SQLite's latest message on `db`, so it must be called before `db` is closed.
sql::OraError counterFailure(sqlite3 *db, const std::string &what)
{
    return oraFail(600, "sequence counters: " + what + ": " + sqlite3_errmsg(db));
}

// The open connection of the directory's counter file (caller holds the mutex).
sqlite3 *counterDatabase(const std::string &directory)
{
    CounterFiles &files = counterFiles();
    // Example: directory "/data/a" gives "/data/a/_sequences.db", and an empty directory gives
    // "./_sequences.db".
    const std::string path = (directory.empty() ? std::string(".") : directory) + "/_sequences.db";
    const auto known = files.open.find(directory);
    if (known != files.open.end()) {
        // A folder removed and made again (a fresh home) starts with fresh counters.
        if (std::filesystem::exists(path))
            return known->second;
        // The stale handle is closed and forgotten, so the code below opens and caches the new,
        // empty file.
        sqlite3_close(known->second);
        files.open.erase(known);
    }
    sqlite3 *db = nullptr;
    // SQLITE_OPEN_CREATE makes the file on the first use in a directory.
    if (sqlite3_open_v2(path.c_str(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed
        // before the error is thrown.
        const sql::OraError e = oraFail(600, "cannot open " + path);
        sqlite3_close(db);
        throw e;
    }
    // A draw by another process holds the write lock only briefly, so waiting up to 30 seconds
    // replaces an immediate SQLITE_BUSY failure.
    sqlite3_busy_timeout(db, 30000);
    // The result is not checked, so the file keeps working in whatever journal mode SQLite leaves
    // it.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // The key pairs the schema file's name with the sequence name, so the schema files of one
    // directory share this table without clashing.
    if (sqlite3_exec(db,
            "CREATE TABLE IF NOT EXISTS COUNTERS (SCHEMA_FILE TEXT, NAME TEXT, NEXT_NUMBER "
            "INTEGER, PRIMARY KEY (SCHEMA_FILE, NAME))",
            nullptr, nullptr, nullptr)
        != SQLITE_OK) {
        // The error is built first because counterFailure reads the message from `db`, which is
        // closed on the next line.
        const sql::OraError e = counterFailure(db, path);
        sqlite3_close(db);
        throw e;
    }
    // The connection is cached only after its table is known to exist.
    files.open[directory] = db;
    return db;
}

// Finalizes its statement on scope exit. In drawSequenceNumber this happens during unwinding,
// before the catch block runs ROLLBACK, so no statement is still pending then.
class CounterStatement {
public:
    CounterStatement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        // The destructor does not run when a constructor throws, so the partial statement is
        // finalized here first.
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_st);
            m_st = nullptr;
            throw counterFailure(db, sql);
        }
    }
    ~CounterStatement() { sqlite3_finalize(m_st); }
    CounterStatement(const CounterStatement &) = delete;
    CounterStatement &operator=(const CounterStatement &) = delete;
    CounterStatement &text(int i, const std::string &v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound string may be destroyed
        // before step.
        sqlite3_bind_text(m_st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CounterStatement &integer(int i, int64_t v)
    {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    // Returns true for a row and false when the statement is done. Any other code, such as
    // SQLITE_BUSY after the busy timeout, throws ORA-00600.
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw counterFailure(m_db, "step");
        return false;
    }
    // Valid only after step has returned true.
    int64_t integerAt(int c) const { return sqlite3_column_int64(m_st, c); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_st = nullptr;
};

// The stored next number, when the sequence has drawn one.
std::optional<int64_t> storedNext(sqlite3 *db, const CounterKey &key, const std::string &name)
{
    // No row means nothing has been drawn since the sequence was made or its counter was
    // forgotten. Callers then fall back to SequenceRow::first.
    CounterStatement q(db, "SELECT NEXT_NUMBER FROM COUNTERS WHERE SCHEMA_FILE = ?1 AND NAME = ?2");
    q.text(1, key.schema).text(2, name);
    if (q.step())
        return q.integerAt(0);
    return std::nullopt;
}

void run(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw counterFailure(db, sql);
}

// A column index of -1 stands for a column that an older table lacks; it reads as absent, just
// like NULL.
std::optional<int64_t> optionalColumn(sqlite3_stmt *st, int column)
{
    if (column < 0 || sqlite3_column_type(st, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(st, column);
}

} // namespace

std::vector<SequenceRow> readSequences(
    sqlite3 *db, const std::string &database, const std::string &name)
{
    std::vector<SequenceRow> rows;
    if (!hasTable(db, database, "QDSI_SEQUENCES"))
        return rows;
    // SELECT * is used so that tables with or without the option columns both read; the columns
    // are then found by name. The sequence name is bound as a parameter, and only the schema name
    // is spliced into the text, quoted.
    const std::string sql = "SELECT * FROM " + sql::quoteName(database) + ".QDSI_SEQUENCES"
        + (name.empty() ? "" : " WHERE NAME = ?1") + " ORDER BY NAME";
    sqlite3_stmt *st = nullptr;
    // A table that cannot be queried yields no sequences instead of an error.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return rows;
    }
    if (!name.empty())
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    std::map<std::string, int> at;
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        at[sqlite3_column_name(st, c)] = c;
    auto column = [&](const char *n) {
        const auto it = at.find(n);
        return it == at.end() ? -1 : it->second;
    };
    const int nameAt = column("NAME"), lastAt = column("LAST_NUMBER"),
              incrementAt = column("INCREMENT_BY"), startedAt = column("STARTED"),
              minAt = column("MIN_VALUE"), maxAt = column("MAX_VALUE"),
              cycleAt = column("CYCLE_FLAG"), orderAt = column("ORDER_FLAG"),
              cacheAt = column("CACHE_SIZE");
    while (sqlite3_step(st) == SQLITE_ROW) {
        SequenceRow r;
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, nameAt));
        r.name = text ? text : "";
        // An increment of 0, stored or defaulted, is read as 1.
        r.increment = optionalColumn(st, incrementAt).value_or(1);
        if (r.increment == 0)
            r.increment = 1;
        // LAST_NUMBER is the first number of the definition; older files moved it as numbers
        // were drawn, with STARTED set once the first was.
        r.first = optionalColumn(st, lastAt).value_or(1)
            + (optionalColumn(st, startedAt).value_or(0) ? r.increment : 0);
        r.minValue = optionalColumn(st, minAt);
        r.maxValue = optionalColumn(st, maxAt);
        r.cycle = optionalColumn(st, cycleAt).value_or(0) != 0;
        r.order = optionalColumn(st, orderAt).value_or(0) != 0;
        r.cache = optionalColumn(st, cacheAt).value_or(20);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return rows;
}

void ensureSequenceTable(Session &session)
{
    // Goes through session.write, so the table is created inside the session's open transaction
    // and is undone with it.
    session.write("CREATE TABLE IF NOT EXISTS main.QDSI_SEQUENCES (NAME TEXT PRIMARY KEY, "
                  "LAST_NUMBER INTEGER, INCREMENT_BY INTEGER, STARTED INTEGER, MIN_VALUE "
                  "INTEGER, MAX_VALUE INTEGER, CYCLE_FLAG INTEGER, ORDER_FLAG INTEGER, "
                  "CACHE_SIZE INTEGER)");
    // sqlite3_table_column_metadata fails for a column the table lacks, and only such columns are
    // added.
    for (const char *column : kOptionColumns)
        if (sqlite3_table_column_metadata(session.db(), "main", "QDSI_SEQUENCES", column, nullptr,
                nullptr, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            session.write(
                ("ALTER TABLE main.QDSI_SEQUENCES ADD COLUMN " + std::string(column) + " INTEGER")
                    .c_str());
}

int64_t drawSequenceNumber(const std::string &schemaFile, const SequenceRow &s)
{
    const CounterKey key = keyOf(schemaFile);
    // Threads of this process are serialized by the lock, which is held until return. BEGIN
    // IMMEDIATE then takes SQLite's write lock, so a draw in another process waits for this one.
    std::lock_guard lock(counterFiles().mutex);
    sqlite3 *db = counterDatabase(key.directory);
    run(db, "BEGIN IMMEDIATE");
    try {
        // `value` is the number handed out; the stored row always holds the number the next draw
        // starts from.
        int64_t value = storedNext(db, key, s.name).value_or(s.first);
        const bool ascending = s.increment > 0;
        // Past its bound a sequence starts again at the other one with CYCLE, else it is spent.
        if (ascending && s.maxValue && value > *s.maxValue) {
            if (!s.cycle)
                throw oraFail(8004, s.name + ".NEXTVAL exceeds MAXVALUE");
            value = s.minValue.value_or(1);
        } else if (!ascending && s.minValue && value < *s.minValue) {
            if (!s.cycle)
                throw oraFail(8004, s.name + ".NEXTVAL goes below MINVALUE");
            // A descending sequence without MAXVALUE cycles back to -1.
            value = s.maxValue.value_or(-1);
        }
        int64_t next = 0;
        // The sum saturates at the int64 limit in the sequence's direction instead of wrapping to
        // the other sign.
        if (__builtin_add_overflow(value, s.increment, &next))
            next = ascending ? INT64_MAX : INT64_MIN;
        CounterStatement put(db, "INSERT OR REPLACE INTO COUNTERS VALUES (?1, ?2, ?3)");
        put.text(1, key.schema).text(2, s.name).integer(3, next);
        put.step();
        // The value is returned only after COMMIT succeeds, so a number is handed out only once it
        // has been stored past for good.
        run(db, "COMMIT");
        return value;
    } catch (...) {
        // The rollback's own result is ignored, and the original error is rethrown.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

int64_t pendingSequenceNumber(const std::string &schemaFile, const SequenceRow &s)
{
    const CounterKey key = keyOf(schemaFile);
    std::lock_guard lock(counterFiles().mutex);
    // Returns the stored number as it is, without the bound and CYCLE adjustment that
    // drawSequenceNumber applies to it.
    return storedNext(counterDatabase(key.directory), key, s.name).value_or(s.first);
}

void forgetSequenceCounter(const std::string &schemaFile, const std::string &name)
{
    const CounterKey key = keyOf(schemaFile);
    std::lock_guard lock(counterFiles().mutex);
    // Deleting the row makes the next draw start from the definition's first number. Deleting a
    // missing row is not an error.
    CounterStatement del(counterDatabase(key.directory),
        "DELETE FROM COUNTERS WHERE SCHEMA_FILE = ?1 AND NAME = ?2");
    del.text(1, key.schema).text(2, name);
    del.step();
}

void forgetSequenceCounters(const std::string &schemaFile)
{
    const CounterKey key = keyOf(schemaFile);
    std::lock_guard lock(counterFiles().mutex);
    // Matches on the schema file's name only, so it clears every sequence of that file in its
    // directory.
    CounterStatement del(
        counterDatabase(key.directory), "DELETE FROM COUNTERS WHERE SCHEMA_FILE = ?1");
    del.text(1, key.schema);
    del.step();
}

} // namespace qdsi::engine
