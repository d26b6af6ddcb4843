#pragma once

// PL/SQL values of object and collection types as the engine stores them: what a function
// returns to SQL, and what a block's collection gives a statement that reads it as rows.

#include "engine/ObjectTypes.h"
#include "plsql/Value.h"

namespace qdsi::engine {

// A record's fields as the object's attributes (in order), a table's elements in index order.
// A value that SQL built (a constructor called through SQL) arrives as the stored text itself.
// Throws OraError 932 for a value the type cannot hold.
ObjectValue plsqlObjectValue(const ObjectType &type, const plsql::Value &v);

} // namespace qdsi::engine
