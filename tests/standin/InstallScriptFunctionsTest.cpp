// Functions and conditions install scripts lean on: UTL_RAW's casts, UNISTR, LISTAGG that
// truncates on overflow, IS [NOT] JSON checks and JSON_VALUE.
#include "DictionaryTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace qd::test::standin;

namespace {

class InstallScriptFunctions : public DictionarySchema { };

} // namespace

TEST_F(InstallScriptFunctions, RawCastsAndUnicodeEscapes)
{
    struct Case {
        const char *select;
        std::string expected;
    };
    const Case cases[] = {
        { "utl_raw.cast_to_raw('AB')", "4142" },
        { "utl_raw.cast_to_varchar2(utl_raw.cast_to_raw('caf\xC3\xA9'))", "caf\xC3\xA9" },
        { "utl_raw.cast_to_raw('')", "<null>" },
        { "unistr('caf\\00e9')", "caf\xC3\xA9" },
        { "unistr('a\\\\b')", "a\\b" },
        { "unistr('\\d83d\\de00!')", "\xF0\x9F\x98\x80!" },
        { "length(unistr('\\20ac'))", "1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.select);
        EXPECT_EQ(
            rows(std::string("select ") + c.select + " from dual"), (Rows { { c.expected } }));
    }
    // The bytes go into a RAW column and come back as they were.
    exec("create table blobs (id number, data raw(100))");
    exec("insert into blobs values (1, utl_raw.cast_to_raw(unistr('\\00e9t\\00e9')))");
    EXPECT_EQ(rows("select data, utl_raw.cast_to_varchar2(data) from blobs"),
        (Rows { { "C3A974C3A9", "\xC3\xA9t\xC3\xA9" } }));
    // A backslash without four hexadecimal digits is the server's error when the row is made.
    Cursor bad(db, "select unistr('x\\12') from dual");
    ASSERT_EQ(bad.execute(0), SUCCESS) << bad.errorText();
    EXPECT_NE(fetchAsText(bad, 100).status, NO_DATA);
    EXPECT_EQ(bad.errorCode(), 30186) << bad.errorText();
}

TEST_F(InstallScriptFunctions, ListaggTruncatesWholeValuesOnOverflow)
{
    exec("create table words (n number, w varchar2(100))");
    // 60 values of 99 characters: 6000 characters with separators, over the 4000 limit.
    exec("insert into words select level, rpad('w' || level, 99, '.') from dual "
         "connect by level <= 60");
    const Rows counted = rows("select listagg(w, ',' on overflow truncate '~' with count) "
                              "within group (order by n) from words");
    ASSERT_EQ(counted.size(), 1u);
    const std::string &text = counted[0][0];
    // 39 whole values (39 * 100 - 1 characters) leave room for ",~(21)".
    EXPECT_EQ(text.size(), 39u * 100 - 1 + 6) << text;
    EXPECT_EQ(text.substr(text.size() - 6), ",~(21)");
    EXPECT_EQ(text.substr(0, 3), "w1.");
    const Rows plain = rows("select listagg(w, ',' on overflow truncate without count) "
                            "within group (order by n) from words");
    EXPECT_EQ(plain[0][0].substr(plain[0][0].size() - 4), ",...");
    // Short results are not touched; ERROR keeps the server's error.
    EXPECT_EQ(rows("select listagg(n, '-' on overflow truncate) within group (order by n) "
                   "from words where n <= 3"),
        (Rows { { "1-2-3" } }));
    Cursor error(db,
        "select listagg(w, ',' on overflow error) within group (order by n) "
        "from words");
    ASSERT_EQ(error.execute(0), SUCCESS) << error.errorText();
    EXPECT_NE(fetchAsText(error, 4000).status, NO_DATA);
    EXPECT_EQ(error.errorCode(), 1489) << error.errorText();
}

TEST_F(InstallScriptFunctions, JsonChecksAndValues)
{
    exec("create table docs (id number primary key, body varchar2(4000) "
         "constraint docs_json check (body is json), note varchar2(100) check (note is not json))");
    exec("insert into docs values (1, '{\"name\":\"Ann\",\"age\":41,\"tags\":[\"a\",\"b\"],"
         "\"vip\":true,\"home\":{\"city\":\"Oslo\"}}', 'plain')");
    exec("insert into docs values (2, null, null)");
    std::string text;
    EXPECT_EQ(failure("insert into docs values (3, '{not json', null)", &text), 2290) << text;
    EXPECT_NE(text.find("DOCS_JSON"), std::string::npos) << text;
    EXPECT_EQ(failure("insert into docs values (4, '[]', '{\"a\":1}')", &text), 2290) << text;
    struct Case {
        const char *path;
        const char *expected;
    };
    const Case cases[] = {
        { "$.name", "Ann" },
        { "$.age", "41" },
        { "$.vip", "true" },
        { "$.home.city", "Oslo" },
        { "$.tags[1]", "b" },
        { "$.tags", "<null>" }, // an array is no scalar
        { "$.home", "<null>" },
        { "$.missing", "<null>" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(
            rows(std::string("select json_value(body, '") + c.path + "') from docs where id = 1"),
            (Rows { { c.expected } }));
    }
    EXPECT_EQ(rows("select id from docs where body is json order by id"), (Rows { { "1" } }));
    EXPECT_EQ(rows("select json_value('{oops', '$.a') from dual"), (Rows { { "<null>" } }));
    // Paths beyond members and indexes are refused, never answered wrongly.
    EXPECT_EQ(failure("select json_value(body, '$..name') from docs", &text), 3001) << text;
    EXPECT_NE(text.find("JSON path"), std::string::npos) << text;
    EXPECT_EQ(failure("select json_value(body, '$.tags[*]') from docs", &text), 3001) << text;
}

TEST_F(InstallScriptFunctions, ConditionalCompilationReachesTheInterpreterFromAClient)
{
    exec("create table marks (v varchar2(20))");
    // The '$' of the directives is no stray character of the statement; a '$' inside a name or
    // a string stays what it is.
    exec("begin\n"
         "  $if dbms_db_version.version >= 12 $then insert into marks values ('new');\n"
         "  $else insert into marks values ('old'); $end\n"
         "  insert into marks values ('v' || dbms_db_version.version || '$x');\n"
         "end;");
    EXPECT_EQ(rows("select v from marks order by v"), (Rows { { "new" }, { "v19$x" } }));
    std::string text;
    EXPECT_EQ(failure("select $x from dual", &text), 911) << text;
}

TEST_F(InstallScriptFunctions, JsonTableRowsJoinTheTableBeforeThem)
{
    exec("create table carts (id number primary key, doc varchar2(4000))");
    exec("insert into carts values (1, '{\"owner\":\"ann\",\"items\":[{\"sku\":\"A1\",\"qty\":2,"
         "\"tags\":[{\"t\":\"red\"},{\"t\":\"big\"}]},{\"sku\":\"B2\",\"qty\":1}]}')");
    exec("insert into carts values (2, '{\"owner\":\"bob\",\"items\":[]}')");
    exec("insert into carts values (3, 'not json')");
    // One row per element of the array, for each cart; carts without elements give none.
    EXPECT_EQ(rows("select c.id, j.n, j.sku, j.qty from carts c, json_table(c.doc, '$.items[*]' "
                   "columns (n for ordinality, sku varchar2(10) path '$.sku', qty number path "
                   "'$.qty')) j order by c.id, j.n"),
        (Rows { { "1", "1", "A1", "2" }, { "1", "2", "B2", "1" } }));
    // A nested path joins its rows to their element's row, keeping elements without any.
    EXPECT_EQ(rows("select jt.sku, jt.tag from carts c, json_table(c.doc, '$.items[*]' "
                   "columns (sku path '$.sku', nested path '$.tags[*]' columns (tag path '$.t'))) "
                   "jt order by 1, 2"),
        (Rows { { "A1", "big" }, { "A1", "red" }, { "B2", "<null>" } }));
    // The document itself as the one row.
    EXPECT_EQ(rows("select owner from carts, json_table(doc, '$' columns (owner path '$.owner')) "
                   "order by 1"),
        (Rows { { "ann" }, { "bob" } }));
    struct Refused {
        const char *sql;
        const char *feature;
    };
    const Refused refused[] = {
        { "select x from carts c, json_table(c.doc, '$.items[*].tags[*]' columns (x path '$.t'))",
            "JSON path" },
        { "select x from carts c, json_table(c.doc, '$.items[*]' columns (x exists path '$.t'))",
            "EXISTS" },
        { "select y from carts c, json_table(c.doc, '$.items[*]' columns (nested path "
          "'$.tags[*]' columns (nested path '$.z[*]' columns (y path '$.y'))))",
            "NESTED PATH within NESTED PATH" },
        { "select * from carts c, json_table(c.doc, '$.items[*]' columns (s path '$.sku'))",
            "* over JSON_TABLE" },
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.sql);
        std::string text;
        EXPECT_EQ(failure(r.sql, &text), 3001) << text;
        EXPECT_NE(text.find(r.feature), std::string::npos) << text;
    }
}
