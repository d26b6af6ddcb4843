#include "engine/Database.h"

#include "engine/DemoSchema.h"
#include "engine/OraErrors.h"
#include "engine/Sequences.h"
#include "engine/ShowcaseSchema.h"
#include "sql/Lexer.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace qdsi::engine {

std::string schemaPath(const AliasEntry &alias, const std::string &user)
{
    std::string file;
    for (char c : user)
        file += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    return alias.directory + "/" + file + ".sqlite";
}

namespace {

int userVersion(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return version;
}

// Whether the user's schema gets the sample schema on this alias.
bool wantsSample(const AliasEntry &alias, const std::string &user)
{
    // The privileged users and users made by CREATE USER start with an empty schema.
    const auto entry = alias.users.find(user);
    return alias.demo && user != "SYSTEM" && user != "SYS" && user != showcaseSchemaName
        && (entry == alias.users.end() || entry->second.sample);
}

} // namespace

bool schemaFileReady(const AliasEntry &alias, const std::string &user)
{
    // The file's header tells without a connection: a connection of its own would read the whole
    // schema, which costs about a second at 35,000 tables (SQLite's name lookups go through 64
    // hash buckets, so reading a schema grows with the square of its size).
    std::ifstream file(schemaPath(alias, user), std::ios::binary);
    unsigned char header[100] = {};
    if (!file.read(reinterpret_cast<char *>(header), sizeof header))
        return false;
    if (std::string(reinterpret_cast<const char *>(header), 16)
        != std::string("SQLite format 3\0", 16))
        return false;
    // Written and read in write-ahead-log mode (2), as openSchema leaves every file.
    if (header[18] != 2 || header[19] != 2)
        return false;
    const unsigned version = (unsigned(header[60]) << 24) | (unsigned(header[61]) << 16)
        | (unsigned(header[62]) << 8) | unsigned(header[63]);
    // A version not yet in the file's header (still in the log) only costs the long way.
    return !wantsSample(alias, user) || version != 0;
}

void tuneSchemaFile(sqlite3 *db, const std::string &database)
{
    std::string quoted = "\"";
    for (const char c : database)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    // The session's own file takes its data definition; another schema's is read the most.
    const std::string sql = "PRAGMA " + quoted + ".synchronous=NORMAL"
        + (database == "main" ? "; PRAGMA main.cache_size=-32768" : "");
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

bool hasTable(sqlite3 *db, const std::string &database, const std::string &table)
{
    // The connection's copy of the schema may be older than another connection's change: a
    // statement over the file, which reads no row, brings it up to date (SQLite reads a changed
    // schema again when a statement meets it).
    const std::string probe
        = "SELECT 1 FROM " + sql::quoteName(database) + ".sqlite_master WHERE 0";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, probe.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_step(st);
    sqlite3_finalize(st);
    // Without a column name this only looks the table up; a view or a missing table is an error.
    return sqlite3_table_column_metadata(db, database.c_str(), table.c_str(), nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

sqlite3 *openSchema(const AliasEntry &alias, const std::string &user)
{
    std::error_code ec;
    std::filesystem::create_directories(alias.directory, ec);
    if (ec)
        throw oraFail(600, "cannot create " + alias.directory + ": " + ec.message());
    const std::string path = schemaPath(alias, user);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw oraFail(600, "cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db, alias.lockWaitMs);
    // A double-quoted name is always a name to the server: SQLite's fallback that reads an
    // unknown one as a string would let `where "NOSUCH" = 'NOSUCH'` match every row.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    tuneSchemaFile(db, "main");
    if (wantsSample(alias, user) && userVersion(db) == 0) {
        // One creator per process; the transaction keeps other processes out.
        static std::mutex creating;
        std::lock_guard lock(creating);
        if (userVersion(db) == 0) {
            const int created = createDemoSchema(db, user);
            // A schema made afresh numbers its sequences afresh.
            if (created == SQLITE_OK) {
                try {
                    forgetSequenceCounters(path);
                } catch (...) {
                    sqlite3_close(db);
                    throw;
                }
            }
            if (created != SQLITE_OK && userVersion(db) == 0) {
                const std::string message = sqlite3_errmsg(db);
                sqlite3_close(db);
                throw oraFail(600, "cannot create the sample schema: " + message);
            }
        }
    }
    return db;
}

} // namespace qdsi::engine
