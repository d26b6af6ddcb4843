#pragma once

// Conditional compilation of PL/SQL source: $IF cond $THEN … [$ELSIF cond $THEN …] [$ELSE …]
// $END, $ERROR text $END, and $$name inquiry directives, over static conditions that read
// DBMS_DB_VERSION (VERSION, RELEASE, VER_LE_n[_m]) and the inquiry directives.

#include <string>
#include <string_view>

namespace qdsi::plsql {

// The source as the compiler sees it: the branches not chosen and the directives themselves
// are blanks (line breaks kept, so every line stays where it was), and each $$name in the
// chosen text is its value as a literal. Source without a '$' comes back unchanged. Throws
// CompileError (PLS-00179 for a $ERROR that is reached, PLS-00103 for a directive out of place,
// PLS-00174 for a condition that is no static boolean).
std::string applyConditionalCompilation(std::string_view source);

// The server version the stand-in reports to DBMS_DB_VERSION.
constexpr int serverVersion = 19;
constexpr int serverRelease = 0;

} // namespace qdsi::plsql
