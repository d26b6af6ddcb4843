/*
 * Keeps a query result that was read whole and hands out one row per next(). The host's default
 * openQuery builds one by running the query through executeSql.
 */
#include "plsql/QueryRows.h"

#include "plsql/PlsqlHost.h"

namespace qdsi::plsql {

BufferedRows::BufferedRows(SqlResult result)
    : m_columns(std::move(result.columns))
    , m_rows(std::move(result.rows))
{
}

bool BufferedRows::next(std::vector<Value> &row)
{
    if (m_next >= m_rows.size())
        return false;
    // The row is moved out, so each row is handed over only once.
    row = std::move(m_rows[m_next++]);
    return true;
}

std::unique_ptr<QueryRows> PlsqlHost::openQuery(
    const std::string &oracleSql, const std::vector<NamedValue> &binds)
{
    return std::make_unique<BufferedRows>(executeSql(oracleSql, binds));
}

SqlCheck PlsqlHost::checkSql(const std::string &)
{
    return {};
}

} // namespace qdsi::plsql
