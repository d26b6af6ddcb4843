// NUMBER values with up to 38 significant digits through the product's query: every digit kept
// on store and fetch, equality exact, ranges and arithmetic still numeric.
#include "ServerFidelityTestSupport.h"

namespace qd::test {
namespace {

using Rows = std::vector<std::string>;

// Fixture whose table NUM38 holds two rows at the edge of NUMBER precision and one small row (5
// and 1.5) that a double holds exactly, so each test can compare long values against an ordinary
// one.
class LongNumbers : public StandinQueryTest {
protected:
    // The base SetUp runs first because every statement below goes through the session it
    // prepares.
    void SetUp() override
    {
        StandinQueryTest::SetUp();
        // The table may be absent on a first run, so it is dropped through runQuietly before being
        // created.
        runQuietly("drop table NUM38");
        // n is NUMBER(38), so a 38-digit integer is the widest value it accepts; f has no
        // precision and takes the long fractions.
        run("create table NUM38 (id number, n number(38), f number)");
        // Row 1: n has exactly 38 digits, and f has 37 digits after the point, far past the 15 to
        // 17 a double keeps.
        run("insert into NUM38 values (1, 12345678901234567890123456789012345678, "
            "0.1234567890123456789012345678901234567)");
        // Row 2: a negative 38-digit n, and an f with eight zeros after the point and then 20
        // significant digits, so lost digits would show at its end.
        run("insert into NUM38 values (2, -98765432109876543210987654321098765432, "
            "-0.0000000012345678901234567891)");
        run("insert into NUM38 values (3, 5, 1.5)");
    }
    // Teardown runs in the reverse order of SetUp: the table goes first, and the base TearDown
    // runs last.
    void TearDown() override
    {
        runQuietly("drop table NUM38");
        StandinQueryTest::TearDown();
    }
    // Rows fetched with every column as the server's text.
    Rows textRows(const std::string &sql) { return TextRows(*session, sql); }
};

// Each value must come back digit for digit, through plain fetch, INSERT ... SELECT, UPDATE,
// TO_CHAR and the session's numeric fetch.
TEST_F(LongNumbers, EveryDigitSurvivesStoreAndFetch)
{
    // The expected text matches the server's form: a fraction below one has no leading zero, so
    // 0.1234... is written .1234....
    const Rows stored {
        "1|12345678901234567890123456789012345678|.1234567890123456789012345678901234567",
        "2|-98765432109876543210987654321098765432|-.0000000012345678901234567891", "3|5|1.5"
    };
    EXPECT_EQ(textRows("select id, n, f from NUM38 order by id"), stored);
    // Copies and updates keep them; so does TO_CHAR.
    run("insert into NUM38 (id, n, f) select id + 10, n, f from NUM38 where id = 1");
    // Thirty-eight nines is the largest value NUMBER(38) accepts, so this update tests the top of
    // the range.
    run("update NUM38 set n = 99999999999999999999999999999999999999 where id = 3");
    // Rows 3 and 11 come back in that order. Row 11 is the copy of row 1, and row 3 keeps its f of
    // 1.5 through TO_CHAR.
    EXPECT_EQ(textRows("select n, to_char(f) from NUM38 where id in (11, 3) order by id"),
        (Rows { "99999999999999999999999999999999999999|1.5",
            "12345678901234567890123456789012345678|.1234567890123456789012345678901234567" }));
    // The session's float precision fetches a NUMBER(38) as text as well.
    session->Preferences().SetFloatPrecision(15);
    // rows() applies the session's preferences. Even with the float precision set to 15, all 38
    // digits of row 2 come back.
    EXPECT_EQ(rows("select n from NUM38 where id = 2"),
        (Rows { "-98765432109876543210987654321098765432" }));
    // Eighteen digits are an integer's; a longer fraction or integer keeps its text.
    EXPECT_EQ(textRows("select 123456789012345678, -1234567890123456789.5, 0.5 from dual"),
        (Rows { "123456789012345678|-1234567890123456789.5|.5" }));
}

TEST_F(LongNumbers, EqualityIsExactRangesAndArithmeticAreNumeric)
{
    // Each case pairs a condition with the ids it should select, joined by commas. An empty string
    // means no row matches.
    const struct {
        const char *where;
        const char *ids;
    } cases[] = {
        { "n = 12345678901234567890123456789012345678", "1" },
        { "n = 12345678901234567890123456789012345679", "" },
        { "f = 0.12345678901234567890123456789012345670", "1" }, // written another way
        { "f = .1234567890123456789012345678901234568", "" },
        { "n > 5", "1" },
        { "n < 0", "2" },
        { "n >= -98765432109876543210987654321098765432", "1,2,3" },
        { "f < 0", "2" },
        { "n between 0 and 10", "3" },
        { "n in (5, -98765432109876543210987654321098765432)", "2,3" },
    };
    for (const auto &c : cases) {
        // SCOPED_TRACE names the failing condition in the test output, since all cases share one
        // EXPECT.
        SCOPED_TRACE(c.where);
        // LISTAGG over no rows yields null, so NVL turns it into a single space, and the expected
        // side maps an empty ids to the same space. For example, n = ...679 differs from row 1
        // only in its 38th digit, matches nothing, and must give " ".
        EXPECT_EQ(scalar("select nvl(listagg(id, ',') within group (order by id), ' ') from NUM38 "
                         "where "
                      + std::string(c.where)),
            std::string(*c.ids ? c.ids : " "));
    }
    // They sort among the others; a select-list name still orders by its item.
    EXPECT_EQ(textRows("select id from NUM38 order by n"), (Rows { "2", "3", "1" }));
    // Descending order reverses the ascending order 2, 3, 1.
    EXPECT_EQ(textRows("select id from NUM38 order by n desc"), (Rows { "1", "3", "2" }));
    Rows negated;
    // The alias n names n * -1, and ORDER BY n sorts by that negated item. Row 1 then becomes the
    // smallest and row 2 the largest, so the order is 1, 3, 2. Only the id before the first '|' is
    // kept.
    for (const std::string &row : textRows("select id, n * -1 n from NUM38 order by n"))
        negated.push_back(row.substr(0, row.find('|')));
    EXPECT_EQ(negated, (Rows { "1", "3", "2" }));
    // max(id) is an ordinary column alongside the long aggregates, and min(f) must return row 2's
    // tiny negative fraction in full.
    EXPECT_EQ(textRows("select min(n), max(n), max(id), min(f) from NUM38"),
        (Rows { "-98765432109876543210987654321098765432|12345678901234567890123456789012345678|3|"
                "-.0000000012345678901234567891" }));
    EXPECT_EQ(textRows("select listagg(id, ',') within group (order by n desc) from NUM38"),
        (Rows { "1,3,2" }));
    // Arithmetic reads them at a double's precision.
    EXPECT_EQ(scalar("select round(n / 1e37, 6) from NUM38 where id = 1"), "1.234568");
    // f * 1000 for row 1 is 123.4567890..., which rounds to 123.457 at three places.
    EXPECT_EQ(scalar("select round(f * 1000, 3) from NUM38 where id = 1"), "123.457");
    // The three n values are all distinct, so no two long values may be treated as equal.
    EXPECT_EQ(scalar("select count(distinct n) from NUM38"), "3");
    // PL/SQL reads them as numbers too.
    run("declare v number; begin select n into v from NUM38 where id = 1; "
        "insert into NUM38 (id, n) values (20, v * 2); end;");
    // In the PL/SQL block v * 2 is 24691357802469135780246913578024691356. Divided by 1e37 and
    // rounded to six places, that gives 2.469136.
    EXPECT_EQ(scalar("select round(n / 1e37, 6) from NUM38 where id = 20"), "2.469136");
}

// Values that differ past a double's 15 digits: ranges, BETWEEN, ORDER BY, MIN / MAX (also
// over a window) and the common functions tell them apart as a server does.
TEST_F(LongNumbers, RangesOrderAndExtremesAreExact)
{
    // Rows 4, 5 and 6 differ by one in the 29th digit. At about 1e28 a double cannot tell them
    // apart, so each comparison below passes only if the values are compared exactly.
    run("insert into NUM38 (id, n) values (4, 12345678901234567890123456790)");
    run("insert into NUM38 (id, n) values (5, 12345678901234567890123456789)");
    run("insert into NUM38 (id, n) values (6, 12345678901234567890123456788)");
    const struct {
        const char *where;
        const char *ids;
    } cases[] = {
        { "n > 12345678901234567890123456789", "1,4" },
        { "n < 12345678901234567890123456789 and n > 0", "3,6" },
        { "n >= 12345678901234567890123456789 and n < 1e30", "4,5" },
        { "n between 12345678901234567890123456789 and 12345678901234567890123456790", "4,5" },
        { "n not between 12345678901234567890123456789 and 1e38", "2,3,6" },
        { "n + 0 <= 12345678901234567890123456788", "2,3,6" },
        { "12345678901234567890123456789 < n - 0", "1,4" },
        { "n > -98765432109876543210987654321098765433", "1,2,3,4,5,6" },
    };
    // Every case here expects at least one id, so no empty-result mapping is needed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        // Example: n >= ...789 and n < 1e30 keeps rows 5 (...789) and 4 (...790). Row 1 is about
        // 1.2e37, so it fails the upper bound.
        EXPECT_EQ(scalar("select nvl(listagg(id, ',') within group (order by id), ' ') from NUM38 "
                         "where "
                      + std::string(c.where)),
            std::string(c.ids));
    }
    // The expected ascending order is row 2 (negative), row 3 (5), then ...788, ...789, ...790,
    // and row 1 as the largest.
    EXPECT_EQ(textRows("select id from NUM38 order by n"), (Rows { "2", "3", "6", "5", "4", "1" }));
    EXPECT_EQ(textRows("select id from NUM38 order by n + 0 desc"),
        (Rows { "1", "4", "5", "6", "3", "2" }));
    // The select-list alias x orders the rows exactly as n would.
    EXPECT_EQ(textRows("select id, n x from NUM38 where id > 3 order by x"),
        (Rows { "6|12345678901234567890123456788", "5|12345678901234567890123456789",
            "4|12345678901234567890123456790" }));
    EXPECT_EQ(textRows("select min(n + 0), max(n - 0) from NUM38 where id > 3"),
        (Rows { "12345678901234567890123456788|12345678901234567890123456790" }));
    // max over () sees all three rows, so ...790 repeats on each row. row_number by n desc gives
    // row 4 the 1.
    EXPECT_EQ(textRows("select id, max(n) over (), row_number() over (order by n desc) from NUM38 "
                       "where id > 3 order by id"),
        (Rows { "4|12345678901234567890123456790|1", "5|12345678901234567890123456790|2",
            "6|12345678901234567890123456790|3" }));
    // A sliding window: the value leaving the frame leaves its extreme.
    EXPECT_EQ(textRows("select id, min(n) over (order by id rows between 1 preceding and current "
                       "row) from NUM38 where id > 2 order by id"),
        (Rows {
            "3|5", "4|5", "5|12345678901234567890123456789", "6|12345678901234567890123456788" }));
    // greatest of ...788 (row 6) and ...789 must pick ...789.
    EXPECT_EQ(textRows("select greatest(n, 12345678901234567890123456789) from NUM38 where id = 6"),
        (Rows { "12345678901234567890123456789" }));
    // DECODE compares exactly, so ...788 does not match ...789 and the result is 'other'.
    EXPECT_EQ(textRows("select decode(n, 12345678901234567890123456789, 'same', 'other') from "
                       "NUM38 where id = 6"),
        (Rows { "other" }));
}

// Numeric functions must either return the exact decimal result or refuse with an error. They must
// never return a value rounded through a double.
TEST_F(LongNumbers, CommonFunctionsKeepEveryDigitOrRefuse)
{
    // Each case selects an expression from dual and gives its exact expected text.
    const struct {
        const char *expression;
        const char *value;
    } cases[] = {
        { "round(12345678901234567890123456789.5)", "12345678901234567890123456790" },
        { "round(1234567890.1234567890123456789, 12)", "1234567890.123456789012" },
        { "round(12345678901234567890123456789, -3)", "12345678901234567890123457000" },
        { "trunc(1234567890.1234567890123456789, 12)", "1234567890.123456789012" },
        { "trunc(-12345678901234567890123456789.9)", "-12345678901234567890123456789" },
        { "abs(-12345678901234567890123456789)", "12345678901234567890123456789" },
        { "mod(12345678901234567890123456789, 10)", "9" },
        { "mod(-12345678901234567890123456789, 1000)", "-789" },
        { "sign(-12345678901234567890123456789)", "-1" },
        { "floor(-1234567890.1234567890123)", "-1234567891" },
        { "ceil(1234567890.1234567890123)", "1234567891" },
        { "floor(12345678901234567890123456789.5)", "12345678901234567890123456789" },
        { "round(2.675, 2)", "2.68" },
        { "mod(7.5, 2)", "1.5" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        // Examples: round(...789, -3) rounds the last three digits up to ...457000. mod(-...789,
        // 1000) takes the sign of the dividend, giving -789. round(2.675, 2) gives 2.68 because
        // 2.675 is decimal here, whereas a binary double holds it as slightly below 2.675.
        EXPECT_EQ(
            textRows("select " + std::string(c.expression) + " from dual"), (Rows { c.value }));
    }
    // Functions computed in doubles refuse a value a double would cut.
    for (const char *refused :
        { "power(n, 2)", "sqrt(n)", "to_char(n, '99999999999999999999999999999999999999')" }) {
        // Row 1's n has 38 digits, so each of these functions must refuse it.
        SCOPED_TRACE(refused);
        // Only the nine-character error code is compared, so the message text after it can vary.
        EXPECT_EQ(error("select " + std::string(refused) + " from NUM38 where id = 1").substr(0, 9),
            "ORA-03001");
    }
    // Row 3's n is 5, and its square fits a double exactly. Refusal therefore depends on the
    // value, not on the function.
    EXPECT_EQ(scalar("select power(n, 2) from NUM38 where id = 3"), "25");
}

} // namespace
} // namespace qd::test
