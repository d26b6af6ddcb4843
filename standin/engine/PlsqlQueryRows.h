#pragma once

// A query of the PL/SQL interpreter stepped on the session's connection: each next() reads one
// row, so a cursor opened over a large result reads nothing until it is fetched from. Rows a
// cursor fetches take the session's test row delay and end with ORA-01013 on a break, as a
// client's fetch does.

#include "plsql/PlsqlHost.h"
#include "plsql/QueryRows.h"
#include "sql/Dialect.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qdsi::engine {

class Session;

class PlsqlQueryRows : public plsql::QueryRows {
public:
    // Prepares the translated query and binds its values. `paced`: rows take the session's
    // row delay (cursor fetches); a query read whole at once does not.
    PlsqlQueryRows(Session &session, const sql::Translation &translation,
        const std::vector<plsql::NamedValue> &binds, bool paced);
    ~PlsqlQueryRows() override;
    PlsqlQueryRows(const PlsqlQueryRows &) = delete;
    PlsqlQueryRows &operator=(const PlsqlQueryRows &) = delete;

    const std::vector<std::string> &columns() const override { return m_columns; }
    bool next(std::vector<plsql::Value> &row) override;

private:
    void finish();

    Session &m_session;
    sqlite3_stmt *m_stmt = nullptr; // null once the rows are used up or failed
    std::optional<sql::OraError> m_failure; // what ended the rows early, raised again
    std::vector<std::string> m_columns;
    std::vector<bool> m_dates;
    bool m_paced;
};

} // namespace qdsi::engine
