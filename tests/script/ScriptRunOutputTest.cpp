// The runner's text output against golden files: DML feedback, query columns, server output,
// stored code with compile errors, "/" and the run's bracket of window calls.
#include "RunnerTestSupport.h"

using namespace qd;
using namespace qd::test;

using ScriptRunText = RunnerFixture;

TEST_F(ScriptRunText, UpdateOfNoRowsInsertAndDeleteFeedback)
{
    // The table is dropped beforehand, ignoring the error if it is absent, so the script's create
    // starts from nothing.
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table rt_dml"));
    // The select-insert copies the single row, giving rows 1 and 2. The first update matches none
    // (1 = 0), the second turns them into 11 and 12, and the delete removes one. The golden file
    // holds the feedback for each of these counts.
    const QStringList out = run(QStringLiteral("create table rt_dml (x number);\n"
                                               "insert into rt_dml values (1);\n"
                                               "insert into rt_dml select x + 1 from rt_dml;\n"
                                               "update rt_dml set x = 1 where 1 = 0;\n"
                                               "update rt_dml set x = x + 10;\n"
                                               "delete from rt_dml where x = 11;\n"
                                               "drop table rt_dml;"));
    // expectGolden compares the whole text output with the named golden file.
    expectGolden(QStringLiteral("dml-feedback.txt"), out);
    EXPECT_TRUE(host.errors.isEmpty()) << host.errorTexts().join(u'\n').toStdString();
}

TEST_F(ScriptRunText, ColumnWidthsLineBreaksAndRowCounts)
{
    // The rows hold a plain value, a value with CR LF and a null number, and a value with a lone
    // LF and a negative fraction, so breaks inside values and null printing are covered.
    CreateFreshTable(
        *session, QStringLiteral("rt_cols"), QStringLiteral("name varchar2(10), n number"));
    RunSql(*session, QStringLiteral("insert into rt_cols values ('abc', 42)"));
    RunSql(*session,
        QStringLiteral("insert into rt_cols values ('a' || chr(13) || chr(10) || 'b', null)"));
    RunSql(*session, QStringLiteral("insert into rt_cols values ('x' || chr(10) || 'y', -1.5)"));
    RunSql(*session, QStringLiteral("commit"));
    // One query with rows, one with none and one with a single row, so the golden file fixes each
    // kind of row-count line.
    const QStringList out = run(QStringLiteral("select name, n from rt_cols order by n;\n"
                                               "select name from rt_cols where 1 = 0;\n"
                                               "select n from rt_cols where n = 42;"));
    expectGolden(QStringLiteral("query-columns.txt"), out);
    // VARCHAR2(10) is 10 wide, NUMBER 80.
    ASSERT_GE(out.size(), 3);
    // out[1] is the underline beneath the first query's heading. Each column gets dashes to its
    // width, with one blank between columns.
    EXPECT_EQ(out[1], QString(10, u'-') + u' ' + QString(80, u'-'));
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table rt_cols"));
}

TEST_F(ScriptRunText, ServerOutputFollowsTheBlock)
{
    // The "/" after the block runs it. The prompt carries blanks on both sides, and the golden
    // file fixes how they are written.
    const QStringList out = run(QStringLiteral("begin\n"
                                               "  dbms_output.put_line('first line');\n"
                                               "  dbms_output.put_line('second line');\n"
                                               "end;\n"
                                               "/\n"
                                               "prompt   after the block  \n"));
    expectGolden(QStringLiteral("server-output.txt"), out);
}

// Statements without rows leave the runner's query ready for the next text: the server lines
// each statement left (a trigger's on every insert, a block's, none for an update) still come
// right before that statement's own feedback, in order, also after a query and after an error.
TEST_F(ScriptRunText, ServerOutputOfEachStatementComesBeforeItsFeedbackInOrder)
{
    // The trigger writes "inserting" and the new value for each inserted row, so each successful
    // insert leaves exactly one server line.
    CreateFreshTable(*session, QStringLiteral("rt_out"), QStringLiteral("x number"));
    RunSql(*session,
        QStringLiteral("create or replace trigger rt_out_bi before insert on rt_out for each row\n"
                       "begin\n  dbms_output.put_line('inserting ' || :new.x);\nend;"));
    settings.ContinueOnError = false; // the run goes on after the failing insert
    // The script mixes inserts, a block, an update that writes no server line, a query, an insert
    // into a table that does not exist, and one more insert after that failure.
    const QStringList out = run(QStringLiteral("insert into rt_out values (1);\n"
                                               "insert into rt_out values (2);\n"
                                               "begin\n"
                                               "  dbms_output.put_line('block one');\n"
                                               "  dbms_output.put_line('block two');\n"
                                               "end;\n"
                                               "/\n"
                                               "update rt_out set x = x + 10 where x = 2;\n"
                                               "select count(*) c from rt_out;\n"
                                               "insert into rt_out values (3);\n"
                                               "insert into rt_no_such_table values (4);\n"
                                               "insert into rt_out values (5);\n"));
    QStringList lines;
    // Blank lines are dropped and padding is trimmed, so only the text of each line is compared.
    for (const QString &line : out)
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    // "C" is the query's column heading. No "inserting 4" is expected because the trigger belongs
    // to rt_out, not to the missing table.
    const QStringList expected = { QStringLiteral("inserting 1"), QStringLiteral("1 row inserted."),
        QStringLiteral("inserting 2"), QStringLiteral("1 row inserted."),
        QStringLiteral("block one"), QStringLiteral("block two"),
        QStringLiteral("PL/SQL block completed successfully."), QStringLiteral("1 row updated."),
        QStringLiteral("C"), QStringLiteral("inserting 3"), QStringLiteral("1 row inserted."),
        QStringLiteral("inserting 5"), QStringLiteral("1 row inserted.") };
    // Each expected line in turn, the server lines and the feedback next to each other.
    qsizetype at = 0;
    for (const QString &line : expected) {
        // indexOf searches from just past the previous match, so the expected lines must come in
        // this order, with other lines allowed between them.
        const qsizetype found = lines.indexOf(line, at);
        ASSERT_GE(found, 0) << line.toStdString() << " not found in order in:\n"
                            << lines.join(u'\n').toStdString();
        // A trigger line, or the block's last line, must be followed directly by its statement's
        // feedback, with nothing in between.
        if (line.startsWith(u"inserting") || line == u"block two") {
            EXPECT_EQ(lines.value(found + 1),
                line == u"block two" ? QStringLiteral("PL/SQL block completed successfully.")
                                     : QStringLiteral("1 row inserted."));
        }
        at = found + 1;
    }
    // filter matches substrings, so exactly four "inserting" lines are written, one each for
    // values 1, 2, 3 and 5.
    EXPECT_EQ(lines.filter(QStringLiteral("inserting")).size(), 4);
    ASSERT_EQ(host.errors.size(), 1);
    // The update changes a value, not the row count, so the table holds the four rows whose
    // inserts succeeded.
    EXPECT_EQ(ScalarText(*session, QStringLiteral("select count(*) from rt_out")), "4");
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table rt_out"));
}

TEST_F(ScriptRunText, ServerOutputOffWritesNoServerLines)
{
    // With server output off, the block still runs and reports completion, but its put_line text
    // is not written.
    settings.ServerOutputOn = false;
    const QStringList out = run(QStringLiteral("begin\n"
                                               "  dbms_output.put_line('hidden');\n"
                                               "end;\n"
                                               "/\n"));
    EXPECT_FALSE(out.contains(QStringLiteral("hidden")));
    EXPECT_TRUE(out.contains(QStringLiteral("PL/SQL block completed successfully.")));
}

TEST_F(ScriptRunText, PackageBodyWithASyntaxErrorWarnsAndShowErrorsListsIt)
{
    // "null" has no semicolon, so the package body fails to compile while the package spec is
    // created.
    const QStringList out = run(QStringLiteral("create or replace package rt_pkg is\n"
                                               "  procedure p;\n"
                                               "end;\n"
                                               "/\n"
                                               "create or replace package body rt_pkg is\n"
                                               "  procedure p is\n"
                                               "  begin\n"
                                               "    null\n"
                                               "  end;\n"
                                               "end;\n"
                                               "/\n"
                                               "show errors\n"));
    expectGolden(QStringLiteral("package-body-errors.txt"), out);
    // The compile errors are listed at their editor lines (the body starts on line 5).
    ASSERT_FALSE(host.errors.isEmpty());
    for (const TScriptError &e : host.errors) {
        EXPECT_GE(e.Line, 5) << e.Text.toStdString();
        // Each listed text's prefix is built from that error's own Line and Column fields.
        EXPECT_TRUE(e.Text.startsWith(
            QString::number(e.Line) + u':' + QString::number(e.Column) + QStringLiteral(" - ")));
    }
    // The last created object is remembered by its upper-case name and its kind, the package body.
    EXPECT_EQ(host.state.LastObjectName, QStringLiteral("RT_PKG"));
    EXPECT_EQ(host.state.LastObjectKind, skCreatePackageBody);
    EXPECT_EQ(host.statuses.last(), QStringLiteral("Errors occurred"));
}

TEST_F(ScriptRunText, CreatedCodeAndViewFeedbackAndNoErrors)
{
    // "show errors" after a valid procedure lists nothing. The golden file holds the feedback for
    // creating and dropping the procedure and the view.
    const QStringList out
        = run(QStringLiteral("create or replace procedure rt_proc is\n"
                             "begin\n"
                             "  null;\n"
                             "end;\n"
                             "/\n"
                             "show errors\n"
                             "create or replace view rt_view as select 1 x from dual;\n"
                             "drop view rt_view;\n"
                             "drop procedure rt_proc;"));
    expectGolden(QStringLiteral("created-code.txt"), out);
    EXPECT_TRUE(host.errors.isEmpty()) << host.errorTexts().join(u'\n').toStdString();
}

TEST_F(ScriptRunText, SlashRunsTheLastQueryOrDmlAgainAndNothingAfterAPrompt)
{
    CreateFreshTable(*session, QStringLiteral("rt_again"), QStringLiteral("x number"));
    // Each "/" repeats the last query or DML, so the insert and the count query each run twice.
    // The "/" after the prompt runs nothing.
    const QStringList out = run(QStringLiteral("insert into rt_again values (7);\n"
                                               "/\n"
                                               "select count(*) c from rt_again;\n"
                                               "/\n"
                                               "prompt done\n"
                                               "/\n"));
    expectGolden(QStringLiteral("run-buffer.txt"), out);
    // Two rows: one from the insert and one from its repeat.
    EXPECT_EQ(ScalarText(*session, QStringLiteral("select count(*) from rt_again")), "2");
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table rt_again"));
}

TEST_F(ScriptRunText, UnrecognisedCommandIsWrittenAndListed)
{
    // The unknown command line is long, so the golden file also fixes how such a line is written
    // back.
    const QStringList out
        = run(QStringLiteral("prompt one\n"
                             "frobnicate the database with a very long command line text\n"
                             "prompt two"));
    expectGolden(QStringLiteral("unrecognised.txt"), out);
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_EQ(host.errors[0].Line, 2);
    EXPECT_EQ(host.errors[0].Column, 1);
}

TEST_F(ScriptRunText, RunBracketOfWindowCalls)
{
    run(QStringLiteral("prompt hello\nselect 1 from dual;"));
    // A prompt plus a query makes a text run, so ShowText and FinishText appear and no grid calls
    // do. The list is compared whole, so both the order and the number of calls matter.
    EXPECT_EQ(host.calls,
        QStringList({ "ResultDataSet", "BeginRunUI", "ShowText", "FinishText", "EndRunUI",
            "ShowElapsedTime", "SyncNavigatorLogon", "QueryThreadFinished" }));
    // Exactly one load before the run and one save after it.
    EXPECT_EQ(host.loads, 1);
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(host.statuses.contains(QStringLiteral("Executing editor contents...")));
    EXPECT_TRUE(host.statuses.contains(QStringLiteral("Spooling Data...")));
    // The status is cleared once the run ends.
    EXPECT_EQ(host.statuses.last(), QString());
    EXPECT_FALSE(host.elapsed.isEmpty());
}

TEST_F(ScriptRunText, AScriptOfCommentsEndsAtOnceWithoutOutputOrElapsedTime)
{
    // Line comments, a block comment and "rem" leave no statement to run, yet the closing UI calls
    // still happen.
    const QStringList out = run(QStringLiteral("-- nothing\n/* here */\nrem either\n"));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(host.calls.contains(QStringLiteral("ShowElapsedTime")));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("EndRunUI")));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("QueryThreadFinished")));
}

TEST_F(ScriptRunText, EmptyTextStartsNoRun)
{
    // The parameters hold a session but no text, so StartQueryThread returns no thread and the
    // host loads nothing.
    TQueryThreadParams params;
    params.Session = session.get();
    EXPECT_EQ(TQueryThread::StartQueryThread(host, params), nullptr);
    EXPECT_EQ(host.loads, 0);
}

TEST_F(ScriptRunText, AValueCutOnFetchStillShowsItsRowWithAWarning)
{
    // The session measures its date text once; a longer date format set afterwards makes the
    // fetched text longer than the buffer made for it.
    withGrid = false;
    // The first select makes the session measure date text in the default format. After the alter,
    // the longer format no longer fits the buffer, so the fetch cuts the value.
    const QStringList out = run(QStringLiteral(
        "select sysdate from dual;\n"
        "alter session set nls_date_format = 'YYYY-MM-DD HH24:MI:SS';\n"
        "select to_date('2020-09-15 10:11:12', 'YYYY-MM-DD HH24:MI:SS') d, 'next' n from dual;"));
    const int warning
        = out.indexOf(QStringLiteral("Warning: ORA-01406: fetched column value was truncated (D)"));
    // Requiring at least 1 makes out[warning - 1] valid; the row line comes right before the
    // warning.
    ASSERT_GE(warning, 1) << out.join(u'\n').toStdString();
    // The row holds the cut date, starting "2020-09-1", and the following column "next" is still
    // printed on it.
    EXPECT_TRUE(out[warning - 1].startsWith(QStringLiteral("2020-09-1")));
    EXPECT_TRUE(out[warning - 1].contains(QStringLiteral(" next")));
    // The row count comes two lines after the warning, so the cut value does not end the query.
    EXPECT_EQ(out[warning + 2], QStringLiteral("Query returned 1 row."));
}

TEST_F(ScriptRunText, LineBreaksNearTheColumnWidthKeepTheWidth)
{
    // VARCHAR2(10): each line break (CR LF, LF or CR) is one blank, and the value is padded to
    // ten.
    struct Case {
        // The SQL expression is pasted into the insert as it stands.
        const char *value; // SQL expression
        QString shown;
    };
    // "abcdefgh" plus CR LF gives eight letters and one blank, padded to ten. CR CR gives two
    // blanks, and so does LF CR, since only CR followed by LF counts as a single break.
    const QList<Case> cases = {
        { "'abcdefgh' || chr(13) || chr(10)", QStringLiteral("abcdefgh  ") },
        { "'abcdefg' || chr(13) || chr(10) || 'z'", QStringLiteral("abcdefg z ") },
        { "'abcdefghi' || chr(10)", QStringLiteral("abcdefghi ") },
        { "'abcdefghi' || chr(13)", QStringLiteral("abcdefghi ") },
        { "chr(13) || chr(13) || 'a'", QStringLiteral("  a       ") },
        { "chr(10) || chr(13) || 'a'", QStringLiteral("  a       ") },
        { "'abcdefghij'", QStringLiteral("abcdefghij") },
    };
    CreateFreshTable(
        *session, QStringLiteral("rt_breaks"), QStringLiteral("k number, v varchar2(10)"));
    // k is the case's index, which keeps the select's order equal to this list.
    for (int i = 0; i < cases.size(); ++i)
        RunSql(*session,
            QStringLiteral("insert into rt_breaks values (%1, %2)")
                .arg(i)
                .arg(QString::fromLatin1(cases[i].value)));
    RunSql(*session, QStringLiteral("commit"));
    withGrid = false;
    const QStringList out = run(QStringLiteral("select v from rt_breaks order by k;"));
    // A heading and an underline precede the rows, so out[2 + i] is the row for case i.
    ASSERT_GE(out.size(), 2 + cases.size()) << out.join(u'\n').toStdString();
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(out[2 + i], cases[i].shown) << cases[i].value;
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table rt_breaks"));
}

// Object columns print as a command-line client prints them: a constructor of the type's name,
// nested constructors, NULL for a null attribute and nothing for a null object; the rows, the
// columns after them and the row count all come, and the run ends without an error.
TEST_F(ScriptRunText, ObjectColumnsPrintAsConstructorsAndTheRunGoesOn)
{
    // Any table left from an earlier run is dropped, so the types and the table are created anew.
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table rt_shapes"));
    RunSql(*session, QStringLiteral("create or replace type rt_pt as object (x number, y number)"));
    RunSql(*session,
        QStringLiteral("create or replace type rt_box as object (label varchar2(10), corner "
                       "rt_pt, made date)"));
    RunSql(*session,
        QStringLiteral("create table rt_shapes (id number(4), p rt_pt, b rt_box, name "
                       "varchar2(10))"));
    // 'a''b' in the SQL literal stores a'b, which is printed inside quotes as 'a'b', with the
    // quote not doubled. The null date prints as NULL.
    RunSql(*session,
        QStringLiteral("insert into rt_shapes values (1, rt_pt(1, 2), rt_box('a''b', rt_pt(3, "
                       "null), null), 'one')"));
    // Row 2 holds a null object in P and, in B, an object whose attributes are all null.
    RunSql(*session,
        QStringLiteral("insert into rt_shapes values (2, null, rt_box(null, null, null), 'two')"));
    RunSql(*session, QStringLiteral("commit"));
    withGrid = false;
    const QStringList out = run(QStringLiteral("select * from rt_shapes order by id;"));
    const QString text = out.join(u'\n');
    // A heading, an underline, two rows and the lines after them make at least six.
    ASSERT_GE(out.size(), 6) << text.toStdString();
    // ID, P and B are 80 wide (a number, an object each), NAME 10.
    EXPECT_EQ(out[0].split(u' ', Qt::SkipEmptyParts),
        QStringList({ QStringLiteral("ID"), QStringLiteral("P"), QStringLiteral("B"),
            QStringLiteral("NAME") }));
    // Each value is padded to its column's width and joined to the next by one blank; the nested
    // RT_PT is printed inside RT_BOX.
    EXPECT_EQ(out[2],
        QStringLiteral("1").leftJustified(80) + u' '
            + QStringLiteral("RT_PT(1, 2)").leftJustified(80) + u' '
            + QStringLiteral("RT_BOX('a'b', RT_PT(3, NULL), NULL)").leftJustified(80) + u' '
            + QStringLiteral("one").leftJustified(10));
    // The null object in P prints as nothing but its 80 blanks.
    EXPECT_EQ(out[3],
        QStringLiteral("2").leftJustified(80) + u' ' + QString(80, u' ') + u' '
            + QStringLiteral("RT_BOX(NULL, NULL, NULL)").leftJustified(80) + u' '
            + QStringLiteral("two").leftJustified(10));
    EXPECT_TRUE(out.contains(QStringLiteral("Query returned 2 rows."))) << text.toStdString();
    // No conversion error text appears anywhere in the output.
    EXPECT_FALSE(text.contains(QStringLiteral("Cannot convert"))) << text.toStdString();
    EXPECT_TRUE(host.errors.isEmpty()) << host.errorTexts().join(u'\n').toStdString();
    EXPECT_TRUE(host.runError.isEmpty()) << host.runError.toStdString();
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table rt_shapes"));
}
