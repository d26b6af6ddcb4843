// REF CURSOR types declared in PL/SQL (a local opened FOR a query and handed to the client's
// cursor bind, as a function result or an OUT parameter), and MERGE from the client and from
// stored code.
#include "StandinClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qd::test::standin;

namespace {

// OCI's external type code for a cursor (result set) bind, used by bindCursor so that a block can
// hand a cursor variable to the client.
constexpr ub2 SQLT_RSET = 116;

class RefCursorAndMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // The drop's status is not checked: it fails harmlessly when the table is absent.
        db.run("drop table rm_items"); // left by an earlier test of this process, if any
        ASSERT_EQ(db.run("create table rm_items (id number(4) primary key, name varchar2(20), "
                         "qty number(6))"),
            SUCCESS)
            << db.errorText();
        // Rows 1 to 4 get name 'item i' and qty 10 * i, e.g. 3, 'item 3', 30, which the
        // expectations below rely on.
        for (int i = 1; i <= 4; ++i)
            ASSERT_EQ(db.run("insert into rm_items values (" + std::to_string(i) + ", 'item "
                          + std::to_string(i) + "', " + std::to_string(10 * i) + ")"),
                SUCCESS)
                << db.errorText();
        // Committed, so a statement that is later undone returns the table to these four rows
        // rather than to none.
        ASSERT_EQ(db.commit(), SUCCESS);
    }

    // Binds :c with length 0 and the address of a statement handle as its value. Executing the
    // block makes that handle the cursor the block assigned to :c, so rows can be fetched from it
    // afterwards.
    static sword bindCursor(Cursor &block, void **target)
    {
        void *handle = nullptr;
        return api().BindByName(block.stmt, &handle, block.err,
            reinterpret_cast<const text *>(":c"), -1, target, 0, SQLT_RSET, nullptr, nullptr,
            nullptr, 0, nullptr, DEFAULT);
    }

    // Binds a 4-byte integer by name with no indicator; it serves as input (:id) and as output
    // (:n).
    static sword bindInt(Cursor &block, const char *name, int32_t *value)
    {
        void *handle = nullptr;
        return api().BindByName(block.stmt, &handle, block.err,
            reinterpret_cast<const text *>(name), -1, value, sizeof *value, SQLT_INT, nullptr,
            nullptr, nullptr, 0, nullptr, DEFAULT);
    }

    // Runs block with its cursor bind ":c" on a fresh handle and returns the rows as text.
    std::vector<std::string> rowsOf(const std::string &block)
    {
        // rows only supplies the statement handle that bindCursor fills. Declared before call, it
        // is destroyed after it, so the handle outlives the block's statement.
        Cursor rows(db);
        Cursor call(db, block);
        EXPECT_EQ(bindCursor(call, &rows.stmt), SUCCESS) << call.errorText();
        EXPECT_EQ(call.execute(1), SUCCESS) << call.errorText();
        std::vector<std::string> out;
        // Values of a row are joined with '|' and a NULL shows as '<null>', so fn_sel(3) yields
        // '3|item 3'.
        for (const auto &row : fetchAsText(rows, 40).rows) {
            std::string line;
            for (const auto &v : row)
                line += (line.empty() ? "" : "|") + v.value_or("<null>");
            out.push_back(line);
        }
        return out;
    }

    // The whole table as 'id|name|qty' lines in id order, the form the MERGE tests compare
    // against.
    std::vector<std::string> table()
    {
        std::vector<std::string> out;
        for (const auto &row : fetchRows(db, "select id, name, qty from rm_items order by id"))
            out.push_back(row[0] + "|" + row[1] + "|" + row[2]);
        return out;
    }

    Connection db;
};

// fn_sel returns an opened cursor, sel opens one into its OUT parameter, and fn_mrg inserts or
// updates one row; p_qty defaults to null.
const char *const packageSpec = R"(create or replace package rm_access as
  type ref_cursor_type is ref cursor;
  function fn_sel(p_id in number) return rm_access.ref_cursor_type;
  pragma restrict_references(fn_sel, wnds, wnps);
  procedure sel(p_id in number, cur_out out rm_access.ref_cursor_type);
  function fn_mrg(p_id in number, p_name in varchar2, p_qty in number default null) return number;
end rm_access;)";

// fn_mrg reads sql%rowcount straight after the MERGE and before its COMMIT. With a single-row
// source the count is 1 whether the row was updated or inserted.
const char *const packageBody = R"(create or replace package body rm_access as
  function fn_sel(p_id in number) return rm_access.ref_cursor_type is
    cur_out rm_access.ref_cursor_type;
  begin
    open cur_out for
      select id, name from rm_items where id >= p_id order by id;
    return cur_out;
  end;
  procedure sel(p_id in number, cur_out out rm_access.ref_cursor_type) is
  begin
    open cur_out for select name, qty from rm_items where id = p_id;
  end;
  function fn_mrg(p_id in number, p_name in varchar2, p_qty in number default null) return number is
    l_rowcount number;
  begin
    merge into rm_items target
      using (select p_id, p_name, p_qty from dual) source
      on (target.id = source.p_id)
      when matched then update set target.name = source.p_name, target.qty = source.p_qty
      when not matched then insert (target.id, target.name, target.qty)
        values (source.p_id, source.p_name, source.p_qty);
    l_rowcount := sql%rowcount;
    commit;
    return l_rowcount;
  end;
end rm_access;)";

} // namespace

TEST_F(RefCursorAndMerge, APackagedRefCursorReachesTheClientAsResultAndOutParameter)
{
    ASSERT_EQ(db.run(packageSpec), SUCCESS) << db.errorText();
    ASSERT_EQ(db.run(packageBody), SUCCESS) << db.errorText();
    EXPECT_TRUE(fetchRows(db, "select * from user_errors where name = 'RM_ACCESS'").empty());

    // Only ids 3 and 4 meet id >= 3, in that order.
    EXPECT_EQ(rowsOf("begin :c := rm_access.fn_sel(3); end;"),
        (std::vector<std::string> { "3|item 3", "4|item 4" }));
    EXPECT_EQ(
        rowsOf("begin rm_access.sel(2, :c); end;"), (std::vector<std::string> { "item 2|20" }));
    // A local of the built-in weak type, opened with the values the block had at the OPEN.
    EXPECT_EQ(rowsOf("declare c sys_refcursor; n number := 4; begin open c for select name from "
                     "rm_items where id = n; n := 1; :c := c; end;"),
        (std::vector<std::string> { "item 4" }));
}

// Every block is expected to fail compiling, so execute returns ERROR with ORA-06550 carrying
// PLS-00382.
TEST_F(RefCursorAndMerge, CursorVariablesRefuseWhatIsNoCursor)
{
    const char *const blocks[] = {
        // a number into a cursor variable
        "declare type rc is ref cursor; c rc; begin c := 1; end;",
        // a cursor variable into a number bind
        "declare c sys_refcursor; begin open c for select 1 from dual; :n := c; end;",
        // OPEN ... FOR on a variable of another type
        "declare c number; begin open c for select 1 from dual; end;",
    };
    for (const char *text : blocks) {
        SCOPED_TRACE(text);
        Cursor block(db, text);
        int32_t n = 0;
        // Only the block that names :n gets an integer bind for it.
        if (std::string(text).find(":n") != std::string::npos) {
            ASSERT_EQ(bindInt(block, ":n", &n), SUCCESS);
        }
        EXPECT_EQ(block.execute(1), ERROR);
        EXPECT_EQ(block.errorCode(), 6550) << block.errorText();
        EXPECT_NE(block.errorText().find("PLS-00382"), std::string::npos) << block.errorText();
    }
}

TEST_F(RefCursorAndMerge, MergeUpdatesMatchedRowsAndInsertsTheOthers)
{
    // Source ids 4, 5 and 6: 4 matches, so only its name changes and it keeps qty 40, while 5 and
    // 6 are inserted with qty 0.
    Cursor merge(db,
        "merge into rm_items t using (select 4 id, 'four' name from dual union all "
        "select 5, 'five' from dual union all select 6, 'six' from dual) s on (t.id = s.id) "
        "when matched then update set t.name = s.name "
        "when not matched then insert (id, name, qty) values (s.id, s.name, 0)");
    ASSERT_EQ(merge.execute(1), SUCCESS) << merge.errorText();
    EXPECT_EQ(merge.attribute4(ATTR_ROW_COUNT), 3u); // row 4 updated, rows 5 and 6 inserted
    EXPECT_EQ(table(),
        (std::vector<std::string> {
            "1|item 1|10", "2|item 2|20", "3|item 3|30", "4|four|40", "5|five|0", "6|six|0" }));
}

TEST_F(RefCursorAndMerge, MergeRowCountAndFailuresAreAllOrNothing)
{
    // Only WHEN NOT MATCHED: a table source, nothing updated.
    Cursor insertOnly(db,
        "merge into rm_items t using (select 9 id from dual) s on (t.id = s.id) "
        "when not matched then insert (id, name) values (s.id, 'nine')");
    ASSERT_EQ(insertOnly.execute(1), SUCCESS) << insertOnly.errorText();
    EXPECT_EQ(insertOnly.attribute4(ATTR_ROW_COUNT), 1u);
    ASSERT_EQ(insertOnly.execute(1), SUCCESS) << insertOnly.errorText();
    EXPECT_EQ(insertOnly.attribute4(ATTR_ROW_COUNT), 0u); // matched now, and no update clause

    // A failing insert part undoes the update part of the same statement.
    Cursor failing(db,
        "merge into rm_items t using (select 1 id, 'x' name from dual union all "
        "select 7, null from dual) s on (t.id = s.id) "
        "when matched then update set t.name = s.name "
        "when not matched then insert (id, name) values (null, s.name)");
    // Source row 1 matches and would be renamed 'x'. Row 7 does not match, and its insert puts
    // NULL into the primary key, failing with ORA-01400. The whole statement is undone, so row 1
    // keeps 'item 1'.
    EXPECT_EQ(failing.execute(1), ERROR);
    EXPECT_EQ(failing.errorCode(), 1400) << failing.errorText();
    EXPECT_EQ(table().front(), "1|item 1|10");

    // A column the ON clause reads cannot be updated.
    Cursor keyUpdate(db,
        "merge into rm_items t using (select 1 id from dual) s on (t.id = s.id) "
        "when matched then update set t.id = s.id");
    EXPECT_EQ(keyUpdate.execute(1), ERROR);
    EXPECT_EQ(keyUpdate.errorCode(), 38104) << keyUpdate.errorText();
}

TEST_F(RefCursorAndMerge, MergeInsideStoredCodeCountsItsRows)
{
    ASSERT_EQ(db.run(packageSpec), SUCCESS) << db.errorText();
    ASSERT_EQ(db.run(packageBody), SUCCESS) << db.errorText();
    // One statement is run twice: id 2 exists and is updated, id 8 is new and inserted, and fn_mrg
    // returns 1 each time.
    Cursor call(db, "begin :n := rm_access.fn_mrg(:id, 'merged', 5); end;");
    int32_t n = -1, id = 2;
    ASSERT_EQ(bindInt(call, ":n", &n), SUCCESS);
    ASSERT_EQ(bindInt(call, ":id", &id), SUCCESS);
    ASSERT_EQ(call.execute(1), SUCCESS) << call.errorText();
    EXPECT_EQ(n, 1);
    // The binds hold addresses, so changing id and n here changes the next execute's input. n is
    // reset to -1 so the check sees only what this call wrote.
    id = 8;
    n = -1;
    ASSERT_EQ(call.execute(1), SUCCESS) << call.errorText();
    EXPECT_EQ(n, 1);
    // fn_mrg commits, so both changes stay: row 2 keeps its id with the new name and qty, and row
    // 8 is added.
    EXPECT_EQ(table(),
        (std::vector<std::string> {
            "1|item 1|10", "2|merged|5", "3|item 3|30", "4|item 4|40", "8|merged|5" }));
}
