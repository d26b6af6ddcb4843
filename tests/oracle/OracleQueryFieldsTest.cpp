// The select list, array fetch and field access of TOracleQuery against the stand-in.

#include "OracleQueryTestFixture.h"
#include "QStringPrinter.h"

#include "classlib/DateTimeUtils.h"
#include "oracle/OracleQueryExtensions.h"

namespace qd::test {
namespace {

using QueryFetch = OracleQueryFixture;

// Rows in the table, ReadBuffer, and the fetch calls the array fetch needs: a full last
// array needs one more (empty) fetch, a short one ends the walk by itself.
struct FetchCase {
    int rows;
    int readBuffer;
    // Fetch round trips after the execute. 25 rows with buffer 25 need a full array and then an
    // empty one (2). 26 rows need a full array and then a short one of one row (also 2).
    int fetchCalls;
};

// One table of 1000 rows serves every case, because :m limits the rows. 1000 rows with buffer 100
// take ten full arrays and an empty eleventh fetch. 7 rows with buffer 1 take seven fetches and an
// empty eighth. 0 rows take one empty fetch.
TEST_P(QueryFetch, WalksEveryRowWithTheFetchesTheArraySizeImplies)
{
    createTable(QStringLiteral("qf_rows"), QStringLiteral("n number(9)"));
    fillNumbers(QStringLiteral("qf_rows"), 1000);
    const FetchCase cases[] = { { 0, 25, 1 }, { 3, 25, 1 }, { 25, 25, 2 }, { 26, 25, 2 },
        { 50, 25, 3 }, { 1000, 100, 11 }, { 7, 1, 8 } };
    for (const FetchCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, ReadBuffer " << c.readBuffer);
        TOracleQuery q;
        q.SetSession(session.get());
        q.SetReadBuffer(c.readBuffer);
        q.SQL().SetText(QStringLiteral("select n from qf_rows where n <= :m order by n"));
        q.DeclareVariable(QStringLiteral("m"), SQLT_INT);
        q.SetVariable(QStringLiteral("m"), c.rows);
        resetRoundTrips();
        q.Execute();
        int seen = 0;
        while (!q.Eof()) {
            ++seen;
            ASSERT_EQ(q.FieldAsInteger(0), seen);
            // RowCount counts the rows reached so far, including the current one. It equals seen
            // inside the loop and the total at the end.
            ASSERT_EQ(q.RowCount(), seen);
            q.Next();
        }
        EXPECT_EQ(seen, c.rows);
        EXPECT_EQ(q.RowCount(), c.rows);
        EXPECT_EQ(q.RowsProcessed(), c.rows);
        EXPECT_EQ(roundTrips(), 1 + c.fetchCalls); // one execute, then the fetches
    }
}

TEST_P(QueryFetch, ReexecutingADescribedSelectFetchesItsFirstArrayInTheExecute)
{
    createTable(QStringLiteral("qf_again"), QStringLiteral("n number(9)"));
    fillNumbers(QStringLiteral("qf_again"), 1000);
    query->SetReadBuffer(100);
    query->SQL().SetText(QStringLiteral("select n from qf_again"));
    query->Execute();
    // The counter is reset after the first, describing Execute, so only the re-execute and its
    // fetches are counted.
    resetRoundTrips();
    query->Execute();
    int rows = 0;
    for (; !query->Eof(); query->Next())
        ++rows;
    EXPECT_EQ(rows, 1000);
    EXPECT_EQ(
        roundTrips(), 11); // the execute brings 100 rows; 9 more full fetches and an empty one
}

TEST_P(QueryFetch, RowCountInsideTheArray)
{
    createTable(QStringLiteral("qf_count"), QStringLiteral("n number(9)"));
    fillNumbers(QStringLiteral("qf_count"), 30);
    query->SQL().SetText(QStringLiteral("select n from qf_count order by n"));
    query->Execute();
    query->Next();
    query->Next();
    // Two Nexts from the first row reach row 3, inside the first array of the default 25 rows.
    EXPECT_EQ(query->RowCount(), 3);
    EXPECT_EQ(query->FieldAsInteger(0), 3);
}

TEST_P(QueryFetch, NumberRuleAndStringFieldsOnly)
{
    createTable(QStringLiteral("qf_numbers"),
        QStringLiteral("i number(5), f number(12,2), w number(50), d date"));
    run(QStringLiteral("insert into qf_numbers values (12345, 1234567.25, 123, "
                       "to_date('2024-02-29 13:14:15', 'yyyy-mm-dd hh24:mi:ss'))"));
    // Without a float limit every NUMBER that is no integer is a float.
    query->SQL().SetText(QStringLiteral("select i, f, w, d from qf_numbers"));
    query->Execute();
    EXPECT_EQ(query->FieldType(2), SQLT_FLT);
    // The query is closed before the re-execute, so the select list is described again with the
    // new precision.
    session->Preferences().SetFloatPrecision(15);
    query->Close();
    query->Execute();
    EXPECT_EQ(query->FieldType(0), SQLT_INT);
    EXPECT_EQ(query->FieldType(1), SQLT_FLT);
    // With a limit of 15 digits, number(5) fits an integer, number(12,2) stays a float, and
    // number(50) is too wide, so it is read as text.
    EXPECT_EQ(query->FieldType(2), SQLT_STR);
    EXPECT_EQ(query->FieldSize(2), 51); // a 52-byte buffer
    EXPECT_EQ(query->FieldType(3), SQLT_DAT);
    EXPECT_EQ(query->FieldAsInteger(0), 12345);
    EXPECT_DOUBLE_EQ(query->FieldAsFloat(1), 1234567.25);
    // The integer read of 1234567.25 drops the .25.
    EXPECT_EQ(query->FieldAsInteger(1), 1234567);
    EXPECT_EQ(query->FieldAsString(2), QStringLiteral("123"));
    EXPECT_EQ(query->FieldAsInteger(2), 123);
    EXPECT_DOUBLE_EQ(query->FieldAsDate(3), EncodeDateTime(2024, 2, 29, 13, 14, 15, 0));

    // The switch describes again at the next execute: every NUMBER and DATE is text.
    clearTrace();
    query->SetStringFieldsOnly(true);
    query->Execute();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(query->FieldType(i), SQLT_STR) << i;
    EXPECT_EQ(query->FieldAsString(0), QStringLiteral("12345"));
    EXPECT_EQ(query->FieldAsInteger(0), 12345);
    // Switching back gives the number rule's types again: INT for i, DAT for d.
    query->SetStringFieldsOnly(false);
    query->Execute();
    EXPECT_EQ(query->FieldType(0), SQLT_INT);
    EXPECT_EQ(query->FieldType(3), SQLT_DAT);
}

// With ExactNumbers a NUMBER column that may hold more digits than a double keeps is read as
// its text, every digit as the server holds it; the columns a double holds exactly keep the
// number rule's type. The switch describes again at the next execute.
TEST_P(QueryFetch, ExactNumbersReadsWideNumberColumnsAsTheirText)
{
    // The columns straddle what a double holds. i has 9 digits. f's 1234567890123.25 is exact in a
    // double. p has 16 digits, w has 38, u has no declared size, and x is a FLOAT.
    createTable(QStringLiteral("qf_exact"),
        QStringLiteral("i number(9), f number(15,2), p number(16), w number(38), u number, "
                       "x float"));
    run(QStringLiteral("insert into qf_exact values (123456789, 1234567890123.25, "
                       "1234567890123457, 12345678901234567890123456789, "
                       "-98765432109876543210.5, 0.5)"));
    struct Column {
        const char *name;
        int type; // with ExactNumbers
        const char *text; // FieldAsString then
    };
    const Column columns[] = {
        { "I", SQLT_INT, "123456789" },
        { "F", SQLT_FLT, nullptr },
        { "P", SQLT_STR, "1234567890123457" },
        { "W", SQLT_STR, "12345678901234567890123456789" },
        { "U", SQLT_STR, "-98765432109876543210.5" },
        { "X", SQLT_STR, nullptr },
    };
    query->SQL().SetText(QStringLiteral("select i, f, p, w, u, x from qf_exact"));
    query->Execute();
    // Before the switch, the four columns p, w, u and x all come back as floats.
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(query->FieldType(i), SQLT_FLT) << columns[i].name;
    // A double cannot keep all 29 digits of w, so its text differs from what was stored.
    EXPECT_NE(query->FieldAsString(3), QStringLiteral("12345678901234567890123456789"));

    query->SetExactNumbers(true);
    query->Execute();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(columns[i].name);
        EXPECT_EQ(query->FieldType(i), columns[i].type);
        if (columns[i].text) {
            // The columns with no expected text, F and X, are checked through FieldAsFloat below
            // instead.
            EXPECT_EQ(query->FieldAsString(i), QString::fromLatin1(columns[i].text));
        }
    }
    EXPECT_DOUBLE_EQ(query->FieldAsFloat(1), 1234567890123.25);
    EXPECT_DOUBLE_EQ(query->FieldAsFloat(5), 0.5);
    // A text field still converts: W's digits are parsed into the nearest double.
    EXPECT_DOUBLE_EQ(query->FieldAsFloat(3), 12345678901234567890123456789.0);

    query->SetExactNumbers(false);
    query->Execute();
    EXPECT_EQ(query->FieldType(3), SQLT_FLT);
}

// A fetch that fails on a later row (ORA-01476 on the third): the rows before it are read
// first, then the error comes, and the query is at its end. The failing row may come with the
// first array (fetched after the execute, or inside it for a described select) or a later one.
TEST_P(QueryFetch, RowsBeforeAFailingRowAreReadBeforeItsError)
{
    struct Case {
        int readBuffer;
        bool describedBefore;
    };
    createTable(QStringLiteral("qf_divisors"), QStringLiteral("n number(9)"));
    fillNumbers(QStringLiteral("qf_divisors"), 5);
    // At n = 3, 1/(3-n) divides by zero. With buffer 25 all five rows are in the first array. With
    // buffer 2 the error comes with the second array. With buffer 1 it comes row by row. When
    // described before, the first array arrives inside Execute.
    const Case cases[] = { { 25, false }, { 25, true }, { 2, false }, { 2, true }, { 1, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
            << "ReadBuffer " << c.readBuffer << (c.describedBefore ? ", described before" : ""));
        TOracleQuery q;
        q.SetSession(session.get());
        q.SetReadBuffer(c.readBuffer);
        q.SQL().SetText(QStringLiteral("select n, 1/(3-n) from qf_divisors"));
        if (c.describedBefore)
            q.Describe();
        q.Execute();
        QList<int> levels;
        int code = 0;
        try {
            for (; !q.Eof(); q.Next())
                levels.append(q.FieldAsInteger(0));
        } catch (const EOracleError &e) {
            code = e.ErrorCode();
        }
        // The rows before the failing one must still be handed out: 1 and 2, in that order.
        EXPECT_EQ(levels, (QList<int> { 1, 2 }));
        EXPECT_EQ(code, 1476);
        EXPECT_TRUE(q.Eof());
        // After the error the query is at Eof, and a further Next is no error.
        EXPECT_NO_THROW(q.Next());
        // The next execute starts afresh.
        q.SQL().SetText(QStringLiteral("select n from qf_divisors where n <= 3"));
        q.Execute();
        int rows = 0;
        for (; !q.Eof(); q.Next())
            ++rows;
        EXPECT_EQ(rows, 3);
    }
    // An error on the first row stays the execute's.
    query->SQL().SetText(QStringLiteral("select 1/0 from dual"));
    // The error is on the first and only row, so there are no rows to hand out first and Execute
    // itself throws.
    EXPECT_THROW(query->Execute(), EOracleError);
}

TEST_P(QueryFetch, DateTextHasATimeOnlyWhenTheDateHasOne)
{
    query->SQL().SetText(
        QStringLiteral("select to_date('2024-03-01', 'yyyy-mm-dd'), "
                       "to_date('2024-03-01 10:11:12', 'yyyy-mm-dd hh24:mi:ss') from dual"));
    query->Execute();
    const QString midnight = query->FieldAsString(0);
    const QString withTime = query->FieldAsString(1);
    EXPECT_FALSE(midnight.contains(QLatin1Char(':'))) << midnight.toStdString();
    // The date's own format is not fixed here. The test compares only shapes: no colon at
    // midnight, and otherwise the same date text, a space and a time containing 11:12.
    EXPECT_TRUE(withTime.startsWith(midnight + QLatin1Char(' '))) << withTime.toStdString();
    EXPECT_TRUE(withTime.contains(QStringLiteral("11:12"))) << withTime.toStdString();
    EXPECT_DOUBLE_EQ(query->FieldAsDate(0), EncodeDate(2024, 3, 1));
    // The integer read of a date with a time gives the same day number that EncodeDate gives for
    // that day.
    EXPECT_EQ(query->FieldAsInteger(1), static_cast<int>(EncodeDate(2024, 3, 1)));
}

TEST_P(QueryFetch, RawIsFetchedAsHexadecimalText)
{
    createTable(QStringLiteral("qf_raw"), QStringLiteral("r raw(16)"));
    QByteArray bytes;
    for (int i = 0; i < 16; ++i)
        bytes.append(static_cast<char>(i * 17));
    TOracleQuery insert;
    insert.SetSession(session.get());
    insert.SQL().SetText(QStringLiteral("insert into qf_raw values (:r)"));
    insert.DeclareVariable(QStringLiteral("r"), SQLT_LBI);
    insert.SetVariable(QStringLiteral("r"), bytes);
    insert.Execute();

    query->SQL().SetText(QStringLiteral("select r from qf_raw"));
    query->Execute();
    EXPECT_EQ(query->FieldInternalType(0), SQLT_BIN);
    EXPECT_EQ(query->FieldType(0), SQLT_STR);
    EXPECT_EQ(query->FieldSize(0), 32); // 33 bytes with the terminator
    // Each byte becomes two upper-case hex digits, so 16 bytes give 32 characters.
    EXPECT_EQ(query->FieldAsString(0), QStringLiteral("00112233445566778899AABBCCDDEEFF"));
}

TEST_P(QueryFetch, NullFieldsFollowTheSessionsNullValue)
{
    query->SQL().SetText(QStringLiteral("select null as a, 'x' as b from dual"));
    query->Execute();
    EXPECT_TRUE(query->FieldIsNull(0));
    EXPECT_FALSE(query->FieldIsNull(1));
    // By default a null field gives an unassigned Variant, an empty string and integer 0.
    EXPECT_TRUE(query->Field(0).IsUnassigned());
    EXPECT_EQ(query->FieldAsString(0), QString());
    EXPECT_EQ(query->FieldAsInteger(0), 0);
    EXPECT_EQ(query->FieldByName(QStringLiteral("b")).AsString(), QStringLiteral("x"));
    // The null setting is read when a field is accessed. Without re-executing, the same field now
    // reads as Null, through both Field and FieldByName.
    session->SetNullValue(nvNull);
    EXPECT_TRUE(query->Field(0).IsNull());
    // FieldByName ignores case: "b" and "A" both match.
    EXPECT_TRUE(query->FieldByName(QStringLiteral("A")).IsNull());
}

TEST_P(QueryFetch, FieldErrorsNameTheFieldAndTheRow)
{
    query->SQL().SetText(QStringLiteral("select 'abc' as t, 1 as n from dual"));
    query->Execute();
    auto message = [](auto &&call) {
        try {
            call();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    };
    // Indexes on both sides of the range, 2 and -1, and an unknown name each raise Exception with
    // the field named.
    EXPECT_EQ(message([&] { query->FieldAsString(2); }), QStringLiteral("Field 2 does not exist"));
    EXPECT_EQ(message([&] { query->FieldType(-1); }), QStringLiteral("Field -1 does not exist"));
    EXPECT_EQ(message([&] { query->FieldByName(QStringLiteral("zz")); }),
        QStringLiteral("Field zz does not exist"));
    EXPECT_EQ(message([&] { query->GetLongField(0, nullptr, 0, 1); }),
        QStringLiteral("Field 0 is not a Long"));
    EXPECT_EQ(message([&] { query->LOBField(0); }), QStringLiteral("Field 0 is not a LOB"));
    EXPECT_EQ(
        message([&] { query->FieldAsObject(0); }), QStringLiteral("Field 0 is not an Object"));
    EXPECT_EQ(message([&] { query->RefField(1); }), QStringLiteral("Field 1 is not a Reference"));
    // 'abc' cannot become an integer, which raises EConvertError rather than the plain field
    // messages above.
    EXPECT_THROW(query->FieldAsInteger(0), EConvertError);
    EXPECT_EQ(query->FieldIndex(QStringLiteral("N")), 1);
    EXPECT_EQ(query->FieldIndex(QStringLiteral("n")), 1);
    // Next past the only row reaches Eof. After that, data access fails but the description can
    // still be read.
    query->Next();
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(message([&] { query->FieldAsString(0); }),
        QStringLiteral("You cannot access field data beyond Eof"));
    EXPECT_EQ(message([&] { query->Field(0); }),
        QStringLiteral("You cannot access field data beyond Eof"));
    EXPECT_EQ(query->FieldName(0), QStringLiteral("T")); // the description stays
}

TEST_P(QueryFetch, TextWithLineBreaksComesBackWithCrLf)
{
    createTable(QStringLiteral("qf_text"), QStringLiteral("s varchar2(20)"));
    TOracleQuery insert;
    insert.SetSession(session.get());
    insert.SQL().SetText(QStringLiteral("insert into qf_text values (:s)"));
    insert.DeclareVariable(QStringLiteral("s"), SQLT_STR);
    insert.SetVariable(QStringLiteral("s"), QStringLiteral("a\r\nb"));
    insert.Execute();
    query->SQL().SetText(QStringLiteral("select s, length(s) from qf_text"));
    query->Execute();
    EXPECT_EQ(query->FieldAsInteger(1), 3); // stored with LF only
    // The stored LF comes back as CRLF, through both FieldAsString and Field(0).
    EXPECT_EQ(query->FieldAsString(0), QStringLiteral("a\r\nb"));
    EXPECT_EQ(query->Field(0).AsString(), QStringLiteral("a\r\nb"));
}

TEST_P(QueryFetch, LongColumnOfOneMegabyteIsReadWhole)
{
    createTable(QStringLiteral("qf_long"), QStringLiteral("id number(5), l long"));
    QString text;
    text.reserve(1 << 20);
    // This builds "0;1;2;…" until the text reaches 2^20 characters, and the truncate cuts off the
    // last number's excess.
    for (int i = 0; text.size() < (1 << 20); ++i)
        text += QStringLiteral("%1;").arg(i);
    text.truncate(1 << 20);
    TOracleQuery insert;
    insert.SetSession(session.get());
    insert.SQL().SetText(QStringLiteral("insert into qf_long values (1, :l)"));
    insert.DeclareVariable(QStringLiteral("l"), SQLT_LNG);
    insert.SetVariable(QStringLiteral("l"), text);
    insert.Execute();

    query->SQL().SetText(QStringLiteral("select id, l from qf_long"));
    query->Execute();
    // A LONG column makes the query fetch one row at a time.
    EXPECT_EQ(query->RowsPerFetch(), 1);
    EXPECT_EQ(query->FieldType(1), SQLT_LNG);
    const QString value = query->FieldAsString(1);
    EXPECT_EQ(value.size(), text.size());
    EXPECT_TRUE(value == text);
    QByteArray part(100, '\0');
    // The arguments are field, buffer, offset and length. It returns the characters copied, here
    // the 100 starting at 1000.
    EXPECT_EQ(query->GetLongField(1, part.data(), 1000, 100), 100);
    // fromLatin1 is enough, because the text is only digits and semicolons.
    EXPECT_EQ(QString::fromLatin1(part), text.mid(1000, 100));
    // An offset past the end, 2^20 + 5, copies nothing and returns 0.
    EXPECT_EQ(query->GetLongField(1, part.data(), (1 << 20) + 5, 100), 0);
}

INSTANTIATE_TEST_SUITE_P(BothModes, QueryFetch, ::testing::Bool(), modeName);

// Column kinds served by later handlers fail clearly until a handler is registered, and a
// registered handler is consulted for its kind.
class TextClobHandler : public OracleColumnHandler {
public:
    void describe(TOracleQuery &, TFieldData &field, OCIParam *) override
    {
        // Every CLOB is fetched as a string of 101 bytes per row. describe also counts its calls,
        // so the test can see the handler was consulted.
        field.defineType = SQLT_STR;
        field.elementSize = 101;
        ++described;
    }
    void setUpBuffers(TOracleQuery &, TFieldData &) override { }
    Variant value(TOracleQuery &, TFieldData &field, int row) override
    {
        // value reads the current row's slot of the buffer as a string.
        return BufferToVariant(field.RowAddress(row), field.elementSize, SQLT_STR, 0, nullptr);
    }
    bool asString(TOracleQuery &q, TFieldData &field, int row, QString &text) override
    {
        text = value(q, field, row).AsString();
        return true;
    }
    int described = 0;
};

class QueryColumnKinds : public OracleQueryFixture {
protected:
    // The LOB handler the session layer registers is put back after the test.
    void SetUp() override
    {
        // The CLOB handler is saved and cleared, so the "not supported" path is reachable.
        // TearDown puts it back even when the test fails.
        OracleQueryFixture::SetUp();
        m_registered = OracleQueryExtensions::ColumnHandler(SQLT_CLOB);
        OracleQueryExtensions::SetColumnHandler(SQLT_CLOB, nullptr);
    }
    void TearDown() override
    {
        OracleQueryExtensions::SetColumnHandler(SQLT_CLOB, m_registered);
        OracleQueryFixture::TearDown();
    }

private:
    std::shared_ptr<OracleColumnHandler> m_registered;
};

TEST_P(QueryColumnKinds, LobColumnsNeedTheirHandler)
{
    // In older mode the CLOB column is refused with the OCI7 message before any row is read, and
    // the test ends there.
    if (olderMode()) {
        // The older cursor calls have no LOB locators: the query says so instead of
        // fetching something else.
        createTable(QStringLiteral("qf_clob"), QStringLiteral("c clob"));
        query->SQL().SetText(QStringLiteral("select c from qf_clob"));
        try {
            query->Execute();
            FAIL() << "a LOB column was fetched through the older cursor calls";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("A query with LOB's requires OCI8 mode, but OCI7 mode is used."));
        }
        return;
    }
    createTable(QStringLiteral("qf_clob"), QStringLiteral("c clob"));
    run(QStringLiteral("insert into qf_clob values ('text')"));
    query->SQL().SetText(QStringLiteral("select c from qf_clob"));
    try {
        query->Execute();
        FAIL() << "a LOB column was fetched without its handler";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("A query with LOB's is not supported"));
    }
    auto handler = std::make_shared<TextClobHandler>();
    // Once a handler is registered, the same query runs. Its describe is called once, and both
    // text reads go through the handler.
    OracleQueryExtensions::SetColumnHandler(SQLT_CLOB, handler);
    query->Execute();
    EXPECT_EQ(handler->described, 1);
    EXPECT_EQ(query->FieldAsString(0), QStringLiteral("text"));
    EXPECT_EQ(query->Field(0).AsString(), QStringLiteral("text"));
    // The value "text" is no integer, so the integer read throws.
    EXPECT_THROW(query->FieldAsInteger(0), Exception);
}

INSTANTIATE_TEST_SUITE_P(BothModes, QueryColumnKinds, ::testing::Bool(), modeName);

TEST(QueryProperties, ReadBufferBelowOneIsStoredAsOne)
{
    TOracleQuery q;
    // A new query defaults to ReadBuffer 25, Optimize on, Eof true and no fields. Zero and
    // negative sizes are stored as 1.
    EXPECT_EQ(q.ReadBuffer(), 25);
    q.SetReadBuffer(0);
    EXPECT_EQ(q.ReadBuffer(), 1);
    q.SetReadBuffer(-5);
    EXPECT_EQ(q.ReadBuffer(), 1);
    EXPECT_TRUE(q.Optimize());
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.FieldCount(), 0);
}

} // namespace
} // namespace qd::test
