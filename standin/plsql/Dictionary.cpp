/*
 * Derives dictionary rows from a stored unit's source text. describeArguments re-parses the joined
 * source lines. It turns a standalone subprogram, or each subprogram a package header declares,
 * into rows through addSubprogram, whose types come from dictionaryType and an optional callback
 * for anchored types. describeTrigger works on tokens alone: it walks the heading up to the first
 * DECLARE or BEGIN outside parentheses, collecting timing, events, target and REFERENCING names,
 * then cuts the description, WHEN condition and body out of the source by token offsets. A unit
 * that fails to lex or parse yields no rows or no description instead of an error.
 */
#include "plsql/Dictionary.h"

#include "plsql/CompileError.h"
#include "plsql/Lexer.h"
#include "plsql/Parser.h"
#include "plsql/PlsqlError.h"

#include <cctype>
#include <map>
#include <set>

namespace qdsi::plsql {

namespace {

// The stored lines are concatenated as they are, with nothing added between them; every token
// offset used below indexes into this joined string.
std::string sourceOf(const StoredUnit &unit)
{
    std::string s;
    for (const auto &l : unit.lines)
        s += l;
    return s;
}

// The dictionary's name for a declared type.
std::string dictionaryType(const TypeSpec &t, const AnchoredTypes &anchored)
{
    // An anchored type is first asked of the callback; an empty answer, or no callback at all,
    // falls through to the fixed rules below.
    if (t.anchored && anchored) {
        const std::string type = anchored(t.name);
        if (!type.empty())
            return type;
    }
    // Unresolved anchors and multi-part names fall back to VARCHAR2, a %ROWTYPE to PL/SQL RECORD,
    // and an empty name to an empty type.
    if (t.anchored || t.rowtype || t.name.size() != 1)
        return t.rowtype ? "PL/SQL RECORD" : t.name.empty() ? "" : "VARCHAR2";
    static const std::map<std::string, std::string> names = {
        { "INTEGER", "NUMBER" },
        { "INT", "NUMBER" },
        { "SMALLINT", "NUMBER" },
        { "NUMERIC", "NUMBER" },
        { "DECIMAL", "NUMBER" },
        { "DEC", "NUMBER" },
        { "REAL", "FLOAT" },
        { "DOUBLE PRECISION", "FLOAT" },
        { "PLS_INTEGER", "PL/SQL PLS INTEGER" },
        { "BINARY_INTEGER", "BINARY_INTEGER" },
        { "NATURAL", "BINARY_INTEGER" },
        { "POSITIVE", "BINARY_INTEGER" },
        { "BOOLEAN", "PL/SQL BOOLEAN" },
        { "VARCHAR", "VARCHAR2" },
        { "STRING", "VARCHAR2" },
        { "CHARACTER", "CHAR" },
        { "TIMESTAMP", "TIMESTAMP" },
    };
    // A single-part name is looked up in the table above, and a name absent from it passes through
    // unchanged: INTEGER becomes NUMBER while DATE stays DATE.
    auto it = names.find(t.name[0]);
    return it == names.end() ? t.name[0] : it->second;
}

// A function's return value comes first at position 0, then one row per parameter, with sequence
// counting across both: a function with two parameters gives positions 0, 1, 2 and sequences 1, 2,
// 3.
void addSubprogram(const Subprogram &sub, const std::string &package, std::optional<int> overload,
    const AnchoredTypes &anchored, std::vector<ArgumentRow> &rows)
{
    ArgumentRow base;
    base.packageName = package;
    base.objectName = sub.name;
    base.overload = overload;
    int sequence = 1;
    if (sub.isFunction) {
        ArgumentRow r = base;
        r.position = 0;
        r.sequence = sequence++;
        r.dataType = dictionaryType(sub.returnType, anchored);
        r.inOut = "OUT";
        rows.push_back(r);
    }
    if (sub.params.empty() && !sub.isFunction) {
        // The one row the server keeps for a procedure without arguments.
        ArgumentRow r = base;
        r.position = 1;
        // Sequence is still 1 here, since only a function advances it before this point.
        r.sequence = sequence;
        r.inOut = "IN";
        rows.push_back(r);
        return;
    }
    int position = 1;
    for (const Param &p : sub.params) {
        ArgumentRow r = base;
        r.position = position++;
        r.sequence = sequence++;
        r.argumentName = p.name;
        r.dataType = dictionaryType(p.type, anchored);
        // Any mode other than In and Out is reported as IN/OUT.
        r.inOut = p.mode == Param::Mode::In ? "IN" : p.mode == Param::Mode::Out ? "OUT" : "IN/OUT";
        // Only whether a default expression exists is recorded, not the expression itself.
        r.defaulted = p.defaultValue != nullptr;
        rows.push_back(r);
    }
}

} // namespace

std::vector<ArgumentRow> describeArguments(const StoredUnit &unit, const AnchoredTypes &anchored)
{
    std::vector<ArgumentRow> rows;
    // An invalid unit is not parsed at all and gives no rows.
    if (!unit.valid)
        return rows;
    ParsedUnit parsed;
    try {
        // Compile and runtime errors from the parser are both swallowed, so a unit that does not
        // parse simply lists no arguments.
        parsed = parseStoredUnit(sourceOf(unit));
    } catch (const CompileError &) {
        return rows;
    } catch (const PlsqlError &) {
        return rows;
    }
    if (parsed.subprogram) {
        // A standalone procedure or function has no package name and no overload number.
        addSubprogram(*parsed.subprogram, {}, std::nullopt, anchored, rows);
        return rows;
    }
    // Package bodies and any other kind give no rows; only a header lists its subprograms.
    if (parsed.kind != ParsedUnit::Kind::PackageSpec)
        return rows;
    // Two passes: the first counts subprograms per name, so the second can number overloads only
    // for names declared more than once; a name declared once keeps a null overload.
    std::map<std::string, int> count, seen;
    for (const Decl &d : parsed.decls)
        if (d.kind == Decl::Kind::Subprogram)
            ++count[d.name];
    for (const Decl &d : parsed.decls)
        if (d.kind == Decl::Kind::Subprogram) {
            std::optional<int> overload;
            // With two declarations of F, the first gets overload 1 and the second overload 2, in
            // declaration order.
            if (count[d.name] > 1)
                overload = ++seen[d.name];
            addSubprogram(*d.subprogram, unit.name, overload, anchored, rows);
        }
    return rows;
}

namespace {

// The events of system triggers (what follows BEFORE or AFTER in place of a DML event).
bool systemEvent(const std::string &word)
{
    static const std::set<std::string> events = { "CREATE", "ALTER", "DROP", "TRUNCATE", "RENAME",
        "DDL", "GRANT", "REVOKE", "COMMENT", "ANALYZE", "AUDIT", "NOAUDIT", "ASSOCIATE",
        "DISASSOCIATE", "LOGON", "LOGOFF", "STARTUP", "SHUTDOWN", "SERVERERROR", "SUSPEND",
        "DB_ROLE_CHANGE", "CLONE", "UNPLUG", "SET" };
    return events.count(word) > 0;
}

} // namespace

// The checks run in a fixed order and the first match is reported: compound, a PARENT name, ON
// DATABASE, an event outside the served set, INSTEAD OF on a system event, then system events with
// no ON target.
std::string unservedTriggerFeature(const TriggerDescription &trigger)
{
    static const std::set<std::string> served
        = { "CREATE", "ALTER", "DROP", "TRUNCATE", "COMMENT", "DDL" };
    if (trigger.compound)
        return "compound trigger";
    if (!trigger.parentName.empty())
        return "REFERENCING PARENT";
    if (trigger.systemBase == "DATABASE")
        return "trigger on database";
    for (const std::string &event : trigger.systemEvents)
        if (!served.count(event))
            return event + " trigger";
    // rfind at position 0 tests whether the trigger type begins with INSTEAD OF.
    if (!trigger.systemEvents.empty() && trigger.triggerType.rfind("INSTEAD OF", 0) == 0)
        return "INSTEAD OF " + trigger.systemEvents.front() + " trigger";
    if (!trigger.systemEvents.empty() && trigger.systemBase.empty())
        return trigger.systemEvents.front() + " trigger";
    return {};
}

std::optional<TriggerDescription> describeTrigger(const StoredUnit &unit)
{
    if (unit.type != UnitType::Trigger)
        return std::nullopt;
    const std::string source = sourceOf(unit);
    std::vector<Token> tokens;
    try {
        tokens = tokenize(source);
    } catch (const CompileError &) {
        return std::nullopt;
    }
    // Token 0 must be TRIGGER and token 1 is the trigger's name; fewer than three tokens cannot
    // hold a name and a heading.
    if (tokens.size() < 3 || !tokens[0].is("TRIGGER"))
        return std::nullopt;
    TriggerDescription t;
    // Scanning starts after the name, and a qualified owner.name moves the start past the dot and
    // the second part, to token 4.
    size_t i = 2;
    if (tokens.size() > 3 && tokens[2].is("."))
        i = 4;
    std::string timing;
    bool eachRow = false;
    // depth counts open parentheses, so words inside WHEN ( ... ) or other parenthesised lists are
    // never read as heading keywords.
    int depth = 0;
    size_t whenStart = 0, whenEnd = 0, whenKeyword = 0, whenClose = 0;
    for (; i < tokens.size() && tokens[i].kind != Token::Kind::End; ++i) {
        const Token &k = tokens[i];
        // The heading ends at the first DECLARE or BEGIN outside parentheses; the loop also stops
        // at the End token.
        if (depth == 0 && (k.is("DECLARE") || k.is("BEGIN")))
            break;
        if (k.is("(")) {
            // Only a top-level parenthesis right after WHEN records offsets: whenStart is just
            // past the opening parenthesis and whenKeyword is where WHEN begins.
            if (depth++ == 0 && i > 0 && tokens[i - 1].is("WHEN")) {
                whenStart = k.endOffset;
                whenKeyword = tokens[i - 1].offset;
            }
        } else if (k.is(")")) {
            // The first closing parenthesis that returns depth to zero after WHEN ends the
            // condition; whenEnd marks where its text stops and whenClose lies just past the
            // parenthesis.
            if (--depth == 0 && whenStart && !whenEnd) {
                whenEnd = k.offset;
                whenClose = k.endOffset;
            }
        } else if (depth == 0 && (k.is("BEFORE") || k.is("AFTER"))) {
            timing = k.text;
        } else if (depth == 0 && k.is("INSTEAD")) {
            timing = "INSTEAD OF";
        } else if (depth == 0 && k.is("COMPOUND") && i + 1 < tokens.size()
            && tokens[i + 1].is("TRIGGER")) {
            t.compound = true;
        } else if (depth == 0 && (k.is("INSERT") || k.is("UPDATE") || k.is("DELETE"))) {
            // Events join with OR in heading order, so INSERT then UPDATE gives "INSERT OR
            // UPDATE".
            t.triggeringEvent += (t.triggeringEvent.empty() ? "" : " OR ") + k.text;
        } else if (depth == 0 && k.kind == Token::Kind::Name && t.tableName.empty()
            && t.systemBase.empty() && !timing.empty() && systemEvent(k.text)
            && !(i > 0 && tokens[i - 1].is("OF"))) {
            // A system event counts only after a timing word, before any ON target, and not when
            // it directly follows OF.
            t.systemEvents.push_back(k.text);
            t.triggeringEvent += (t.triggeringEvent.empty() ? "" : " OR ") + k.text;
        } else if (depth == 0 && k.is("ON") && i + 1 < tokens.size() && t.tableName.empty()
            && t.systemBase.empty()) {
            // ON SCHEMA or ON DATABASE makes a system trigger; the next step reads SCHEMA or
            // DATABASE itself, which no branch takes once systemBase is set.
            if (tokens[i + 1].is("SCHEMA") || tokens[i + 1].is("DATABASE")) {
                t.systemBase = tokens[i + 1].text;
                continue;
            }
            // Otherwise the next token is the table, and for owner.table the second part replaces
            // it.
            t.tableName = tokens[i + 1].text;
            if (i + 3 < tokens.size() && tokens[i + 2].is(".")) {
                if (tokens[i + 3].is("SCHEMA")) {
                    t.systemBase = "SCHEMA";
                    continue; // tableName keeps the schema's owner
                }
                t.tableName = tokens[i + 3].text;
            }
        } else if (depth == 0 && k.is("EACH") && i + 1 < tokens.size() && tokens[i + 1].is("ROW")) {
            // EACH ROW makes the type a row trigger; without it the type ends in STATEMENT.
            eachRow = true;
        } else if (depth == 0 && k.is("REFERENCING")) {
            // REFERENCING {NEW | OLD | PARENT} [AS] name ...
            while (i + 2 < tokens.size()
                && (tokens[i + 1].is("NEW") || tokens[i + 1].is("OLD")
                    || tokens[i + 1].is("PARENT"))) {
                // Each pass takes one NEW, OLD or PARENT clause with its optional AS, and stops
                // when no name follows.
                const Token &which = tokens[i + 1];
                size_t at = i + 2;
                if (tokens[at].is("AS"))
                    ++at;
                if (at >= tokens.size()
                    || (tokens[at].kind != Token::Kind::Name
                        && tokens[at].kind != Token::Kind::QuotedName))
                    break;
                std::string name = tokens[at].text;
                // Unquoted names are upper-cased and quoted ones keep their case.
                if (tokens[at].kind == Token::Kind::Name)
                    for (char &c : name)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                (which.is("NEW") ? t.newName : which.is("OLD") ? t.oldName : t.parentName) = name;
                // i moves to the name, so the outer loop's ++i resumes just after it.
                i = at;
            }
        }
    }
    // A heading that never reaches DECLARE or BEGIN outside parentheses has no body and gives no
    // description.
    if (i >= tokens.size() || tokens[i].kind == Token::Kind::End)
        return std::nullopt;
    // The description runs from the name to the body, with WHEN ( ... ) cut out only when both
    // offsets lie after the name; "t before insert on emp when (x > 0) begin" keeps "t before
    // insert on emp " plus what follows the parenthesis.
    const size_t bodyStart = tokens[i].offset;
    // As the server keeps it, the description leaves the WHEN clause to its own column.
    std::string head = whenClose > whenKeyword && whenKeyword > tokens[1].offset
        ? source.substr(tokens[1].offset, whenKeyword - tokens[1].offset)
            + source.substr(whenClose, bodyStart - whenClose)
        : source.substr(tokens[1].offset, bodyStart - tokens[1].offset);
    // Trailing whitespace is dropped and exactly one newline put back.
    while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back())))
        head.pop_back();
    t.description = head + "\n";
    t.body = source.substr(bodyStart);
    // An INSTEAD OF type carries no row or statement suffix; AFTER without EACH ROW gives "AFTER
    // STATEMENT".
    t.triggerType
        = timing == "INSTEAD OF" ? timing : timing + (eachRow ? " EACH ROW" : " STATEMENT");
    // whenClause stays empty when WHEN ( ) was missing, left unclosed or had nothing inside.
    if (whenStart && whenEnd > whenStart)
        t.whenClause = source.substr(whenStart, whenEnd - whenStart);
    return t;
}

} // namespace qdsi::plsql
