#pragma once

// The rows of a query that a PL/SQL cursor reads one fetch at a time. A host that can step its
// queries hands out rows as they are fetched, so opening a cursor over a large result costs
// nothing yet and a fetch reads one row; the fallback reads every row at once.

#include "plsql/Value.h"

#include <string>
#include <vector>

namespace qdsi::plsql {

struct SqlResult;

class QueryRows {
public:
    virtual ~QueryRows() = default;
    // Select-list names, upper case.
    virtual const std::vector<std::string> &columns() const = 0;
    // The next row; false once the rows are used up. Throws sql::OraError.
    virtual bool next(std::vector<Value> &row) = 0;
};

// Rows already read whole.
class BufferedRows : public QueryRows {
public:
    explicit BufferedRows(SqlResult result);
    const std::vector<std::string> &columns() const override { return m_columns; }
    bool next(std::vector<Value> &row) override;

private:
    std::vector<std::string> m_columns;
    std::vector<std::vector<Value>> m_rows;
    size_t m_next = 0;
};

} // namespace qdsi::plsql
