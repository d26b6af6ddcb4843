#pragma once

// Sequences. A sequence's definition (start, increment, bounds, CYCLE, CACHE, ORDER) is data
// definition and lives in the schema file's side table QDSI_SEQUENCES. The numbers it has handed
// out live apart, in the counter file `_sequences.db` beside the schema files, written by short
// transactions of their own: NEXTVAL belongs to no session's transaction, so a rollback never
// hands a number out again and no session waits for another's open transaction to draw one.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qdsi::engine {

class Session;

struct SequenceRow {
    std::string name;
    int64_t first = 1; // the first number the definition hands out (before any drawn)
    int64_t increment = 1;
    std::optional<int64_t> minValue; // none: the server's lowest (descending sequences)
    std::optional<int64_t> maxValue; // none: the server's highest (ascending sequences)
    bool cycle = false;
    bool order = false;
    int64_t cache = 20; // 0: NOCACHE
};

// The sequences of a schema's side table ("main" or an attached schema's name), in name order;
// `name` non-empty reads that one only. A missing side table holds none; a table of an older
// file without the option columns reads them as the server's defaults.
std::vector<SequenceRow> readSequences(
    sqlite3 *db, const std::string &database, const std::string &name = {});

// The side table with every column (made, or its missing option columns added). Inside the
// session's transaction: part of the DDL that needs it.
void ensureSequenceTable(Session &session);

// Counters. `schemaFile` is the schema file the sequence belongs to (sqlite3_db_filename).
// The next number of the sequence, moved past for good; ORA-08004 past a bound without CYCLE.
int64_t drawSequenceNumber(const std::string &schemaFile, const SequenceRow &sequence);
// The number the next NEXTVAL gives (for LAST_NUMBER), without moving it.
int64_t pendingSequenceNumber(const std::string &schemaFile, const SequenceRow &sequence);
// A sequence made, restarted or dropped starts over from its definition.
void forgetSequenceCounter(const std::string &schemaFile, const std::string &name);
// Every counter of a schema file that is made afresh or removed.
void forgetSequenceCounters(const std::string &schemaFile);

} // namespace qdsi::engine
