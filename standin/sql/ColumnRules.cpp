// The rules a column's declared type sets for what it stores, checked as a row is written:
// character and RAW lengths (ORA-12899), NUMBER precision (ORA-01438), text that is no number
// in a numeric column (ORA-01722) and text in a DATE column that is no date in the session's
// format (ORA-01858, ORA-01861, ORA-01843 and the like). SQLite applies the column's affinity
// before its BEFORE triggers run, so text left in a numeric column is text SQLite could not read as
// a number, and a number written into a character column arrives as its text.
#include "sql/ColumnRules.h"

#include "sql/DateFormat.h"
#include "sql/Decimal.h"
#include "sql/Dialect.h"
#include "sql/Lexer.h"
#include "sql/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace qdsi::sql {

namespace {

struct ColumnRule {
    std::string name;
    char kind = 0; // 'B' bytes of text, 'C' characters of text, 'R' bytes of RAW, 'N' number,
                   // 'D' date, 'X' none (a key column of another type)
    int length = 0; // B, C, R: the maximum
    int precision = 0; // N: 0 when not given
    int scale = 0;
    bool key = false; // a primary-key column: NOT NULL on the server whatever SQLite says
};

struct RowRules {
    std::string table; // "OWNER"."TABLE" as the messages name it
    std::vector<ColumnRule> columns;
};

// Layout: the quoted table, then one line per column: name TAB kind TAB length-or-precision TAB
// scale TAB key (see columnRulesLayout).
std::unique_ptr<RowRules> parseLayout(std::string_view layout)
{
    auto rules = std::make_unique<RowRules>();
    size_t line = layout.find('\n');
    rules->table = std::string(layout.substr(0, line));
    while (line != std::string_view::npos) {
        const size_t start = line + 1;
        line = layout.find('\n', start);
        const std::string item(
            layout.substr(start, line == std::string_view::npos ? line : line - start));
        const size_t t1 = item.find('\t'), t2 = item.find('\t', t1 + 1),
                     t3 = item.find('\t', t2 + 1), t4 = item.find('\t', t3 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos || t3 == std::string::npos
            || t4 == std::string::npos)
            continue;
        ColumnRule r;
        r.name = item.substr(0, t1);
        r.kind = item[t1 + 1];
        const int first = std::atoi(item.c_str() + t2 + 1);
        if (r.kind == 'N')
            r.precision = first;
        else
            r.length = first;
        r.scale = std::atoi(item.c_str() + t3 + 1);
        r.key = item[t4 + 1] == '1';
        rules->columns.push_back(std::move(r));
    }
    return rules;
}

size_t characterCount(const unsigned char *p, size_t n)
{
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += (p[i] & 0xC0) != 0x80;
    return count;
}

[[noreturn]] void tooLarge(const RowRules &rules, const ColumnRule &c, size_t actual)
{
    throw oraError(12899,
        "value too large for column " + rules.table + ".\"" + c.name + "\" (actual: "
            + std::to_string(actual) + ", maximum: " + std::to_string(c.length) + ")");
}

// Digits before the point of a number's text ("-0012.50" has 2), -1 when the text has an
// exponent (read as a double then).
int integerDigits(std::string_view text)
{
    int digits = 0;
    bool leading = true;
    for (char ch : text) {
        if (ch == 'e' || ch == 'E')
            return -1;
        if (ch == '.')
            break;
        if (ch < '0' || ch > '9')
            continue;
        if (leading && ch == '0')
            continue;
        leading = false;
        ++digits;
    }
    return digits;
}

// Whether a number fits NUMBER(precision, scale) once rounded to the scale.
bool fitsPrecision(sqlite3_value *v, const ColumnRule &c)
{
    const int whole = c.precision - c.scale; // digits allowed before the point
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        if (c.scale >= 0) {
            const sqlite3_int64 n = sqlite3_value_int64(v);
            const std::string digits = std::to_string(n);
            return integerDigits(digits) <= whole;
        }
        break;
    }
    case SQLITE_BLOB: {
        const std::string text(static_cast<const char *>(sqlite3_value_blob(v)),
            static_cast<size_t>(sqlite3_value_bytes(v)));
        const int digits = integerDigits(text);
        if (digits >= 0 && c.scale >= 0)
            return digits <= whole;
        break;
    }
    default:
        break;
    }
    const double x = std::fabs(sqlite3_value_double(v));
    const double scaledUnit = std::pow(10.0, static_cast<double>(c.scale));
    // Rounded to the scale as the server stores it, through 15 significant digits so that a
    // decimal like 9.995 rounds as written.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", x * scaledUnit);
    const double rounded = std::floor(std::strtod(buf, nullptr) + 0.5) / scaledUnit;
    return rounded < std::pow(10.0, static_cast<double>(whole));
}

// "YYYY-MM-DD HH24:MI:SS", the form a DATE is stored in.
bool isStoredDate(const unsigned char *p, int n)
{
    static const char pattern[] = "dddd-dd-dd dd:dd:dd";
    if (!p || n != 19)
        return false;
    for (int i = 0; i < n; ++i)
        if (pattern[i] == 'd' ? !std::isdigit(p[i]) : p[i] != pattern[i])
            return false;
    return true;
}

void checkValue(const RowRules &rules, const ColumnRule &c, sqlite3_value *v,
    const SessionContext *session, bool update)
{
    const int type = sqlite3_value_type(v);
    // A BEFORE row trigger may yet give the key (:new.id := seq.nextval): the row it writes
    // is checked then, and one it leaves as it was by the trigger.
    if (type == SQLITE_NULL && c.key && session && session->keyFilledByTrigger
        && session->keyFilledByTrigger(rules.table, update))
        return;
    if (type == SQLITE_NULL && c.key)
        throw update ? oraError(1407, rules.table + ".\"" + c.name + "\"")
                     : oraError(1400, rules.table + ".\"" + c.name + "\"");
    if (type == SQLITE_NULL)
        return;
    switch (c.kind) {
    case 'B':
    case 'C': {
        if (type == SQLITE_BLOB)
            return; // an object or long-number value kept as bytes is not measured as text
        const auto *p = sqlite3_value_text(v);
        const size_t bytes = static_cast<size_t>(sqlite3_value_bytes(v));
        const size_t actual = c.kind == 'B' ? bytes : characterCount(p, bytes);
        if (actual > static_cast<size_t>(c.length))
            tooLarge(rules, c, actual);
        return;
    }
    case 'R': {
        // Text given for a RAW is hexadecimal: two digits a byte.
        const size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
        const size_t bytes = type == SQLITE_TEXT ? (n + 1) / 2 : n;
        if (bytes > static_cast<size_t>(c.length))
            tooLarge(rules, c, bytes);
        return;
    }
    case 'D': {
        if (type != SQLITE_TEXT)
            return; // a number is refused by the conversion that meets it
        const auto *p = sqlite3_value_text(v);
        const int n = sqlite3_value_bytes(v);
        if (!isStoredDate(p, n) && session)
            parseDate(std::string_view(reinterpret_cast<const char *>(p), static_cast<size_t>(n)),
                session->dateFormat);
        return;
    }
    case 'N':
        if (type == SQLITE_TEXT) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
            if (!looksNumeric(p ? std::string_view(p) : std::string_view()))
                throw oraError(1722);
            return;
        }
        if (type == SQLITE_BLOB && !isExactNumber(v))
            throw oraError(1722);
        if (c.precision > 0 && !fitsPrecision(v, c))
            throw oraError(1438);
        return;
    default:
        return;
    }
}

void deleteRules(void *p)
{
    delete static_cast<RowRules *>(p);
}

// QD_COLUMN_RULES(layout, event, value, ...): the values in the order of the layout's columns; the
// event is 'U' for an update (a NULL key is "cannot update … to NULL").
void columnRulesFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const RowRules *rules = static_cast<RowRules *>(sqlite3_get_auxdata(ctx, 0));
    std::unique_ptr<RowRules> parsed;
    if (!rules) {
        const auto *layout = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        parsed = parseLayout(layout ? layout : "");
        rules = parsed.get();
    }
    try {
        const auto *event = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
        const bool update = event && event[0] == 'U';
        for (size_t i = 0; i < rules->columns.size() && i + 2 < static_cast<size_t>(argc); ++i)
            checkValue(*rules, rules->columns[i], argv[i + 2],
                static_cast<const SessionContext *>(sqlite3_user_data(ctx)), update);
        sqlite3_result_int(ctx, 1);
    } catch (const OraError &e) {
        sqlite3_result_error(ctx, e.text.c_str(), -1);
    }
    // SQLite keeps the parsed layout for the next rows of the statement (or deletes it at once).
    if (parsed)
        sqlite3_set_auxdata(ctx, 0, parsed.release(), deleteRules);
}

// QD_STORE(form, value): a value made what the server stores in a column of that form (see
// storeForm). A number written into a character column becomes its text as the server writes
// it (".5"), a date its text in the session's format (flag D), a CHAR value is padded with
// blanks to the column's length (in characters for NCHAR, flag N), a NUMBER(p,s) value is
// rounded to the scale, text in a DATE column becomes the date it names in the session's format,
// and a number written into a DATE column is ORA-00932. A value whose type the statement does
// not know (flag U) is refused when it is text in the form a date is kept in: it may be a date,
// which the server would store in the session's format. What breaks a column's rules otherwise
// (too long, too many digits, no number) is left for QD_COLUMN_RULES to refuse.
void storeFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *formText = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const std::string_view form = formText ? formText : "";
    sqlite3_value *v = argv[1];
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL || form.empty())
        return sqlite3_result_value(ctx, v);
    const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT
        || (type == SQLITE_BLOB && isExactNumber(v));
    const auto *session = static_cast<const SessionContext *>(sqlite3_user_data(ctx));
    const size_t digitsAt = form.find_first_of("0123456789");
    const std::string_view flags
        = form.substr(1, digitsAt == std::string_view::npos ? digitsAt : digitsAt - 1);
    const bool isDate = flags.find('D') != std::string_view::npos;
    try {
        switch (form[0]) {
        case 'V':
        case 'C': {
            if (type == SQLITE_BLOB && !number)
                return sqlite3_result_value(ctx, v);
            std::string text;
            if (number) {
                const std::optional<Decimal> d = decimalOf(v);
                text = d ? d->text() : std::string();
            } else {
                text.assign(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                    static_cast<size_t>(sqlite3_value_bytes(v)));
                DateTime date;
                if (isDate && session && parseIsoDate(text, date))
                    text = formatDateTime(date, session->dateFormat);
                else if (flags.find('U') != std::string_view::npos
                    && isStoredDate(reinterpret_cast<const unsigned char *>(text.data()),
                        static_cast<int>(text.size())))
                    throw oraError(3001,
                        "unimplemented feature: a value of unknown type in the form of a date "
                        "written into a character column");
            }
            if (form[0] == 'C' && !text.empty()) {
                const size_t length = digitsAt == std::string_view::npos
                    ? 0
                    : static_cast<size_t>(std::atoi(std::string(form.substr(digitsAt)).c_str()));
                // NCHAR counts characters, CHAR bytes.
                const size_t have = flags.find('N') != std::string_view::npos
                    ? characterCount(
                        reinterpret_cast<const unsigned char *>(text.data()), text.size())
                    : text.size();
                if (have < length)
                    text.append(length - have, ' ');
            }
            return sqlite3_result_text(
                ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        case 'N': {
            const std::optional<Decimal> d
                = type == SQLITE_TEXT || number ? decimalOf(v) : std::nullopt;
            if (!d)
                return sqlite3_result_value(ctx, v);
            const int scale = std::atoi(std::string(form.substr(1)).c_str());
            return resultDecimal(ctx, roundedToScale(*d, scale));
        }
        case 'D': {
            if (number)
                throw oraError(932, "DATE got NUMBER");
            if (type != SQLITE_TEXT || !session)
                return sqlite3_result_value(ctx, v);
            // Text names a date in the session's format; the stored form passes as it is.
            const auto *p = sqlite3_value_text(v);
            const int n = sqlite3_value_bytes(v);
            if (isStoredDate(p, n))
                return sqlite3_result_value(ctx, v);
            const std::string iso = parseDate(
                std::string_view(reinterpret_cast<const char *>(p), static_cast<size_t>(n)),
                session->dateFormat);
            return sqlite3_result_text(
                ctx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
        }
        default:
            return sqlite3_result_value(ctx, v);
        }
    } catch (const OraError &e) {
        sqlite3_result_error(ctx, e.text.c_str(), -1);
    }
}

// The number inside "NAME(12)" or "NAME(7,2)" of a declared type; false without parentheses.
bool typeArguments(const std::string &declared, int &first, int &second, bool &hasSecond)
{
    const size_t open = declared.find('(');
    if (open == std::string::npos)
        return false;
    char *end = nullptr;
    first = static_cast<int>(std::strtol(declared.c_str() + open + 1, &end, 10));
    hasSecond = end && *end == ',';
    second = hasSecond ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : 0;
    return true;
}

} // namespace

std::string columnRulesLayout(const std::string &owner, const std::string &table,
    const std::vector<std::pair<std::string, std::string>> &columns,
    std::vector<std::string> &checked, const std::vector<std::string> &keyColumns)
{
    std::string lines;
    for (const auto &[name, declaredType] : columns) {
        const bool key = std::find(keyColumns.begin(), keyColumns.end(), name) != keyColumns.end();
        const std::string declared = upperCase(declaredType);
        const std::string base = declared.substr(0, declared.find_first_of("( "));
        int first = 0, second = 0;
        bool hasSecond = false;
        const bool sized = typeArguments(declared, first, second, hasSecond);
        char kind = 0;
        int length = 0, precision = 0, scale = 0;
        if ((base == "VARCHAR2" || base == "VARCHAR" || base == "CHAR") && sized) {
            kind = 'B', length = first;
        } else if ((base == "NVARCHAR2" || base == "NCHAR") && sized) {
            kind = 'C', length = first;
        } else if (base == "RAW" && sized) {
            kind = 'R', length = first;
        } else if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL") {
            kind = 'N';
            if (sized)
                precision = first, scale = hasSecond ? second : 0;
        } else if (base == "INT" || base == "INTEGER" || base == "SMALLINT") {
            kind = 'N', precision = 38, scale = 0;
        } else if (base == "DATE") {
            kind = 'D';
        } else if (base == "FLOAT" || base == "REAL" || base == "BINARY_DOUBLE"
            || base == "BINARY_FLOAT" || base == "DOUBLE") {
            kind = 'N';
        }
        if (!kind || (kind != 'N' && kind != 'D' && length <= 0))
            kind = 'X'; // no rule of its type
        if (kind == 'X' && !key)
            continue;
        lines += "\n" + name + "\t" + kind + "\t" + std::to_string(kind == 'N' ? precision : length)
            + "\t" + std::to_string(scale) + "\t" + (key ? "1" : "0");
        checked.push_back(name);
    }
    if (lines.empty())
        return {};
    return "\"" + owner + "\".\"" + table + "\"" + lines;
}

void registerColumnRules(sqlite3 *db, const SessionContext *context)
{
    // Not deterministic: a date's check reads the session's date format.
    sqlite3_create_function_v2(db, "QD_COLUMN_RULES", -1, SQLITE_UTF8,
        const_cast<SessionContext *>(context), columnRulesFunction, nullptr, nullptr, nullptr);
    // Not deterministic either: a date's text follows the session's date format.
    sqlite3_create_function_v2(db, "QD_STORE", 2, SQLITE_UTF8,
        const_cast<SessionContext *>(context), storeFunction, nullptr, nullptr, nullptr);
}

std::string storeForm(const ColumnDescription &column, WrittenValue value)
{
    const std::string flags = std::string(value == WrittenValue::Date ? "D" : "")
        + (value == WrittenValue::Unknown ? "U" : "");
    switch (column.dataType) {
    case 1:
        return "V" + flags;
    case 96:
        return "C" + flags + (column.national ? "N" : "") + std::to_string(column.dataSize);
    case 2:
        // A plain NUMBER (scale -127) and FLOAT keep every digit they are given.
        if (column.precision > 0 && column.scale != -127)
            return "N" + std::to_string(column.scale);
        return {};
    case 12:
        return "D";
    default:
        return {};
    }
}

} // namespace qdsi::sql
