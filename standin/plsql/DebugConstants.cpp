/*
 * Maps the names of the debugging package's constants to numbers. Each lookup is a linear search
 * of one table whose entries carry two numbers, and debugConstantsPermuted picks between them.
 * debugConstant reports an unknown name by returning false and leaves the value untouched.
 * debugValue turns that case into a logic_error, so it suits only names the engine itself relies
 * on.
 */
#include "plsql/DebugConstants.h"

#include <cstring>
#include <stdexcept>

namespace qdsi::plsql {

namespace {

// One row of the table: the name exactly as callers spell it (upper case, compared byte for byte),
// the usual number, and the number used when debugConstantsPermuted answers true.
struct Constant {
    const char *name;
    int usual;
    int permuted;
};

// Break flags and information requests are bits that callers add; every other group only needs
// distinct values within itself.
constexpr Constant constants[] = {
    { "BREAK_EXCEPTION", 2, 64 },
    { "BREAK_ANY_CALL", 4, 1024 },
    { "BREAK_RETURN", 16, 8 },
    { "BREAK_NEXT_LINE", 32, 4096 },
    { "BREAK_ANY_RETURN", 512, 2 },
    { "BREAK_HANDLER", 2048, 128 },
    { "ABORT_EXECUTION", 8192, 16384 },
    { "INFO_GETSTACKDEPTH", 2, 16 },
    { "INFO_GETBREAKPOINT", 4, 2 },
    { "INFO_GETLINEINFO", 8, 32 },
    { "REASON_NONE", 0, 40 },
    { "REASON_INTERPRETER_STARTING", 2, 41 },
    { "REASON_BREAKPOINT", 3, 42 },
    { "REASON_ENTER", 6, 43 },
    { "REASON_RETURN", 7, 44 },
    { "REASON_FINISH", 8, 45 },
    { "REASON_LINE", 9, 46 },
    { "REASON_INTERRUPT", 10, 47 },
    { "REASON_EXCEPTION", 11, 48 },
    { "REASON_EXIT", 15, 49 },
    { "REASON_HANDLER", 16, 50 },
    { "REASON_TIMEOUT", 17, 51 },
    { "REASON_INSTANTIATE", 18, 52 },
    { "REASON_ABORT", 19, 53 },
    { "SUCCESS", 0, 7 },
    { "ERROR_TIMEOUT", 31, 101 },
    { "ERROR_COMMUNICATION", 29, 102 },
    { "ERROR_BOGUS_FRAME", 1, 103 },
    { "ERROR_NO_DEBUG_INFO", 2, 104 },
    { "ERROR_NO_SUCH_OBJECT", 3, 105 },
    { "ERROR_UNKNOWN_TYPE", 4, 106 },
    { "ERROR_NULLVALUE", 32, 107 },
    { "ERROR_INDEXED_TABLE", 18, 108 },
    { "ERROR_ILLEGAL_LINE", 12, 109 },
    { "ERROR_BAD_HANDLE", 16, 110 },
    { "ERROR_NO_SUCH_BREAKPT", 13, 111 },
    { "ERROR_IDLE_BREAKPT", 14, 112 },
    { "ERROR_STALE_BREAKPT", 15, 113 },
    { "NAMESPACE_CURSOR", 0, 3 },
    { "NAMESPACE_PKGSPEC_OR_TOPLEVEL", 1, 2 },
    { "NAMESPACE_PKG_BODY", 2, 0 },
    { "NAMESPACE_TRIGGER", 3, 1 },
};

} // namespace

// The variant library links a strong definition that answers true.
__attribute__((weak)) bool debugConstantsPermuted()
{
    return false;
}

bool debugConstant(const std::string &name, int &value)
{
    for (const Constant &c : constants)
        if (name == c.name) {
            // The choice is made on every call rather than cached, so whichever definition of
            // debugConstantsPermuted is linked decides each value; for example BREAK_RETURN reads
            // 16 normally and 8 in the permuted variant.
            value = debugConstantsPermuted() ? c.permuted : c.usual;
            return true;
        }
    return false;
}

int debugValue(const char *name)
{
    int v = 0;
    if (!debugConstant(name, v))
        throw std::logic_error(std::string("no debug constant ") + name);
    return v;
}

} // namespace qdsi::plsql
