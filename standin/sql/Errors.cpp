// The server's wording of the errors the stand-in raises.
#include "sql/Dialect.h"
#include "sql/Lexer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace qdsi::sql {

namespace {

// Pairs an error code with its message template; oraError replaces only the first "%s" in the text
// with the caller's detail.
struct Wording {
    // Printed zero-padded to five digits after "ORA-", so 942 shows as "ORA-00942".
    int code;
    const char *text; // "%s" marks where the detail goes
};

// Searched linearly by oraWording, so entry order does not matter; adding a code that is already
// present fails the build through the static_assert below.
constexpr Wording kWordings[] = {
    { 1, "unique constraint (%s) violated" },
    { 54, "resource busy and acquire with NOWAIT specified or timeout expired" },
    { 900, "invalid SQL statement" },
    { 901, "invalid CREATE command" },
    { 902, "invalid datatype" },
    { 922, "missing or invalid option" },
    { 925, "missing INTO keyword" },
    { 927, "missing equal sign" },
    { 969, "missing ON keyword" },
    { 926, "missing VALUES keyword" },
    { 928, "missing SELECT keyword" },
    { 998, "must name this expression with a column alias" },
    { 950, "invalid DROP option" },
    { 971, "missing SET keyword" },
    { 940, "invalid ALTER command" },
    { 4002, "INCREMENT must be a non-zero integer" },
    { 4004, "MINVALUE must be less than MAXVALUE" },
    { 4006, "START WITH cannot be less than MINVALUE" },
    { 4008, "START WITH cannot be more than MAXVALUE" },
    { 4010, "the number of values to CACHE must be greater than 1" },
    { 4013, "number to CACHE must be less than one cycle" },
    { 30674, "identity column cannot have a default value" },
    { 30002, "SYS_CONNECT_BY_PATH function is not allowed here" },
    { 30003, "illegal parameter in SYS_CONNECT_BY_PATH function" },
    { 30007,
        "CONNECT BY ROOT operator is not supported in the START WITH or in the CONNECT BY "
        "condition" },
    { 30929, "ORDER SIBLINGS BY clause not allowed here" },
    { 30669, "table can have only one identity column" },
    { 30673, "column to be modified is not an identity column" },
    { 30675, "identity column must be a numeric type" },
    { 32794, "cannot drop a system-generated sequence" },
    { 32795, "cannot insert into a generated always identity column" },
    { 32796, "cannot update a generated always identity column" },
    { 38104, "Columns referenced in the ON Clause cannot be updated: %s" },
    { 903, "invalid table name" },
    { 904, "%s: invalid identifier" },
    { 905, "missing keyword" },
    { 906, "missing left parenthesis" },
    { 907, "missing right parenthesis" },
    { 909, "invalid number of arguments" },
    { 911, "invalid character" },
    { 917, "missing comma" },
    { 918, "column ambiguously defined" },
    { 921, "unexpected end of SQL command" },
    { 923, "FROM keyword not found where expected" },
    { 933, "SQL command not properly ended" },
    { 936, "missing expression" },
    { 942, "table or view does not exist" },
    { 972, "identifier is too long" },
    { 932, "inconsistent datatypes: expected %s" },
    { 975, "date + date not allowed" },
    { 1410, "invalid ROWID" },
    { 1428, "argument '%s' is out of range" },
    { 2003, "invalid USERENV parameter" },
    { 1013, "user requested cancel of current operation" },
    { 24344, "success with compilation error" },
    { 1031, "insufficient privileges" },
    { 1400, "cannot insert NULL into (%s)" },
    { 1407, "cannot update (%s) to NULL" },
    { 1417, "a table may be outer joined to at most one other table" },
    { 1436, "CONNECT BY loop in user data" },
    { 30186, "'\\' must be followed by four hexadecimal characters or another '\\'" },
    { 959, "tablespace '%s' does not exist" },
    { 987, "missing or invalid username(s)" },
    { 990, "missing or invalid privilege" },
    { 1045, "user %s lacks CREATE SESSION privilege; logon denied" },
    { 1435, "user does not exist" },
    { 1917, "user or role '%s' does not exist" },
    { 1918, "user '%s' does not exist" },
    { 1919, "role '%s' does not exist" },
    { 1920, "user name '%s' conflicts with another user or role name" },
    { 1921, "role name '%s' conflicts with another user or role name" },
    { 1922, "CASCADE must be specified to drop '%s'" },
    { 1935, "missing user or role name" },
    { 1940, "cannot drop a user that is currently connected" },
    { 1951, "ROLE %s" },
    { 1952, "system privileges not granted to '%s'" },
    { 2187, "invalid quota: give a size or UNLIMITED" },
    { 1468, "a predicate may reference only one outer-joined table" },
    { 1719, "outer join operator (+) not allowed in operand of OR or IN" },
    { 1788, "CONNECT BY clause required in this query block" },
    { 25156, "old style outer join (+) cannot be used with ANSI joins" },
    { 1403, "no data found" },
    { 1476, "divisor is equal to zero" },
    { 1481, "invalid number format model" },
    { 1722, "invalid number" },
    { 1732, "data manipulation operation not legal on this view" },
    { 1740, "missing double quote in identifier" },
    { 1756, "quoted string not properly terminated" },
    { 1821, "date format not recognized" },
    { 1830, "date format picture ends before converting entire input string" },
    { 1839, "date not valid for month specified" },
    { 1840, "input value not long enough for date format" },
    { 1841, "(full) year must be between -4713 and +9999, and not be 0" },
    { 1843, "not a valid month" },
    { 1846, "not a valid day of the week" },
    { 1847, "day of month must be between 1 and last day of month" },
    { 1849, "hour must be between 1 and 12" },
    { 1850, "hour must be between 0 and 23" },
    { 1851, "minutes must be between 0 and 59" },
    { 1852, "seconds must be between 0 and 59" },
    { 1855, "AM/A.M. or PM/P.M. required" },
    { 1858, "a non-numeric character was found where a numeric was expected" },
    { 1861, "literal does not match format string" },
    { 2287, "sequence number not allowed here" },
    { 2289, "sequence does not exist" },
    { 3001, "unimplemented feature" },
    { 8002, "sequence %s.CURRVAL is not yet defined in this session" },
    { 8004, "sequence %s and cannot be instantiated" },
    { 1002, "fetch out of sequence" },
    { 1007, "variable not in select list" },
    { 1008, "not all variables bound" },
    { 1036, "illegal variable name/number" },
    { 1086, "savepoint '%s' never established in this session or is invalid" },
    { 2049, "timeout: distributed transaction waiting for lock" },
    { 2095, "specified initialization parameter cannot be modified" },
    { 1418, "specified index does not exist" },
    { 955, "name is already used by an existing object" },
    { 2290, "check constraint (%s) violated" },
    { 2291, "integrity constraint (%s) violated - parent key not found" },
    { 60, "deadlock detected while waiting for resource" },
    { 600, "internal error code, arguments: [%s]" },
    { 988, "missing or invalid password(s)" },
    { 1012, "not logged on" },
    { 1017, "invalid username/password; logon denied" },
    { 1405, "fetched column value is NULL" },
    { 1406, "fetched column value was truncated" },
    { 1455, "converting column overflows integer datatype" },
    { 2292, "integrity constraint (%s) violated - child record found" },
    { 2260, "table can have only one primary key" },
    { 2264, "name already used by an existing constraint" },
    { 2273, "this unique/primary key is referenced by some foreign keys" },
    { 2293, "cannot validate (%s) - check constraint violated" },
    { 2297, "cannot disable constraint (%s) - dependencies exist" },
    { 2298, "cannot validate (%s) - parent keys not found" },
    { 2299, "cannot validate (%s) - duplicate keys found" },
    { 2431, "cannot disable constraint (%s) - no such constraint" },
    { 2437, "cannot validate (%s) - primary key violated" },
    { 2441, "Cannot drop nonexistent primary key" },
    { 2443, "Cannot drop constraint  - nonexistent constraint" },
    { 3113, "end-of-file on communication channel" },
    { 3114, "not connected to ORACLE" },
    { 12154, "TNS:could not resolve the connect identifier specified" },
    { 24333, "zero iteration count" },
    { 24315, "illegal attribute type" },
    { 24334, "no descriptor for this position" },
    { 24338, "statement handle not executed" },
    { 28000, "the account is locked" },
    { 28009, "connection as SYS should be as SYSDBA or SYSOPER" },
    { 28001, "the password has expired" },
    { 28002, "the password will expire within 7 days" },
    { 28011, "the account will expire soon; change your password now" },
    { 1001, "invalid cursor" },
    { 1010, "invalid OCI operation" },
    { 1857, "not a valid time zone" },
    { 1877, "string is too long for internal buffer" },
    { 1880, "the fractional seconds must be between 0 and 999999999" },
    { 22275, "invalid LOB locator specified" },
    { 22285, "non-existent directory or file for %s operation" },
    { 22286, "insufficient privileges on file or directory to perform %s operation" },
    { 22288, "file or LOB operation %s failed" },
    { 22289, "cannot perform %s operation on an unopened file or LOB" },
    { 22920, "row containing the LOB value is not locked" },
    { 22926, "specified trim length is greater than current LOB value's length" },
    { 24343, "user defined callback error" },
    { 24801, "illegal parameter value in OCI lob function" },
    { 1465, "invalid hex number" },
    { 1760, "illegal argument for function" },
    { 1873, "the leading precision of the interval is too small" },
    { 12725, "unmatched parentheses in regular expression" },
    { 12726, "unmatched bracket in regular expression" },
    { 12727, "invalid back reference in regular expression" },
    { 12728, "invalid range in regular expression" },
    { 12899, "%s" },
    { 21700, "object does not exist or is marked for delete" },
    { 22889, "REF value does not point to scoped table" },
    { 30625, "method dispatch on NULL SELF argument is disallowed" },
    { 22165, "given index [%s] must be in the range of [1] to [limit]" },
    { 22303, "type \"%s\" not found" },
    { 21560, "argument %s is null, invalid, or out of range" },
    { 22905, "cannot access rows from a non-nested table item" },
    { 22906, "cannot perform DML on expression or on nested table view column" },
    { 22908, "reference to NULL table value" },
    { 1427, "single-row subquery returns more than one row" },
    { 1438, "value larger than specified precision allowed for this column" },
    { 2309, "atomic NULL violation" },
    { 1704, "string literal too long" },
    { 1791, "not a SELECTed expression" },
    { 913, "too many values" },
    { 36, "maximum number of recursive SQL levels (%s) exceeded" },
    { 919, "invalid function" },
    { 920, "invalid relational operator" },
    { 934, "group function is not allowed here" },
    { 937, "not a single-group group function" },
    { 979, "not a GROUP BY expression" },
    { 924, "missing BY keyword" },
    { 1780, "string literal required" },
    { 4080, "trigger '%s' does not exist" },
    { 4088, "error during execution of trigger '%s'" },
    { 4091, "table %s is mutating, trigger/function may not see it" },
    { 14551, "cannot perform a DML operation inside a query" },
    { 14552, "cannot perform a DDL, commit or rollback inside a query or DML" },
    { 6572, "Function %s has out arguments" },
    { 6575, "Package or function %s is in an invalid state" },
    { 4098, "trigger '%s' is invalid and failed re-validation" },
    { 939, "too many arguments for function" },
    { 947, "not enough values" },
    { 957, "duplicate column name" },
    { 1426, "numeric overflow" },
    { 1489, "result of string concatenation is too long" },
    { 1785, "ORDER BY item must be the number of a SELECT-list expression" },
    { 1789, "query block has incorrect number of result columns" },
    { 30009, "Not enough memory for CONNECT BY operation" },
    { 1790, "expression must have same datatype as corresponding expression" },
    { 1792, "maximum number of columns in a table or view is 1000" },
    { 2270, "no matching unique or primary key for this column-list" },
    { 4030, "out of process memory when trying to allocate %s bytes" },
    { 30483, "window  functions are not allowed here" },
    { 32031, "illegal reference of a query name in WITH clause" },
};

// A code listed twice would answer with whichever entry a lookup happens to meet first.
constexpr bool codesAreUnique()
{
    // Runs at compile time through the static_assert; starting j at i + 1 compares each pair of
    // entries exactly once.
    for (size_t i = 0; i < std::size(kWordings); ++i)
        for (size_t j = i + 1; j < std::size(kWordings); ++j)
            if (kWordings[i].code == kWordings[j].code)
                return false;
    return true;
}
// A duplicated code stops compilation here rather than leaving the lookup to pick one of the two
// wordings.
static_assert(codesAreUnique(), "an error code has more than one wording");

} // namespace

// Returns the template for code, or an empty view when the code is not listed; oraError reads an
// empty result as an unknown code. The view refers to a string literal, so it stays valid for the
// program's life.
std::string_view oraWording(int code)
{
    for (const auto &w : kWordings)
        if (w.code == code)
            return w.text;
    // An empty view stands for "no wording"; every listed text is non-empty, so the two cases
    // cannot be confused.
    return {};
}

// Builds the full server-style text "ORA-NNNNN: message" and passes code and offset through
// unchanged into the OraError.
OraError oraError(int code, std::string_view detail, int offset)
{
    // "ORA-" plus five digits plus ": " plus the terminator needs 12 bytes; snprintf truncates
    // rather than overruns if a code prints wider.
    char head[16];
    // Example: code 30674 fills the five digits exactly and gives "ORA-30674: ", while 1 gives
    // "ORA-00001: ".
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    std::string message;
    const std::string_view text = oraWording(code);
    // Three cases follow: a template with a marker, a template without one, and a code missing
    // from the table.
    if (!text.empty()) {
        const size_t mark = text.find("%s");
        if (mark != std::string_view::npos) {
            // The marker is cut out by skipping its two characters. Example: 904 with detail
            // "\"X\"" gives "\"X\": invalid identifier". An empty detail simply leaves the
            // marker's place empty.
            message = std::string(text.substr(0, mark)) + std::string(detail)
                + std::string(text.substr(mark + 2));
        } else {
            // A detail given for a wording without a marker replaces the wording entirely; without
            // a detail, oraError(1418) gives "specified index does not exist".
            message = detail.empty() ? std::string(text) : std::string(detail);
        }
    } else {
        // Example: an unlisted code 12345 with no detail gives "ORA-12345: Message 12345 not
        // found".
        message = detail.empty() ? "Message " + std::to_string(code) + " not found"
                                 : std::string(detail);
    }
    return OraError(code, head + message, offset);
}

// Appends the error's name after kNameMarker, so a single string can carry both text and name;
// oraErrorFromMessage splits them apart again.
std::string functionErrorMessage(const OraError &e)
{
    return e.name.empty() ? e.text : e.text + kNameMarker + e.name;
}

// Parses the "ORA-NNNNN: text" form back into an OraError. Code 0 in the result means the message
// was not in that form, and callers test ora.code to decide whether to keep looking.
OraError oraErrorFromMessage(std::string_view message)
{
    // "ORA-01722: invalid number" as a function set it; SQLite may prefix nothing else.
    if (message.size() < 11 || message.substr(0, 4) != "ORA-" || message[9] != ':')
        return OraError(0, std::string(message));
    // The name is split off before the digits are read, so the stored text never includes the
    // marker or the name.
    std::string name;
    if (const size_t marker = message.find(kNameMarker); marker != std::string_view::npos) {
        // The name is taken from one character past the marker's position to the end of the
        // message.
        name = std::string(message.substr(marker + 1));
        message = message.substr(0, marker);
    }
    int code = 0;
    // The five characters at positions 4 to 8 must all be digits. Example: "ORA-01722: invalid
    // number" accumulates 0, 1, 17, 172, 1722.
    for (size_t i = 4; i < 9; ++i) {
        if (message[i] < '0' || message[i] > '9')
            return OraError(0, std::string(message));
        code = code * 10 + (message[i] - '0');
    }
    // The text keeps its "ORA-NNNNN: " header, ready to be shown as it stands.
    OraError e(code, std::string(message));
    e.name = name;
    return e;
}

namespace {

// substr(0, n) clamps at the string's end and never throws for position 0, so a string shorter
// than the prefix just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// `"E"."ENAMEX"` for SQLite's `E.ENAMEX`: the server quotes each part of a name it names.
std::string quotedParts(std::string_view name)
{
    // Example: "E.ENAMEX" becomes "\"E\".\"ENAMEX\"", a name without a dot becomes "\"X\"", and an
    // empty name becomes two quote marks.
    std::string quoted;
    size_t start = 0;
    for (size_t dot; (dot = name.find('.', start)) != std::string_view::npos; start = dot + 1) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely of overlapping copies on "\"" +
        // text.
        quoted += '"';
        // Each dotted part is quoted separately, so a part containing no characters still gets its
        // own pair of quotes.
        quoted += name.substr(start, dot - start);
        quoted += "\".";
    }
    quoted += '"';
    // The part after the last dot, or the whole name when there is no dot, closes the result.
    quoted += name.substr(start);
    quoted += '"';
    return quoted;
}

// The number after `prefix` in a message ("table T has 2 columns but 3 values were supplied").
long numberAfter(std::string_view message, std::string_view prefix)
{
    // Only the first occurrence of prefix is used.
    const size_t at = message.find(prefix);
    if (at == std::string_view::npos)
        return -1;
    // Copied into a std::string because a string_view need not be null-terminated. strtol reads
    // only the leading digits, giving 0 when there are none. Example: " has " in "table T has 2
    // columns…" yields 2.
    return std::strtol(std::string(message.substr(at + prefix.size())).c_str(), nullptr, 10);
}

std::string upperText(std::string_view s)
{
    std::string out(s);
    // The cast to unsigned char keeps bytes above 127 out of toupper's undefined negative range.
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Maps SQLite's English error text to a server code by checking prefixes in order; the first test
// that matches wins. That is why the specific aggregate-misuse forms come before the generic one
// and "syntax error" comes near the end. Unmatched text returns code 0.
OraError oraErrorFromSqliteMessage(std::string_view message)
{
    // Returns the text after the first occurrence of prefix, or an empty view when prefix is
    // absent.
    auto after = [&](std::string_view prefix) {
        const size_t at = message.find(prefix);
        return at == std::string_view::npos ? std::string_view()
                                            : message.substr(at + prefix.size());
    };
    // Attaches the object name the message blamed, keeping it apart from the message text.
    auto named = [](OraError e, std::string_view name) {
        e.name = std::string(name);
        return e;
    };
    // Example: "no such table: main.EMP" gives ORA-00942 named "EMP". The 942 wording has no
    // marker, so the name is not placed in the text.
    if (startsWith(message, "no such table: ") || startsWith(message, "no such view: ")) {
        std::string_view name = after(": ");
        if (startsWith(name, "main."))
            name.remove_prefix(5);
        return named(oraError(942), name);
    }
    // The name the engine reports here is not passed on, so the error carries no name.
    if (startsWith(message, "unknown database "))
        return oraError(942);
    // after(": ") finds the colon that ends the fixed prefix. Example: "no such column: E.ENAMEX"
    // gives "\"E\".\"ENAMEX\": invalid identifier" with the name "E.ENAMEX".
    if (startsWith(message, "no such column: "))
        return named(oraError(904, quotedParts(after(": "))), after(": "));
    // Covers "table T has no column named X", which does not start with a fixed prefix and so is
    // found with find.
    if (message.find(" has no column named ") != std::string_view::npos)
        return named(oraError(904, quotedParts(after(" has no column named "))),
            after(" has no column named "));
    // The function name is upper-cased for the text only; the attached name keeps the spelling
    // SQLite reported.
    if (startsWith(message, "no such function: "))
        return named(oraError(904, quotedParts(upperText(after(": ")))), after(": "));
    // "wrong number of arguments to function NVL()": the server points at the function.
    auto functionName = [](std::string_view rest) {
        // Without a '(' the find returns npos and the whole rest is kept as the name.
        std::string_view name = rest.substr(0, rest.find('('));
        // The dialect's own aggregates stand for the server's (QD_NUMMAX for MAX, ...).
        if (startsWith(name, "QD_NUM"))
            name.remove_prefix(6);
        return name;
    };
    // Example: "wrong number of arguments to function NVL()" gives ORA-00909 named "NVL".
    if (startsWith(message, "wrong number of arguments to function "))
        return named(oraError(909), functionName(after("to function ")));
    if (startsWith(message, "DISTINCT aggregates must have exactly one argument"))
        return oraError(909);
    if (startsWith(message, "too many arguments on function"))
        return oraError(939);
    if (startsWith(message, "ambiguous column name: "))
        return named(oraError(918), after(": "));
    if (startsWith(message, "duplicate column name"))
        return oraError(957);
    // "table T already exists", "index I already exists": at the new object's name.
    if (message.find(" already exists") != std::string_view::npos) {
        // Keeps only the words before " already exists", for example "table T".
        std::string_view name = message.substr(0, message.find(" already exists"));
        // Drops the object kind up to the first space, leaving "T". When there is no space, npos +
        // 1 wraps to 0 and the whole text stays as the name.
        name = name.substr(std::min(name.size(), name.find(' ') + 1));
        if (startsWith(name, "main."))
            name.remove_prefix(5);
        return named(oraError(955), name);
    }
    if (startsWith(message, "there is already "))
        return oraError(955);
    if (startsWith(message, "no such index"))
        return oraError(1418);
    // The savepoint name is upper-cased into the 1086 wording's marker.
    if (startsWith(message, "no such savepoint"))
        return oraError(1086, upperText(after(": ")));
    // "table T has 2 columns but 3 values were supplied", "3 values for 2 columns"
    if (message.find(" values were supplied") != std::string_view::npos) {
        // Example: "table T has 2 columns but 3 values were supplied" gives columns 2 and values
        // 3, so ORA-00913 "too many values". The reverse counts give 947.
        const long columns = numberAfter(message, " has ");
        const long values = numberAfter(message, " columns but ");
        return oraError(values > columns ? 913 : 947);
    }
    // Example: "3 values for 2 columns"; at points at " values for ".
    if (const size_t at = message.find(" values for "); at != std::string_view::npos) {
        // The count just before the words ("table QD_ROWS has 8 values for 2 columns" too).
        size_t start = at;
        // Walks back over the digits just before " values for ", stopping at the space in "… has 8
        // values for 2 columns", so only 8 is read.
        while (start > 0 && message[start - 1] >= '0' && message[start - 1] <= '9')
            --start;
        const long values
            = std::strtol(std::string(message.substr(start, at - start)).c_str(), nullptr, 10);
        const long columns = numberAfter(message, " values for ");
        return oraError(values > columns ? 913 : 947);
    }
    if (startsWith(message, "all VALUES must have the same number of terms"))
        return oraError(913);
    // More than one column from the sub-select is reported as too many values; one column or fewer
    // as not enough.
    if (startsWith(message, "sub-select returns ")) {
        const long columns = numberAfter(message, "sub-select returns ");
        return oraError(columns > 1 ? 913 : 947);
    }
    if (message.find("do not have the same number of result columns") != std::string_view::npos)
        return oraError(1789);
    if (startsWith(message, "row value misused"))
        return oraError(920);
    if (startsWith(message, "misuse of aggregate function "))
        return named(oraError(934), functionName(after("aggregate function ")));
    if (startsWith(message, "misuse of aggregate: "))
        return named(oraError(934), functionName(after("aggregate: ")));
    if (startsWith(message, "misuse of aggregate")
        || startsWith(message, "aggregate functions are not allowed"))
        return oraError(934);
    if (startsWith(message, "misuse of window function"))
        return oraError(30483);
    if (message.find("ORDER BY term out of range") != std::string_view::npos
        || message.find("GROUP BY term out of range") != std::string_view::npos)
        return oraError(1785);
    // Gives "ORA-00904: \"ORDER BY\": invalid identifier".
    if (message.find("ORDER BY term does not match any column") != std::string_view::npos)
        return oraError(904, "\"ORDER BY\"");
    if (startsWith(message, "a GROUP BY clause is required"))
        return oraError(979);
    if (startsWith(message, "too many columns"))
        return oraError(1792);
    // Limits of the engine: each names the limit the statement went past.
    if (startsWith(message, "Expression tree is too large"))
        return oraError(36, std::to_string(std::max(1L, numberAfter(message, "maximum depth "))));
    // Whichever of these limits was exceeded, the reported level is the fixed "1000".
    if (startsWith(message, "parser stack overflow")
        || startsWith(message, "too many terms in compound SELECT")
        || startsWith(message, "too many levels of trigger recursion")
        || startsWith(message, "too many FROM clause terms")
        || startsWith(message, "too many references to "))
        return oraError(36, "1000");
    if (startsWith(message, "too many SQL variables"))
        return oraError(939);
    if (startsWith(message, "string or blob too big"))
        return oraError(1489);
    if (startsWith(message, "integer overflow"))
        return oraError(1426);
    if (startsWith(message, "datatype mismatch"))
        return oraError(1722);
    if (startsWith(message, "foreign key mismatch"))
        return oraError(2270);
    if (startsWith(message, "circular reference"))
        return oraError(32031);
    if (startsWith(message, "cannot modify ")
        && message.find("is a view") != std::string_view::npos)
        return oraError(1732);
    if (startsWith(message, "unrecognized token"))
        return oraError(911);
    if (message.find("incomplete input") != std::string_view::npos)
        return oraError(921);
    if (message.find("syntax error") != std::string_view::npos)
        return oraError(933);
    // Gives "out of process memory when trying to allocate 0 bytes", because no size is available
    // from the message.
    if (startsWith(message, "out of memory"))
        return oraError(4030, "0");
    // Code 0 tells oraErrorFromSqlite that the message text did not match any known form.
    return OraError(0, std::string(message));
}

// Finds where name appears in the statement text by comparing tokens. Returns the offset of the
// first token of the first match, or 0 when there is no match or the text does not tokenize.
int nameOffset(std::string_view text, std::string_view name)
{
    // Splits the name at its dots, for example "E.ENAMEX" into "E" and "ENAMEX".
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t dot; (dot = name.find('.', start)) != std::string_view::npos; start = dot + 1)
        parts.emplace_back(name.substr(start, dot - start));
    parts.emplace_back(name.substr(start));
    std::vector<Token> tokens;
    // A statement that fails to lex yields 0 instead of letting the lexer's error escape from an
    // error-reporting path.
    try {
        tokens = tokenize(text);
    } catch (const OraError &) {
        return 0;
    }
    // Matches exactly, or else case-insensitively on both sides, so quoted and unquoted spellings
    // of a name are treated as equal.
    auto same = [](const Token &t, const std::string &part) {
        if (!t.isName())
            return false;
        // SQLite names what the translation wrote: the folded or the quoted form.
        return t.upper == part || upperText(t.upper) == upperText(part);
    };
    // A qualified name first; then its last part alone (a column the text did not qualify).
    for (size_t skip = 0; skip < parts.size(); ++skip) {
        // The first pass looks for all n parts. Each later pass drops a leading part, ending with
        // the last part alone, so for "E.ENAMEX" it tries "E . ENAMEX" and then "ENAMEX".
        const size_t n = parts.size() - skip;
        // n names need 2n - 1 tokens, the names plus the dots between them; the bound keeps the
        // whole window inside tokens.
        for (size_t i = 0; i + 2 * n - 1 <= tokens.size(); ++i) {
            bool match = true;
            // Even positions in the window must be the name parts and odd positions must be dots;
            // the loop stops at the first mismatch.
            for (size_t k = 0; k < n && match; ++k) {
                match = same(tokens[i + 2 * k], parts[skip + k])
                    && (k + 1 == n || tokens[i + 2 * k + 1].is("."));
            }
            // The earliest match in the text wins, and longer qualified forms are always tried
            // before shorter ones.
            if (match)
                return tokens[i].offset;
        }
    }
    // A name that is not found also gives 0, the same value as a match at the very start of the
    // text.
    return 0;
}

// Turns the connection's last error into an OraError. It tries, in order: an ORA text raised by a
// function, the message mapping, and then the extended constraint codes. owner is used as the
// schema in reported constraint and column names.
OraError oraErrorFromSqlite(sqlite3 *db, std::string_view owner)
{
    // Copied at once, because the sqlite_master query below may replace the connection's error
    // message.
    const std::string message = sqlite3_errmsg(db);
    // Errors that a function raised as "ORA-…" text, together with any attached name, return as
    // they were set.
    OraError ora = oraErrorFromMessage(message);
    if (ora.code)
        return ora;
    auto after = [&](std::string_view prefix) -> std::string {
        const size_t at = message.find(prefix);
        return at == std::string::npos ? std::string() : message.substr(at + prefix.size());
    };
    const std::string schema(owner);
    if (OraError mapped = oraErrorFromSqliteMessage(message); mapped.code)
        return mapped;
    // The extended code tells which kind of constraint failed; the message text alone is not
    // tested for this.
    const int extended = sqlite3_extended_errcode(db);
    // "UNIQUE constraint failed: T.A, T.B" and "NOT NULL constraint failed: T.A"
    auto failedColumns = [&](std::string &table) {
        std::vector<std::string> cols;
        std::string list = after("constraint failed: ");
        size_t start = 0;
        while (start < list.size()) {
            size_t comma = list.find(", ", start);
            const std::string item = list.substr(
                start, comma == std::string::npos ? std::string::npos : comma - start);
            const size_t dot = item.find('.');
            table = item.substr(0, dot);
            // An item without a dot becomes both the table and the column, because substr(0, npos)
            // takes the whole item.
            cols.push_back(dot == std::string::npos ? item : item.substr(dot + 1));
            if (comma == std::string::npos)
                break;
            start = comma + 2;
        }
        return cols;
    };
    if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY) {
        std::string table;
        const std::vector<std::string> cols = failedColumns(table);
        std::string name;
        sqlite3_stmt *s = nullptr;
        // Reads the table's CREATE statement so that a named key can be reported by its own name.
        if (sqlite3_prepare_v2(db,
                "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &s, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)) {
                const std::string sql = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
                // A key matches only if its columns equal the failed list in the same order. A
                // later match overwrites an earlier one.
                for (const ConstraintInfo &c : tableConstraints(sql))
                    if ((c.kind == "PRIMARY KEY" || c.kind == "UNIQUE") && c.columns == cols
                        && !c.name.empty())
                        name = c.name;
            }
        }
        // Also reached when prepare failed; SQLite's finalize of a null statement does nothing.
        sqlite3_finalize(s);
        // Example: owner SCOTT, unnamed key on EMP gives "ORA-00001: unique constraint
        // (SCOTT.SYS_C_EMP) violated".
        if (name.empty())
            name = "SYS_C_" + table; // an unnamed key: the server would show its generated name
        return oraError(1, schema + "." + name);
    }
    // Example: owner SCOTT and "NOT NULL constraint failed: EMP.ENAME" give "cannot insert NULL
    // into (\"SCOTT\".\"EMP\".\"ENAME\")". Only the first column is used.
    if (extended == SQLITE_CONSTRAINT_NOTNULL) {
        std::string table;
        const std::vector<std::string> cols = failedColumns(table);
        return oraError(
            1400, "\"" + schema + "\".\"" + table + "\".\"" + (cols.empty() ? "" : cols[0]) + "\"");
    }
    // The foreign-key message names no constraint, so the same fixed name is used for every
    // foreign-key failure.
    if (extended == SQLITE_CONSTRAINT_FOREIGNKEY)
        return oraError(2291, schema + ".SYS_C_FK");
    // Example: "CHECK constraint failed: CK_SAL" reports SCOTT.CK_SAL, while "CHECK constraint
    // failed: SAL > 0" contains spaces and falls back to SYS_C_CHECK.
    if (extended == SQLITE_CONSTRAINT_CHECK) {
        // A named check reports its name; an unnamed one its expression, which names nothing.
        std::string name = after("CHECK constraint failed: ");
        for (char c : name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'))
                name.clear();
        return oraError(2290, schema + "." + (name.empty() ? "SYS_C_CHECK" : name));
    }
    // Any other failure keeps SQLite's own text with code 0.
    return OraError(0, message);
}

} // namespace qdsi::sql
