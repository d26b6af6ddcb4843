// TABLE(v) over a PL/SQL collection variable inside a block's SQL: collections of schema types
// and of types the block declares (nested tables, varrays, associative arrays indexed by
// integers; scalars, objects and records), read by SELECT INTO, cursor FOR loops, changes and
// a client's cursor opened by "open :c for", with the server's errors for what TABLE() cannot
// read.
#include "StandinClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qd::test::standin;

namespace {

// This type code is passed to BindByName so that the block's cursor variable :c is bound to a
// statement handle instead of a value.
constexpr ub2 SQLT_RSET = 116;

// The fixture gives each test a DEMO session with a three-row table PCR_T (ids 1 to 3, names a to
// c) and schema collection types of numbers and of PCR_ITEM objects.
class PlsqlCollectionRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // These drops run unchecked, so a first run without these objects still goes ahead;
        // PCR_ITEM_LIST is dropped before PCR_ITEM because PCR_ITEM is the list's element type.
        for (const char *sql : { "DROP TABLE PCR_T", "DROP TYPE PCR_ITEM_LIST",
                 "DROP TYPE PCR_ITEM", "DROP TYPE PCR_NUM_LIST", "DROP PROCEDURE PCR_COUNT" })
            db.run(sql);
        // Each create is asserted, so a setup failure stops the test with the failing SQL and the
        // server's text.
        for (const char *sql : { "CREATE TABLE PCR_T (ID NUMBER, NAME VARCHAR2(20))",
                 "INSERT INTO PCR_T VALUES (1, 'a')", "INSERT INTO PCR_T VALUES (2, 'b')",
                 "INSERT INTO PCR_T VALUES (3, 'c')", "COMMIT",
                 "create type pcr_num_list as table of number",
                 "create type pcr_item as object (id number, label varchar2(20))",
                 "create type pcr_item_list as table of pcr_item" })
            ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    // Runs a block that assigns :r; its value, or the error's text in brackets.
    std::string result(const std::string &block) { return blockResult(db, block); }

    // Runs a block that opens the cursor variable :c; the rows of the cursor, each row's
    // columns joined with "|", or the error's text in brackets.
    std::vector<std::string> cursorRows(const std::string &block)
    {
        // rows is never prepared with SQL of its own: its statement handle only receives the
        // cursor that the block opens.
        Cursor rows(db);
        // c is prepared with the block, which must open the cursor variable :c for the fetch below
        // to have rows.
        Cursor c(db, block);
        void *handle = nullptr;
        void *target = rows.stmt;
        // target is passed by address, so the bind refers to rows' statement handle, and the
        // block's OPEN fills that handle in when it runs.
        EXPECT_EQ(api().BindByName(c.stmt, &handle, c.err, reinterpret_cast<const text *>(":c"), -1,
                      &target, 0, SQLT_RSET, nullptr, nullptr, nullptr, 0, nullptr, DEFAULT),
            SUCCESS);
        // A failed execute is returned as a single row holding the error's text in brackets.
        if (c.execute(1) != SUCCESS)
            return { "[" + c.errorText() + "]" };
        // A status other than NO_DATA means the rows did not run to their end, and the cursor's
        // error is returned as text in brackets, the same form a failed execute uses.
        const FetchedText fetched = fetchAsText(rows, 100);
        if (fetched.status != NO_DATA)
            return { "[" + rows.errorText() + "]" };
        return joinedRows(fetched);
    }

    Connection db;
};

// Each entry is one table-driven check: a label printed on failure, the block run through result,
// and the text :r must hold.
struct Case {
    const char *what;
    const char *block;
    const char *expected;
};

} // namespace

TEST_F(PlsqlCollectionRows, CollectionVariablesReadAsRows)
{
    // The cases share one session and run in order, so the case that updates PCR_T rolls back
    // inside its own block and leaves the rows unchanged for the cases after it. Some traced
    // values: the associative array holds indices 5, -1 and 2, so index order gives 10,20,50.
    // Deleting element 2 of 1,2,3 leaves a sum of 4. Joining 3, 1 and 9 with ids 1 to 3 matches
    // only ids 1 and 3, whose names sorted give "ac". The cursor opened over 1 and 2 still returns
    // them after v is emptied and refilled with 99.
    const Case cases[] = {
        { "a local nested table of numbers, counted",
            "declare type t is table of number; v t := t(1, 2, 3); n number;\n"
            "begin select count(*) into n from table(v); :r := n; end;",
            "3" },
        { "a cursor FOR loop over its elements, filtered on COLUMN_VALUE",
            "declare type t is table of number; v t := t(1, 2, 3); s varchar2(100);\n"
            "begin\n"
            "  for r in (select column_value c from table(v) where column_value > 1) loop\n"
            "    s := s || r.c || ',';\n"
            "  end loop;\n"
            "  :r := s;\n"
            "end;",
            "2,3," },
        { "a local varray of strings keeps its order",
            "declare type t is varray(5) of varchar2(10); v t := t('x', 'y', 'z'); s "
            "varchar2(100);\n"
            "begin for r in (select column_value from table(v)) loop s := s || r.column_value; "
            "end loop; :r := s; end;",
            "xyz" },
        { "an associative array indexed by integers gives its elements in index order",
            "declare type t is table of number index by pls_integer; v t; s varchar2(100);\n"
            "begin v(5) := 50; v(-1) := 10; v(2) := 20;\n"
            "  for r in (select column_value x from table(v)) loop s := s || r.x || ','; end loop;"
            " :r := s; end;",
            "10,20,50," },
        { "a collection of a schema type",
            "declare v pcr_num_list := pcr_num_list(4, 5, 6); n number;\n"
            "begin select sum(column_value) into n from table(v); :r := n; end;",
            "15" },
        { "a collection of objects: one column per attribute",
            "declare v pcr_item_list := pcr_item_list(pcr_item(1, 'one'), pcr_item(2, 'two'));\n"
            "  s varchar2(100);\n"
            "begin for r in (select id, label from table(v) order by id desc) loop\n"
            "  s := s || r.id || r.label || ','; end loop; :r := s; end;",
            "2two,1one," },
        { "* over objects is their attributes",
            "declare v pcr_item_list := pcr_item_list(pcr_item(3, 'three')); i number; l "
            "varchar2(20);\n"
            "begin select * into i, l from table(v); :r := l || i; end;",
            "three3" },
        { "a local collection of records: one column per field",
            "declare type rec is record (id number, label varchar2(10)); type t is table of rec;\n"
            "  v t := t(); r rec; s varchar2(100);\n"
            "begin r.id := 1; r.label := 'a'; v.extend; v(1) := r;\n"
            "  r.id := 2; r.label := 'b'; v.extend; v(2) := r;\n"
            "  select label into s from table(v) where id = 2; :r := s; end;",
            "b" },
        { "an empty collection has no rows",
            "declare type t is table of number; v t := t(); n number;\n"
            "begin select count(*) into n from table(v); :r := n; end;",
            "0" },
        { "an uninitialised collection has no rows",
            "declare v pcr_num_list; n number;\n"
            "begin select count(*) into n from table(v); :r := n; end;",
            "0" },
        { "NULL elements are rows whose value is null",
            "declare type t is table of number; v t := t(1, null, 3); a number; b number;\n"
            "begin select count(*), count(column_value) into a, b from table(v); :r := a || '/' "
            "|| b; end;",
            "3/2" },
        { "an object element's null attribute is a null column",
            "declare v pcr_item_list := pcr_item_list(pcr_item(1, null), pcr_item(2, 'x'));\n"
            "  a number; b number;\n"
            "begin select count(*), count(label) into a, b from table(v); :r := a || '/' || b; "
            "end;",
            "2/1" },
        { "a deleted element is no row",
            "declare type t is table of number; v t := t(1, 2, 3); n number;\n"
            "begin v.delete(2); select sum(column_value) into n from table(v); :r := n; end;",
            "4" },
        { "joined with a real table",
            "declare v pcr_num_list := pcr_num_list(3, 1, 9); s varchar2(100);\n"
            "begin for r in (select t.name from pcr_t t join table(v) c on c.column_value = t.id "
            "order by t.name) loop s := s || r.name; end loop; :r := s; end;",
            "ac" },
        { "in a subquery of a change",
            "declare type t is table of number; v t := t(1, 3);\n"
            "begin update pcr_t set name = upper(name) where id in (select column_value from "
            "table(v));\n"
            "  :r := sql%rowcount; rollback; end;",
            "2" },
        { "dates keep their value",
            "declare type t is table of date; v t := t(date '2024-01-02'); s varchar2(20);\n"
            "begin select to_char(column_value + 1, 'YYYY-MM-DD') into s from table(v); :r := s; "
            "end;",
            "2024-01-03" },
        { "a record's collection field",
            "declare type holder is record (ids pcr_num_list); h holder; n number;\n"
            "begin h.ids := pcr_num_list(7, 8); select max(column_value) into n from "
            "table(h.ids); :r := n; end;",
            "8" },
        { "a collection of a table's %ROWTYPE filled by BULK COLLECT",
            "declare type t is table of pcr_t%rowtype; v t; n number;\n"
            "begin select * bulk collect into v from pcr_t;\n"
            "  select count(*) into n from table(v) where id > 1 and name <> 'c'; :r := n; end;",
            "1" },
        { "an empty collection of a %ROWTYPE still has its columns",
            "declare type t is table of pcr_t%rowtype; v t; n number;\n"
            "begin select * bulk collect into v from pcr_t where 1 = 0;\n"
            "  select count(name) into n from table(v); :r := n; end;",
            "0" },
        { "elements of a column's %TYPE",
            "declare type t is table of pcr_t.name%type; v t := t('b', 'q'); n number;\n"
            "begin select count(*) into n from pcr_t where name in (select column_value from "
            "table(v)); :r := n; end;",
            "1" },
        { "bound into dynamic SQL by USING",
            "declare v pcr_num_list := pcr_num_list(2, 3); n number;\n"
            "begin execute immediate 'select count(*) from pcr_t where id in (select "
            "column_value from table(:ids))' into n using v; :r := n; end;",
            "2" },
        { "a local collection bound into dynamic SQL",
            "declare type t is table of varchar2(5); v t := t('a', 'b', 'z'); n number;\n"
            "begin execute immediate 'select count(*) from table(:1) x join pcr_t p on p.name = "
            "x.column_value' into n using v; :r := n; end;",
            "2" },
        { "a cursor reads the elements it was opened with",
            "declare type t is table of number; v t := t(1, 2); n number; s varchar2(100);\n"
            "  cursor c is select column_value from table(v);\n"
            "begin open c; v.delete; v.extend; v(1) := 99;\n"
            "  loop fetch c into n; exit when c%notfound; s := s || n || ','; end loop;\n"
            "  close c; :r := s; end;",
            "1,2," },
    };
    // EXPECT is used instead of ASSERT so that every case runs, and each mismatch is labelled with
    // its description.
    for (const Case &c : cases)
        EXPECT_EQ(result(c.block), c.expected) << c.what;
}

// Each failure runs through result, and the bracketed error text it returns is searched for
// fragments rather than compared whole.
TEST_F(PlsqlCollectionRows, WhatTableCannotReadFailsAsOnTheServer)
{
    struct Failure {
        const char *what;
        const char *block;
        // Each fragment must appear in the text after the end of the fragment before it.
        std::vector<std::string> texts; // parts of the error, in order
    };
    const Failure failures[] = {
        { "an associative array indexed by strings",
            "declare type t is table of number index by varchar2(10); v t; n number;\n"
            "begin v('a') := 1;\n"
            "  select count(*) into n from table(v); :r := n; end;",
            { "ORA-06550: line 3, column 37:\nPLS-00382: expression is of wrong type",
                "ORA-06550: line 3, column 31:\nPL/SQL: ORA-22905: cannot access rows from a "
                "non-nested table item",
                "ORA-06550: line 3, column 3:\nPL/SQL: SQL Statement ignored" } },
        { "a scalar",
            "declare x number := 1; n number;\n"
            "begin select count(*) into n from table(x); :r := n; end;",
            { "ORA-06550: line 2, column 35:\nPL/SQL: ORA-22905: cannot access rows from a "
              "non-nested table item" } },
        { "an associative array indexed by strings bound into dynamic SQL",
            "declare type t is table of number index by varchar2(10); v t; n number;\n"
            "begin v('a') := 1;\n"
            "  execute immediate 'select count(*) from table(:1)' into n using v; :r := n; end;",
            { "ORA-06550: line 3, column 67:\nPLS-00457: expressions have to be of SQL types" } },
        { "a collection bound into dynamic SQL for a scalar",
            "declare v pcr_num_list := pcr_num_list(1); n number;\n"
            "begin execute immediate 'select count(*) from pcr_t where id = :1' into n using v; "
            ":r := n; end;",
            { "ORA-00932: inconsistent datatypes: expected - got DEMO.PCR_NUM_LIST" } },
        { "elements SQL has no type for",
            "declare type t is table of boolean; v t := t(true); n number;\n"
            "begin select count(*) into n from table(v); :r := n; end;",
            { "PLS-00382: expression is of wrong type", "ORA-22905" } },
    };
    for (const Failure &f : failures) {
        const std::string text = result(f.block);
        // at moves past each fragment that is found, so the fragments must occur in the listed
        // order without overlapping; a missing fragment leaves at where it was, and the next
        // fragment is searched from that same point.
        size_t at = 0;
        for (const std::string &part : f.texts) {
            const size_t found = text.find(part, at);
            EXPECT_NE(found, std::string::npos) << f.what << ": " << part << "\nin " << text;
            if (found != std::string::npos)
                at = found + part.size();
        }
    }
    // The scalar's error is the statement's only, not PLS-00382.
    EXPECT_EQ(result(failures[1].block).find("PLS-00382"), std::string::npos);

    // A client's own bind in TABLE() is no collection the stand-in can read.
    Cursor c(db, "select count(*) from table(:x)");
    // x is a plain 32-bit integer bound by the client, so TABLE() receives no PL/SQL collection at
    // all.
    int32_t x = 1;
    void *handle = nullptr;
    ASSERT_EQ(api().BindByName(c.stmt, &handle, c.err, reinterpret_cast<const text *>(":x"), -1, &x,
                  sizeof x, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, DEFAULT),
        SUCCESS);
    // The query is expected to fail at execute; only the error code is checked, and the text is
    // shown on a mismatch.
    EXPECT_NE(c.execute(0), SUCCESS);
    EXPECT_EQ(c.errorCode(), 3001) << c.errorText();
}

TEST_F(PlsqlCollectionRows, ClientCursorsOpenedOverACollection)
{
    // The collection holds 2 and 3, so the client's cursor sees ids 2 and 3 with their names b and
    // c, columns joined by "|".
    EXPECT_EQ(cursorRows("declare v pcr_num_list := pcr_num_list(2, 3);\n"
                         "begin open :c for select id, name from pcr_t where id in\n"
                         "  (select column_value from table(v)) order by id; end;"),
        (std::vector<std::string> { "2|b", "3|c" }));
    // The null element still comes back as a row, and the fetched text shows it as "<null>".
    EXPECT_EQ(cursorRows("declare type t is table of varchar2(10); v t := t('p', null);\n"
                         "begin open :c for select column_value from table(v); end;"),
        (std::vector<std::string> { "p", "<null>" }));
    // The query's values are those of the OPEN, also through a local cursor variable.
    EXPECT_EQ(cursorRows("declare v pcr_item_list := pcr_item_list(pcr_item(5, 'five'));\n"
                         "  rc sys_refcursor;\n"
                         "begin open rc for select label, id from table(v);\n"
                         "  v(1) := pcr_item(6, 'six'); :c := rc; end;"),
        (std::vector<std::string> { "five|5" }));
}

// Stored code that uses a local collection type in TABLE() compiles as VALID and reads PCR_T again
// on each call.
TEST_F(PlsqlCollectionRows, StoredCodeReadsItsCollectionsAndStaysValid)
{
    ASSERT_EQ(db.run("create or replace procedure pcr_count(n out number) is\n"
                     "  type t is table of number;\n"
                     "  v t := t(4, 5);\n"
                     "begin\n"
                     "  select count(*) into n from table(v) join pcr_t on id = column_value;\n"
                     "end;"),
        SUCCESS)
        << db.errorText();
    // The object's status is read from user_objects, which must list PCR_COUNT exactly once.
    const TextRows status
        = fetchRows(db, "select status from user_objects where object_name = 'PCR_COUNT'");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0][0], "VALID");
    // v holds 4 and 5 while PCR_T has ids 1 to 3, so no row joins and the count is 0.
    EXPECT_EQ(result("declare n number; begin pcr_count(n); :r := n; end;"), "0");
    // The uncommitted row with id 4 is visible to the same session, so the next call joins one
    // element and counts 1.
    ASSERT_EQ(db.run("insert into pcr_t values (4, 'd')"), SUCCESS) << db.errorText();
    EXPECT_EQ(result("declare n number; begin pcr_count(n); :r := n; end;"), "1");
}
