// PL/SQL that current code is written in, run by the stand-in's interpreter through a client's
// block: q-quoted literals, BULK COLLECT, FORALL, string-indexed tables, fields of collection
// elements, INSERT ALL / FIRST, EXTRACT and TRIM ... FROM.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

namespace {

// The fixture provides a DEMO session, a three-row table PF_T (ids 1 to 3, names a to c), and two
// empty tables PF_A and PF_B that the INSERT ALL and INSERT FIRST checks fill.
class PlsqlFeatures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
        // These drops are unchecked, so a first run passes over tables that do not exist yet.
        for (const char *sql : { "DROP TABLE PF_T", "DROP TABLE PF_A", "DROP TABLE PF_B" })
            db.run(sql);
        for (const char *sql :
            { "CREATE TABLE PF_T (ID NUMBER, NAME VARCHAR2(20))", "CREATE TABLE PF_A (N NUMBER)",
                "CREATE TABLE PF_B (S VARCHAR2(20))", "INSERT INTO PF_T VALUES (1, 'a')",
                "INSERT INTO PF_T VALUES (2, 'b')", "INSERT INTO PF_T VALUES (3, 'c')", "COMMIT" })
            ASSERT_EQ(db.run(sql), SUCCESS) << sql << "\n" << db.errorText();
    }

    // Runs a block that assigns :r; its value, or the error's text in brackets.
    std::string result(const std::string &block) { return blockResult(db, block); }

    Connection db;
};

} // namespace

TEST_F(PlsqlFeatures, CurrentCodeRunsAsOnTheServer)
{
    struct Case {
        const char *what;
        const char *block;
        const char *expected;
    };
    // Some traced values: BULK COLLECT by id descending gives ids 3,2,1 and names c,b,a, hence
    // "3:3c:a3". With LIMIT 2 the fetches return batches of 2 rows and then 1 row, so s goes
    // 2*10+1 = 21, then 21+1*10+3 = 34. The string-indexed table walks its keys in the order a, b,
    // c, and prior('b') is 'a'. v(2) has only its name set, so its id is null and prints as "-".
    // FORALL over indices 1 and 5 deletes ids 1 and 2.
    const Case cases[] = {
        { "q-quoted literals", "begin :r := q'[it's]' || Q'{x}' || q'!a'b!'; end;", "it'sxa'b" },
        { "a q-quoted literal inside SQL",
            "declare v varchar2(20); begin select q'(a'b)' into v from dual; :r := v; end;",
            "a'b" },
        { "BULK COLLECT into collections of columns",
            "declare type ids is table of number index by pls_integer;\n"
            "  type names is table of varchar2(20) index by pls_integer; i ids; n names;\n"
            "begin select id, name bulk collect into i, n from pf_t order by id desc;\n"
            "  :r := n.count || ':' || i(1) || n(1) || ':' || n(n.last) || sql%rowcount; end;",
            "3:3c:a3" },
        { "BULK COLLECT into a collection of rows",
            "declare type rows_t is table of pf_t%rowtype index by pls_integer; r rows_t;\n"
            "begin select * bulk collect into r from pf_t order by id;\n"
            "  :r := r(2).name || r(3).id || r.count; end;",
            "b33" },
        { "BULK COLLECT of no rows empties the collection",
            "declare type t is table of number index by pls_integer; v t;\n"
            "begin v(9) := 9; select id bulk collect into v from pf_t where id < 0;\n"
            "  :r := v.count; end;",
            "0" },
        { "FETCH ... BULK COLLECT ... LIMIT in batches",
            "declare cursor c is select id from pf_t order by id;\n"
            "  type t is table of number index by pls_integer; v t; s number := 0;\n"
            "begin open c;\n  loop fetch c bulk collect into v limit 2; exit when v.count = 0;\n"
            "    s := s + v.count * 10 + v(1); end loop;\n  close c; :r := s; end;",
            "34" },
        { "FORALL over a range",
            "declare type t is table of number index by pls_integer; v t;\n"
            "begin v(1) := 1; v(2) := 3;\n"
            "  forall i in 1 .. 2 update pf_t set name = name || 'x' where id = v(i);\n"
            "  :r := sql%rowcount; end;",
            "2" },
        { "FORALL over the indices of a sparse collection",
            "declare type t is table of number index by pls_integer; v t;\n"
            "begin v(1) := 1; v(5) := 2;\n"
            "  forall i in indices of v save exceptions delete from pf_t where id = v(i);\n"
            "  :r := sql%rowcount; end;",
            "2" },
        { "a table indexed by strings, walked with FIRST and NEXT",
            "declare type t is table of number index by varchar2(10); m t; k varchar2(10);\n"
            "  s varchar2(100);\n"
            "begin m('b') := 2; m('a') := 1; m('c') := 3; k := m.first;\n"
            "  while k is not null loop s := s || k || m(k); k := m.next(k); end loop;\n"
            "  :r := s || m.count || m.last || m.prior('b')\n"
            "    || case when m.exists('z') then 'y' else 'n' end; end;",
            "a1b2c33can" },
        { "fields of collection elements assigned one by one",
            "declare type rec is record (id number, name varchar2(10));\n"
            "  type t is table of rec index by pls_integer; v t;\n"
            "begin v(1).id := 7; v(1).name := 'x'; v(2).name := 'y';\n"
            "  :r := v(1).id || v(1).name || v(2).name || nvl(to_char(v(2).id), '-') || v.count;\n"
            "end;",
            "7xy-2" },
        { "EXTRACT ... FROM a date",
            "declare d date := to_date('2026-12-13', 'YYYY-MM-DD');\n"
            "begin :r := extract(year from d) || '-' || extract(month from d)\n"
            "  || '-' || extract(day from d); end;",
            "2026-12-13" },
        { "TRIM ... FROM",
            "begin :r := trim(leading 'x' from 'xxabxx') || '|' || trim(both from '  a  ')\n"
            "  || '|' || trim('x' from 'xax') || '|' || trim(trailing from 'b  ') || '|'; end;",
            "abxx|a|a|b|" },
    };
    // SCOPED_TRACE names the case in any failure raised inside the loop body.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result(c.block), c.expected) << c.block;
        // Rolling back after every case undoes the FORALL updates and deletes, so each later case
        // sees PF_T's three committed rows.
        ASSERT_EQ(db.rollback(), SUCCESS);
    }
}

// Each expected row count below is traced from PF_T's ids 1 to 3.
TEST_F(PlsqlFeatures, InsertAllAndInsertFirstSendEachRowWhereItsConditionSays)
{
    // Ids 1 and 2 each go into both tables, so 2 rows times 2 targets gives 4.
    EXPECT_EQ(result("begin insert all into pf_a (n) values (id) into pf_b (s) values (name)\n"
                     "  select id, name from pf_t where id < 3;\n  :r := sql%rowcount; end;"),
        "4");
    EXPECT_EQ(fetchRows(db, "select n from pf_a order by n"), (TextRows { { "1" }, { "2" } }));
    EXPECT_EQ(fetchRows(db, "select s from pf_b order by s"), (TextRows { { "a" }, { "b" } }));
    ASSERT_EQ(db.rollback(), SUCCESS);

    // Under FIRST only the first WHEN that holds is applied. Id 1 goes to PF_A as 1, id 2 goes to
    // PF_B as b and to PF_A as 20, and id 3 falls to ELSE as 'other', four rows in all.
    EXPECT_EQ(result("begin insert first\n"
                     "  when id = 1 then into pf_a (n) values (id)\n"
                     "  when id < 3 then into pf_b (s) values (name) into pf_a values (id * 10)\n"
                     "  else into pf_b (s) values ('other')\n"
                     "  select id, name from pf_t;\n  :r := sql%rowcount; end;"),
        "4");
    EXPECT_EQ(fetchRows(db, "select n from pf_a order by n"), (TextRows { { "1" }, { "20" } }));
    EXPECT_EQ(fetchRows(db, "select s from pf_b order by s"), (TextRows { { "b" }, { "other" } }));
    ASSERT_EQ(db.rollback(), SUCCESS);

    // Under ALL a row meets every WHEN that holds; a failing INTO undoes the whole statement.
    EXPECT_EQ(result("begin insert all when id > 1 then into pf_a (n) values (id)\n"
                     "  when id > 2 then into pf_a (n) values (id * 100)\n"
                     "  select id from pf_t;\n  :r := sql%rowcount; end;"),
        "3");
    // Id 1 meets neither WHEN, id 2 meets the first only and id 3 meets both, so PF_A gets 2, 3
    // and 300.
    EXPECT_EQ(
        fetchRows(db, "select n from pf_a order by n"), (TextRows { { "2" }, { "3" }, { "300" } }));
    ASSERT_EQ(db.rollback(), SUCCESS);
    // The handler catches the missing table's error and returns SQLERRM through :r, so the block
    // itself succeeds.
    EXPECT_EQ(result("begin insert all into pf_a (n) values (id) into pf_nosuch values (id)\n"
                     "  select id from pf_t;\nexception when others then :r := sqlerrm; end;"),
        "ORA-00942: table or view does not exist");
    // The INTO for PF_A would have added three rows if the statement had not been undone as a
    // whole; a count of zero shows none of them remain.
    EXPECT_EQ(fetchRows(db, "select count(*) from pf_a"), (TextRows { { "0" } }));
}
