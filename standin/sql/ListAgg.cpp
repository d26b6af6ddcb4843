// LISTAGG(value, separator) WITHIN GROUP (ORDER BY keys): the aggregate QD_LISTAGG that the
// translation calls as QD_LISTAGG(value, separator, key1, 'A' | 'D', key2, ...).
#include "sql/Decimal.h"
#include "sql/Dialect.h"
#include "sql/NumberFormat.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace qdsi::sql {

namespace {

// One non-null row: its value as text and its sort keys, duplicated so they outlive the step call.
struct Item {
    std::string value;
    std::vector<sqlite3_value *> keys;
};

struct State {
    std::vector<Item> items;
    std::string separator;
    std::string directions; // 'A' or 'D' per key
    // ON OVERFLOW TRUNCATE: the indicator and whether the count of values left out follows.
    bool truncate = false;
    std::string indicator;
    bool withCount = true;
};

// The arguments before the keys: value and separator, and for the truncating form the
// indicator and the count flag.
int leadingArguments(sqlite3_context *c)
{
    // User data is non-null only for the QD_LISTAGG_TRUNCATE registration.
    return sqlite3_user_data(c) ? 4 : 2;
}

// Oracle's default order: nulls last ascending, first descending.
int compareKeys(sqlite3_value *a, sqlite3_value *b)
{
    const bool aNull = sqlite3_value_type(a) == SQLITE_NULL;
    const bool bNull = sqlite3_value_type(b) == SQLITE_NULL;
    // A null compares greater than any value, so it sorts last ascending; negation for 'D' puts it
    // first.
    if (aNull || bNull)
        return aNull == bNull ? 0 : aNull ? 1 : -1;
    const bool aNumber = sqlite3_value_type(a) == SQLITE_INTEGER
        || sqlite3_value_type(a) == SQLITE_FLOAT || isExactNumber(a);
    const bool bNumber = sqlite3_value_type(b) == SQLITE_INTEGER
        || sqlite3_value_type(b) == SQLITE_FLOAT || isExactNumber(b);
    if (aNumber && bNumber)
        return compareValues(a, b); // exactly, also long numbers
    // Numbers sort before text. Two texts compare byte by byte.
    if (aNumber != bNumber)
        return aNumber ? -1 : 1;
    const std::string x(reinterpret_cast<const char *>(sqlite3_value_text(a)));
    const std::string y(reinterpret_cast<const char *>(sqlite3_value_text(b)));
    return x.compare(y) < 0 ? -1 : x == y ? 0 : 1;
}

State *stateOf(sqlite3_context *c, bool create)
{
    return aggregateState<State>(c, create);
}

void step(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    State *s = stateOf(c, true);
    if (!s)
        return sqlite3_result_error_nomem(c);
    const int lead = leadingArguments(c);
    // For QD_LISTAGG(v, ',', k1, 'A'), argc is 4 and lead is 2, which gives one key pair. An odd
    // remainder means a key lacks its direction.
    if (argc < lead || (argc - lead) % 2 != 0)
        return sqlite3_result_error(c, "ORA-00909: invalid number of arguments", -1);
    // With at least one key, directions is filled on the first call, so the separator comes from
    // the first row only.
    if (s->directions.empty() && sqlite3_value_type(argv[1]) != SQLITE_NULL)
        s->separator = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    if (lead == 4 && !s->truncate) {
        s->truncate = true;
        const auto *indicator = sqlite3_value_text(argv[2]);
        s->indicator = indicator ? reinterpret_cast<const char *>(indicator) : "";
        s->withCount = sqlite3_value_int(argv[3]) != 0;
    }
    // The first call always builds the directions. Any text not starting with 'D' counts as
    // ascending.
    if (s->directions.size() != static_cast<size_t>(argc - lead) / 2) {
        s->directions.clear();
        for (int k = lead + 1; k < argc; k += 2) {
            const auto *d = sqlite3_value_text(argv[k]);
            s->directions += d && d[0] == 'D' ? 'D' : 'A';
        }
    }
    // The directions are settled before this return, so a group of only nulls still records them.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return; // nulls are left out
    Item item;
    item.value = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    // sqlite3_value objects passed to a step are valid only during that call, so each key is
    // duplicated here and freed in finish.
    for (int k = lead; k < argc; k += 2)
        item.keys.push_back(sqlite3_value_dup(argv[k]));
    s->items.push_back(std::move(item));
}

void finish(sqlite3_context *c)
{
    State *s = stateOf(c, false);
    if (!s || s->items.empty()) {
        sqlite3_result_null(c);
    } else {
        // A stable sort keeps arrival order for rows whose keys tie. Only the keys both rows have
        // are compared.
        std::stable_sort(s->items.begin(), s->items.end(), [&](const Item &a, const Item &b) {
            for (size_t k = 0; k < a.keys.size() && k < b.keys.size(); ++k) {
                int order = compareKeys(a.keys[k], b.keys[k]);
                if (k < s->directions.size() && s->directions[k] == 'D')
                    order = -order;
                if (order)
                    return order < 0;
            }
            return false;
        });
        std::string out;
        for (size_t i = 0; i < s->items.size(); ++i)
            out += (i ? s->separator : std::string()) + s->items[i].value;
        // For example, with three 1500-byte values, ",", "..." and the count: the first two fit
        // (3001 + 7 ≤ 4000), the third would reach 4509, so the result is 3001 bytes plus
        // ",...(1)".
        if (out.size() > 4000 && s->truncate) {
            // Whole values while they fit with the separator, the indicator and the count.
            std::string kept;
            size_t shown = 0;
            for (; shown < s->items.size(); ++shown) {
                const std::string next
                    = kept + (shown ? s->separator : std::string()) + s->items[shown].value;
                const size_t omitted = s->items.size() - shown - 1;
                // Appended piece by piece: GCC 12 at -O3 warns falsely of overlapping copies on "("
                // + text.
                std::string tail = s->separator + s->indicator;
                if (s->withCount) {
                    tail += '(';
                    tail += std::to_string(omitted);
                    tail += ')';
                }
                if (next.size() + tail.size() > 4000)
                    break;
                kept = next;
            }
            out = kept + s->separator + s->indicator
                + (s->withCount ? "(" + std::to_string(s->items.size() - shown) + ")" : "");
        }
        // The check is repeated because the truncated form can still exceed 4000 bytes when the
        // separator and indicator alone are too long.
        if (out.size() > 4000)
            sqlite3_result_error(c, "ORA-01489: result of string concatenation is too long", -1);
        else
            sqlite3_result_text(c, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    }
    // finish is the last call for the group, so the state and every duplicated key are released
    // here.
    if (s) {
        for (Item &item : s->items)
            for (sqlite3_value *v : item.keys)
                sqlite3_value_free(v);
        delete s;
    }
}

} // namespace

void registerListAgg(sqlite3 *db)
{
    // -1 accepts any argument count; step checks the count itself.
    sqlite3_create_function_v2(
        db, "QD_LISTAGG", -1, SQLITE_UTF8, nullptr, nullptr, &step, &finish, nullptr);
    // Static storage keeps the address valid for as long as the function stays registered. Its
    // only role is to be non-null user data, which selects four leading arguments.
    static int truncating = 1;
    sqlite3_create_function_v2(
        db, "QD_LISTAGG_TRUNCATE", -1, SQLITE_UTF8, &truncating, nullptr, &step, &finish, nullptr);
}

} // namespace qdsi::sql
