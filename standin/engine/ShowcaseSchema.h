#pragma once

// The demo's larger schema, RETAIL: a shop's tables from a hundred rows to a million, with keys,
// indexes, views, a materialized view, sequences, triggers, packages and an object type, made
// by the engine itself from Oracle statements the first time RETAIL logs on, always with the
// same rows.

#include <string>

namespace qdsi::engine {

class Session;

inline constexpr const char *showcaseSchemaName = "RETAIL";

// Fills the session's schema (RETAIL's) unless it is filled already. Throws OraError; a failed
// fill leaves the schema as it was and is tried again at the next logon.
void ensureShowcaseSchema(Session &session);

} // namespace qdsi::engine
