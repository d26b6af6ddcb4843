#pragma once

// The public constants of the server's debugging package. Programs read them by name and never
// assume their numbers, so the variant library built with permuted numbers proves that.

#include <string>

namespace qdsi::plsql {

// False when the package has no constant of that name (upper case).
bool debugConstant(const std::string &name, int &value);

// The value of a constant the engine itself compares against; the name must exist.
int debugValue(const char *name);

// True in the library variant whose constants carry other numbers.
bool debugConstantsPermuted();

} // namespace qdsi::plsql
