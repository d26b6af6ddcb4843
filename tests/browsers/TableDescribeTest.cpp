// Column tables, key, check and index listings and column hints, compared with golden files,
// and the statements they send.
#include "DescribeTestSupport.h"

#include "browsers/OracleDescribe.h"
#include "oracle/OracleError.h"

#include <functional>

using namespace qd;
using namespace qd::test;

namespace {

using Describer
    = std::function<void(TOracleSession &, const QString &, const QString &, TStringList &)>;

// One listing check: the golden file to compare with, the describer to call, and the owner and
// object name, given as Latin-1.
struct DescribeCase {
    const char *golden;
    Describer describe;
    const char *owner, *name;
};

} // namespace

// The DescribeFixture base supplies session, trace, expectGolden and linesOf.
class DescribeTables : public DescribeFixture {
protected:
    // Each describer clears the list it is given, then writes the listing its golden file
    // holds.
    template <size_t N> void expectListings(const DescribeCase (&cases)[N])
    {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.golden);
            TStringList lines;
            // The seeded line ends up in the compared output only if the describer keeps the
            // list's earlier contents, so the golden comparison catches that.
            lines.Add(QStringLiteral("cleared first"));
            c.describe(*session, QLatin1String(c.owner), QLatin1String(c.name), lines);
            expectGolden(QLatin1String(c.golden), linesOf(lines));
        }
    }
};

TEST_F(DescribeTables, ColumnTablesOfEveryForm)
{
    // The cases cover a table with a two-column key, EMP, a table without a key, a quoted
    // mixed-case owner and table, a missing table, a view, a missing view and a materialized view.
    const DescribeCase cases[] = {
        { "columns-table-order-lines.txt", DescribeTableColumns, "DEMO", "ORDER_LINES" },
        { "columns-table-emp.txt", DescribeTableColumns, "DEMO", "EMP" },
        { "columns-table-no-key.txt", DescribeTableColumns, "DEMO", "BARE" },
        { "columns-table-quoted.txt", DescribeTableColumns, "Dev", "Orders" },
        { "columns-table-missing.txt", DescribeTableColumns, "DEMO", "NO_SUCH_TABLE" },
        { "columns-view.txt", DescribeViewColumns, "DEMO", "EMP_DEPT" },
        { "columns-view-missing.txt", DescribeViewColumns, "DEMO", "NO_SUCH_VIEW" },
        { "columns-mview.txt", DescribeMViewColumns, "DEMO", "DEPT_SUMMARY" },
    };
    expectListings(cases);
}

TEST_F(DescribeTables, KeyPositionsFollowTheColumnsAndEveryFieldHasItsWidth)
{
    TStringList lines;
    DescribeTableColumns(*session, QStringLiteral("DEMO"), QStringLiteral("ORDER_LINES"), lines);
    // The listing is two header lines plus one line for each of ORDER_LINES' six columns.
    ASSERT_EQ(lines.Count(), 2 + 6);
    // " Primary Key" (11) " Column Name" (32) " Data Type" (30) " Not Null?" (9)
    for (int i = 0; i < lines.Count(); ++i)
        EXPECT_EQ(lines[i].size(), 1 + 11 + 1 + 32 + 1 + 30 + 1 + 9) << i;
    // The key position is right-aligned in its 11-character field. ORDER_ID is the second key
    // column even though it is listed first, so its line starts with 11 spaces, then 2, then a
    // space.
    EXPECT_EQ(lines[2].left(13), QStringLiteral("           2 ")); // ORDER_ID
    EXPECT_EQ(lines[3].left(13), QStringLiteral("           1 ")); // LINE_NO
    EXPECT_EQ(lines[4].left(13), QStringLiteral("             ")); // AMOUNT
    // A NUMBER declared without precision is shown as bare NUMBER, followed by padding.
    EXPECT_TRUE(lines[4].contains(QStringLiteral(" NUMBER    "))); // no precision
    EXPECT_TRUE(lines[5].contains(QStringLiteral(" DATE ")));
    // The long column name is cut to 32 characters.
    EXPECT_TRUE(lines[6].contains(QStringLiteral(" A_COLUMN_NAME_LONGER_THAN_THIRTY ")));
}

TEST_F(DescribeTables, KeyCheckAndIndexListings)
{
    const DescribeCase cases[] = {
        { "foreign-keys-shipments.txt", DescribeForeignKeys, "DEMO", "SHIPMENTS" },
        { "foreign-keys-emp.txt", DescribeForeignKeys, "DEMO", "EMP" },
        { "foreign-keys-none.txt", DescribeForeignKeys, "DEMO", "BARE" },
        { "checks-order-lines.txt", DescribeCheckConstraints, "DEMO", "ORDER_LINES" },
        { "checks-none.txt", DescribeCheckConstraints, "DEMO", "BARE" },
        { "indexes-order-lines.txt", DescribeIndexes, "DEMO", "ORDER_LINES" },
        { "indexes-quoted.txt", DescribeIndexes, "Dev", "Orders" },
        { "indexes-none.txt", DescribeIndexes, "DEMO", "BARE" },
    };
    expectListings(cases);
    // A table with nothing of the three, or none at all, gives one line in each.
    for (const char *table : { "BARE", "NO_SUCH_TABLE" }) {
        // The three describers share the Describer signature, so one loop calls each on the table
        // without constraints and on the missing table.
        for (const Describer &d : { Describer(DescribeForeignKeys),
                 Describer(DescribeCheckConstraints), Describer(DescribeIndexes) }) {
            TStringList lines;
            d(*session, QStringLiteral("DEMO"), QLatin1String(table), lines);
            EXPECT_EQ(lines.Count(), 1) << table;
        }
    }
}

// Each hint starts as "<unchanged>", so the golden file shows where GetColumnHint leaves it
// untouched. The Id and ID cases on Dev.Orders differ only in letter case.
TEST_F(DescribeTables, ColumnHints)
{
    const struct {
        const char *owner, *table, *column;
    } cases[] = {
        { "DEMO", "ORDER_LINES", "ORDER_ID" },
        { "DEMO", "ORDER_LINES", "LINE_NO" },
        { "DEMO", "ORDER_LINES", "AMOUNT" },
        { "DEMO", "ORDER_LINES", "SHIPPED" },
        { "DEMO", "ORDER_LINES", "STATUS" },
        { "DEMO", "EMP", "ENAME" },
        { "DEMO", "EMP_DEPT", "DNAME" },
        { "Dev", "Orders", "Id" },
        { "Dev", "Orders", "ID" },
        { "DEMO", "ORDER_LINES", "NO_SUCH_COLUMN" },
    };
    QStringList hints;
    for (const auto &c : cases) {
        QString hint = QStringLiteral("<unchanged>");
        GetColumnHint(*session, QLatin1String(c.owner), QLatin1String(c.table),
            QLatin1String(c.column), hint);
        // Each golden line has the form owner.table.column: hint.
        hints << QStringLiteral("%1.%2.%3: %4")
                     .arg(QLatin1String(c.owner), QLatin1String(c.table), QLatin1String(c.column),
                         hint);
    }
    expectGolden(QStringLiteral("column-hints.txt"), hints);

    // The node hint of a column is the column hint; other nodes get none yet, and the hint is
    // replaced in every case.
    QString hint = QStringLiteral("old");
    GetObjectHint(*session, QStringLiteral("DEMO"), QStringLiteral("ORDER_LINES"),
        QStringLiteral("LINE_NO"), ooTable, osoColumn, hint);
    // section(": ", 1) takes back the hint text of the LINE_NO line, which is hints[1].
    EXPECT_EQ(hint, hints[1].section(QStringLiteral(": "), 1));
    GetObjectHint(*session, QStringLiteral("DEMO"), QStringLiteral("ORDER_LINES"),
        QStringLiteral("NO_SUCH_COLUMN"), ooTable, osoColumn, hint);
    EXPECT_EQ(hint, QString());
    // hint is set to "old" again so the osoNone call has to empty it itself.
    hint = QStringLiteral("old");
    GetObjectHint(*session, QStringLiteral("DEMO"), QStringLiteral("ORDER_LINES"),
        QStringLiteral("LINE_NO"), ooTable, osoNone, hint);
    EXPECT_EQ(hint, QString());
}

TEST_F(DescribeTables, StatementsSent)
{
    TStringList lines;
    QString owner, object, sub, link, hint;
    bool isQuery = false;
    // trace.take returns the statements sent on the session since the last take. Each golden file
    // therefore holds only the calls made after the previous take.
    GetObjectDescription(
        *session, QStringLiteral("staff"), false, true, lines, isQuery, owner, object, sub, link);
    DescribeForeignKeys(*session, QStringLiteral("DEMO"), QStringLiteral("SHIPMENTS"), lines);
    DescribeCheckConstraints(
        *session, QStringLiteral("DEMO"), QStringLiteral("ORDER_LINES"), lines);
    DescribeIndexes(*session, QStringLiteral("DEMO"), QStringLiteral("ORDER_LINES"), lines);
    GetColumnHint(
        *session, QStringLiteral("DEMO"), QStringLiteral("EMP"), QStringLiteral("EMPNO"), hint);
    expectGolden(QStringLiteral("statements-table.sql"), trace.take(*session));

    ResolveObjectName(*session, QStringLiteral("hr.jobs"), owner, object, sub, link);
    ResolveObjectName(*session, QStringLiteral("emp.ename"), owner, object, sub, link);
    // The four outputs are emptied before a.b.c, since the earlier calls filled them.
    owner.clear(), object.clear(), sub.clear(), link.clear();
    ResolveObjectName(*session, QStringLiteral("a.b.c"), owner, object, sub, link);
    DescribeViewColumns(*session, QStringLiteral("DEMO"), QStringLiteral("EMP_DEPT"), lines);
    DescribeMViewColumns(*session, QStringLiteral("DEMO"), QStringLiteral("DEPT_SUMMARY"), lines);
    expectGolden(QStringLiteral("statements-names-views.sql"), trace.take(*session));
}

// With its third argument true, GetObjectDescription returns a query instead of a listing and sets
// isQuery. The test runs that query with the resolved names bound, then checks the statement, a
// "----" separator and the result against the golden file.
TEST_F(DescribeTables, ColumnQueriesHandedOutByTheDescription)
{
    const struct {
        const char *name;
        bool withPrimaryKey;
        const char *golden;
    } cases[] = {
        { "order_lines", true, "query-table-key.txt" },
        { "order_lines", false, "query-table-plain.txt" },
        { "\"Dev\".\"Orders\"", false, "query-table-plain-quoted.txt" },
        { "emp_dept", true, "query-view.txt" },
        { "dept_summary", true, "query-mview.txt" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TStringList sql;
        bool isQuery = false;
        QString owner, object, sub, link;
        GetObjectDescription(*session, QLatin1String(c.name), true, c.withPrimaryKey, sql, isQuery,
            owner, object, sub, link);
        ASSERT_TRUE(isQuery);
        // The query runs with the resolved names bound.
        const auto query = NewDictionaryQuery(*session, sql.Text());
        SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
        SetStringVariable(*query, QStringLiteral("obj_name"), object);
        TStringList table;
        QueryToLines(*query, true, table);
        // QueryToLines writes two header lines, so more than two lines means at least one row came
        // back.
        EXPECT_GT(table.Count(), 2);
        expectGolden(
            QLatin1String(c.golden), linesOf(sql) << QStringLiteral("----") << linesOf(table));
    }
}

TEST_F(DescribeTables, QueryToLinesWithoutRowsWritesTheHeaderOnly)
{
    const auto query = NewDictionaryQuery(*session,
        QStringLiteral("select substr(ename, 1, 5) as \"Name\", rpad(job, 3) as \"J\" from emp "
                       "where 1 = 0"));
    TStringList lines;
    lines.Add(QStringLiteral("before"));
    QueryToLines(*query, true, lines);
    // The lines are appended after "before". Each field is as wide as its column: Name is 5 wide
    // and J is 3 wide, so the header reads " Name  J  ".
    EXPECT_EQ(linesOf(lines), QStringList({ "before", " Name  J  ", " ----- ---" }));
    lines.Clear();
    // With the header off and no rows, nothing is written.
    QueryToLines(*query, false, lines);
    EXPECT_EQ(lines.Count(), 0);
}

TEST_F(DescribeTables, QueryToLinesPadsAndCutsEveryField)
{
    const auto query = NewDictionaryQuery(*session,
        QStringLiteral("select substr(ename, 1, 3) as \"Long Header\", rpad(to_char(empno), 6) "
                       "as \"No\", substr(comm, 1, 4) as \"C\" from emp where empno in (101, 104) "
                       "order by empno"));
    TStringList lines;
    QueryToLines(*query, true, lines);
    // The header "Long Header" is cut to the 3-character column as "Lon". Employee 101 has a null
    // commission, so its 4-character C field is blank. 104's 350 is left-aligned in that field as
    // "350 ".
    EXPECT_EQ(linesOf(lines),
        QStringList(
            { " Lon No     C   ", " --- ------ ----", " HAL 101        ", " NOW 104    350 " }));
}

// A column described wider than 32 characters (a name straight from the dictionary) is as wide
// as its longest value or its name; the columns the statements size themselves keep their size.
TEST_F(DescribeTables, QueryToLinesFitsDictionaryNamesToTheLongest)
{
    const auto query = NewDictionaryQuery(*session,
        QStringLiteral("select table_name as \"T\", substr(table_name, 1, 32) as \"Cut\", "
                       "table_name as \"A Long Heading\" from all_tables "
                       "where owner = 'DEMO' and table_name in ('EMP', 'BARE') "
                       "order by table_name"));
    TStringList lines;
    // T comes straight from the dictionary, so its width is its longest value, BARE with 4
    // characters, because that is longer than the name T. Cut keeps its 32 characters because
    // substr sized it. A Long Heading gets 14, the length of its name.
    QueryToLines(*query, true, lines);
    const QString cut = QString(32, u' ');
    EXPECT_EQ(linesOf(lines),
        QStringList(
            { QStringLiteral(" T    Cut") + cut.left(29) + QStringLiteral(" A Long Heading"),
                QStringLiteral(" ---- ") + QString(32, u'-') + u' ' + QString(14, u'-'),
                QStringLiteral(" BARE BARE") + cut.left(28) + QStringLiteral(" BARE          "),
                QStringLiteral(" EMP  EMP ") + cut.left(28) + QStringLiteral(" EMP           ") }));

    // A view's column longer than 32 characters is shown whole, the type right after it.
    run(*session,
        QStringLiteral("create view long_names_v as select "
                       "a_column_name_longer_than_thirty_two_chars, line_no from order_lines"));
    DescribeViewColumns(*session, QStringLiteral("DEMO"), QStringLiteral("LONG_NAMES_V"), lines);
    run(*session, QStringLiteral("drop view long_names_v"));
    ASSERT_EQ(lines.Count(), 4);
    // The 42-character name fills its own field. The type follows after one space, padded to 30
    // (13 characters plus 17 spaces), then ten blanks for the Not Null? field.
    EXPECT_EQ(lines[2],
        QStringLiteral(" A_COLUMN_NAME_LONGER_THAN_THIRTY_TWO_CHARS VARCHAR2 (20)")
            + QString(30 - 13, u' ') + QStringLiteral("          "));
    // Data Type starts after the leading space, the 42-character name field and a separator, at
    // index 44.
    EXPECT_EQ(lines[0].indexOf(QStringLiteral("Data Type")), 1 + 42 + 1);
}

TEST_F(DescribeTables, QueryToLinesClosesTheQueryWhenAnErrorPassesOn)
{
    const auto query
        = NewDictionaryQuery(*session, QStringLiteral("select to_number(ename) from emp"));
    TStringList lines;
    // to_number on the names fails on the server. The error leaves QueryToLines, the query is left
    // at Eof and the list stays empty, without even the header.
    EXPECT_THROW(QueryToLines(*query, true, lines), EOracleError);
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(lines.Count(), 0);
}

TEST_F(DescribeTables, FetchColumnListsFlagsExactlyTheKeyColumns)
{
    TStringList keyed;
    // The key form of the column query sets each name's integer to 1 when the column belongs to
    // the primary key.
    keyed.SetText(TableColumnsQuery(true));
    TStringList names, notNulls, types;
    FetchColumnLists(*session, QStringLiteral("DEMO"), QStringLiteral("ORDER_LINES"), keyed, names,
        notNulls, types);
    ASSERT_EQ(names.Count(), 6);
    ASSERT_EQ(notNulls.Count(), 6);
    ASSERT_EQ(types.Count(), 6);
    QStringList flagged;
    for (int i = 0; i < names.Count(); ++i)
        flagged << names[i] + u'=' + QString::number(names.Integers(i));
    EXPECT_EQ(flagged,
        QStringList({ "ORDER_ID=1", "LINE_NO=1", "AMOUNT=0", "SHIPPED=0",
            "A_COLUMN_NAME_LONGER_THAN_THIRTY=0", "STATUS=0" }));
    EXPECT_EQ(notNulls[0].trimmed(), "Y");
    EXPECT_EQ(notNulls[2].trimmed(), "");
    EXPECT_EQ(types[0].trimmed(), "NUMBER (9,0)");
    EXPECT_EQ(types[3].trimmed(), "DATE");

    // The plain form: three fields, no flags; lists are appended to.
    TStringList plain;
    plain.SetText(TableColumnsQuery(false));
    // The plain form appends to the same three lists: BARE's column X becomes entry 6, with flag
    // 0.
    FetchColumnLists(
        *session, QStringLiteral("DEMO"), QStringLiteral("BARE"), plain, names, notNulls, types);
    ASSERT_EQ(names.Count(), 7);
    EXPECT_EQ(names[6], "X");
    EXPECT_EQ(names.Integers(6), 0);
    EXPECT_EQ(types[6].trimmed(), "NUMBER");

    TStringList broken;
    broken.SetText(QStringLiteral("select no_such_column from all_tab_columns"));
    // Unlike the describers, FetchColumnLists passes a server error on as EOracleError.
    EXPECT_THROW(FetchColumnLists(*session, QStringLiteral("DEMO"), QStringLiteral("BARE"), broken,
                     names, notNulls, types),
        EOracleError);
}

TEST_F(DescribeTables, DescribersSwallowErrorsAndKeepWhatTheyWrote)
{
    // After the log off every statement fails. Each describer still returns without throwing and
    // leaves an empty list, and GetColumnHint leaves the hint as it was.
    session->LogOff();
    for (const Describer &d : { Describer(DescribeTableColumns), Describer(DescribeViewColumns),
             Describer(DescribeMViewColumns), Describer(DescribeForeignKeys),
             Describer(DescribeCheckConstraints), Describer(DescribeIndexes) }) {
        TStringList lines;
        lines.Add(QStringLiteral("old"));
        EXPECT_NO_THROW(d(*session, QStringLiteral("DEMO"), QStringLiteral("EMP"), lines));
        EXPECT_EQ(lines.Count(), 0);
    }
    QString hint = QStringLiteral("kept");
    EXPECT_NO_THROW(GetColumnHint(
        *session, QStringLiteral("DEMO"), QStringLiteral("EMP"), QStringLiteral("EMPNO"), hint));
    EXPECT_EQ(hint, "kept");
}
