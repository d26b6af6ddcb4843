#pragma once

// Users, roles and system privileges made by statements: CREATE / ALTER / DROP USER, CREATE /
// DROP ROLE, GRANT and REVOKE of system privileges and roles. They live in the alias's security
// file `_security.db` (beside the schema files, a name no user's file can have), so users made
// by one process log on in the next. Configured users are listed there too, so that the
// dictionary can read every user from the one file.

#include "engine/Config.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace qdsi::engine {

class Session;

// Brings the alias's users up to date with its security file: users made by CREATE USER join
// the configured ones, configured users dropped by DROP USER leave. The caller holds the
// configuration's mutex. Throws OraError.
void syncUsers(AliasEntry &alias);

// ORA-01045 for a user made by CREATE USER that holds no CREATE SESSION (directly or through
// CONNECT or DBA); configured users always may. Throws OraError.
void checkCreateSession(const AliasEntry &alias, const std::string &user);

// Runs CREATE / ALTER / DROP USER, CREATE / DROP ROLE, or a GRANT / REVOKE of system privileges
// and roles, for the session's user. Throws OraError (ORA-01031 without the privilege).
void runUserAdmin(Session &session, std::string_view text);
// An object privilege's grantees must be users or roles (ORA-01917 at the first that is not);
// the grant itself has no effect.
void checkObjectGrantees(Session &session, std::string_view text);

// The security file of the alias whose schema file `db` has as `main`; opened read-only for
// the dictionary (nullptr when there is none yet).
sqlite3 *openSecurityForReading(sqlite3 *db);

// The tablespaces every database has here, in the server's order.
const std::vector<std::string> &tablespaces();

} // namespace qdsi::engine

#include <cstdint>
#include <variant>

namespace qdsi::engine {

// One value of a dictionary row: null, a number or text.
using SecurityCell = std::variant<std::monostate, int64_t, std::string>;

// The rows of the dictionary views over users, tablespaces, roles and grants: view "DBA_USERS",
// "TABLESPACES", "DATABASE_PROPERTIES", "SYS_PRIVS", "ROLE_PRIVS" or "ROLES", read from the
// security file beside the connection's `main` schema file.
std::vector<std::vector<SecurityCell>> securityRows(sqlite3 *db, std::string_view view);

} // namespace qdsi::engine
