// A schema of many tables: SQLite's catalogue table has no index on names, so every query of it
// by name reads a row for each table and index of the schema file. What the engine asks about
// its side tables goes through SQLite's own lookup of names instead, and data definition reads
// that table no more than SQLite's own CREATE and DROP do.
#include "common/TestSupport.h"

#include "engine/Config.h"
#include "engine/Database.h"
#include "engine/Session.h"
#include "engine/Statement.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using qdsi::engine::hasTable;

// Pages the connection has read since the last call (from its cache or from the file).
int pagesRead(sqlite3 *db)
{
    int hits = 0, misses = 0, high = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &hits, &high, 1);
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 1);
    return hits + misses;
}

class BigSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = qd::test::programDirectory().toStdString() + "/big-schema-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(directory);
        config = qdsi::engine::Config::parse("[alias BIG]\ndirectory = " + directory
                + "\ndemo = no\n[user OWN@BIG]\npassword = own\n[user OTHER@BIG]\npassword = "
                  "other\n",
            "/");
        session = std::make_unique<qdsi::engine::Session>(config, *config->findAlias("BIG"), "OWN");
    }

    void TearDown() override
    {
        session.reset();
        std::filesystem::remove_all(directory);
    }

    sqlite3 *db() const { return session->db(); }

    void exec(const std::string &sql)
    {
        char *message = nullptr;
        const int rc = sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, &message);
        const std::string text = message ? message : "";
        sqlite3_free(message);
        ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << text;
    }

    // Runs an Oracle statement as a client's execute does.
    void run(const std::string &text)
    {
        qdsi::engine::Statement statement;
        statement.prepare(text, session.get());
        statement.execute(*session, {}, {}, 1, 0, false, false);
    }

    std::string directory;
    std::shared_ptr<qdsi::engine::Config> config;
    std::unique_ptr<qdsi::engine::Session> session;
};

// The lookup answers for the schema file it is given, tables only, as SQLite compares names, and
// sees a table another connection made after this one had read the schema.
TEST_F(BigSchema, TablesAreLookedUpByName)
{
    exec("CREATE TABLE QDSI_PROBE (X); CREATE VIEW QDSI_PROBE_VIEW AS SELECT 1 AS X;"
         "CREATE TABLE OTHER.ELSEWHERE (Y)");
    struct Case {
        const char *database, *table;
        bool expected;
    };
    const Case cases[] = {
        { "main", "QDSI_PROBE", true },
        { "main", "qdsi_probe", true },
        { "main", "QDSI_PROBE_VIEW", false },
        { "main", "NO_SUCH_TABLE", false },
        { "main", "ELSEWHERE", false },
        { "OTHER", "ELSEWHERE", true },
        { "OTHER", "QDSI_PROBE", false },
        { "NO_SUCH_SCHEMA", "QDSI_PROBE", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasTable(db(), c.database, c.table), c.expected) << c.database << "." << c.table;

    // Made by another connection to the file after this one's last statement.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open((directory + "/OWN.sqlite").c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "CREATE TABLE LATER (Z)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(hasTable(db(), "main", "LATER"));
    EXPECT_EQ(sqlite3_exec(other, "DROP TABLE LATER", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(hasTable(db(), "main", "LATER"));
    sqlite3_close(other);
}

// With 3,000 tables, a query of the catalogue table by name reads a hundred pages and more;
// CREATE and DROP TABLE through the engine read fewer than half of that beyond what SQLite's own
// statements read: without the side table of identity columns, and with it made after the
// other tables (a query of the catalogue table would read them all before finding it).
TEST_F(BigSchema, DataDefinitionReadsTheCatalogueOnlyAsSQLiteDoes)
{
    exec("BEGIN");
    for (int i = 0; i < 3000; ++i)
        exec("CREATE TABLE FILLER_" + std::to_string(i)
            + " (ID NUMBER(9), NAME VARCHAR2(30), CREATED DATE, AMOUNT NUMBER(12,2), "
              "NOTE VARCHAR2(200), CODE CHAR(3))");
    exec("COMMIT");

    pagesRead(db());
    exec("SELECT 1 FROM main.sqlite_master WHERE name = 'NO_SUCH_TABLE'");
    const int scan = pagesRead(db());
    ASSERT_GT(scan, 100);

    const std::string columns = " (ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(30))";
    for (const bool identities : { false, true }) {
        SCOPED_TRACE(identities ? "with identity columns" : "without identity columns");
        if (identities)
            run("create table ident (id number generated always as identity, name varchar2(30))");
        ASSERT_EQ(hasTable(db(), "main", "QDSI_IDENTITY_COLS"), identities);
        pagesRead(db());
        exec("CREATE TABLE RAW_PROBE" + columns);
        const int rawCreate = pagesRead(db());
        exec("DROP TABLE RAW_PROBE");
        const int rawDrop = pagesRead(db());

        run("create table probe" + columns);
        const int create = pagesRead(db());
        run("drop table probe");
        const int drop = pagesRead(db());

        EXPECT_LT(create, rawCreate + scan / 2) << "SQLite's own: " << rawCreate;
        EXPECT_LT(drop, rawDrop + scan / 2) << "SQLite's own: " << rawDrop;
        EXPECT_FALSE(hasTable(db(), "main", "PROBE"));
    }
}

} // namespace
