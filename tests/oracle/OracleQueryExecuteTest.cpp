// Statement execution of TOracleQuery against the stand-in, in both client modes.

#include "OracleQueryTestFixture.h"
#include "QStringPrinter.h"
#include "oracle/OracleCodes.h"

#include <functional>
#include <string>

namespace qd::test {
namespace {

using QueryExecute = OracleQueryFixture;

// The empty text runs twice, so the second round checks that the first failure still lets the
// query send the blank again. Each round must raise a server error and trace exactly one
// statement, a single space.
TEST_P(QueryExecute, EmptyTextSendsOneBlankAndReportsTheServersError)
{
    for (int round = 0; round < 2; ++round) {
        query->SQL().Clear();
        // The trace is cleared each round, so the size check counts only this round's sends.
        clearTrace();
        try {
            query->Execute();
            FAIL() << "an empty statement ran";
        } catch (const EOracleError &e) {
            // Only a nonzero code is checked, so any server error is enough here.
            EXPECT_NE(e.ErrorCode(), 0);
        }
        const QStringList texts = trace();
        ASSERT_EQ(texts.size(), 1) << "the blank was sent";
        EXPECT_EQ(texts.last(), QStringLiteral(" "));
    }
}

// The CRLF in the text must reach the server as LF alone. The set :col is replaced by its text.
// :tail is declared but never given a value, so it disappears and leaves the space before it, and
// the last trace entry ends with the newline that follows.
TEST_P(QueryExecute, TraceShowsTheTextSentWithoutCarriageReturnsAndWithSubstitutions)
{
    clearTrace();
    query->SQL().SetText(QStringLiteral("select :col as c\r\nfrom dual :tail"));
    // otSubst variables are pasted into the text before it is sent, not bound, which is why the
    // value given is a quoted literal.
    query->DeclareVariable(QStringLiteral("col"), otSubst);
    query->DeclareVariable(QStringLiteral("tail"), otSubst);
    query->SetVariable(QStringLiteral("col"), QStringLiteral("'abc'"));
    query->Execute();
    EXPECT_EQ(query->FieldAsString(0), QStringLiteral("abc"));
    const QStringList texts = trace();
    ASSERT_FALSE(texts.isEmpty());
    // The null substitution variable is simply removed; CR is never sent.
    EXPECT_EQ(texts.last(), QStringLiteral("select 'abc' as c\nfrom dual \n"));
    QString substituted;
    // Only the start of the substituted text is compared, so how it treats line breaks and the
    // null :tail is left unchecked here.
    query->SubstitutedSQL(substituted);
    EXPECT_TRUE(substituted.startsWith(QStringLiteral("select 'abc' as c")));
}

// The same faulty statement is tried with CRLF and with LF line breaks. Both must report the same
// line and column, so the CR of each CRLF is not counted in the position.
TEST_P(QueryExecute, ParseErrorPositionCountsNoCarriageReturns)
{
    int line[2] = {};
    int position[2] = {};
    const QString texts[2] = { QStringLiteral("select 1\r\nfrom dual\r\nwher 1"),
        QStringLiteral("select 1\nfrom dual\nwher 1") };
    for (int i = 0; i < 2; ++i) {
        query->SQL().SetText(texts[i]);
        EXPECT_THROW(query->Execute(), EOracleError);
        // Read after the throw: the query still holds the location of the failed parse.
        line[i] = query->ErrorLine();
        position[i] = query->ErrorPosition();
    }
    // The server stops at the "1" after the misspelt keyword: line 3, column 6.
    EXPECT_EQ(line[0], 3);
    EXPECT_EQ(position[0], 6);
    EXPECT_EQ(line[1], 3);
    EXPECT_EQ(position[1], 6);
    // A fresh parse starts without a position.
    query->SQL().SetText(QStringLiteral("select 1 from dual"));
    query->Execute();
    // Both are back to zero after a successful parse, so the failed run's location does not carry
    // over.
    EXPECT_EQ(query->ErrorLine(), 0);
    EXPECT_EQ(query->ErrorPosition(), 0);
}

// Row 104 exists before the run. Of the values 101..110, the fourth (index 3) breaks the key. The
// handler leaves continueRun at its default, so the other nine rows go in: 9 processed, 10 rows in
// the table, and the six values 105..110 are at or above 105.
TEST_P(QueryExecute, ArrayDmlContinuesAfterTheFailingRowWhenOnArrayErrorSaysSo)
{
    createTable(QStringLiteral("qx_array"), QStringLiteral("n number(5) primary key"));
    run(QStringLiteral("insert into qx_array (n) values (104)"));
    query->SQL().SetText(QStringLiteral("insert into qx_array (n) values (:n)"));
    query->DeclareVariable(QStringLiteral("n"), SQLT_INT);
    VariantArray values;
    for (int i = 101; i <= 110; ++i)
        values.push_back(i);
    query->SetVariable(QStringLiteral("n"), Variant(values));
    std::vector<int> failedRows;
    int failedCode = 0;
    query->OnArrayError = [&](TOracleQuery *sender, int index, int code, const QString &message,
                              bool &continueRun) {
        EXPECT_EQ(sender, query.get());
        EXPECT_FALSE(message.isEmpty());
        // The handler is entered with continueRun already true, so doing nothing means carry on
        // with the next row.
        EXPECT_TRUE(continueRun);
        failedRows.push_back(index);
        failedCode = code;
    };
    const int processed = query->ExecuteRows(-1, -1);
    EXPECT_EQ(failedRows, std::vector<int>({ 3 }));
    EXPECT_EQ(failedCode, 1); // unique constraint violated
    EXPECT_EQ(processed, 9);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from qx_array")), 10);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from qx_array where n >= 105")), 6);
}

// Without a handler, the duplicate value 3 in the array raises EOracleError to the caller, with
// the same code 1 as in the handler case.
TEST_P(QueryExecute, ArrayDmlErrorReachesTheCallerWithoutOnArrayError)
{
    createTable(QStringLiteral("qx_array2"), QStringLiteral("n number(5) primary key"));
    run(QStringLiteral("insert into qx_array2 (n) values (3)"));
    query->SQL().SetText(QStringLiteral("insert into qx_array2 (n) values (:n)"));
    query->DeclareVariable(QStringLiteral("n"), SQLT_INT);
    query->SetVariable(QStringLiteral("n"), Variant(VariantArray { 1, 2, 3, 4 }));
    try {
        query->Execute();
        FAIL() << "the duplicate went unnoticed";
    } catch (const EOracleError &e) {
        EXPECT_EQ(e.ErrorCode(), 1);
    }
    // A handler that stops ends the run at the failing row.
    run(QStringLiteral("delete from qx_array2 where n <> 3"));
    int calls = 0;
    query->OnArrayError = [&](TOracleQuery *, int, int, const QString &, bool &continueRun) {
        ++calls;
        continueRun = false;
    };
    // 1 and 2 go in, 3 fails and the handler stops the run, so 4 is never tried. That gives 2 rows
    // processed and three rows (1, 2, 3) in the table.
    EXPECT_EQ(query->ExecuteRows(-1, -1), 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from qx_array2")), 3);
}

// Ten values against nine must be refused before anything is sent. An EOracleError is caught first
// and fails the test. Only a plain Exception with the array-size message passes, and the empty
// table confirms no row was inserted.
TEST_P(QueryExecute, ArraysOfDifferentLengthsAreRefused)
{
    createTable(QStringLiteral("qx_pairs"), QStringLiteral("a number(5), b number(5)"));
    query->SQL().SetText(QStringLiteral("insert into qx_pairs (a, b) values (:a, :b)"));
    query->DeclareVariable(QStringLiteral("a"), SQLT_INT);
    query->DeclareVariable(QStringLiteral("b"), SQLT_INT);
    VariantArray ten(10, Variant(1));
    VariantArray nine(9, Variant(2));
    query->SetVariable(QStringLiteral("a"), Variant(ten));
    query->SetVariable(QStringLiteral("b"), Variant(nine));
    try {
        query->Execute();
        FAIL() << "unequal arrays were bound";
    } catch (const EOracleError &) {
        FAIL() << "the server was asked";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("All arrays must be of equal size for Array DML"));
    }
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from qx_pairs")), 0);
}

TEST_P(QueryExecute, StatusAfterDmlAndBeforeAndAfterQueryEvents)
{
    createTable(QStringLiteral("qx_status"), QStringLiteral("n number(5)"));
    fillNumbers(QStringLiteral("qx_status"), 5);
    QStringList events;
    query->BeforeQuery = [&](TOracleQuery *) { events << QStringLiteral("before"); };
    query->AfterQuery = [&](TOracleQuery *) { events << QStringLiteral("after"); };
    query->SQL().SetText(QStringLiteral("update qx_status set n = n + 10 where n > 2"));
    query->Execute();
    // Three rows are expected to match n > 2. A DML statement has no rows to read, so the query is
    // at Eof and both events have already fired.
    EXPECT_EQ(query->RowsProcessed(), 3);
    // 5 is the code the SQLType test below also expects for an update.
    EXPECT_EQ(query->SQLType(), 5);
    EXPECT_EQ(query->ErrorCode(), 0);
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(events, QStringList({ QStringLiteral("before"), QStringLiteral("after") }));

    // A select owes its AfterQuery until its last row was passed.
    events.clear();
    query->SQL().SetText(QStringLiteral("select n from qx_status order by n"));
    query->Execute();
    // Right after a select executes, only BeforeQuery has fired. AfterQuery waits until Next
    // passes the last row.
    EXPECT_EQ(events, QStringList({ QStringLiteral("before") }));
    while (!query->Eof())
        query->Next();
    EXPECT_EQ(events, QStringList({ QStringLiteral("before"), QStringLiteral("after") }));

    // A select without rows is at Eof at once and has had its AfterQuery.
    events.clear();
    query->SQL().SetText(QStringLiteral("select n from qx_status where n < 0"));
    query->Execute();
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(events, QStringList({ QStringLiteral("before"), QStringLiteral("after") }));

    // An error fires the pending AfterQuery before it reaches the caller.
    events.clear();
    query->SQL().SetText(QStringLiteral("select nosuchcolumn from qx_status"));
    // The unknown column fails at execute. AfterQuery still fires, so the handlers see a
    // before/after pair even on failure.
    EXPECT_THROW(query->Execute(), EOracleError);
    EXPECT_EQ(events, QStringList({ QStringLiteral("before"), QStringLiteral("after") }));
}

// Describe must give the select list (two fields, the second named upper-case S) with no current
// row, so Eof is true and Field(0) throws. For a delete, Describe must not run the statement: all
// three rows remain.
TEST_P(QueryExecute, DescribeReadsTheSelectListWithoutRowsAndDoesNotRunOtherStatements)
{
    createTable(QStringLiteral("qx_describe"), QStringLiteral("n number(5), s varchar2(10)"));
    fillNumbers(QStringLiteral("qx_describe"), 3);
    query->SQL().SetText(QStringLiteral("select n, s from qx_describe"));
    query->Describe();
    EXPECT_TRUE(query->Eof());
    ASSERT_EQ(query->FieldCount(), 2);
    EXPECT_EQ(query->FieldName(1), QStringLiteral("S"));
    EXPECT_THROW(query->Field(0), Exception);

    query->SQL().SetText(QStringLiteral("delete from qx_describe"));
    query->Describe();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from qx_describe")), 3);
}

TEST_P(QueryExecute, SessionAndConnectionAreRequired)
{
    // A query with no session fails with "Session undefined" before anything is sent.
    TOracleQuery lone;
    lone.SQL().SetText(QStringLiteral("select 1 from dual"));
    try {
        lone.Execute();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Session undefined"));
    }
    query->SQL().SetText(QStringLiteral("select 1 from dual union all select 2 from dual"));
    // With one row per fetch, the two-row select is still being read when LogOff comes.
    query->SetReadBuffer(1);
    query->Execute();
    session->LogOff();
    // The logoff closed the query; a new execute needs a connection.
    try {
        query->Execute();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not logged on"));
    }
    // On a new connection the query starts afresh.
    session->LogOn();
    // After LogOn the same query runs again from its first row, giving 1 and then 2.
    query->Execute();
    EXPECT_EQ(query->FieldAsInteger(0), 1);
    query->Next();
    EXPECT_EQ(query->FieldAsInteger(0), 2);
}

// With and without the kept parse and the client's statement cache, statements run again and
// selects are read to the end.
TEST_P(QueryExecute, CursorHandlingWithAndWithoutOptimizeAndStatementCache)
{
    // The cache setting is changed between LogOff and LogOn, so each of the four cases runs on a
    // new connection with its own query.
    createTable(QStringLiteral("qx_cursor"), QStringLiteral("n number(5)"));
    const struct {
        bool optimize;
        bool statementCache;
    } cases[] = { { true, false }, { false, false }, { true, true }, { false, true } };
    // The table is never emptied, so expected grows by three per case: 3, 6, 9, then 12 rows.
    int expected = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(
            testing::Message() << "Optimize " << c.optimize << ", cache " << c.statementCache);
        session->LogOff();
        session->SetStatementCache(c.statementCache);
        session->LogOn();
        TOracleQuery q;
        q.SetSession(session.get());
        q.SetOptimize(c.optimize);
        q.SQL().SetText(QStringLiteral("insert into qx_cursor values (:n)"));
        q.DeclareVariable(QStringLiteral("n"), SQLT_INT);
        for (int i = 0; i < 3; ++i) {
            q.SetVariable(QStringLiteral("n"), i);
            q.Execute();
            ++expected;
        }
        q.SQL().SetText(QStringLiteral("select n from qx_cursor"));
        q.DeleteVariables();
        // ReadBuffer 2 takes several fetches for each walk. The second round re-executes the same
        // select after it was read to the end, to check that the statement can be used again.
        q.SetReadBuffer(2);
        for (int round = 0; round < 2; ++round) {
            q.Execute();
            int rows = 0;
            for (; !q.Eof(); q.Next())
                ++rows;
            EXPECT_EQ(rows, expected);
        }
        // The rows are committed before the next case logs off, so the next case's count includes
        // them.
        session->Commit();
    }
}

// Three executes of the same text insert 1, 2 and 3 (sum 6). The text is then unchanged, but n is
// declared again as SQLT_STR, and the next execute must use the new declaration to insert 10 (sum
// 16).
TEST_P(QueryExecute, UnchangedTextIsNotParsedAgainAndNewVariablesForceAParse)
{
    createTable(QStringLiteral("qx_reuse"), QStringLiteral("n number(5)"));
    query->SQL().SetText(QStringLiteral("insert into qx_reuse (n) values (:n)"));
    query->DeclareVariable(QStringLiteral("n"), SQLT_INT);
    for (int i = 1; i <= 3; ++i) {
        query->SetVariable(QStringLiteral("n"), i);
        query->Execute();
    }
    EXPECT_EQ(scalar(QStringLiteral("select sum(n) from qx_reuse")), 6);
    query->DeclareVariable(QStringLiteral("n"), SQLT_STR);
    query->SetVariable(QStringLiteral("n"), QStringLiteral("10"));
    query->Execute();
    EXPECT_EQ(scalar(QStringLiteral("select sum(n) from qx_reuse")), 16);
}

TEST_P(QueryExecute, SQLTypeIsTheCommandCodeOfEachKindOfStatement)
{
    createTable(QStringLiteral("qx_kinds"), QStringLiteral("n number(5)"));
    // Both forms of anonymous block, with begin and with declare, are expected to report the same
    // code 34.
    const struct {
        const char *text;
        int sqlType;
    } cases[] = {
        { "insert into qx_kinds values (1)", 3 },
        { "select n from qx_kinds", 4 },
        { "update qx_kinds set n = 2", 5 },
        { "delete from qx_kinds", 9 },
        { "begin null; end;", 34 },
        { "declare x number; begin x := 1; end;", 34 },
    };
    for (const auto &c : cases) {
        // A query of its own for each statement: nothing left from the previous kind.
        TOracleQuery q;
        q.SetSession(session.get());
        q.SQL().SetText(QString::fromLatin1(c.text));
        q.Execute();
        EXPECT_EQ(q.SQLType(), c.sqlType) << c.text;
        // The same query on the next kind reports the new one.
        query->SQL().SetText(QString::fromLatin1(c.text));
        query->Execute();
        EXPECT_EQ(query->SQLType(), c.sqlType) << c.text << " (reused query)";
    }
}

TEST_P(QueryExecute, AFailedCallIsNamedOnTheError)
{
    createTable(QStringLiteral("qx_named"), QStringLiteral("n number(1) not null"));
    const struct {
        const char *text;
        const char *handleCall;
        const char *olderCall;
    } cases[] = {
        // Runs, and fails, at execute.
        { "insert into qx_named values (null)", "OCIStmtExecute", "oexn" },
        { "delete from qx_no_such_table", "OCIStmtExecute", "oexn" },
        // A select of a table that does not exist fails at the execute of the handle calls,
        // and at the first describe of the older calls' deferred parse.
        { "select * from qx_no_such_table", "OCIStmtExecute", "odescr" },
    };
    for (const auto &c : cases) {
        try {
            query->SQL().SetText(QString::fromLatin1(c.text));
            query->Execute();
            ADD_FAILURE() << c.text << " ran";
        } catch (const EOracleError &e) {
            EXPECT_NE(e.ErrorCode(), 0) << c.text;
            // olderMode() decides which of the two expected call names applies to this run.
            EXPECT_STREQ(e.CallName(), olderMode() ? c.olderCall : c.handleCall) << c.text;
        }
    }
}

TEST_P(QueryExecute, AFailedBindOrFetchIsNamedOnTheErrorInEitherFamily)
{
    createTable(QStringLiteral("qx_fetch_named"), QStringLiteral("n number, s varchar2(10)"));
    run(QStringLiteral("insert into qx_fetch_named values (1, '1')"));
    run(QStringLiteral("insert into qx_fetch_named values (2, '2')"));
    // The third row holds 'x', which to_number cannot convert, so the walk below fails on its
    // third row.
    run(QStringLiteral("insert into qx_fetch_named values (3, 'x')"));
    // The call named on the error the action raises.
    const auto failedCall = [](const std::function<void()> &action) -> std::string {
        try {
            action();
        } catch (const EOracleError &e) {
            EXPECT_NE(e.ErrorCode(), 0);
            return e.CallName();
        }
        return "(nothing failed)";
    };
    const auto execute = [this] { query->Execute(); };

    // A variable the text does not have.
    query->SQL().SetText(QStringLiteral("select n from qx_fetch_named where n = :a"));
    query->DeclareVariable(QStringLiteral("a"), SQLT_INT);
    // b is declared but the text has only :a, so binding b fails and the error names the bind
    // call.
    query->DeclareVariable(QStringLiteral("b"), SQLT_INT);
    query->SetVariable(QStringLiteral("a"), 1);
    EXPECT_EQ(failedCall(execute), olderMode() ? "obndra" : "OCIBindByName");

    // The third row's value fails to convert: in the first array, and in a later one. The rows
    // before it come first; the error comes with the Next past them, named on the fetch.
    query->DeleteVariables();
    query->SQL().SetText(QStringLiteral("select to_number(s) from qx_fetch_named"));
    // ReadBuffer 10 brings all three rows in one array. Rows 1 and 2 are handed out first, and the
    // error waits for the Next past row 2.
    query->SetReadBuffer(10);
    ASSERT_EQ(failedCall(execute), "(nothing failed)");
    ASSERT_EQ(failedCall([this] { query->Next(); }), "(nothing failed)");
    EXPECT_EQ(query->FieldAsInteger(0), 2);
    // The handle calls name OCIStmtFetch2 for both buffer sizes. In older mode the expected name
    // differs between the array fetch and the single-row fetch below.
    EXPECT_EQ(failedCall([this] { query->Next(); }), olderMode() ? "oexfet" : "OCIStmtFetch2");
    // A row at a time (the rows per fetch are set when the statement is described).
    TOracleQuery single;
    single.SetSession(session.get());
    // ReadBuffer is set before the text, so this query fetches one row per call and the error
    // arrives with its own fetch of row 3.
    single.SetReadBuffer(1);
    single.SQL().SetText(query->SQL().Text());
    ASSERT_EQ(failedCall([&] { single.Execute(); }), "(nothing failed)");
    EXPECT_EQ(single.FieldAsInteger(0), 1);
    ASSERT_EQ(failedCall([&] { single.Next(); }), "(nothing failed)");
    EXPECT_EQ(single.FieldAsInteger(0), 2);
    EXPECT_EQ(failedCall([&] { single.Next(); }), olderMode() ? "ofen" : "OCIStmtFetch2");
}

// Each test above runs twice, once for each bool parameter. olderMode() tells the two runs apart
// and modeName labels them.
INSTANTIATE_TEST_SUITE_P(BothModes, QueryExecute, ::testing::Bool(), modeName);

TEST(QueryRowId, ExtendedAndRestrictedForms)
{
    // The arguments are object, file, block and row. With object 0 the result is block, row and
    // file in hex with 8, 4 and 4 digits: block 0x10, row 2, file 1.
    EXPECT_EQ(TOracleQuery::RowIdText(0, 1, 0x10, 2), QStringLiteral("00000010.0002.0001"));
    // Object 1, file 2, block 3, row 4: base-64 digits, most significant first.
    EXPECT_EQ(TOracleQuery::RowIdText(1, 2, 3, 4), QStringLiteral("AAAAABAACAAAAADAAE"));
    EXPECT_EQ(TOracleQuery::RowIdText(64, 63, 4095, 64).size(), 18);
    // 64 is 1×64+0, written BA, and 63 is the digit "/". 4095 is 63×64+63, written "//". The parts
    // are AAAABA, AA/, AAAA// and ABA.
    EXPECT_EQ(TOracleQuery::RowIdText(64, 63, 4095, 64), QStringLiteral("AAAABAAA/AAAA//ABA"));
}

} // namespace
} // namespace qd::test
