#pragma once

// The rules of a table's declared column types (lengths, NUMBER precision, numbers in numeric
// columns), checked on every row a change writes: a temporary SQLite trigger of the connection
// per table and event calls QD_COLUMN_RULES with the row's new values. The triggers are made
// from the table's declared types when a change of the table is about to run, so columns added,
// dropped or renamed later are covered as they stand, in every schema the session writes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qdsi::engine {

class Session;

class ColumnRules {
public:
    explicit ColumnRules(Session &session)
        : m_session(session)
    {
    }

    // Before an INSERT, UPDATE or MERGE of `table` in the schema attached as `database` (empty:
    // the session's own): makes the connection's checking triggers match the table's columns.
    // Nothing is made for a view or an unknown name. Throws OraError.
    void prepare(const std::string &database, const std::string &table);

    // Before ALTER TABLE of the session's own `table`: its checks go (SQLite refuses to drop a
    // column a trigger names) and are made again at its next change.
    void forget(const std::string &table);

private:
    struct Installed {
        uint64_t catalogueVersion = 0;
        std::string stem; // of the triggers' names
        std::string insertName, updateName; // empty when the table has nothing to check
        std::vector<std::string> triggers; // every trigger made, by name
        std::string text; // the CREATE statements
    };

    Session &m_session;
    std::map<std::string, Installed> m_installed; // by DATABASE.TABLE, upper case
};

} // namespace qdsi::engine
