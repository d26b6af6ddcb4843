/*
 * Runs a translated query for the interpreter and hands out its rows one at a time. The
 * constructor prepares the statement, binds each placeholder by name, and notes each column's
 * upper-case name and whether it is a DATE. next() steps the statement, converts every column to a
 * Value, and finalizes when the rows run out. A failure is kept and raised again on every later
 * next(). Paced instances wait out the session's row delay before each step.
 */
#include "engine/PlsqlQueryRows.h"

#include "engine/OraErrors.h"
#include "engine/Session.h"
#include "sql/HexText.h"
#include "sql/Lexer.h"
#include "sql/NumberFormat.h"

namespace qdsi::engine {

using plsql::NamedValue;
using plsql::Value;

namespace {

// SQLite's type of a DATE column in the dialect's descriptions.
constexpr int kDateType = 12;

const NamedValue *findBind(const std::vector<NamedValue> &binds, const std::string &name)
{
    // Returns the first bind with exactly this name.
    for (const NamedValue &b : binds)
        if (b.name == name)
            return &b;
    return nullptr;
}

void bindValue(sqlite3_stmt *st, int index, const Value &v)
{
    // Dates are bound as their text and booleans as 1 or 0. Records, tables and cursors cannot be
    // bound and raise error 932.
    switch (v.kind) {
    case Value::Kind::Integer:
        sqlite3_bind_int64(st, index, v.integer);
        break;
    case Value::Kind::Real:
        sql::bindDecimal(st, index, v.decimal); // a long number keeps every digit
        break;
    case Value::Kind::Text:
    case Value::Kind::Date:
        sqlite3_bind_text(
            st, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
        break;
    case Value::Kind::Boolean:
        sqlite3_bind_int64(st, index, v.boolean ? 1 : 0);
        break;
    case Value::Kind::Null:
        sqlite3_bind_null(st, index);
        break;
    default:
        throw oraFail(932, "-");
    }
}

// The value of a column of the current row as the interpreter computes with it.
Value columnValue(sqlite3_stmt *st, int c, bool isDate)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return Value::fromInteger(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT:
        return Value::fromReal(sqlite3_column_double(st, c));
    case SQLITE_BLOB:
        // A long NUMBER kept as a BLOB of its text: every digit.
        if (sql::isExactNumber(sqlite3_column_value(st, c)))
            return Value::fromDecimal(*sql::decimalOf(sqlite3_column_value(st, c)));
        // Any other blob becomes its hex text.
        return Value::fromText(sql::hexText(
            sqlite3_column_blob(st, c), static_cast<size_t>(sqlite3_column_bytes(st, c))));
    case SQLITE_TEXT: {
        std::string text(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
            static_cast<size_t>(sqlite3_column_bytes(st, c)));
        // Text becomes a Date only for a column described as DATE, and an empty string stays text.
        if (isDate && !text.empty())
            return Value::fromDate(std::move(text));
        return Value::fromText(std::move(text));
    }
    default:
        return Value::null();
    }
}

} // namespace

PlsqlQueryRows::PlsqlQueryRows(Session &session, const sql::Translation &translation,
    const std::vector<NamedValue> &binds, bool paced)
    : m_session(session)
    , m_paced(paced)
{
    // The translation has left out a FOR UPDATE clause: PL/SQL's queries lock no rows.
    const std::string &text = translation.sqlite;
    const int prepared = sqlite3_prepare_v2(
        session.db(), text.c_str(), static_cast<int>(text.size()), &m_stmt, nullptr);
    if (prepared != SQLITE_OK) {
        finish();
        throw session.sqliteError(prepared);
    }
    // Text with no statement in it, such as only blanks or comments, prepares successfully but
    // yields no statement. It is reported as error 900.
    if (!m_stmt)
        throw oraFail(900);
    // The destructor does not run when a constructor throws, so the statement is finalized here
    // before rethrowing.
    try {
        for (const sql::Placeholder &p : translation.placeholders) {
            const NamedValue *b = findBind(binds, p.name);
            // A placeholder with no bind of its name raises error 1008.
            if (!b)
                throw oraFail(1008);
            bindValue(m_stmt, p.sqliteIndex, b->value);
        }
        for (const sql::ColumnDescription &c : sql::describe(m_stmt, translation)) {
            m_columns.push_back(sql::upperCase(c.name));
            // m_dates is filled in the same column order that next() indexes it by.
            m_dates.push_back(c.dataType == kDateType);
        }
    } catch (...) {
        finish();
        throw;
    }
}

PlsqlQueryRows::~PlsqlQueryRows()
{
    finish();
}

void PlsqlQueryRows::finish()
{
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

bool PlsqlQueryRows::next(std::vector<Value> &row)
{
    // Once a step has failed, each later call raises the same error.
    if (m_failure)
        throw *m_failure;
    // After the rows are used up, every call returns false.
    if (!m_stmt)
        return false;
    if (m_paced) {
        // A break request is checked here only when no row delay is set.
        if (const int delay = m_session.rowDelayMs.load())
            m_session.pause(delay);
        else if (m_session.broken())
            throw oraFail(1013);
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        finish();
        return false;
    }
    // The error is kept before finishing so that later calls can raise it again.
    if (rc != SQLITE_ROW) {
        m_failure = m_session.sqliteError(rc);
        finish();
        throw *m_failure;
    }
    const int count = sqlite3_column_count(m_stmt);
    row.clear();
    row.reserve(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c)
        row.push_back(
            columnValue(m_stmt, c, static_cast<size_t>(c) < m_dates.size() && m_dates[c]));
    return true;
}

} // namespace qdsi::engine
