// Cursors declared in a package header, driven across separate calls the way a client
// times a query on the server: open, fetch row by row, %notfound, %rowcount, close; a cursor
// that is no query makes the header invalid; breaks end a running fetch; DDL commits.
#include "StandinClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

using namespace qd::test::standin;

namespace {

// An integer bind of a block, read back after the call (nullopt for NULL).
struct IntVar {
    int32_t value = 0;
    sb2 indicator = -1;
    std::optional<int32_t> get() const
    {
        return indicator == -1 ? std::nullopt : std::optional<int32_t>(value);
    }
};

// The package the statement tuner makes around a query, line for line.
std::string packageHeader(const std::string &name, const std::string &query)
{
    return "create or replace package " + name + " as\n  cursor cur_tune is\n" + query
        + "\n;\n  rec_tune cur_tune%rowtype;\n  procedure cur_open;\n  procedure cur_fetch;\n"
          "  function cur_eof return boolean;\n  function cur_rowcount return number;\n"
          "  procedure cur_close;\nend;";
}

std::string body(const std::string &name)
{
    return "create or replace package body " + name + " as\nprocedure cur_open is\nbegin\n  open "
        + name + ".cur_tune;\nend;\nprocedure cur_fetch is\nbegin\n  fetch " + name
        + ".cur_tune into " + name + ".rec_tune;\nend;\nfunction cur_eof return boolean is\n"
        + "begin\n  if (" + name + ".cur_tune%notfound is not null) and (" + name
        + ".cur_tune%notfound)\n    then return true;\n    else return false;\n  end if;\nend;\n"
        + "function cur_rowcount return number is\nbegin\n  return " + name
        + ".cur_tune%rowcount;\nend;\nprocedure cur_close is\nbegin\n  close " + name
        + ".cur_tune;\nend;\nend;";
}

class PackageCursor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText(); }
    void TearDown() override
    {
        if (db.loggedOn)
            db.run("drop package " + name);
    }

    void create(const std::string &text)
    {
        ASSERT_EQ(db.run(text), SUCCESS) << text << "\n" << db.errorText();
    }
    void makePackage(const std::string &query)
    {
        create(packageHeader(name, query));
        create(body(name));
    }

    // Runs "begin <routine>; end;" (or ":v := <expression>") on a connection; the status and
    // the error text come back.
    static sword callOn(Connection &c, const std::string &block, IntVar *result, std::string &error)
    {
        Cursor cursor(c, block);
        if (result) {
            void *handle = nullptr;
            EXPECT_EQ(api().BindByName(cursor.stmt, &handle, cursor.err,
                          reinterpret_cast<const text *>(":v"), -1, &result->value, 4, SQLT_INT,
                          &result->indicator, nullptr, nullptr, 0, nullptr, DEFAULT),
                SUCCESS);
        }
        const sword status = cursor.execute(1);
        error = cursor.errorText();
        return status;
    }
    void call(const std::string &routine)
    {
        std::string error;
        EXPECT_EQ(callOn(db, "begin " + name + "." + routine + "; end;", nullptr, error), SUCCESS)
            << routine << ": " << error;
    }
    std::optional<int32_t> value(const std::string &expression, Connection *on = nullptr)
    {
        IntVar v;
        std::string error;
        EXPECT_EQ(callOn(on ? *on : db, "begin :v := " + expression + "; end;", &v, error), SUCCESS)
            << expression << ": " << error;
        return v.get();
    }
    std::optional<int32_t> eof() { return value("sys.diutil.bool_to_int(" + name + ".cur_eof)"); }
    std::optional<int32_t> rowCount() { return value(name + ".cur_rowcount"); }

    Connection db;
    const std::string name = "QD_TUNE_T1";
};

TEST_F(PackageCursor, OpenFetchAndCloseAcrossCallsKeepTheCursorPerSession)
{
    makePackage("select empno, ename from emp order by empno");
    call("cur_open");
    // Before the first fetch %notfound is null: not at the end, nothing counted.
    EXPECT_EQ(eof(), 0);
    EXPECT_EQ(rowCount(), 0);
    call("cur_fetch");
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(eof(), 0);
    // The record of the package header holds the row fetched.
    EXPECT_EQ(value(name + ".rec_tune.empno"), 101);
    int fetched = 1;
    while (eof() == 0 && fetched < 50) {
        call("cur_fetch");
        ++fetched;
    }
    // Eight rows, and a ninth fetch that found nothing.
    EXPECT_EQ(fetched, 9);
    EXPECT_EQ(rowCount(), 8);
    EXPECT_EQ(value(name + ".rec_tune.empno"), 108) << "a fetch past the end keeps the last row";

    // Another session has its own, unopened cursor.
    Connection other;
    ASSERT_EQ(other.logon("DEMO", "DEMO"), SUCCESS);
    IntVar v;
    std::string error;
    EXPECT_EQ(callOn(other, "begin :v := " + name + ".cur_rowcount; end;", &v, error), ERROR);
    EXPECT_EQ(error.rfind("ORA-01001: invalid cursor", 0), 0u) << error;

    call("cur_close");
    EXPECT_EQ(callOn(db, "begin " + name + ".cur_fetch; end;", nullptr, error), ERROR);
    EXPECT_EQ(error.rfind("ORA-01001: invalid cursor", 0), 0u) << error;
    // Closed, it opens again from the first row.
    call("cur_open");
    call("cur_fetch");
    EXPECT_EQ(value(name + ".rec_tune.empno"), 101);
    call("cur_close");
}

TEST_F(PackageCursor, RowsAreReadOneFetchAtATime)
{
    // The third row fails to convert: an open that read every row would fail at once.
    makePackage("select to_number(decode(empno, 103, 'x', to_char(empno))) n from emp");
    call("cur_open");
    call("cur_fetch");
    call("cur_fetch");
    EXPECT_EQ(rowCount(), 2);
    std::string error;
    EXPECT_EQ(callOn(db, "begin " + name + ".cur_fetch; end;", nullptr, error), ERROR);
    EXPECT_EQ(error.rfind("ORA-01722", 0), 0u) << error;
}

TEST_F(PackageCursor, OpeningAHugeQueryReadsNoRowAndABreakEndsASlowFetch)
{
    makePackage("select level n from dual connect by level <= 200000");
    // Every row would take a minute: the open must not wait for any of them.
    ASSERT_EQ(api().setRowDelay(db.svc, 60000), 0);
    auto opening = std::async(std::launch::async, [&] {
        std::string error;
        return callOn(db, "begin " + name + ".cur_open; end;", nullptr, error);
    });
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(opening.get(), SUCCESS);
    EXPECT_EQ(rowCount(), 0);

    auto fetching = std::async(std::launch::async, [&] {
        std::string error;
        const sword status = callOn(db, "begin " + name + ".cur_fetch; end;", nullptr, error);
        return std::make_pair(status, error);
    });
    ASSERT_TRUE(waitForCall(db.svc));
    EXPECT_EQ(fetching.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(api().Break(db.svc, db.err), SUCCESS);
    ASSERT_EQ(fetching.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto [status, error] = fetching.get();
    EXPECT_EQ(status, ERROR);
    EXPECT_EQ(error.rfind("ORA-01013: user requested cancel of current operation", 0), 0u) << error;

    // The session works on, and the cursor goes on where it was.
    ASSERT_EQ(api().setRowDelay(db.svc, 0), 0);
    call("cur_fetch");
    EXPECT_EQ(value(name + ".rec_tune.n"), 1);
    call("cur_close");
}

TEST_F(PackageCursor, HintCommentsAreIgnored)
{
    makePackage("select /*+ FULL(emp) INDEX(emp pk_emp) */ ename from emp where empno = 104");
    call("cur_open");
    call("cur_fetch");
    EXPECT_EQ(rowCount(), 1);
    call("cur_fetch");
    EXPECT_EQ(eof(), 1);
    EXPECT_EQ(rowCount(), 1);
    call("cur_close");
}

TEST_F(PackageCursor, ACursorOverAChangeMakesThePackageHeaderInvalid)
{
    const TextRows salary = fetchRows(db, "select sal from emp where empno = 101");
    ASSERT_EQ(db.run(packageHeader(name, "update emp set sal = sal + 1")), SUCCESS_WITH_INFO);
    EXPECT_EQ(db.errorCode(), 24344);
    const TextRows status = fetchRows(db,
        "select status from user_objects where object_name = '" + name
            + "' and object_type = 'PACKAGE'");
    EXPECT_EQ(status, (TextRows { { "INVALID" } }));
    const TextRows errors = fetchRows(db,
        "select line, substr(text, 1, 9) from user_errors where name = '" + name
            + "' and type = 'PACKAGE'");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], (std::vector<std::string> { "3", "PLS-00103" }));

    // The body against an invalid header is stored with errors too, and nothing runs.
    EXPECT_EQ(db.run(body(name)), SUCCESS_WITH_INFO);
    EXPECT_EQ(db.errorCode(), 24344);
    std::string error;
    EXPECT_EQ(callOn(db, "begin " + name + ".cur_open; end;", nullptr, error), ERROR);
    EXPECT_NE(error.find("PLS-00905"), std::string::npos) << error;
    EXPECT_EQ(fetchRows(db, "select sal from emp where empno = 101"), salary);
}

TEST_F(PackageCursor, DropPackageCommitsAndEndsItsState)
{
    makePackage("select empno from emp");
    call("cur_open");
    ASSERT_EQ(db.run("update emp set sal = 1234 where empno = 102"), SUCCESS) << db.errorText();
    ASSERT_EQ(db.run("drop package " + name), SUCCESS) << db.errorText();
    ASSERT_EQ(db.rollback(), SUCCESS);
    Connection other;
    ASSERT_EQ(other.logon("DEMO", "DEMO"), SUCCESS);
    EXPECT_EQ(fetchRows(other, "select sal from emp where empno = 102"), (TextRows { { "1234" } }));
    ASSERT_EQ(other.run("update emp set sal = 3850.5 where empno = 102"), SUCCESS);
    ASSERT_EQ(other.commit(), SUCCESS);
    std::string error;
    EXPECT_EQ(callOn(db, "begin " + name + ".cur_fetch; end;", nullptr, error), ERROR);
    EXPECT_NE(error.find("PLS-00201"), std::string::npos) << error;
    EXPECT_TRUE(
        fetchRows(db, "select object_name from user_objects where object_name = '" + name + "'")
            .empty());
}

TEST_F(PackageCursor, RollbackToASavepointRemovesPlanRows)
{
    ASSERT_EQ(db.run("savepoint sp_plan"), SUCCESS) << db.errorText();
    ASSERT_EQ(db.run("explain plan set statement_id = 'plan_t1' for "
                     "select /*+ FULL(emp) */ ename from emp where empno = 101"),
        SUCCESS)
        << db.errorText();
    const std::string count = "select count(*) from plan_table where statement_id = 'plan_t1'";
    EXPECT_NE(fetchRows(db, count), (TextRows { { "0" } }));
    ASSERT_EQ(db.run("rollback to savepoint sp_plan"), SUCCESS) << db.errorText();
    EXPECT_EQ(fetchRows(db, count), (TextRows { { "0" } }));
}

} // namespace
