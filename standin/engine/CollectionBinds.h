#pragma once

// A PL/SQL collection that a statement of the interpreter reads as rows through TABLE(v): the
// interpreter binds it with its type (`plsql::NamedValue::collection`). While a CollectionBinds
// lives, such a bind holds the collection's stored text, and the session's translations read
// TABLE(:name) through the table-valued function of its type (see CollectionRows), as
// TABLE(f()) reads the collection a function returns. A collection type declared in PL/SQL
// gets a type of its own for this, never stored: its elements' columns are named after the
// record's fields, or COLUMN_VALUE.

#include "plsql/PlsqlHost.h"
#include "sql/Dialect.h"

#include <map>
#include <string>
#include <vector>

namespace qdsi::engine {

class Session;

class CollectionBinds {
public:
    // Throws OraError 22905 (or the lookup's error) for a collection of no known type.
    CollectionBinds(Session &session, const std::vector<plsql::NamedValue> &binds);
    ~CollectionBinds();
    CollectionBinds(const CollectionBinds &) = delete;
    CollectionBinds &operator=(const CollectionBinds &) = delete;

    // The binds with each collection as its stored text (the given ones when none is).
    const std::vector<plsql::NamedValue> &binds() const { return m_converted ? m_own : m_given; }
    // Throws OraError 932 when the statement uses a collection other than as TABLE(:name) (a
    // dynamic statement given one for a scalar), which would compare its stored text.
    void checkReadAsRows(const sql::Translation &translation) const;

private:
    Session &m_session;
    const std::vector<plsql::NamedValue> &m_given;
    std::vector<plsql::NamedValue> m_own;
    bool m_converted = false;
    std::map<std::string, std::string> m_outer; // the rows functions of an enclosing statement
};

} // namespace qdsi::engine
