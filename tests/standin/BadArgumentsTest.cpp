// The client interface under wrong arguments: every case ends in an error code, never in a crash
// or a call that runs as if the argument were right.
#include "StandinClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace qd::test::standin;

namespace {

// The status these tests expect for an unusable handle, kept distinct from ERROR.
constexpr sword INVALID_HANDLE = -2;
// The define mode value under which the define is expected to accept a null buffer.
constexpr ub4 DYNAMIC_FETCH = 2;

class BadArguments : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        db.run("DROP TABLE BAD_ARGS"); // left by an earlier test of the process
        // The single inserted row makes a rowCount of 1 the baseline that later checks compare
        // against.
        ASSERT_EQ(db.run("CREATE TABLE BAD_ARGS (N NUMBER(6), S VARCHAR2(20))"), SUCCESS)
            << db.errorText();
        ASSERT_EQ(db.run("INSERT INTO BAD_ARGS VALUES (1, 'one')"), SUCCESS) << db.errorText();
    }

    // Defines a 4-byte SQLT_INT for the count and fetches one row into it; the result stays -1 if
    // nothing is written.
    int rowCount()
    {
        Cursor c(db, "SELECT COUNT(*) FROM BAD_ARGS");
        int32_t n = -1;
        void *def = nullptr;
        api().DefineByPos(c.stmt, &def, c.err, 1, &n, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(c.execute(1), SUCCESS) << c.errorText();
        return n;
    }

    Connection db;
};

struct BufferCase {
    const char *name;
    bool define; // else a bind
    bool nullBuffer;
    sb4 size;
    ub4 mode;
    sword expected;
};

} // namespace

TEST_F(BadArguments, BindAndDefineBuffersAreCheckedBeforeUse)
{
    // A null buffer with a size, or a negative size, is refused, while a null buffer with size 0
    // is accepted. For a string define, size 0 leaves no room for the terminator; in dynamic mode
    // a null buffer is accepted.
    const BufferCase cases[] = {
        { "define without buffer but with a size", true, true, 8, DEFAULT, ERROR },
        { "define with a negative size", true, false, -5, DEFAULT, ERROR },
        { "define without buffer or size", true, true, 0, DEFAULT, SUCCESS },
        { "string define with no room for its terminator", true, false, 0, DEFAULT, ERROR },
        { "dynamic define without buffer", true, true, 100, DYNAMIC_FETCH, SUCCESS },
        { "bind without buffer but with a size", false, true, 8, DEFAULT, ERROR },
        { "bind with a negative size", false, false, -1, DEFAULT, ERROR },
        { "bind without buffer or size (a null)", false, true, 0, DEFAULT, SUCCESS },
    };
    for (const BufferCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Define cases select S; bind cases carry a :v placeholder for position 1.
        Cursor cursor(
            db, c.define ? "SELECT S FROM BAD_ARGS" : "SELECT S FROM BAD_ARGS WHERE S = :v");
        char buffer[32];
        // Filling the buffer with '#' makes any write into it detectable.
        std::memset(buffer, '#', sizeof buffer);
        void *target = c.nullBuffer ? nullptr : buffer;
        void *handle = nullptr;
        const sword status = c.define
            ? api().DefineByPos(cursor.stmt, &handle, cursor.err, 1, target, c.size, SQLT_STR,
                nullptr, nullptr, nullptr, c.mode)
            : api().BindByPos(cursor.stmt, &handle, cursor.err, 1, target, c.size, SQLT_STR,
                nullptr, nullptr, nullptr, 0, nullptr, c.mode);
        EXPECT_EQ(status, c.expected);
        if (c.expected == ERROR) {
            EXPECT_EQ(cursor.errorCode(), 21560) << cursor.errorText();
            // The refused buffer is not used: the fetch writes nowhere and the row still comes.
            EXPECT_NE(cursor.execute(c.define ? 1 : 0), INVALID_HANDLE);
            EXPECT_EQ(buffer[0], '#');
        }
    }
}

TEST_F(BadArguments, PrepareWithoutTextButWithALengthIsRefused)
{
    Cursor cursor(db);
    // Null text with a length of 20 is refused with 21560, and the cursor then has nothing it can
    // run.
    EXPECT_EQ(api().StmtPrepare(cursor.stmt, cursor.err, nullptr, 20, 1, DEFAULT), ERROR);
    EXPECT_EQ(cursor.errorCode(), 21560) << cursor.errorText();
    EXPECT_NE(cursor.execute(1), SUCCESS);
    // No text and no length is an empty statement, refused when it runs.
    EXPECT_EQ(api().StmtPrepare(cursor.stmt, cursor.err, nullptr, 0, 1, DEFAULT), SUCCESS);
    EXPECT_NE(cursor.execute(1), SUCCESS);
}

TEST_F(BadArguments, ExecuteWithoutAUsableErrorHandleRunsNothing)
{
    // Three wrong error handles are tried in turn: null, the service context, and the environment.
    void *wrongHandles[] = { nullptr, db.svc, db.env };
    for (void *errhp : wrongHandles) {
        Cursor cursor(db, "DELETE FROM BAD_ARGS");
        EXPECT_EQ(api().StmtExecute(db.svc, cursor.stmt, errhp, 1, 0, nullptr, nullptr, DEFAULT),
            INVALID_HANDLE);
        // The count is still 1, so the DELETE never ran.
        EXPECT_EQ(rowCount(), 1);
    }
    Cursor select(db, "SELECT S FROM BAD_ARGS");
    ASSERT_EQ(select.execute(0), SUCCESS);
    // A fetch with a null error handle is refused in the same way.
    EXPECT_EQ(api().StmtFetch(select.stmt, nullptr, 1, FETCH_NEXT, DEFAULT), INVALID_HANDLE);
}

TEST_F(BadArguments, AttributeReadWithoutValuePointerLeavesAnErrorRecord)
{
    Cursor cursor(db, "SELECT S FROM BAD_ARGS");
    ub4 size = 0;
    // A null value pointer is refused with 21560 for both the statement handle and the session
    // handle, and the error is recorded in the cursor's error handle.
    EXPECT_EQ(
        api().AttrGet(cursor.stmt, HTYPE_STMT, nullptr, &size, ATTR_STMT_TYPE, cursor.err), ERROR);
    EXPECT_EQ(cursor.errorCode(), 21560) << cursor.errorText();
    EXPECT_EQ(
        api().AttrGet(db.usr, HTYPE_SESSION, nullptr, &size, ATTR_USERNAME, cursor.err), ERROR);
    EXPECT_EQ(cursor.errorCode(), 21560);
}

TEST_F(BadArguments, FreedAndForeignPointersAreRefusedWithoutBeingRead)
{
    void *freed = nullptr;
    // The handle is freed straight after allocation, so its pointer is stale.
    ASSERT_EQ(api().HandleAlloc(db.env, &freed, HTYPE_STMT, 0, nullptr), SUCCESS);
    ASSERT_EQ(api().HandleFree(freed, HTYPE_STMT), SUCCESS);

    // Memory that merely looks like a handle's start, and an address no memory stands behind.
    uint64_t lookalike[16] = {};
    // Fills every word of the array with one repeated value.
    for (auto &word : lookalike)
        word = 0x0000000451445349ull;
    // A low address with no memory behind it.
    void *const unmapped = reinterpret_cast<void *>(static_cast<uintptr_t>(0x10));

    const text sql[] = "SELECT 1 FROM DUAL";
    // Each of the three pointers must be refused by prepare, execute, attribute read and free
    // alike.
    for (void *stmt : { freed, static_cast<void *>(lookalike), unmapped }) {
        EXPECT_EQ(api().StmtPrepare(stmt, db.err, sql, sizeof sql - 1, NTV_SYNTAX, DEFAULT),
            INVALID_HANDLE);
        EXPECT_EQ(api().StmtExecute(db.svc, stmt, db.err, 1, 0, nullptr, nullptr, DEFAULT),
            INVALID_HANDLE);
        ub4 type = 0;
        EXPECT_EQ(api().AttrGet(stmt, HTYPE_STMT, &type, nullptr, ATTR_STMT_TYPE, db.err),
            INVALID_HANDLE);
        EXPECT_EQ(api().HandleFree(stmt, HTYPE_STMT), INVALID_HANDLE);
    }
    // A live handle of another type is refused as well.
    EXPECT_EQ(api().StmtPrepare(db.svc, db.err, sql, sizeof sql - 1, NTV_SYNTAX, DEFAULT),
        INVALID_HANDLE);
}

TEST_F(BadArguments, StatementsTooDeepOrTooLongGetAServerErrorToActOn)
{
    // Builds 400 nested parentheses around a single 1.
    std::string nested = "SELECT ";
    for (int i = 0; i < 400; ++i)
        nested += "(";
    nested += "1";
    for (int i = 0; i < 400; ++i)
        nested += ")";
    nested += " FROM DUAL";

    std::string chain = "SELECT COUNT(*) FROM BAD_ARGS WHERE N = 0";
    // Extends the chain with the conditions N = 1 through N = 2999, for 3000 conditions in all.
    for (int i = 1; i < 3000; ++i)
        chain += " OR N = " + std::to_string(i);

    std::string plsqlNest = "BEGIN NULL; ";
    // Nests 400 BEGIN … END blocks inside an outer block.
    for (int i = 0; i < 400; ++i)
        plsqlNest += "BEGIN ";
    for (int i = 0; i < 400; ++i)
        plsqlNest += "END; ";
    plsqlNest += "END;";

    const struct {
        const char *name;
        std::string sql;
        ub4 iterations;
        int code;
    } cases[] = {
        { "nested parentheses", nested, 0, 36 },
        { "a long chain of conditions", chain, 0, 36 },
        { "nested blocks", plsqlNest, 1, 6550 },
    };
    // The SQL cases expect error 36 and the PL/SQL case expects 6550; the text must contain
    // neither ORA-00600 nor "unimplemented".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Cursor cursor(db, c.sql);
        EXPECT_EQ(cursor.execute(c.iterations), ERROR);
        EXPECT_EQ(cursor.errorCode(), c.code) << cursor.errorText();
        EXPECT_EQ(cursor.errorText().find("ORA-00600"), std::string::npos);
        EXPECT_EQ(cursor.errorText().find("unimplemented"), std::string::npos);
    }
}

TEST_F(BadArguments, UnknownDoubleQuotedNamesAreNeverStrings)
{
    const struct {
        const char *sql;
        // The zero-based position of the quoted name in the statement: "DELETE FROM BAD_ARGS WHERE
        // " is 27 characters long, so "SX" begins at 27.
        int offset;
    } cases[] = {
        { "SELECT \"NOSUCH\" FROM BAD_ARGS", 7 },
        { "DELETE FROM BAD_ARGS WHERE \"SX\" = 'SX'", 27 },
        { "UPDATE BAD_ARGS SET S = 'x' WHERE \"SX\" = 'SX'", 34 },
        { "INSERT INTO BAD_ARGS (N, S) VALUES (2, \"NOSUCH\")", 39 },
        { "CREATE TABLE DQ_CHECKED (N NUMBER CHECK (\"NX\" > 0))", 41 },
        { "CREATE INDEX DQ_IX ON BAD_ARGS (\"NOSUCH\")", 32 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        Cursor cursor(db, c.sql);
        EXPECT_EQ(cursor.execute(1), ERROR);
        // Each unknown double-quoted name fails with error 904 rather than being read as a string
        // literal.
        EXPECT_EQ(cursor.errorCode(), 904) << cursor.errorText();
        EXPECT_EQ(cursor.attribute2(129), c.offset);
    }
    // The count is still 1, so none of these statements changed the table.
    EXPECT_EQ(rowCount(), 1);
}
