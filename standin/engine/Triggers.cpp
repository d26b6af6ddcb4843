/*
 * Runs stored PL/SQL triggers over a SQLite connection by turning each into ORA-style behaviour
 * around SQLite's own triggers. load() reads the session user's trigger units into Trigger records
 * and caches them under a generation string. prepare() is called before a statement on a table: it
 * recompiles invalid triggers and installs TEMP SQLite triggers that call QD_FIRE_ROW with each
 * row's old and new values. fireRow() runs the matching bodies through the interpreter with
 * QDN_/QDO_ binds. When a BEFORE INSERT or UPDATE body changes :new, the row is pushed on
 * m_newRows; the SQLite trigger writes it back through QD_TRIGGER_NEW, records it with
 * QD_TRIGGER_REWRITTEN and ignores SQLite's own change, and takeRewritten() later reports these
 * rows. Statement triggers and DDL (system) triggers are fired directly by their callers.
 */
#include "engine/Triggers.h"

#include "engine/ColumnRules.h"
#include "engine/Database.h"
#include "engine/OraErrors.h"
#include "engine/PlsqlSessionHost.h"
#include "engine/Schemas.h"
#include "engine/Session.h"
#include "engine/StoredFunctions.h"
#include "plsql/Dictionary.h"
#include "plsql/Interpreter.h"
#include "plsql/Lexer.h"
#include "sql/Lexer.h"
#include "sql/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qdsi::engine {

using sql::StatementKind;

// One loaded trigger, filled by load() from its described unit; table stays empty for a trigger ON
// SCHEMA, so it matches no table and fires only through fireDdl.
struct Triggers::Trigger {
    std::string owner, name, table;
    bool before = false, rowLevel = false;
    bool insteadOf = false; // of a view: its body runs in place of the change
    std::vector<std::string> systemEvents; // of a trigger ON SCHEMA: CREATE, DROP, DDL, ...
    bool onInsert = false, onUpdate = false, onDelete = false;
    std::vector<std::string> updateOf; // UPDATE OF columns; empty: any update
    bool valid = true;
    std::string body, when;
    std::string newName = "NEW", oldName = "OLD"; // as REFERENCING names the row's values

    // INSERT and DELETE depend only on their flags. UPDATE also needs one UPDATE OF column among
    // the statement's SET columns: with updateOf {SAL, COMM}, setColumns {SAL} fires and {ENAME}
    // does not. Names are compared exactly as stored.
    bool firesOn(StatementKind kind, const std::vector<std::string> &setColumns) const
    {
        if (kind == StatementKind::Insert)
            return onInsert;
        if (kind == StatementKind::Delete)
            return onDelete;
        if (kind != StatementKind::Update || !onUpdate)
            return false;
        if (updateOf.empty())
            return true;
        for (const std::string &c : updateOf)
            if (std::find(setColumns.begin(), setColumns.end(), c) != setColumns.end())
                return true;
        return false;
    }
};

// The row passed to row triggers. columns, types, oldValues and newValues are parallel, in
// table_info order. newChanged is set once a BEFORE body assigns a :new column a different value.
struct Triggers::Row {
    std::vector<std::string> columns;
    std::vector<plsql::BindType> types;
    std::vector<plsql::Value> oldValues, newValues;
    bool newChanged = false;
};

namespace {

// Holds the names of disabled triggers; setEnabled creates it on first use, and load and
// isDisabled treat its absence as nothing disabled.
constexpr const char *disabledTable = "QDSI_DISABLED_TRIGGERS";

// Runs one query with text binds ?1, ?2, … and returns each row as strings, with NULL columns as
// empty strings. A statement that fails to prepare yields no rows, which looks the same as an
// empty result.
std::vector<std::vector<std::string>> rows(
    sqlite3 *db, const std::string &sql, const std::vector<std::string> &args = {})
{
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return out;
    }
    for (size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const auto *t = sqlite3_column_text(st, c);
            row.emplace_back(t ? reinterpret_cast<const char *>(t) : "");
        }
        out.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return out;
}

// Converts a value handed to QD_FIRE_ROW into an interpreter value. A blob counts only when it
// holds an exact number, and becomes that decimal; any other blob is null.
plsql::Value toValue(sqlite3_value *v, bool isDate)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return plsql::Value::fromInteger(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return plsql::Value::fromReal(sqlite3_value_double(v));
    case SQLITE_BLOB:
        if (sql::isExactNumber(v)) // a long NUMBER: every digit
            return plsql::Value::fromDecimal(*sql::decimalOf(v));
        return plsql::Value::null();
    case SQLITE_TEXT: {
        std::string text(reinterpret_cast<const char *>(sqlite3_value_text(v)),
            static_cast<size_t>(sqlite3_value_bytes(v)));
        // Only non-empty text of a DATE column becomes a date; an empty string stays text.
        if (isDate && !text.empty())
            return plsql::Value::fromDate(std::move(text));
        return plsql::Value::fromText(std::move(text));
    }
    default:
        return plsql::Value::null();
    }
}

// The inverse for QD_TRIGGER_NEW. Reals go out through the exact-decimal writer from their decimal
// field, and kinds with no case of their own (text, date, …) go out as their text form.
void resultValue(sqlite3_context *ctx, const plsql::Value &v)
{
    using Kind = plsql::Value::Kind;
    switch (v.kind) {
    case Kind::Integer:
        sqlite3_result_int64(ctx, v.integer);
        break;
    case Kind::Real:
        sql::resultDecimal(ctx, v.decimal);
        break;
    case Kind::Boolean:
        sqlite3_result_int(ctx, v.boolean ? 1 : 0);
        break;
    case Kind::Null:
        sqlite3_result_null(ctx);
        break;
    default: {
        const std::string text = v.toText();
        sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    }
}

// Two nulls are equal, and a null never equals a value. Other values compare by text form, so
// integer 5 and text '5' are the same.
bool sameValue(const plsql::Value &a, const plsql::Value &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.toText() == b.toText();
}

// The trigger's text with :new.col / :old.col (new.col / old.col in a WHEN condition) as the
// binds QDN_COL / QDO_COL, and INSERTING, UPDATING [('col')] and DELETING as TRUE or FALSE.
std::string rewriteTriggerText(const std::string &text, bool when, StatementKind event,
    const std::vector<std::string> &setColumns, const std::string &newName,
    const std::string &oldName)
{
    const std::vector<plsql::Token> tokens = plsql::tokenize(text);
    std::string out;
    size_t copied = 0;
    // Appends the source text between the last copied offset and 'from', then the replacement, and
    // moves the copy point to 'to'; untouched text is thus kept byte for byte.
    auto emit = [&](size_t from, size_t to, const std::string &replacement) {
        out += text.substr(copied, from - copied) + replacement;
        copied = to;
    };
    using Kind = plsql::Token::Kind;
    for (size_t i = 0; i < tokens.size() && tokens[i].kind != Kind::End; ++i) {
        const plsql::Token &t = tokens[i];
        const std::string word = sql::upperCase(t.text);
        // In the body only bind tokens (:new) count as record names; in a WHEN condition bare
        // names (new.sal) count too. Both are compared upper-cased with the REFERENCING names, so
        // REFERENCING NEW AS N makes :n.x a bind.
        const bool recordName = (t.kind == Kind::Bind || (when && t.kind == Kind::Name))
            && (word == newName || word == oldName);
        // A record name followed by '.' and a column becomes one bind. For example :NEW.SAL
        // becomes :QDN_SAL, using the column token's text, and the loop skips the three tokens.
        if (recordName && i + 2 < tokens.size() && tokens[i + 1].is(".")
            && (tokens[i + 2].kind == Kind::Name || tokens[i + 2].kind == Kind::QuotedName)) {
            emit(t.offset, tokens[i + 2].endOffset,
                std::string(word == newName ? ":QDN_" : ":QDO_") + tokens[i + 2].text);
            i += 2;
            continue;
        }
        const bool predicate = t.kind == Kind::Name
            && (word == "INSERTING" || word == "UPDATING" || word == "DELETING")
            && !(i > 0 && tokens[i - 1].is("."));
        if (!predicate)
            continue;
        bool value = (word == "INSERTING" && event == StatementKind::Insert)
            || (word == "UPDATING" && event == StatementKind::Update)
            || (word == "DELETING" && event == StatementKind::Delete);
        size_t end = t.endOffset;
        // UPDATING('col') is TRUE only while an UPDATE is firing and the literal's text,
        // upper-cased, is among the SET columns. The whole call through ')' is replaced.
        if (word == "UPDATING" && i + 3 < tokens.size() && tokens[i + 1].is("(")
            && tokens[i + 2].kind == Kind::String && tokens[i + 3].is(")")) {
            const std::string column = sql::upperCase(tokens[i + 2].text);
            value = value
                && std::find(setColumns.begin(), setColumns.end(), column) != setColumns.end();
            end = tokens[i + 3].endOffset;
            i += 3;
        }
        emit(t.offset, end, value ? "TRUE" : "FALSE");
    }
    // Whatever follows the last replacement is copied unchanged.
    return out + text.substr(copied);
}

// The UPDATE OF columns of a trigger's heading ("trg before update of sal, comm on emp ...").
std::vector<std::string> updateOfColumns(const std::string &description)
{
    std::vector<std::string> columns;
    std::vector<plsql::Token> tokens;
    try {
        tokens = plsql::tokenize(description);
    } catch (...) {
        return columns;
    }
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (!tokens[i].is("UPDATE") || !tokens[i + 1].is("OF"))
            continue;
        for (size_t k = i + 2; k < tokens.size(); ++k) {
            if (tokens[k].is(","))
                continue;
            if (tokens[k].kind != plsql::Token::Kind::Name
                && tokens[k].kind != plsql::Token::Kind::QuotedName)
                break;
            // ON and OR may arrive as names, so they are tested by word to end the list.
            if (tokens[k].is("ON") || tokens[k].is("OR"))
                break;
            columns.push_back(tokens[k].text);
        }
    }
    return columns;
}

// The kinds of SQLite trigger the engine installs per table (or view): timing and event.
struct SqliteKind {
    const char *suffix; // BI, BU, BD, AI, AU, AD; II, IU, ID for INSTEAD OF of a view
    bool before;
    StatementKind event;
    bool insteadOf = false;
};
// The nine SQLite triggers a table or view can get; syncSqliteTriggers installs each one only if
// some row-level trigger needs it. The suffix's first letter (B, A, I) gives the timing and its
// second the event, which fireRow reads back.
constexpr SqliteKind sqliteKinds[] = {
    { "BI", true, StatementKind::Insert },
    { "BU", true, StatementKind::Update },
    { "BD", true, StatementKind::Delete },
    { "AI", false, StatementKind::Insert },
    { "AU", false, StatementKind::Update },
    { "AD", false, StatementKind::Delete },
    { "II", false, StatementKind::Insert, true },
    { "IU", false, StatementKind::Update, true },
    { "ID", false, StatementKind::Delete, true },
};

StatementKind eventOf(char c)
{
    return c == 'I' ? StatementKind::Insert
        : c == 'U'  ? StatementKind::Update
                    : StatementKind::Delete;
}

} // namespace

// Registers the four SQL functions on the session's connection with this object as user data.
// SQLite calls back into it for every installed trigger, so it must outlive their use. QD_FIRE_ROW
// takes any number of arguments.
Triggers::Triggers(Session &session)
    : m_session(session)
{
    sqlite3 *db = session.db();
    sqlite3_create_function(
        db, "QD_FIRE_ROW", -1, SQLITE_UTF8, this, &fireRowFunction, nullptr, nullptr);
    sqlite3_create_function(
        db, "QD_TRIGGER_NEW", 1, SQLITE_UTF8, this, &newValueFunction, nullptr, nullptr);
    sqlite3_create_function(
        db, "QD_TRIGGER_REWRITTEN", 2, SQLITE_UTF8, this, &rewrittenFunction, nullptr, nullptr);
    sqlite3_create_function(
        db, "QD_QUIET_TRIGGERS", 1, SQLITE_UTF8, this, &quietFunction, nullptr, nullptr);
}

// QD_QUIET_TRIGGERS(flag) sets m_quiet. While it is set, QD_FIRE_ROW returns 0 at once, so
// installed triggers run no bodies and SQLite's change stands.
void Triggers::quietFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    static_cast<Triggers *>(sqlite3_user_data(ctx))->m_quiet = sqlite3_value_int(argv[0]) != 0;
    sqlite3_result_null(ctx);
}

Triggers::~Triggers() = default;

void Triggers::load()
{
    sqlite3 *db = m_session.db();
    // The generation fingerprints the user's triggers: for a unit A of version 2 it holds "A:2:"
    // plus its status and ";". An unchanged string means the cached list is still right.
    std::string generation;
    for (const auto &r : rows(db,
             "SELECT NAME, VERSION, STATUS FROM main.QDSI_UNITS WHERE TYPE = 'TRIGGER' AND "
             "OWNER = ?1 ORDER BY NAME",
             { m_session.user() }))
        generation += r[0] + ":" + r[1] + ":" + r[2] + ";";
    std::set<std::string> disabled;
    if (hasTable(db, "main", disabledTable))
        for (const auto &r : rows(db, std::string("SELECT NAME FROM main.") + disabledTable))
            disabled.insert(r[0]), generation += "-" + r[0];
    if (generation == m_generation)
        return;
    m_triggers.clear();
    // Rebuilt in creation order, then by name; the firing loops keep this order, so triggers of
    // the same timing run oldest first.
    for (const auto &r : rows(db,
             "SELECT NAME FROM main.QDSI_UNITS WHERE TYPE = 'TRIGGER' AND OWNER = ?1 "
             "ORDER BY CREATED, NAME",
             { m_session.user() })) {
        if (disabled.count(r[0]))
            continue;
        const auto unit
            = m_session.plsql().loadUnit(m_session.user(), r[0], plsql::UnitType::Trigger);
        if (!unit)
            continue;
        const auto described = plsql::describeTrigger(*unit);
        // Skipped: disabled units, units that fail to load or describe, and triggers using a
        // feature the interpreter does not serve.
        if (!described || !plsql::unservedTriggerFeature(*described).empty())
            continue;
        auto t = std::make_shared<Trigger>();
        t->owner = unit->owner;
        t->name = unit->name;
        t->systemEvents = described->systemEvents;
        // A trigger ON SCHEMA is on no table (ON other.SCHEMA names its owner there).
        if (!described->systemBase.empty()) {
            // A system trigger is kept only when it is on this user's own schema.
            if (!described->tableName.empty()
                && sql::upperCase(described->tableName) != m_session.user())
                continue;
        } else {
            t->table = sql::upperCase(described->tableName);
        }
        // BEFORE is a prefix of the trigger type; INSTEAD OF is always per row even without FOR
        // EACH ROW.
        t->before = described->triggerType.rfind("BEFORE", 0) == 0;
        t->insteadOf = described->triggerType == "INSTEAD OF";
        t->rowLevel = t->insteadOf || described->triggerType.find("EACH ROW") != std::string::npos;
        const std::string events = sql::upperCase(described->triggeringEvent);
        // The events are found as substrings, so "INSERT OR UPDATE" sets both flags.
        t->onInsert = events.find("INSERT") != std::string::npos;
        t->onUpdate = events.find("UPDATE") != std::string::npos;
        t->onDelete = events.find("DELETE") != std::string::npos;
        t->updateOf = updateOfColumns(described->description);
        t->valid = unit->valid;
        t->body = described->body;
        t->when = described->whenClause;
        t->newName = described->newName;
        t->oldName = described->oldName;
        m_triggers.push_back(std::move(t));
    }
    m_generation = generation;
}

// Returns whether the table has any trigger, whatever its event. Records the SET columns for the
// firing calls, recompiles invalid triggers that would fire, and throws ORA-04098 if that fails.
// It then installs the SQLite triggers before the statement runs.
bool Triggers::prepare(
    const std::string &table, StatementKind kind, const std::vector<std::string> &setColumns)
{
    load();
    m_setColumns[table] = setColumns;
    bool any = false;
    for (const auto &t : m_triggers) {
        if (t->table != table)
            continue;
        any = true;
        // An invalid trigger is compiled again before it would fire.
        if (!t->valid && t->firesOn(kind, setColumns)) {
            if (!plsql::Interpreter(m_session.plsql())
                     .recompile(t->owner, t->name, plsql::UnitType::Trigger))
                throw oraFail(4098, t->owner + "." + t->name);
            t->valid = true;
        }
        // What its body changes is made ready before the change runs.
        if (t->rowLevel)
            prepareColumnRules(m_session, t->name);
    }
    syncSqliteTriggers(table);
    // So are the row triggers of the tables a row trigger's body changes (and theirs in turn):
    // SQLite cannot make them while the change runs, and the body would wait on its own session.
    std::set<std::string> synced { table };
    std::vector<std::string> pending { table };
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        for (const auto &t : std::vector<std::shared_ptr<Trigger>>(m_triggers)) {
            if (t->table != current || !t->rowLevel)
                continue;
            for (const std::string &written : tablesOfUnit(m_session, t->name))
                if (synced.insert(written).second) {
                    syncSqliteTriggers(written);
                    pending.push_back(written);
                }
        }
    }
    return any;
}

// Builds the CREATE TEMP TRIGGER text for every needed kind. If the same text is installed and the
// right number of QD_TRG_<table>_xx triggers still exists, nothing changes. Otherwise all nine are
// dropped and the needed ones re-created.
void Triggers::syncSqliteTriggers(const std::string &table)
{
    sqlite3 *db = m_session.db();
    std::vector<std::string> columns;
    std::string texts;
    int count = 0;
    const std::string prefix = "QD_TRG_" + table + "_";
    for (const SqliteKind &k : sqliteKinds) {
        const bool wanted = std::any_of(m_triggers.begin(), m_triggers.end(), [&](const auto &t) {
            const bool onEvent = k.event == StatementKind::Insert ? t->onInsert
                : k.event == StatementKind::Update                ? t->onUpdate
                                                                  : t->onDelete;
            return t->table == table && t->rowLevel && t->insteadOf == k.insteadOf
                && t->before == k.before && onEvent;
        });
        if (!wanted)
            continue;
        // Read at most once, and only when some kind is needed.
        if (columns.empty())
            for (const auto &r : rows(db, "PRAGMA main.table_info(" + sql::quoteName(table) + ")"))
                columns.push_back(r[1]);
        const bool hasOld = k.event != StatementKind::Insert;
        const bool hasNew = k.event != StatementKind::Delete;
        // The arguments are the table, the suffix, every column's old value and then every
        // column's new value, with NULL for the side an event lacks. For T(A, B) on AU that is
        // 'T', 'AU', old A, old B, new A, new B; fireRow splits them at the half.
        std::string args = sql::quoteLiteral(table) + ", '" + k.suffix + "'";
        for (const std::string &c : columns)
            args += hasOld ? ", old." + sql::quoteName(c) : std::string(", NULL");
        for (const std::string &c : columns)
            args += hasNew ? ", new." + sql::quoteName(c) : std::string(", NULL");
        const std::string target = "main." + sql::quoteName(table);
        // SQLite takes no qualified name inside a trigger's body.
        const std::string bodyTarget = sql::quoteName(table);
        std::string text = "CREATE TEMP TRIGGER " + sql::quoteName(prefix + k.suffix) + " "
            + (k.insteadOf     ? "INSTEAD OF "
                    : k.before ? "BEFORE "
                               : "AFTER ")
            + (k.event == StatementKind::Insert        ? "INSERT"
                    : k.event == StatementKind::Update ? "UPDATE"
                                                       : "DELETE")
            + " ON " + target + " FOR EACH ROW ";
        // The function's result is unused here; an error it raises aborts the statement.
        if (!k.before) {
            // After the change, or in its place for a view.
            text += "BEGIN SELECT QD_FIRE_ROW(" + args + "); END";
        } else if (k.event == StatementKind::Delete) {
            text += "BEGIN SELECT QD_FIRE_ROW(" + args + "); END";
        } else {
            // The row as the triggers left :new is written in place of SQLite's.
            std::string values, sets, names;
            for (size_t i = 0; i < columns.size(); ++i) {
                const std::string v = "QD_TRIGGER_NEW(" + std::to_string(i) + ")";
                names += (i ? ", " : "") + sql::quoteName(columns[i]);
                values += (i ? ", " : "") + v;
                sets += (i ? ", " : "") + sql::quoteName(columns[i]) + " = " + v;
            }
            // QD_FIRE_ROW returns 1 only when a body changed :new. Then the row is written from
            // QD_TRIGGER_NEW, its rowid recorded by QD_TRIGGER_REWRITTEN, and RAISE(IGNORE) drops
            // SQLite's own change. With 0 the body is skipped and SQLite's row goes in unchanged.
            text += "WHEN QD_FIRE_ROW(" + args + ") BEGIN "
                + (k.event == StatementKind::Insert ? "INSERT INTO " + bodyTarget + " (" + names
                            + ") VALUES (" + values + "); SELECT QD_TRIGGER_REWRITTEN("
                            + sql::quoteLiteral(table) + ", last_insert_rowid()); "
                                                    : "UPDATE " + bodyTarget + " SET " + sets
                            + " WHERE rowid = old.rowid; SELECT QD_TRIGGER_REWRITTEN("
                            + sql::quoteLiteral(table) + ", old.rowid); ")
                + "SELECT RAISE(IGNORE); END";
        }
        texts += text + ";\n";
        ++count;
    }
    // Installed triggers go with their table when it is dropped or rebuilt.
    const auto present = rows(db,
        "SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' AND name LIKE ?1",
        { prefix + "__" });
    const bool intact = !present.empty() && present[0][0] == std::to_string(count);
    const auto installed = m_installed.find(table);
    // With no triggers needed and none present, nothing is dropped or re-created.
    if (intact && (count == 0 || (installed != m_installed.end() && installed->second == texts))) {
        m_installed[table] = texts;
        return;
    }
    for (const SqliteKind &k : sqliteKinds)
        sqlite3_exec(db,
            ("DROP TRIGGER IF EXISTS temp." + sql::quoteName(prefix + k.suffix)).c_str(), nullptr,
            nullptr, nullptr);
    // SQLite fires a table's triggers in the order they were made: the row triggers come before
    // the checks of the column rules, which must see the row a BEFORE trigger wrote (its key
    // from a sequence), not the one it replaced. So the checks are made again after them.
    m_session.columnRules().forget(table);
    if (!texts.empty())
        m_session.write(texts.c_str());
    m_installed[table] = texts;
    m_session.columnRules().prepare({}, table);
}

// Whether a view has an INSTEAD OF trigger, after reloading the list.
bool Triggers::hasInsteadOf(const std::string &view)
{
    load();
    return std::any_of(m_triggers.begin(), m_triggers.end(),
        [&](const auto &t) { return t->insteadOf && t->table == view; });
}

std::optional<Triggers::DdlEvent> Triggers::ddlEventOf(
    const sql::Translation &t, std::string_view text)
{
    // Maps the statement kind to its event word, then reads the text for the object. For "CREATE
    // OR REPLACE PACKAGE BODY HR.PKG" this gives type PACKAGE BODY, owner HR and name PKG. It
    // returns nothing when the first token is not the event word, such as an Other statement not
    // starting with TRUNCATE.
    DdlEvent e;
    switch (t.kind) {
    case StatementKind::CreateTable:
    case StatementKind::CreateView:
    case StatementKind::CreateIndex:
    case StatementKind::CreateSequence:
    case StatementKind::CreateOther:
        e.event = "CREATE";
        break;
    case StatementKind::Drop:
    case StatementKind::DropSequence:
        e.event = "DROP";
        break;
    case StatementKind::Alter:
        e.event = "ALTER";
        break;
    case StatementKind::Other:
        e.event = !t.commentTable.empty() ? "COMMENT" : "TRUNCATE";
        break;
    default:
        return std::nullopt;
    }
    std::vector<plsql::Token> tokens;
    try {
        tokens = plsql::tokenize(text, 16);
    } catch (...) {
        return std::nullopt;
    }
    size_t k = 0;
    const auto at = [&](size_t i, const char *w) { return i < tokens.size() && tokens[i].is(w); };
    if (!at(0, e.event.c_str()))
        return std::nullopt;
    ++k;
    // COMMENT ON COLUMN HR.EMP.SAL gathers HR, EMP, SAL, drops SAL as the column, and reports
    // table EMP owned by HR.
    if (e.event == "COMMENT") {
        // COMMENT ON TABLE [owner.]t | COLUMN [owner.]t.c: the event is about the table.
        const bool column = at(k + 1, "COLUMN");
        k += 2;
        std::vector<std::string> parts;
        for (; k < tokens.size()
             && (tokens[k].kind == plsql::Token::Kind::Name
                 || tokens[k].kind == plsql::Token::Kind::QuotedName);
             k += 2) {
            parts.push_back(tokens[k].text);
            if (!at(k + 1, "."))
                break;
        }
        if (column && !parts.empty())
            parts.pop_back();
        if (parts.empty())
            return std::nullopt;
        e.objectType = "TABLE";
        e.objectName = parts.back();
        if (parts.size() > 1)
            e.objectOwner = parts[parts.size() - 2];
        return e;
    }
    if (at(k, "OR") && at(k + 1, "REPLACE"))
        k += 2;
    // Modifiers between the verb and the object type carry no event data and are skipped.
    while (at(k, "FORCE") || at(k, "NOFORCE") || at(k, "EDITIONABLE") || at(k, "NONEDITIONABLE")
        || at(k, "PUBLIC") || at(k, "UNIQUE") || at(k, "BITMAP") || at(k, "GLOBAL")
        || at(k, "TEMPORARY"))
        ++k;
    if (k >= tokens.size() || tokens[k].kind != plsql::Token::Kind::Name)
        return std::nullopt;
    e.objectType = tokens[k++].text;
    if ((e.objectType == "PACKAGE" || e.objectType == "TYPE") && at(k, "BODY"))
        e.objectType += " BODY", ++k;
    else if (e.objectType == "MATERIALIZED" && at(k, "VIEW"))
        e.objectType += " VIEW", ++k;
    // ALTER SESSION and ALTER SYSTEM name no dictionary object, so they raise no event.
    if (e.objectType == "SESSION" || e.objectType == "SYSTEM")
        return std::nullopt;
    // With no name token the event is still returned, with an empty name.
    if (k < tokens.size()
        && (tokens[k].kind == plsql::Token::Kind::Name
            || tokens[k].kind == plsql::Token::Kind::QuotedName)) {
        e.objectName = tokens[k].text;
        if (at(k + 1, ".") && k + 2 < tokens.size()) {
            e.objectOwner = e.objectName;
            e.objectName = tokens[k + 2].text;
        }
    }
    return e;
}

namespace {

// The event attribute functions of a system trigger's body as the event's values.
std::string rewriteEventAttributes(
    const std::string &text, const Triggers::DdlEvent &e, const std::string &user)
{
    const std::vector<plsql::Token> tokens = plsql::tokenize(text);
    std::string out;
    size_t copied = 0;
    for (size_t i = 0; i < tokens.size() && tokens[i].kind != plsql::Token::Kind::End; ++i) {
        const plsql::Token &t = tokens[i];
        if (t.kind != plsql::Token::Kind::Name || (i > 0 && tokens[i - 1].is(".")))
            continue;
        const std::string *value = t.is("ORA_SYSEVENT") ? &e.event
            : t.is("ORA_DICT_OBJ_NAME")                 ? &e.objectName
            : t.is("ORA_DICT_OBJ_TYPE")                 ? &e.objectType
            : t.is("ORA_DICT_OBJ_OWNER")                ? &e.objectOwner
            : t.is("ORA_LOGIN_USER")                    ? &user
                                                        : nullptr;
        if (!value)
            continue;
        out += text.substr(copied, t.offset - copied) + sql::quoteLiteral(*value);
        copied = t.endOffset;
    }
    return out + text.substr(copied);
}

} // namespace

// Returns false while a DDL trigger already runs, so DDL inside a trigger body fires none, and
// when none matches. Matching triggers have the same timing, list the event or DDL, and are not
// the object the statement is about.
bool Triggers::fireDdl(const DdlEvent &event, bool before)
{
    if (m_firingDdl)
        return false;
    load();
    std::vector<std::shared_ptr<Trigger>> firing;
    for (const auto &t : m_triggers)
        if (t->before == before && !t->insteadOf
            && !(event.objectType == "TRIGGER" && event.objectName == t->name)
            && std::any_of(t->systemEvents.begin(), t->systemEvents.end(),
                [&](const std::string &w) { return w == event.event || w == "DDL"; }))
            firing.push_back(t);
    if (firing.empty())
        return false;
    // Clears m_firingDdl on every exit, including a thrown error.
    struct Firing {
        bool &flag;
        ~Firing() { flag = false; }
    } guard { m_firingDdl };
    m_firingDdl = true;
    DdlEvent e = event;
    // An unqualified object is taken as the session user's.
    if (e.objectOwner.empty())
        e.objectOwner = m_session.user();
    for (const auto &t : firing) {
        try {
            if (!t->valid) {
                if (!plsql::Interpreter(m_session.plsql())
                         .recompile(t->owner, t->name, plsql::UnitType::Trigger))
                    throw oraFail(4098, t->owner + "." + t->name);
                t->valid = true;
            }
            std::vector<plsql::Bind> none;
            plsql::Interpreter(m_session.plsql())
                .executeTrigger(t->owner + "." + t->name,
                    rewriteEventAttributes(t->body, e, m_session.user()), none);
        } catch (const sql::OraError &error) {
            // The trigger runs as recursive SQL of the statement.
            throw sql::OraError(
                604, "ORA-00604: error occurred at recursive SQL level 1\n" + error.text);
        }
    }
    return true;
}

// Runs the statement-level triggers of this timing that fire for the event and the recorded SET
// columns. They get no row and no binds.
void Triggers::fireStatementTriggers(const std::string &table, StatementKind kind, bool before)
{
    const std::vector<std::string> &set = m_setColumns[table];
    for (const auto &t : std::vector<std::shared_ptr<Trigger>>(m_triggers))
        if (t->table == table && !t->rowLevel && t->before == before && t->firesOn(kind, set))
            run(*t, kind, nullptr);
}

// kind is the suffix passed by the SQLite trigger. Returns true only when a BEFORE INSERT or
// UPDATE body changed :new, which makes that trigger's WHEN clause true.
bool Triggers::fireRow(
    const std::string &table, const std::string &kind, int argc, sqlite3_value **argv)
{
    const bool before = kind[0] == 'B';
    const bool insteadOf = kind[0] == 'I';
    const StatementKind event = eventOf(kind[1]);
    const std::vector<std::string> &set = m_setColumns[table];
    std::vector<std::shared_ptr<Trigger>> firing;
    for (const auto &t : m_triggers)
        if (t->table == table && t->rowLevel && t->insteadOf == insteadOf && t->before == before
            && t->firesOn(event, set))
            firing.push_back(t);
    if (firing.empty())
        return false;
    // An INSTEAD OF row is counted for takeRewritten even though SQLite changes nothing.
    if (insteadOf) // the row the trigger stood in for counts as changed
        ++m_rewritten[table].first;
    Row row;
    const size_t n = static_cast<size_t>(argc) / 2;
    for (const auto &r :
        rows(m_session.db(), "PRAGMA main.table_info(" + sql::quoteName(table) + ")")) {
        row.columns.push_back(sql::upperCase(r[1]));
        const std::string type = sql::upperCase(r[2]);
        // Bind types come from the declared type prefix: "NUMBER(10,2)" or "INTEGER" is Float,
        // "DATE" is Date, "VARCHAR2(20)" is String.
        row.types.push_back(type.rfind("DATE", 0) == 0 ? plsql::BindType::Date
                : type.rfind("NUMBER", 0) == 0 || type.rfind("INT", 0) == 0
                    || type.rfind("FLOAT", 0) == 0
                ? plsql::BindType::Float
                : plsql::BindType::String);
    }
    // The installed trigger passes old and new values for the columns it was built with; a
    // different column count now means they no longer line up.
    if (row.columns.size() != n) // the table changed under its trigger
        throw oraFail(4098, m_session.user() + "." + table);
    for (size_t i = 0; i < n; ++i) {
        const bool date = row.types[i] == plsql::BindType::Date;
        row.oldValues.push_back(toValue(argv[i], date));
        row.newValues.push_back(toValue(argv[n + i], date));
    }
    // Marks the table as mutating while its bodies run, except for INSTEAD OF. It unmarks the
    // table only if this call added it, so a nested firing on the same table leaves the outer
    // mark.
    struct Mutating {
        std::set<std::string> &set;
        std::string table;
        bool added;
        ~Mutating()
        {
            if (added)
                set.erase(table);
        }
    } mutating { m_mutating, table, !insteadOf && m_mutating.insert(table).second };
    for (const auto &t : firing)
        run(*t, event, &row);
    // table_info's sixth field is the primary key position. If the row goes on unchanged, a null
    // key column raises ORA-01400 on insert or ORA-01407 on update, naming "USER"."TABLE"."COL".
    if (before && event != StatementKind::Delete && !row.newChanged) {
        // The row goes on as SQLite had it: its key, which the column checks left to the
        // triggers, must be there.
        for (const auto &r :
            rows(m_session.db(), "PRAGMA main.table_info(" + sql::quoteName(table) + ")"))
            if (r.size() > 5 && r[5] != "0") {
                const auto at
                    = std::find(row.columns.begin(), row.columns.end(), sql::upperCase(r[1]));
                if (at != row.columns.end()
                    && row.newValues[static_cast<size_t>(at - row.columns.begin())].isNull())
                    throw oraFail(event == StatementKind::Update ? 1407 : 1400,
                        "\"" + m_session.user() + "\".\"" + table + "\".\"" + sql::upperCase(r[1])
                            + "\"");
            }
    }
    if (!before || event == StatementKind::Delete || !row.newChanged)
        return false;
    // The changed row waits for QD_TRIGGER_NEW, which reads the last pushed row;
    // QD_TRIGGER_REWRITTEN pops it.
    m_newRows.push_back(row.newValues);
    return true;
}

// False while a rewritten row is still pending. Otherwise it tells whether a plain BEFORE row
// trigger on the table fires for insert or update, using the recorded SET columns or none.
bool Triggers::beforeRowTriggersPending(const std::string &table, bool update) const
{
    if (!m_newRows.empty())
        return false;
    const auto set = m_setColumns.find(table);
    const std::vector<std::string> none;
    return std::any_of(m_triggers.begin(), m_triggers.end(), [&](const auto &t) {
        return t->table == table && t->rowLevel && t->before && !t->insteadOf
            && t->firesOn(update ? StatementKind::Update : StatementKind::Insert,
                set == m_setColumns.end() ? none : set->second);
    });
}

void Triggers::run(const Trigger &trigger, StatementKind event, Row *row)
{
    const std::vector<std::string> &set = m_setColumns[trigger.table];
    std::string block
        = rewriteTriggerText(trigger.body, false, event, set, trigger.newName, trigger.oldName);
    // Wrapped on the body's first line. For WHEN "new.sal > 0" the block becomes BEGIN IF :QDN_
    // followed by sal > 0 THEN <body>, a newline, and END IF; END;.
    if (!trigger.when.empty())
        // On the body's first line, so that lines keep the numbers the trigger's block has.
        block = "BEGIN IF "
            + rewriteTriggerText(trigger.when, true, event, set, trigger.newName, trigger.oldName)
            + " THEN " + block + "\nEND IF; END;";
    std::vector<plsql::Bind> binds;
    // Each column gets a QDN_ bind with its new value and a QDO_ bind with its old value, named by
    // the upper-cased column.
    if (row) {
        for (size_t i = 0; i < row->columns.size(); ++i) {
            plsql::Bind b;
            b.type = row->types[i];
            b.name = "QDN_" + row->columns[i];
            b.value = row->newValues[i];
            binds.push_back(b);
            b.name = "QDO_" + row->columns[i];
            b.value = row->oldValues[i];
            binds.push_back(b);
        }
    }
    try {
        plsql::Interpreter interpreter(m_session.plsql());
        interpreter.executeTrigger(trigger.owner + "." + trigger.name, block, binds);
    } catch (const sql::OraError &e) {
        // Offsets would point into the trigger, not the client's statement.
        throw sql::OraError(e.code,
            e.text + "\nORA-04088: error during execution of trigger '" + trigger.owner + "."
                + trigger.name + "'");
    }
    // Only BEFORE row triggers can change the row SQLite writes.
    if (!row || !trigger.before)
        return;
    for (const plsql::Bind &b : binds) {
        // Only :new binds the body assigned are copied back. An assignment of an equal value (by
        // sameValue) leaves newChanged false, so SQLite's own row stands.
        if (!b.assigned || b.name.rfind("QDN_", 0) != 0)
            continue;
        const auto at = std::find(row->columns.begin(), row->columns.end(), b.name.substr(4));
        const size_t i = static_cast<size_t>(at - row->columns.begin());
        if (at != row->columns.end() && !sameValue(row->newValues[i], b.value)) {
            row->newValues[i] = b.value;
            row->newChanged = true;
        }
    }
}

// Returns and clears the table's count of rewritten or INSTEAD OF rows, with the last recorded
// rowid through lastRowid (0 when none). It also discards the rowid list, so takeRewrittenRowids
// must be called first to get it.
int64_t Triggers::takeRewritten(const std::string &table, int64_t &lastRowid)
{
    m_rewrittenRowids.erase(table);
    const auto found = m_rewritten.find(table);
    if (found == m_rewritten.end()) {
        lastRowid = 0;
        return 0;
    }
    const auto [count, rowid] = found->second;
    m_rewritten.erase(found);
    lastRowid = rowid;
    return count;
}

// Moves out the rowids QD_TRIGGER_REWRITTEN recorded for the table, in order, and forgets them.
std::vector<int64_t> Triggers::takeRewrittenRowids(const std::string &table)
{
    const auto found = m_rewrittenRowids.find(table);
    if (found == m_rewrittenRowids.end())
        return {};
    std::vector<int64_t> rowids = std::move(found->second);
    m_rewrittenRowids.erase(found);
    return rowids;
}

// Entry point of QD_FIRE_ROW. A two-letter kind is required, or the call fails with ORA-00909. An
// OraError becomes the SQL error text, so the statement fails with it, and any other exception is
// reported as ORA-00600.
void Triggers::fireRowFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *self = static_cast<Triggers *>(sqlite3_user_data(ctx));
    if (argc < 2) {
        sqlite3_result_error(ctx, "ORA-00909: invalid number of arguments", -1);
        return;
    }
    if (self->m_quiet)
        return sqlite3_result_int(ctx, 0);
    const auto *table = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const auto *kind = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    try {
        if (!table || !kind || std::string_view(kind).size() != 2)
            throw oraFail(909);
        const bool rewrite = self->fireRow(table, kind, argc - 2, argv + 2);
        sqlite3_result_int(ctx, rewrite ? 1 : 0);
    } catch (const sql::OraError &e) {
        sqlite3_result_error(ctx, e.text.c_str(), static_cast<int>(e.text.size()));
    } catch (const std::exception &e) {
        const std::string text = oraFail(600, e.what()).text;
        sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
    }
}

// QD_TRIGGER_NEW(i) gives column i of the pending rewritten row; with no pending row or an index
// out of range it gives NULL.
void Triggers::newValueFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *self = static_cast<Triggers *>(sqlite3_user_data(ctx));
    const int64_t i = sqlite3_value_int64(argv[0]);
    if (self->m_newRows.empty() || i < 0
        || static_cast<size_t>(i) >= self->m_newRows.back().size()) {
        sqlite3_result_null(ctx);
        return;
    }
    resultValue(ctx, self->m_newRows.back()[static_cast<size_t>(i)]);
}

// QD_TRIGGER_REWRITTEN(table, rowid) runs after the row is written. It pops the consumed row,
// counts it for the table, keeps its rowid as the last one and appends it to the table's list.
void Triggers::rewrittenFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *self = static_cast<Triggers *>(sqlite3_user_data(ctx));
    if (!self->m_newRows.empty())
        self->m_newRows.pop_back();
    const auto *table = sqlite3_value_text(argv[0]);
    auto &entry = self->m_rewritten[table ? reinterpret_cast<const char *>(table) : ""];
    ++entry.first;
    entry.second = sqlite3_value_int64(argv[1]);
    self->m_rewrittenRowids[table ? reinterpret_cast<const char *>(table) : ""].push_back(
        entry.second);
    sqlite3_result_null(ctx);
}

// Raises ORA-04080 for an unknown trigger. It commits, then adds or removes the name in the
// disabled table. INSERT OR IGNORE keeps a second disable harmless, and load() notices the change
// through its generation.
void Triggers::setEnabled(Session &session, const std::string &name, bool enabled)
{
    sqlite3 *db = session.db();
    if (rows(db,
            "SELECT 1 FROM main.QDSI_UNITS WHERE TYPE = 'TRIGGER' AND OWNER = ?1 AND NAME = ?2",
            { session.user(), name })
            .empty())
        throw oraFail(4080, name);
    session.commit();
    const std::string table = std::string("main.") + disabledTable;
    session.write(("CREATE TABLE IF NOT EXISTS " + table + " (NAME TEXT PRIMARY KEY)").c_str());
    const std::string change = enabled
        ? "DELETE FROM " + table + " WHERE NAME = " + sql::quoteLiteral(name)
        : "INSERT OR IGNORE INTO " + table + " (NAME) VALUES (" + sql::quoteLiteral(name) + ")";
    session.write(change.c_str());
}

// Drops each of the user's triggers whose described table, upper-cased, equals the given name;
// units that fail to load or describe are kept.
void Triggers::dropTableTriggers(Session &session, const std::string &table)
{
    // The server drops a table's triggers with it.
    for (const auto &r :
        rows(session.db(), "SELECT NAME FROM main.QDSI_UNITS WHERE TYPE = 'TRIGGER' AND OWNER = ?1",
            { session.user() })) {
        const auto unit = session.plsql().loadUnit(session.user(), r[0], plsql::UnitType::Trigger);
        const auto described = unit ? plsql::describeTrigger(*unit) : std::nullopt;
        if (described && sql::upperCase(described->tableName) == table)
            session.plsql().dropUnit(session.user(), r[0], plsql::UnitType::Trigger);
    }
}

// A database without the disabled table has no disabled triggers.
bool Triggers::isDisabled(sqlite3 *db, const std::string &database, const std::string &name)
{
    if (!hasTable(db, database, disabledTable))
        return false;
    return !rows(db,
        "SELECT 1 FROM " + quoteSqlName(database) + "." + disabledTable + " WHERE NAME = ?1",
        { name })
                .empty();
}

} // namespace qdsi::engine
