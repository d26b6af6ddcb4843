/*
 * Turns a server error number into a PlsqlError whose message matches the server's wording. A
 * fixed set of codes have their own text. Any detail follows that text after a colon, or stands
 * alone when the code has none. The zero-padded "ORA-nnnnn: " head goes in front. valueError is
 * ORA-06502 built the same way.
 */
#include "plsql/PlsqlError.h"

#include <cstdio>

namespace qdsi::plsql {

PlsqlError plsqlError(int code, const std::string &detail)
{
    std::string text;
    switch (code) {
    case 1403:
        text = "no data found";
        break;
    case 1422:
        text = "exact fetch returns more than requested number of rows";
        break;
    case 1476:
        text = "divisor is equal to zero";
        break;
    case 1722:
        text = "invalid number";
        break;
    case 1001:
        text = "invalid cursor";
        break;
    case 6511:
        text = "PL/SQL: cursor already open";
        break;
    case 6502:
        text = "PL/SQL: numeric or value error";
        break;
    case 6510:
        text = "PL/SQL: unhandled user-defined exception";
        break;
    case 6519:
        text = "active autonomous transaction detected and rolled back";
        break;
    case 1426:
        text = "numeric overflow";
        break;
    case 6532:
        text = "Subscript outside of limit";
        break;
    case 6533:
        text = "Subscript beyond count";
        break;
    case 6592:
        text = "CASE not found while executing CASE statement";
        break;
    case 6503:
        text = "PL/SQL: Function returned without value";
        break;
    case 6500:
        text = "PL/SQL: storage error";
        break;
    case 1013:
        text = "user requested cancel of current operation";
        break;
    case 3001:
        text = "unimplemented feature";
        break;
    case 4067:
        text = "not executed, stored procedure does not exist";
        break;
    // ORA-06550 has no wording of its own, so its message is the head followed by the detail
    // alone.
    case 6550:
        text = "";
        break;
    // Any other code also keeps empty text; with no detail the message is just the head, e.g.
    // "ORA-20001: ".
    default:
        break;
    }
    if (!detail.empty())
        text = text.empty() ? detail : text + ": " + detail;
    char head[16];
    // %05d pads to five digits, so 1403 becomes "ORA-01403: ".
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    return PlsqlError(code, head + text);
}

PlsqlError valueError(const std::string &detail)
{
    return plsqlError(6502, detail);
}

} // namespace qdsi::plsql
