// QD_ONE_ROW, the aggregate a scalar subquery's rows pass through: the server refuses a scalar
// subquery that returns more than one row (ORA-01427) where SQLite would take the first. No row
// gives NULL, one row its value as it is.
#include "sql/Dialect.h"

namespace qdsi::sql {

namespace {

struct OneRow {
    sqlite3_value *value;
    bool seen;
};

void step(sqlite3_context *c, int, sqlite3_value **argv)
{
    auto *r = static_cast<OneRow *>(sqlite3_aggregate_context(c, sizeof(OneRow)));
    if (!r)
        return sqlite3_result_error_nomem(c);
    if (r->seen) {
        const OraError e = oraError(1427);
        return sqlite3_result_error(c, e.text.c_str(), -1);
    }
    r->seen = true;
    r->value = sqlite3_value_dup(argv[0]);
}

void finish(sqlite3_context *c)
{
    auto *r = static_cast<OneRow *>(sqlite3_aggregate_context(c, 0));
    if (!r || !r->value)
        return sqlite3_result_null(c);
    sqlite3_result_value(c, r->value);
    sqlite3_value_free(r->value);
    r->value = nullptr;
}

} // namespace

void registerScalarSubquery(sqlite3 *db)
{
    sqlite3_create_function_v2(
        db, "QD_ONE_ROW", 1, SQLITE_UTF8, nullptr, nullptr, &step, &finish, nullptr);
}

} // namespace qdsi::sql
