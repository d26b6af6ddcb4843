/*
 * Implements the built-in server packages and the standard functions that the interpreter
 * evaluates itself. DBMS_OUTPUT, DBMS_APPLICATION_INFO, DIUTIL and DBMS_LOCK routines sit in one
 * table keyed by package and then by routine. DBMS_LOB routines sit in a second table, and both
 * tables are built once on first use. findServerRoutine tries the debug packages first, then
 * DBMS_LOB, then the first table. Each Builtin lambda gets the host and the argument vector,
 * writes OUT arguments back into that vector, and keeps session state in host.sessionState().
 * standardFunction returns false for calls it leaves to the dialect's SQL functions, and the date
 * helpers do arithmetic on "YYYY-MM-DD hh:mm:ss" text.
 */
#include "plsql/ServerPackages.h"

#include "plsql/DebugPackage.h"
#include "plsql/PlsqlError.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <thread>

namespace qdsi::plsql {

namespace {

// Builds the same head as plsqlError but uses the text as given, e.g. 20000 gives "ORA-20000:
// ORU-10027: ...".
PlsqlError applicationError(int code, const std::string &text)
{
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    return PlsqlError(code, head + text);
}

// ---- dbms_output ----

constexpr int64_t maxLineLength = 32767;

// Appends to the unfinished line. A put made after a GET_LINE first drops the lines still unread
// and recounts used from the partial line alone. A limit of 0 means no limit. When either check
// fails, the text is not appended.
void outputPut(PlsqlHost &host, const std::string &text)
{
    ServerOutput &out = host.sessionState().output;
    if (!out.enabled)
        return;
    if (out.reading) {
        out.lines.clear();
        out.used = int64_t(out.partial.size());
        out.reading = false;
    }
    // With limit 2000 and used 1990, a put of 11 bytes raises ORU-10027.
    if (out.limit > 0 && out.used + int64_t(text.size()) > out.limit)
        throw applicationError(
            20000, "ORU-10027: buffer overflow, limit of " + std::to_string(out.limit) + " bytes");
    // Counts the unfinished line plus the new text, not the lines already finished.
    if (int64_t(out.partial.size() + text.size()) > maxLineLength)
        throw applicationError(20000,
            "ORU-10028: line length overflow, limit of 32767 bytes "
            "per line");
    out.partial += text;
    out.used += int64_t(text.size());
}

void outputNewLine(PlsqlHost &host)
{
    ServerOutput &out = host.sessionState().output;
    if (!out.enabled)
        return;
    // The empty put makes a write that follows reading discard the unread lines before this line
    // is queued.
    outputPut(host, std::string());
    // The finished line's bytes stay counted in used until GET_LINE takes the line out.
    out.lines.push_back(std::move(out.partial));
    out.partial.clear();
}

// Returns the oldest finished line with status 0, or null with status 1 when none is left; the
// unfinished partial line is never returned. Taking a line frees its bytes from used and marks the
// buffer as being read, which the next put acts on.
Value outputGetLine(PlsqlHost &host, Value &line, Value &status)
{
    ServerOutput &out = host.sessionState().output;
    if (out.lines.empty()) {
        line = Value::null();
        status = Value::fromInteger(1);
    } else {
        out.used -= int64_t(out.lines.front().size());
        line = Value::fromText(std::move(out.lines.front()));
        out.lines.pop_front();
        status = Value::fromInteger(0);
        out.reading = true;
    }
    return {};
}

// Cuts by bytes: a 50-byte value keeps its first 48 when max is 48.
std::string truncated(const Value &v, size_t max)
{
    std::string s = v.toText();
    if (s.size() > max)
        s.resize(max);
    return s;
}

using Table = std::map<std::string, std::map<std::string, Builtin>>;

BuiltinParam in(const char *name)
{
    return { name, false, false, {} };
}
BuiltinParam inDefault(const char *name, Value v)
{
    return { name, false, true, std::move(v) };
}
BuiltinParam out(const char *name)
{
    return { name, true, false, {} };
}
BuiltinParam inOut(const char *name)
{
    return { name, true, false, {}, true };
}

const Table &routines()
{
    // This lambda is run once, on the first call; C++ makes that static initialisation
    // thread-safe, and the table is only read afterwards.
    static const Table table = [] {
        Table t;
        auto &o = t["DBMS_OUTPUT"];
        o["ENABLE"] = { { inDefault("BUFFER_SIZE", Value::fromInteger(20000)) }, false, false,
            [](PlsqlHost &h, std::vector<Value> &a) {
                ServerOutput &out = h.sessionState().output;
                // Enabling again keeps the lines already buffered and only changes the limit; e.g.
                // a size of 500 is raised to 2000.
                out.enabled = true;
                // The server keeps the size within 2000 .. 1000000; null is unlimited.
                out.limit
                    = a[0].isNull() ? 0 : std::clamp<int64_t>(a[0].toInteger(), 2000, 1000000);
                return Value();
            } };
        o["DISABLE"] = { {}, false, false, [](PlsqlHost &h, std::vector<Value> &) {
                            // Resets the whole buffer, so unread lines are lost and output stays
                            // off until ENABLE.
                            h.sessionState().output = ServerOutput();
                            return Value();
                        } };
        o["PUT"] = { { in("A") }, false, false, [](PlsqlHost &h, std::vector<Value> &a) {
                        outputPut(h, a[0].toText());
                        return Value();
                    } };
        o["PUT_LINE"] = { { in("A") }, false, false, [](PlsqlHost &h, std::vector<Value> &a) {
                             // If the put overflows, it throws before the line is ended.
                             outputPut(h, a[0].toText());
                             outputNewLine(h);
                             return Value();
                         } };
        o["NEW_LINE"] = { {}, false, false, [](PlsqlHost &h, std::vector<Value> &) {
                             outputNewLine(h);
                             return Value();
                         } };
        o["GET_LINE"] = { { out("LINE"), out("STATUS") }, false, false,
            [](PlsqlHost &h, std::vector<Value> &a) { return outputGetLine(h, a[0], a[1]); } };
        o["GET_LINES"] = { { out("LINES"), inOut("NUMLINES") }, false, false,
            [](PlsqlHost &h, std::vector<Value> &a) {
                // A null count asks for no lines. The count written back is how many lines were
                // read, which is lower when the buffer runs out.
                const int64_t wanted = a[1].isNull() ? 0 : a[1].toInteger();
                // Lines go under keys 1..n of a fresh table that replaces whatever LINES held.
                auto lines = std::make_shared<IndexTable>();
                int64_t n = 0;
                while (n < wanted) {
                    Value line, status;
                    outputGetLine(h, line, status);
                    if (status.integer != 0)
                        break;
                    (*lines)[++n] = line;
                }
                a[0] = Value();
                a[0].kind = Value::Kind::Table;
                a[0].table = lines;
                a[1] = Value::fromInteger(n);
                return Value();
            } };

        auto &ai = t["DBMS_APPLICATION_INFO"];
        ai["SET_MODULE"] = { { in("MODULE_NAME"), in("ACTION_NAME") }, false, false,
            [](PlsqlHost &h, std::vector<Value> &a) {
                auto &app = h.sessionState().application;
                // A value that is too long is stored cut, not rejected: 48 bytes for a module, 32
                // for an action, 64 for client info.
                app.module = truncated(a[0], 48);
                app.action = truncated(a[1], 32);
                return Value();
            } };
        ai["SET_ACTION"]
            = { { in("ACTION_NAME") }, false, false, [](PlsqlHost &h, std::vector<Value> &a) {
                   h.sessionState().application.action = truncated(a[0], 32);
                   return Value();
               } };
        ai["SET_CLIENT_INFO"]
            = { { in("CLIENT_INFO") }, false, false, [](PlsqlHost &h, std::vector<Value> &a) {
                   h.sessionState().application.clientInfo = truncated(a[0], 64);
                   return Value();
               } };
        ai["READ_MODULE"] = { { out("MODULE_NAME"), out("ACTION_NAME") }, false, false,
            [](PlsqlHost &h, std::vector<Value> &a) {
                const auto &app = h.sessionState().application;
                a[0] = Value::fromText(app.module);
                a[1] = Value::fromText(app.action);
                return Value();
            } };
        ai["READ_CLIENT_INFO"]
            = { { out("CLIENT_INFO") }, false, false, [](PlsqlHost &h, std::vector<Value> &a) {
                   a[0] = Value::fromText(h.sessionState().application.clientInfo);
                   return Value();
               } };

        auto &di = t["DIUTIL"];
        // Null stays null both ways; INT_TO_BOOL treats any nonzero integer as TRUE, e.g. 5.
        di["BOOL_TO_INT"] = { { in("B") }, true, false, [](PlsqlHost &, std::vector<Value> &a) {
                                 if (a[0].isNull())
                                     return Value();
                                 return Value::fromInteger(a[0].toBoolean() ? 1 : 0);
                             } };
        di["INT_TO_BOOL"] = { { in("I") }, true, false, [](PlsqlHost &, std::vector<Value> &a) {
                                 if (a[0].isNull())
                                     return Value();
                                 return Value::fromBoolean(a[0].toInteger() != 0);
                             } };

        t["DBMS_LOCK"]["SLEEP"]
            = { { in("SECONDS") }, false, false, [](PlsqlHost &h, std::vector<Value> &a) {
                   // A null duration raises ORA-06502.
                   if (a[0].isNull())
                       throw plsqlError(6502);
                   const double seconds = a[0].toReal();
                   if (seconds < 0 || seconds > 3600000)
                       throw applicationError(20000, "ORU-10024: there are no alerts");
                   // Sleep in short ticks so that a break from the client ends it promptly.
                   const auto until = std::chrono::steady_clock::now()
                       + std::chrono::microseconds(int64_t(seconds * 1e6));
                   // Checks the break flag about every 5 ms; a sleep of 0 seconds returns at once
                   // without checking.
                   while (std::chrono::steady_clock::now() < until) {
                       if (h.breakRequested()) {
                           PlsqlError e = plsqlError(1013);
                           // Marking the error fatal makes ORA-01013 end the whole call instead of
                           // reaching a handler in the block.
                           e.fatal = true;
                           throw e;
                       }
                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                   }
                   return Value();
               } };
        return t;
    }();
    return table;
}

} // namespace

bool isServerPackage(const std::string &name)
{
    // DBMS_LOB and STANDARD are named here because routines() has no entries for them;
    // findServerRoutine finds DBMS_LOB routines in lobRoutines() and none under STANDARD.
    return routines().count(name) || name == "DBMS_LOB" || name == "STANDARD"
        || isDebugPackage(name);
}

namespace {

// A LOB inside PL/SQL is its content (text; bytes for a BLOB), which the client's locator
// takes back when the block ends. An empty LOB and a NULL are the same value here. Amounts and
// offsets count bytes, as the client's LOB calls do.
std::string lobText(const Value &v)
{
    return v.isNull() ? std::string() : v.toText();
}

int64_t lobNumber(const Value &v, int64_t low, int64_t high)
{
    // A null number and an out-of-range number both raise ORA-21560 with the same text.
    if (v.isNull())
        throw plsqlError(21560, "argument is null, invalid, or out of range");
    const int64_t n = v.toInteger();
    if (n < low || n > high)
        throw plsqlError(21560, "argument is null, invalid, or out of range");
    return n;
}

const std::map<std::string, Builtin> &lobRoutines()
{
    static const std::map<std::string, Builtin> table = [] {
        std::map<std::string, Builtin> l;
        // The length is counted in bytes. A null LOB gives a null length, though the other
        // routines read null as empty.
        l["GETLENGTH"] = { { in("LOB_LOC") }, true, false,
            [](PlsqlHost &, std::vector<Value> &a) {
                return a[0].isNull() ? Value() : Value::fromInteger(int64_t(lobText(a[0]).size()));
            } };
        l["TRIM"] = { { inOut("LOB_LOC"), in("NEWLEN") }, false, false,
            [](PlsqlHost &, std::vector<Value> &a) {
                // Keeps the first NEWLEN bytes: "abcdef" with 3 leaves "abc" and with 6 leaves it
                // whole. A length of 7 raises ORA-22926, and a negative length raises ORA-21560.
                const std::string text = lobText(a[0]);
                const int64_t length = lobNumber(a[1], 0, INT64_MAX);
                if (length > int64_t(text.size()))
                    throw plsqlError(
                        22926, "specified trim length is greater than current LOB value's length");
                a[0] = Value::fromText(text.substr(0, size_t(length)));
                return Value();
            } };
        l["APPEND"] = { { inOut("DEST_LOB"), in("SRC_LOB") }, false, false,
            [](PlsqlHost &, std::vector<Value> &a) {
                // A null on either side counts as empty, so appending to a null LOB gives the
                // source's content.
                a[0] = Value::fromText(lobText(a[0]) + lobText(a[1]));
                return Value();
            } };
        l["WRITEAPPEND"] = { { inOut("LOB_LOC"), in("AMOUNT"), in("BUFFER") }, false, false,
            [](PlsqlHost &, std::vector<Value> &a) {
                // AMOUNT must lie in 1..32767 and not exceed the buffer, and only that many
                // leading bytes are appended: amount 2 of "xyz" appends "xy".
                const std::string buffer = lobText(a[2]);
                const int64_t amount = lobNumber(a[1], 1, 32767);
                if (amount > int64_t(buffer.size()))
                    throw plsqlError(21560, "argument is null, invalid, or out of range");
                a[0] = Value::fromText(lobText(a[0]) + buffer.substr(0, size_t(amount)));
                return Value();
            } };
        l["SUBSTR"] = { { in("LOB_LOC"), inDefault("AMOUNT", Value::fromInteger(32767)),
                            inDefault("OFFSET", Value::fromInteger(1)) },
            true, false, [](PlsqlHost &, std::vector<Value> &a) {
                // Out-of-range arguments give null rather than an error. With "hello", amount 3 at
                // offset 2 gives "ell" and offset 6 gives null. Amount 10 at offset 4 gives "lo",
                // because substr stops at the end.
                if (a[0].isNull() || a[1].isNull() || a[2].isNull())
                    return Value();
                const std::string text = lobText(a[0]);
                const int64_t amount = a[1].toInteger(), offset = a[2].toInteger();
                if (amount < 1 || amount > 32767 || offset < 1 || offset > int64_t(text.size()))
                    return Value();
                return Value::fromText(text.substr(size_t(offset - 1), size_t(amount)));
            } };
        return l;
    }();
    return table;
}

} // namespace

const Builtin *findServerRoutine(const std::string &package, const std::string &routine)
{
    // Debug packages are checked first, so a name they claim is never looked up in the tables.
    if (isDebugPackage(package))
        return findDebugRoutine(package, routine);
    if (package == "DBMS_LOB") {
        auto r = lobRoutines().find(routine);
        return r == lobRoutines().end() ? nullptr : &r->second;
    }
    auto p = routines().find(package);
    if (p == routines().end())
        return nullptr;
    auto r = p->second.find(routine);
    return r == p->second.end() ? nullptr : &r->second;
}

// ---- standard functions ----

static bool anyNull(const std::vector<Value> &args)
{
    return std::any_of(args.begin(), args.end(), [](const Value &v) { return v.isNull(); });
}

static int compareForGreatest(const Value &a, const Value &b)
{
    // Arguments compare as decimals only when both are numbers; any other pair compares as text
    // byte by byte. So the number 10 against the text '9' puts '9' higher.
    if (a.isNumber() && b.isNumber())
        return sql::compare(a.toDecimal(), b.toDecimal());
    return a.toText().compare(b.toText());
}

// The functions that take nulls as values: NVL, NVL2, COALESCE, REPLACE and CONCAT. False when
// `name` with this many arguments is not one of them.
static bool nullTakingFunction(
    const std::string &name, const std::vector<Value> &args, Value &result)
{
    const size_t n = args.size();
    if (name == "NVL" && n == 2) {
        result = args[0].isNull() ? args[1] : args[0];
        return true;
    }
    if (name == "NVL2" && n == 3) {
        result = args[0].isNull() ? args[2] : args[1];
        return true;
    }
    // Returns the first non-null argument, or null when all of them are null.
    if (name == "COALESCE" && n >= 1) {
        result = Value();
        for (const auto &a : args)
            if (!a.isNull()) {
                result = a;
                break;
            }
        return true;
    }
    if (name == "REPLACE" && (n == 2 || n == 3)) {
        if (args[0].isNull()) {
            result = Value();
            return true;
        }
        std::string s = args[0].toText();
        const std::string from = args[1].toText(), to = n == 3 ? args[2].toText() : std::string();
        // An empty search string leaves the text unchanged. The search resumes after the inserted
        // text, so a replacement that contains the search string is not rescanned:
        // REPLACE('aaa','a','aa') gives 'aaaaaa'.
        if (!from.empty())
            for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
                s.replace(p, from.size(), to);
                // Checked after each replacement, so growth past 32767 bytes raises ORA-06502
                // partway through.
                if (s.size() > 32767)
                    throw valueError("character string buffer too small");
            }
        result = Value::fromText(s);
        return true;
    }
    if (name == "CONCAT" && n == 2) {
        result = Value::fromText(args[0].toText() + args[1].toText());
        return true;
    }
    return false;
}

static Value substrOf(const std::vector<Value> &args)
{
    // A start of 0 counts as 1, and a negative start counts from the end: 'hello' from -3 gives
    // 'llo'. A start past the end or a count below 1 gives null, and a longer count is cut to what
    // remains.
    const std::string s = args[0].toText();
    int64_t start = args[1].toInteger();
    const int64_t len = int64_t(s.size());
    if (start == 0)
        start = 1;
    if (start < 0)
        start = len + start + 1;
    const int64_t count = args.size() == 3 ? args[2].toInteger() : len;
    if (start < 1 || start > len || count < 1)
        return Value();
    return Value::fromText(s.substr(size_t(start - 1), size_t(std::min(count, len - start + 1))));
}

// INSTR searching forwards; false for a backward search or an occurrence below 1, which the
// dialect's function answers.
static bool forwardInstr(const std::vector<Value> &args, Value &result)
{
    const std::string s = args[0].toText(), sub = args[1].toText();
    const int64_t start = args.size() >= 3 ? args[2].toInteger() : 1;
    int64_t nth = args.size() == 4 ? args[3].toInteger() : 1;
    if (start < 1 || nth < 1)
        return false;
    size_t p = size_t(start - 1);
    int64_t found = 0;
    // After each match the search moves on by one byte, so overlapping matches count. The 2nd 'aa'
    // in 'aaa' is at 2 and the 2nd 'an' in 'banana' is at 4; no match gives 0.
    while (p <= s.size()) {
        p = s.find(sub, p);
        if (p == std::string::npos)
            break;
        if (--nth == 0) {
            found = int64_t(p) + 1;
            break;
        }
        ++p;
    }
    result = Value::fromInteger(found);
    return true;
}

static Value padded(const std::vector<Value> &args, bool left)
{
    // The pad string is repeated past the needed fill and cut to it, and the result is cut to the
    // width. LPAD('7',3,'0') gives '007' and LPAD('hello',3) gives 'hel'. A width outside 1..32767
    // gives null.
    const std::string s = args[0].toText(), pad = args.size() == 3 ? args[2].toText() : " ";
    const int64_t width = args[1].toInteger();
    if (width < 1 || width > 32767)
        return Value();
    std::string fill;
    while (int64_t(fill.size() + s.size()) < width)
        fill += pad;
    const size_t need = size_t(width) > s.size() ? size_t(width) - s.size() : 0;
    fill.resize(need);
    return Value::fromText(
        left ? (fill + s).substr(0, size_t(width)) : (s + fill).substr(0, size_t(width)));
}

// The character functions over arguments that are not null; false for a call left to the
// dialect's function.
static bool characterFunction(
    const std::string &name, const std::vector<Value> &args, Value &result)
{
    if (name == "UPPER" || name == "LOWER") {
        std::string s = args[0].toText();
        // Case is changed byte by byte.
        for (char &c : s)
            c = char(
                name == "UPPER" ? std::toupper((unsigned char)c) : std::tolower((unsigned char)c));
        result = Value::fromText(s);
    } else if (name == "LENGTH") {
        // LENGTH counts bytes.
        result = Value::fromInteger(int64_t(args[0].toText().size()));
    } else if (name == "SUBSTR") {
        result = substrOf(args);
    } else if (name == "INSTR") {
        return forwardInstr(args, result);
    } else if (name == "LTRIM" || name == "RTRIM" || name == "TRIM") {
        const std::string s = args[0].toText();
        // Only blanks are trimmed, from the start, the end or both.
        size_t b = 0, e = s.size();
        if (name != "RTRIM")
            while (b < e && s[b] == ' ')
                ++b;
        if (name != "LTRIM")
            while (e > b && s[e - 1] == ' ')
                --e;
        result = Value::fromText(s.substr(b, e - b));
    } else if (name == "LPAD" || name == "RPAD") {
        result = padded(args, name == "LPAD");
    } else if (name == "TO_CHAR") {
        // A single non-date argument becomes its text form; dates are turned away before this
        // point.
        result = Value::fromText(args[0].toText());
    } else if (name == "CHR") {
        // Codes outside 0..255 are left to the dialect.
        const int64_t c = args[0].toInteger();
        if (c < 0 || c > 255)
            return false;
        result = Value::fromText(std::string(1, char(c)));
    } else if (name == "ASCII") {
        const std::string s = args[0].toText();
        // Returns the first byte, read as unsigned.
        result = Value::fromInteger(static_cast<unsigned char>(s[0]));
    }
    return true;
}

// The numeric functions over arguments that are not null.
static void numberFunction(const std::string &name, const std::vector<Value> &args, Value &result)
{
    // Exact in decimal, as the server's; POWER and SQRT in doubles.
    auto number = [&](size_t i) { return binaryOperand(args[i]); };
    auto exact = [&](size_t i) { return args[i].toDecimal(); };
    if (name == "TO_NUMBER") {
        result = Value::fromDecimal(exact(0));
    } else if (name == "ABS") {
        sql::Decimal d = exact(0);
        d.negative = false;
        result = Value::fromDecimal(d);
    } else if (name == "MOD") {
        result = Value::fromDecimal(sql::remainderOf(exact(0), exact(1)));
    } else if (name == "ROUND" || name == "TRUNC") {
        // The digit count is clamped to -130..130, so ROUND(x, 500) rounds as ROUND(x, 130).
        const int digits = static_cast<int>(
            args.size() == 2 ? std::clamp<int64_t>(args[1].toInteger(), -130, 130) : 0);
        result = Value::fromDecimal(name == "TRUNC" ? sql::truncatedToScale(exact(0), digits)
                                                    : sql::roundedToScale(exact(0), digits));
    } else if (name == "FLOOR") {
        result = Value::fromDecimal(sql::floorOf(exact(0)));
    } else if (name == "CEIL") {
        result = Value::fromDecimal(sql::ceilingOf(exact(0)));
    } else if (name == "SIGN") {
        const sql::Decimal v = exact(0);
        // Zero gives 0 whatever its sign flag.
        result = Value::fromInteger(v.isZero() ? 0 : v.negative ? -1 : 1);
    } else if (name == "POWER") {
        result = Value::fromReal(std::pow(number(0), number(1)));
    } else if (name == "SQRT") {
        // The square root of a negative number raises ORA-06502.
        if (number(0) < 0)
            throw plsqlError(6502);
        result = Value::fromReal(std::sqrt(number(0)));
    }
}

namespace {

enum class StandardGroup { Character, Number, Comparison };

struct StandardArity {
    size_t least, most;
    StandardGroup group;
};

} // namespace

// Returns false when the name, the argument count or a date argument belongs to the dialect's own
// function, and the caller then evaluates it there. Otherwise it sets result and returns true.
bool standardFunction(const std::string &name, const std::vector<Value> &args, Value &result)
{
    // These are tried first, because their results depend on which argument is null instead of
    // simply becoming null.
    if (nullTakingFunction(name, args, result))
        return true;
    using G = StandardGroup;
    static const std::map<std::string, StandardArity> arity = {
        { "UPPER", { 1, 1, G::Character } },
        { "LOWER", { 1, 1, G::Character } },
        { "LENGTH", { 1, 1, G::Character } },
        { "SUBSTR", { 2, 3, G::Character } },
        { "INSTR", { 2, 4, G::Character } },
        { "LTRIM", { 1, 1, G::Character } },
        { "RTRIM", { 1, 1, G::Character } },
        { "TRIM", { 1, 1, G::Character } },
        { "LPAD", { 2, 3, G::Character } },
        { "RPAD", { 2, 3, G::Character } },
        { "TO_CHAR", { 1, 1, G::Character } },
        { "CHR", { 1, 1, G::Character } },
        { "ASCII", { 1, 1, G::Character } },
        { "TO_NUMBER", { 1, 1, G::Number } },
        { "ABS", { 1, 1, G::Number } },
        { "MOD", { 2, 2, G::Number } },
        { "ROUND", { 1, 2, G::Number } },
        { "TRUNC", { 1, 2, G::Number } },
        { "FLOOR", { 1, 1, G::Number } },
        { "CEIL", { 1, 1, G::Number } },
        { "SIGN", { 1, 1, G::Number } },
        { "POWER", { 2, 2, G::Number } },
        { "SQRT", { 1, 1, G::Number } },
        { "GREATEST", { 1, 255, G::Comparison } },
        { "LEAST", { 1, 255, G::Comparison } },
    };
    const size_t n = args.size();
    const auto a = arity.find(name);
    // An unknown name, or a count outside the table's range such as SUBSTR with one argument, is
    // not handled here.
    if (a == arity.end() || n < a->second.least || n > a->second.most)
        return false;
    // Date forms and formats belong to the dialect's own functions.
    if ((name == "TO_CHAR" || name == "ROUND" || name == "TRUNC")
        && args[0].kind == Value::Kind::Date)
        return false;
    // From here on, any null argument makes the result null, e.g. LENGTH(NULL) or GREATEST(1,
    // NULL).
    if (anyNull(args)) {
        result = Value();
        return true;
    }
    switch (a->second.group) {
    case G::Character:
        return characterFunction(name, args, result);
    case G::Number:
        numberFunction(name, args, result);
        return true;
    case G::Comparison:
        // Only a strict difference replaces the result, so the earliest of equal values is kept.
        result = args[0];
        for (size_t i = 1; i < n; ++i) {
            const int c = compareForGreatest(args[i], result);
            if (name == "GREATEST" ? c > 0 : c < 0)
                result = args[i];
        }
        return true;
    }
    return true;
}

// ---- dates ----

static int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Shifts the year to start in March, so that a leap day falls at the end of the shifted year.
    // An era is 400 years of 146097 days, with floor division for negative years. For y=2000, m=3,
    // d=1: era 5, year of era 0, day of year 0, giving 5*146097 - 719468 = 11017.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

static void civilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    // Inverse of daysFromCivil: day 11017 comes back as year 2000, month 3, day 1.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

static double toSeconds(const std::string &iso)
{
    // Only year, month and day are required; a missing time stays 00:00:00.
    int y = 0, mo = 1, d = 1, h = 0, mi = 0, s = 0;
    if (std::sscanf(iso.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3 || mo < 1
        || mo > 12 || d < 1 || d > 31)
        throw valueError("date conversion error");
    // Seconds are counted from the same day zero as daysFromCivil.
    return double(daysFromCivil(y, unsigned(mo), unsigned(d))) * 86400 + h * 3600 + mi * 60 + s;
}

std::string addDays(const std::string &isoDate, double days)
{
    // Rounds to a whole second before splitting. The floor keeps the remainder in 0..86399 for
    // negative totals, so -1 second gives day -1 at 23:59:59.
    const double secs = std::round(toSeconds(isoDate) + days * 86400);
    int64_t day = int64_t(std::floor(secs / 86400));
    int64_t rest = int64_t(secs) - day * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(day, y, m, d);
    // Results outside years 1..9999 raise ORA-01841.
    if (y < 1 || y > 9999)
        throw plsqlError(1841, "(full) year must be between -4713 and +9999, and not be 0");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", int(y), m, d, int(rest / 3600),
        int(rest / 60 % 60), int(rest % 60));
    return buf;
}

double daysBetween(const std::string &a, const std::string &b)
{
    // Gives a fraction of days: a first date six hours after the second gives 0.25, and the other
    // order gives -0.25.
    return (toSeconds(a) - toSeconds(b)) / 86400;
}

} // namespace qdsi::plsql
