#include "engine/ColumnRules.h"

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

// Text written into a DATE column in the session's date format is stored as the date it
// names: right after the row is written, quietly, so that the stored triggers see no update.
// (A temporary trigger's body names its table without the schema, so only the session's own
// tables get it.)
std::string dateConversion(const std::string &target, const std::string &table,
    const std::string &stem, const std::vector<std::string> &dates)
{
    std::string values, sets, names;
    for (const std::string &d : dates) {
        const std::string c = sql::quoteName(d);
        values += (values.empty() ? "" : ", ") + ("NEW." + c);
        sets += (sets.empty() ? "" : ", ") + c + " = QD_TODATE(" + c + ")";
        names += (names.empty() ? "" : ", ") + c;
    }
    const std::string body = " FOR EACH ROW WHEN NOT QD_ALLDATES(" + values
        + ") BEGIN SELECT QD_QUIET_TRIGGERS(1); UPDATE " + sql::quoteName(table) + " SET " + sets
        + " WHERE rowid = NEW.rowid; SELECT QD_QUIET_TRIGGERS(0); END;\n";
    return "CREATE TEMP TRIGGER " + sql::quoteName(stem + "_AI") + " AFTER INSERT ON " + target
        + body + "CREATE TEMP TRIGGER " + sql::quoteName(stem + "_AU") + " AFTER UPDATE OF " + names
        + " ON " + target + body;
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
    std::vector<std::string> checked, dates, keys;
    std::string layout;
    if (!realName.empty()) {
        std::vector<std::pair<std::string, std::string>> columns;
        SessionQuery q(m_session,
            "PRAGMA " + sql::quoteName(schema) + ".table_info(" + sql::quoteName(realName) + ")");
        while (q.step()) {
            columns.emplace_back(q.textAt(1), q.textAt(2));
            if (q.integerAt(5) > 0)
                keys.push_back(q.textAt(1));
            if (sql::upperCase(q.textAt(2)).rfind("DATE", 0) == 0)
                dates.push_back(q.textAt(1));
        }
        const std::string owner = database.empty() ? m_session.user() : sql::upperCase(database);
        layout = sql::columnRulesLayout(owner, realName, columns, checked, keys);
    }
    const std::string stem = "QD_COLS_" + sql::upperCase(schema) + "_" + sql::upperCase(realName);
    for (const char *suffix : { "_I", "_U", "_AI", "_AU" })
        if (!installed.stem.empty())
            m_session.write(
                ("DROP TRIGGER IF EXISTS temp." + sql::quoteName(installed.stem + suffix)).c_str());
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
        const std::string target = sql::quoteName(schema) + "." + sql::quoteName(realName);
        next.insertName = stem + "_I";
        next.updateName = stem + "_U";
        next.text = "CREATE TEMP TRIGGER " + sql::quoteName(next.insertName) + " BEFORE INSERT ON "
            + target + " FOR EACH ROW " + call("I") + "CREATE TEMP TRIGGER "
            + sql::quoteName(next.updateName) + " BEFORE UPDATE OF " + names + " ON " + target
            + " FOR EACH ROW " + call("U");
        if (!dates.empty() && database.empty())
            next.text += dateConversion(target, realName, stem, dates);
        m_session.write(next.text.c_str());
    }
    next.stem = stem;
    installed = std::move(next);
}

void ColumnRules::forget(const std::string &table)
{
    const auto found = m_installed.find("MAIN." + sql::upperCase(table));
    if (found == m_installed.end())
        return;
    if (!found->second.stem.empty())
        for (const char *suffix : { "_I", "_U", "_AI", "_AU" })
            m_session.write(
                ("DROP TRIGGER IF EXISTS temp." + sql::quoteName(found->second.stem + suffix))
                    .c_str());
    m_installed.erase(found);
}

} // namespace qdsi::engine
