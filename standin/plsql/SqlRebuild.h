#pragma once

// An embedded SQL statement rebuilt as the server receives it: the PL/SQL names in it
// (variables, record fields, collection elements, client binds) become binds ":QDP1",
// ":QDP2", ... The executor gives each its current value; the compile check only has the
// statement parsed. One walker serves both, so the statement a unit's check parses is the one
// it runs.

#include "plsql/Ast.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qdsi::plsql {

// What the walker asks its caller about the names it meets. Each answer that takes tokens
// makes one bind, in the order the walker meets them.
class SqlNames {
public:
    virtual ~SqlNames() = default;
    // At a name followed by "( x )": whether it is an element of a collection variable. When it
    // is, `end` receives the index after the tokens the bind takes (i + 4, or more with the
    // ".field" parts after it).
    virtual bool element(const SqlText &sql, size_t i, size_t &end) = 0;
    // At a name that is not called and not after ".", with the dotted parts from it: how many
    // of them a PL/SQL value takes (0: the name is the statement's own and stays).
    virtual size_t variable(const SqlText &sql, size_t i, const Path &parts) = 0;
    // At a client bind, with the dotted parts from it: how many of them the bind takes (1 or
    // more).
    virtual size_t bind(const SqlText &sql, size_t i, const Path &parts) = 0;
};

struct RebuiltSql {
    std::string text;
    std::vector<size_t> at; // where each token starts in the text (a bound token: its bind)
    int binds = 0;
};

RebuiltSql rebuildSql(const SqlText &sql, SqlNames &names);

// The out-bind of the k-th RETURNING target (from 1), as the rebuilt text names it.
std::string returningBindName(int k);

} // namespace qdsi::plsql
