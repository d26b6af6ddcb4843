#pragma once

// The database files of an alias: one SQLite file per schema (user) in the alias's directory,
// created on first use; a demo alias gets the sample schema in each new schema file.

#include "engine/Config.h"

#include <sqlite3.h>

#include <string>

namespace qdsi::engine {

// Path of the schema file of `user` in the alias's directory.
std::string schemaPath(const AliasEntry &alias, const std::string &user);

// Opens a new connection to the user's schema (WAL, foreign keys on), creating directory, file
// and sample schema as needed. Throws OraError on failure.
sqlite3 *openSchema(const AliasEntry &alias, const std::string &user);

// Whether the user's schema file exists in write-ahead-log mode and, where the alias gives it
// the sample schema, has it: then it can be attached as it is, without openSchema. Reads only
// the file's header; false when in doubt.
bool schemaFileReady(const AliasEntry &alias, const std::string &user);

// How a schema file of the connection (its SQLite name: main or an attached user's) is
// written: a commit of the write-ahead log reaches the file system without waiting for the
// disk (a crash of the process loses nothing, one of the machine may lose the last commits but
// never damages the file), and for the session's own file a page cache that holds a large
// catalogue, which SQLite reads whole at every change of a schema. Both keep data definition cheap
// in a schema of many thousand tables.
void tuneSchemaFile(sqlite3 *db, const std::string &database);

// Whether the connection's schema file `database` (its SQLite name: main or an attached user's)
// has a table (not a view) of that name, as SQLite compares names (case-insensitively). Found
// through SQLite's own table of names: its catalogue table has no index on names, so a query of
// it reads a row for every table and index of the file (some 35,000 rows in a big schema).
bool hasTable(sqlite3 *db, const std::string &database, const std::string &table);

// The sequence side table kept in every schema that has sequences.
constexpr const char *sequenceTable = "QDSI_SEQUENCES";

} // namespace qdsi::engine
