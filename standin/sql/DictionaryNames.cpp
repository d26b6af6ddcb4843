// Which names are data-dictionary views, and the engine's table for each.
#include "sql/Dialect.h"

#include <array>

namespace qdsi::sql {

std::string dictionaryTable(std::string_view name)
{
    static constexpr std::array<std::string_view, 24> views
        = { "OBJECTS", "TABLES", "VIEWS", "SNAPSHOTS", "TAB_COLUMNS", "CONSTRAINTS", "CONS_COLUMNS",
              "INDEXES", "IND_COLUMNS", "SEQUENCES", "SYNONYMS", "USERS", "TYPES", "TYPE_ATTRS",
              "TYPE_METHODS", "TRIGGERS", "ARGUMENTS", "TAB_COMMENTS", "COL_COMMENTS",
              "TAB_IDENTITY_COLS", "TABLESPACES", "SYS_PRIVS", "ROLE_PRIVS", "ROLES" };
    // Views of the whole database with no ALL_ or USER_ form of their own.
    if (name == "DBA_USERS" || name == "DATABASE_PROPERTIES")
        return "QDSI_DICT_ALL_" + std::string(name);
    std::string_view form;
    for (std::string_view prefix : { "ALL_", "USER_", "DBA_" })
        if (name.substr(0, prefix.size()) == prefix)
            form = prefix;
    if (form.empty())
        return {};
    const std::string_view base = name.substr(form.size());
    for (std::string_view v : views)
        if (v == base)
            // DBA_ shows what ALL_ shows: a session sees no schema but its own
            return "QDSI_DICT_" + std::string(form == "USER_" ? "USER_" : "ALL_") + std::string(v);
    return {};
}

} // namespace qdsi::sql
