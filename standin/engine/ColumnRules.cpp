#include "engine/ColumnRules.h"

#include "engine/ConstraintNames.h"
#include "engine/Session.h"
#include "engine/SessionQuery.h"
#include "engine/Triggers.h"
#include "sql/ColumnRules.h"
#include "sql/Lexer.h"

#include <utility>
#include <vector>

namespace qdsi::engine {

namespace {

bool temporaryTriggerExists(Session &session, const std::string &name)
{
    SessionQuery q(
        session, "SELECT 1 FROM temp.sqlite_master WHERE type = 'trigger' AND name = ?1");
    q.text(1, name);
    return q.step();
}

// A value a row holds that its column stores otherwise, made what it stores right after the row
// is written, quietly, so that the stored triggers see no update: text in a DATE column in the
// session's date format becomes the date it names, and a value the statement did not convert
// (a column's DEFAULT, a value a BEFORE row trigger assigned) is padded or rounded as its
// CHAR or NUMBER(p,s) column stores it. (A temporary trigger's body names its table without
// the schema, so only the session's own tables get it.) `columns`: name, QD_STORE form ("" for
// a DATE column).
std::string storedFormConversion(const std::string &target, const std::string &table,
    const std::string &stem, const std::vector<std::pair<std::string, std::string>> &columns)
{
    std::string dates, stored, sets, names;
    for (const auto &[name, form] : columns) {
        const std::string c = sql::quoteName(name);
        if (form.empty()) {
            dates += (dates.empty() ? "" : ", ") + ("NEW." + c);
            sets += (sets.empty() ? "" : ", ") + c + " = QD_TODATE(" + c + ")";
        } else {
            const std::string value = "QD_STORE(" + sql::quoteLiteral(form) + ", ";
            stored += " OR NEW." + c + " IS NOT " + value + "NEW." + c + ")";
            sets += (sets.empty() ? "" : ", ") + c + " = " + value + c + ")";
        }
        names += (names.empty() ? "" : ", ") + c;
    }
    const std::string when = dates.empty() ? "0" : "NOT QD_ALLDATES(" + dates + ")";
    const std::string body = " FOR EACH ROW WHEN " + when + stored
        + " BEGIN SELECT QD_QUIET_TRIGGERS(1); UPDATE " + sql::quoteName(table) + " SET " + sets
        + " WHERE rowid = NEW.rowid; SELECT QD_QUIET_TRIGGERS(0); END;\n";
    return "CREATE TEMP TRIGGER " + sql::quoteName(stem + "_AI") + " AFTER INSERT ON " + target
        + body + "CREATE TEMP TRIGGER " + sql::quoteName(stem + "_AU") + " AFTER UPDATE OF " + names
        + " ON " + target + body;
}

// Another schema's table: a temporary trigger's body cannot name it, so a value the statement
// did not convert (its column's DEFAULT) cannot be made what the column stores after the write.
// Such a row is refused instead of being stored as given (an UPDATE writes only the values its
// SET converted: the table's own triggers do not fire for another schema). `columns` as above;
// the check is named `stem`_SI.
std::string unconvertedValueCheck(const std::string &target, const std::string &stem,
    const std::vector<std::pair<std::string, std::string>> &columns)
{
    std::string dates, stored;
    for (const auto &[name, form] : columns) {
        const std::string c = "NEW." + sql::quoteName(name);
        if (form.empty())
            dates += (dates.empty() ? "" : ", ") + c;
        else
            stored += " OR " + c + " IS NOT QD_STORE(" + sql::quoteLiteral(form) + ", " + c + ")";
    }
    const std::string when = (dates.empty() ? "0" : "NOT QD_ALLDATES(" + dates + ")") + stored;
    return "CREATE TEMP TRIGGER " + sql::quoteName(stem + "_SI") + " BEFORE INSERT ON " + target
        + " FOR EACH ROW WHEN " + when + " BEGIN SELECT RAISE(ABORT, "
        + sql::quoteLiteral("ORA-03001: unimplemented feature: a default value of another "
                            "schema's column that the column stores otherwise")
        + "); END;\n";
}

// A unique key of several columns refuses a second row with the same values beside nulls
// (SQLite takes such rows, its NULLs being distinct), as the server does unless every column
// of the key is null. One check a key and event, named `stem`_Q<n>I / _Q<n>U.
std::string compositeKeyChecks(Session &session, const std::string &schema,
    const std::string &table, const std::string &target, const std::string &owner,
    const std::string &stem, std::vector<std::string> &names)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> keys; // index, columns
    {
        SessionQuery q(session,
            "PRAGMA " + sql::quoteName(schema) + ".index_list(" + sql::quoteName(table) + ")");
        while (q.step())
            if (q.integerAt(2) == 1 && q.integerAt(4) == 0)
                keys.push_back({ q.textAt(1), {} });
    }
    std::string text;
    int n = 0;
    for (auto &[index, columns] : keys) {
        bool plain = true;
        {
            SessionQuery q(session,
                "PRAGMA " + sql::quoteName(schema) + ".index_info(" + sql::quoteName(index) + ")");
            while (q.step()) {
                plain = plain && q.integerAt(1) >= 0;
                columns.push_back(q.textAt(2));
            }
        }
        if (!plain || columns.size() < 2)
            continue;
        std::string detail, someNull, allNull, same;
        for (const std::string &c : columns) {
            const std::string column = sql::quoteName(c);
            detail += (detail.empty() ? "" : ", ") + table + "." + c;
            someNull += (someNull.empty() ? "" : " OR ") + ("NEW." + column + " IS NULL");
            allNull += (allNull.empty() ? "" : " AND ") + ("NEW." + column + " IS NULL");
            same += " AND " + column + " IS NEW." + column;
        }
        const std::string name = uniqueConstraintName(session.db(), detail, schema);
        const std::string message
            = "ORA-00001: unique constraint (" + owner + "." + name + ") violated";
        const std::string when = " FOR EACH ROW WHEN (" + someNull + ") AND NOT (" + allNull
            + ") AND EXISTS (SELECT 1 FROM " + target + " WHERE rowid IS NOT NEW.rowid" + same
            + ") BEGIN SELECT RAISE(ABORT, " + sql::quoteLiteral(message) + "); END;\n";
        ++n;
        std::string columnList;
        for (const std::string &c : columns)
            columnList += (columnList.empty() ? "" : ", ") + sql::quoteName(c);
        const std::string insertName = stem + "_Q" + std::to_string(n) + "I";
        const std::string updateName = stem + "_Q" + std::to_string(n) + "U";
        text += "CREATE TEMP TRIGGER " + sql::quoteName(insertName) + " BEFORE INSERT ON " + target
            + when + "CREATE TEMP TRIGGER " + sql::quoteName(updateName) + " BEFORE UPDATE OF "
            + columnList + " ON " + target + when;
        names.push_back(insertName);
        names.push_back(updateName);
    }
    return text;
}

} // namespace

void ColumnRules::prepare(const std::string &database, const std::string &table)
{
    const std::string schema = database.empty() ? std::string("main") : database;
    const std::string key = sql::upperCase(schema) + "." + sql::upperCase(table);
    Installed &installed = m_installed[key];
    const uint64_t version = Session::catalogueVersion();
    m_session.triggers().setQuiet(false); // after a conversion that failed half-way
    if (installed.catalogueVersion == version) {
        // A rollback takes back triggers made inside the transaction: make them again then.
        if (installed.insertName.empty() || temporaryTriggerExists(m_session, installed.insertName))
            return;
        m_session.write(installed.text.c_str());
        return;
    }
    Installed next;
    next.catalogueVersion = version;
    std::string realName;
    {
        SessionQuery q(m_session,
            "SELECT name FROM " + sql::quoteName(schema)
                + ".sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
        q.text(1, table);
        if (q.step())
            realName = q.textAt(0);
    }
    std::vector<std::string> checked, keys;
    std::vector<std::pair<std::string, std::string>> converted; // column, QD_STORE form
    std::string layout;
    if (!realName.empty()) {
        std::vector<std::pair<std::string, std::string>> columns;
        SessionQuery q(m_session,
            "PRAGMA " + sql::quoteName(schema) + ".table_info(" + sql::quoteName(realName) + ")");
        while (q.step()) {
            columns.emplace_back(q.textAt(1), q.textAt(2));
            if (q.integerAt(5) > 0)
                keys.push_back(q.textAt(1));
            if (sql::upperCase(q.textAt(2)).rfind("DATE", 0) == 0) {
                converted.emplace_back(q.textAt(1), std::string());
            } else {
                const sql::ColumnDescription type = sql::describeDeclaredType(q.textAt(2));
                if (type.dataType == 96 || type.dataType == 2)
                    if (const std::string form = sql::storeForm(type, sql::WrittenValue::Plain);
                        !form.empty())
                        converted.emplace_back(q.textAt(1), form);
            }
        }
        const std::string owner = database.empty() ? m_session.user() : sql::upperCase(database);
        layout = sql::columnRulesLayout(owner, realName, columns, checked, keys);
    }
    const std::string stem = "QD_COLS_" + sql::upperCase(schema) + "_" + sql::upperCase(realName);
    for (const char *suffix : { "_I", "_U", "_AI", "_AU", "_SI" })
        if (!installed.stem.empty())
            m_session.write(
                ("DROP TRIGGER IF EXISTS temp." + sql::quoteName(installed.stem + suffix)).c_str());
    for (const std::string &name : installed.triggers)
        m_session.write(("DROP TRIGGER IF EXISTS temp." + sql::quoteName(name)).c_str());
    const std::string target = sql::quoteName(schema) + "." + sql::quoteName(realName);
    if (!realName.empty()) {
        const std::string owner = database.empty() ? m_session.user() : sql::upperCase(database);
        const std::string keyChecks
            = compositeKeyChecks(m_session, schema, realName, target, owner, stem, next.triggers);
        if (!keyChecks.empty()) {
            next.insertName = next.triggers.front();
            next.text = keyChecks;
        }
    }
    if (!layout.empty()) {
        std::string values, names;
        for (const std::string &c : checked) {
            values += ", NEW." + sql::quoteName(c);
            names += (names.empty() ? "" : ", ") + sql::quoteName(c);
        }
        auto call = [&](const char *event) {
            return "BEGIN SELECT QD_COLUMN_RULES(" + sql::quoteLiteral(layout) + ", '" + event + "'"
                + values + "); END;\n";
        };
        next.insertName = stem + "_I";
        next.updateName = stem + "_U";
        next.text += "CREATE TEMP TRIGGER " + sql::quoteName(next.insertName) + " BEFORE INSERT ON "
            + target + " FOR EACH ROW " + call("I") + "CREATE TEMP TRIGGER "
            + sql::quoteName(next.updateName) + " BEFORE UPDATE OF " + names + " ON " + target
            + " FOR EACH ROW " + call("U");
        if (!converted.empty() && database.empty())
            next.text += storedFormConversion(target, realName, stem, converted);
        else if (!converted.empty())
            next.text += unconvertedValueCheck(target, stem, converted);
    }
    if (!next.text.empty())
        m_session.write(next.text.c_str());
    next.stem = stem;
    installed = std::move(next);
}

void ColumnRules::forget(const std::string &table)
{
    const auto found = m_installed.find("MAIN." + sql::upperCase(table));
    if (found == m_installed.end())
        return;
    if (!found->second.stem.empty())
        for (const char *suffix : { "_I", "_U", "_AI", "_AU", "_SI" })
            m_session.write(
                ("DROP TRIGGER IF EXISTS temp." + sql::quoteName(found->second.stem + suffix))
                    .c_str());
    for (const std::string &name : found->second.triggers)
        m_session.write(("DROP TRIGGER IF EXISTS temp." + sql::quoteName(name)).c_str());
    m_installed.erase(found);
}

} // namespace qdsi::engine
