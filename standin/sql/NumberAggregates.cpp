// MIN and MAX as the aggregates QD_NUMMIN / QD_NUMMAX (and QD_WINMIN / QD_WINMAX over a
// window): a long number kept as a BLOB of its text (see exactNumberText) compares as the
// number it is, where SQLite's own min() and max() would put it after every other value. The
// value itself is returned whole.
// SUM and AVG as QD_NUMSUM / QD_NUMAVG (also over a window): decimal, so ten times 0.1 is 1.
#include "sql/Decimal.h"
#include "sql/Dialect.h"
#include "sql/NumberFormat.h"

#include <deque>
#include <new>
#include <set>

namespace qdsi::sql {

namespace {

struct Extreme {
    sqlite3_value *value;
};

template <bool Largest> void step(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto *e = static_cast<Extreme *>(sqlite3_aggregate_context(c, sizeof(Extreme)));
    if (!e)
        return sqlite3_result_error_nomem(c);
    if (e->value) {
        const int order = compareValues(argv[0], e->value);
        if (Largest ? order <= 0 : order >= 0)
            return;
        sqlite3_value_free(e->value);
    }
    e->value = sqlite3_value_dup(argv[0]);
}

void finish(sqlite3_context *c)
{
    auto *e = static_cast<Extreme *>(sqlite3_aggregate_context(c, 0));
    if (!e || !e->value)
        return sqlite3_result_null(c);
    sqlite3_result_value(c, e->value);
    sqlite3_value_free(e->value);
    e->value = nullptr;
}

// Over a window the frame's values are kept in order, so that the value of a row leaving
// the frame (the oldest one: frames slide forward) can be taken out again.
struct ValueLess {
    bool operator()(sqlite3_value *a, sqlite3_value *b) const { return compareValues(a, b) < 0; }
};
struct Frame {
    std::multiset<sqlite3_value *, ValueLess> values;
    std::deque<std::multiset<sqlite3_value *, ValueLess>::iterator> arrival;
};

Frame *frameOf(sqlite3_context *c, bool create)
{
    return aggregateState<Frame>(c, create);
}

void frameStep(sqlite3_context *c, int, sqlite3_value **argv)
{
    Frame *f = frameOf(c, true);
    if (!f)
        return sqlite3_result_error_nomem(c);
    // Nulls take part in nothing, but leave the frame like the others.
    sqlite3_value *v
        = sqlite3_value_type(argv[0]) == SQLITE_NULL ? nullptr : sqlite3_value_dup(argv[0]);
    f->arrival.push_back(v ? f->values.insert(v) : f->values.end());
}

void frameInverse(sqlite3_context *c, int, sqlite3_value **)
{
    Frame *f = frameOf(c, false);
    if (!f || f->arrival.empty())
        return;
    const auto it = f->arrival.front();
    f->arrival.pop_front();
    if (it != f->values.end()) {
        sqlite3_value_free(*it);
        f->values.erase(it);
    }
}

template <bool Largest> void frameValue(sqlite3_context *c)
{
    Frame *f = frameOf(c, false);
    if (!f || f->values.empty())
        return sqlite3_result_null(c);
    sqlite3_result_value(c, Largest ? *f->values.rbegin() : *f->values.begin());
}

template <bool Largest> void frameFinal(sqlite3_context *c)
{
    frameValue<Largest>(c);
    if (Frame *f = frameOf(c, false)) {
        for (sqlite3_value *v : f->values)
            sqlite3_value_free(v);
        delete f;
        *static_cast<Frame **>(sqlite3_aggregate_context(c, 0)) = nullptr;
    }
}

// The running sum: an integer while every value is one and it does not overflow, else a
// decimal (on the heap: the aggregate context is plain memory).
struct Sum {
    bool decimal;
    int64_t whole;
    int64_t count;
    Decimal *exact;
};

Sum *sumOf(sqlite3_context *c, int bytes)
{
    return static_cast<Sum *>(sqlite3_aggregate_context(c, bytes));
}

template <int Sign> void sumStep(sqlite3_context *c, int, sqlite3_value **argv)
{
    sqlite3_value *v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return;
    Sum *s = sumOf(c, sizeof(Sum));
    if (!s)
        return sqlite3_result_error_nomem(c);
    s->count += Sign;
    int64_t r = 0;
    if (!s->decimal && sqlite3_value_type(v) == SQLITE_INTEGER
        && !(Sign > 0 ? __builtin_add_overflow(s->whole, sqlite3_value_int64(v), &r)
                      : __builtin_sub_overflow(s->whole, sqlite3_value_int64(v), &r))) {
        s->whole = r;
        return;
    }
    const std::optional<Decimal> d = decimalOf(v);
    if (!d) {
        const std::string e = oraError(1722).text;
        return sqlite3_result_error(c, e.c_str(), -1);
    }
    try {
        if (!s->decimal) {
            s->exact = new Decimal(Decimal::fromInteger(s->whole));
            s->decimal = true;
        }
        *s->exact = Sign > 0 ? add(*s->exact, *d) : subtract(*s->exact, *d);
    } catch (const OraError &e) {
        sqlite3_result_error(c, e.text.c_str(), -1);
    }
}

template <bool Average> void sumValue(sqlite3_context *c)
{
    Sum *s = sumOf(c, 0);
    if (!s || s->count == 0)
        return sqlite3_result_null(c);
    const Decimal total = s->decimal ? *s->exact : Decimal::fromInteger(s->whole);
    if (!Average)
        return resultDecimal(c, total);
    try {
        resultDecimal(c, divide(total, Decimal::fromInteger(s->count)));
    } catch (const OraError &e) {
        sqlite3_result_error(c, e.text.c_str(), -1);
    }
}

template <bool Average> void sumFinal(sqlite3_context *c)
{
    sumValue<Average>(c);
    if (Sum *s = sumOf(c, 0); s && s->decimal) {
        delete s->exact;
        s->exact = nullptr;
        s->decimal = false;
    }
}

} // namespace

void registerNumberAggregates(sqlite3 *db)
{
    sqlite3_create_window_function(db, "QD_NUMSUM", 1, SQLITE_UTF8, nullptr, &sumStep<1>,
        &sumFinal<false>, &sumValue<false>, &sumStep<-1>, nullptr);
    sqlite3_create_window_function(db, "QD_NUMAVG", 1, SQLITE_UTF8, nullptr, &sumStep<1>,
        &sumFinal<true>, &sumValue<true>, &sumStep<-1>, nullptr);
    sqlite3_create_function_v2(
        db, "QD_NUMMAX", 1, SQLITE_UTF8, nullptr, nullptr, &step<true>, &finish, nullptr);
    sqlite3_create_function_v2(
        db, "QD_NUMMIN", 1, SQLITE_UTF8, nullptr, nullptr, &step<false>, &finish, nullptr);
    sqlite3_create_window_function(db, "QD_WINMAX", 1, SQLITE_UTF8, nullptr, &frameStep,
        &frameFinal<true>, &frameValue<true>, &frameInverse, nullptr);
    sqlite3_create_window_function(db, "QD_WINMIN", 1, SQLITE_UTF8, nullptr, &frameStep,
        &frameFinal<false>, &frameValue<false>, &frameInverse, nullptr);
}

} // namespace qdsi::sql
