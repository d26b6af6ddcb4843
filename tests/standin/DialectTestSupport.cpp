/*
 * Gives dialect tests a fresh in-memory SQLite database whose registered functions see a session
 * context with faked sequences and rowids. Every helper first translates the server-dialect
 * statement with that context, then prepares the SQLite text with text binds. It either steps
 * through the rows, discarding them or rendering each cell as text, or hands the prepared
 * statement to describe. SQLite failures whose message carries a server error are rethrown as
 * OraError, and other failures become runtime_error.
 */
#include "DialectTestSupport.h"

#include <cstdio>
#include <stdexcept>

namespace qdsi::sql::test {

// The tag is the table name, padded with X and cut to five characters, followed by the number
// zero-filled to thirteen digits: ("EMP", 42) gives "EMPXX0000000000042", and "ALL_TYPES" is cut
// to "ALL_T".
std::string DialectDb::fakeRowid(const std::string &table, int64_t rowid)
{
    // 18 characters: a table tag and the number, as the engine's real encoding also is.
    char buf[32];
    std::snprintf(
        buf, sizeof buf, "%-5.5s%013lld", (table + "XXXXX").c_str(), static_cast<long long>(rowid));
    return buf;
}

void DialectDb::SetUp()
{
    // ASSERT_EQ returns from SetUp on failure, so registerFunctions never runs on an unopened
    // handle.
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    context.user = "SCOTT";
    context.sessionId = 4711;
    // Each call draws: the translation's once-per-row rule belongs to the engine's session.
    context.nextval = [this](const std::string &seq, int64_t, int64_t) -> int64_t {
        // A sequence needs an increment in the fixture before any draw. The first draw always
        // yields 1 and later draws add the increment, so an increment of 10 gives 1, 11, 21; the
        // last two arguments are ignored.
        if (!increments.count(seq))
            throw oraError(2289);
        auto it = sequences.find(seq);
        if (it == sequences.end())
            return sequences[seq] = 1;
        return it->second += increments[seq];
    };
    context.currval = [this](const std::string &seq) -> int64_t {
        auto it = sequences.find(seq);
        if (it == sequences.end())
            throw oraError(8002, seq);
        return it->second;
    };
    context.rowidText
        = [](const std::string &table, int64_t rowid) { return fakeRowid(table, rowid); };
    // This is the inverse of fakeRowid. Only the thirteen trailing characters are checked and
    // read, the tag is ignored, and any other shape yields -1.
    context.rowidNumber = [](const std::string &text) -> int64_t {
        if (text.size() != 18)
            return -1;
        for (size_t i = 5; i < 18; ++i)
            if (text[i] < '0' || text[i] > '9')
                return -1;
        return std::stoll(text.substr(5));
    };
    registerFunctions(db, &context);
}

void DialectDb::TearDown()
{
    sqlite3_close(db);
}

namespace {

// Finalizes on every exit path, including a throw from prepare, so TearDown's sqlite3_close is not
// refused for open statements.
struct Statement {
    sqlite3_stmt *s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

void prepare(
    sqlite3 *db, const Translation &t, const std::vector<std::string> &binds, Statement &st)
{
    if (sqlite3_prepare_v2(db, t.sqlite.c_str(), -1, &st.s, nullptr) != SQLITE_OK) {
        const OraError e = oraErrorFromMessage(sqlite3_errmsg(db));
        if (e.code)
            throw e;
        throw std::runtime_error("SQLite rejected \"" + t.sqlite + "\": " + sqlite3_errmsg(db));
    }
    // Binds are positional and all text: binds[0] goes to parameter 1, and SQLITE_TRANSIENT makes
    // SQLite copy each string.
    for (size_t i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(st.s, static_cast<int>(i) + 1, binds[i].c_str(), -1, SQLITE_TRANSIENT);
}

std::string cell(sqlite3_stmt *s, int i)
{
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_NULL:
        return "<null>";
    case SQLITE_INTEGER:
        return numberToText(static_cast<int64_t>(sqlite3_column_int64(s, i)));
    case SQLITE_FLOAT:
        return numberToText(sqlite3_column_double(s, i));
    default:
        return reinterpret_cast<const char *>(sqlite3_column_text(s, i));
    }
}

} // namespace

Translation DialectDb::run(const std::string &sql, const std::vector<std::string> &binds)
{
    Translation t = translate(sql, context);
    if (t.sqlite.empty())
        return t;
    Statement st;
    prepare(db, t, binds, st);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE) {
        const OraError e = oraErrorFromMessage(sqlite3_errmsg(db));
        if (e.code)
            throw e;
        throw std::runtime_error("SQLite failed \"" + t.sqlite + "\": " + sqlite3_errmsg(db));
    }
    // Follow-ups run only after the main statement completes, and their failures are plain
    // runtime_error, never OraError.
    for (const std::string &more : t.followUp)
        if (sqlite3_exec(db, more.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("follow-up failed: " + more + ": " + sqlite3_errmsg(db));
    return t;
}

std::vector<std::vector<std::string>> DialectDb::rows(
    const std::string &sql, const std::vector<std::string> &binds)
{
    const Translation t = translate(sql, context);
    Statement st;
    prepare(db, t, binds, st);
    std::vector<std::vector<std::string>> out;
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st.s); ++i)
            row.push_back(cell(st.s, i));
        out.push_back(row);
    }
    if (rc != SQLITE_DONE) {
        const OraError e = oraErrorFromMessage(sqlite3_errmsg(db));
        if (e.code)
            throw e;
        throw std::runtime_error("SQLite failed \"" + t.sqlite + "\": " + sqlite3_errmsg(db));
    }
    return out;
}

std::string DialectDb::value(const std::string &sql, const std::vector<std::string> &binds)
{
    const auto r = rows(sql, binds);
    // Exactly one row with at least one column is required; only its first cell is returned.
    if (r.size() != 1 || r[0].empty())
        throw std::runtime_error(
            "expected one row from " + sql + ", got " + std::to_string(r.size()));
    return r[0][0];
}

OraError DialectDb::error(const std::string &sql)
{
    try {
        const Translation t = translate(sql, context);
        // Translation errors are caught as well, since translate runs inside the try. A non-server
        // runtime_error still escapes, and success yields code 0.
        if (t.kind == StatementKind::Select)
            rows(sql);
        else
            run(sql);
    } catch (const OraError &e) {
        return e;
    }
    return OraError(0, "no error");
}

std::vector<ColumnDescription> DialectDb::describeQuery(const std::string &sql)
{
    const Translation t = translate(sql, context);
    Statement st;
    prepare(db, t, {}, st);
    return describe(st.s, t);
}

} // namespace qdsi::sql::test
