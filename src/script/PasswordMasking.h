#pragma once

#include <QString>

namespace qd {

// The script text with every password hidden, for text kept where others may read it (the SQL
// history). Each password becomes ******** and every other character stays as it was, line
// ends included.
//
// Logon strings are masked only in the statements the script splitter takes as a CONNECT (in
// any abbreviation the classifier accepts, continued with "-" over several lines) or as a call
// of a script ("@", "@@", START) with arguments: user/password@database becomes
// user/********@database, with blanks around "/" and "@" and several logon strings allowed. A
// "/" or "@" in any other statement (CONNECT BY, START WITH, a division) is left alone.
//
// Behind IDENTIFIED BY (comments may stand between the words), and behind REPLACE and the
// commas of a list that follow it, every literal password is masked: a plain word, a quoted
// name (quotes and all) or a quoted literal. Text inside string literals is read as the SQL it
// may become, so the password of dynamic SQL is masked too, also where it is concatenated as a
// further literal ('... identified by ' || 'pw'). What is not a literal password there (a
// variable, a function, text that ends the literal) is left as typed.
QString MaskLogonPasswords(const QString &scriptText);

} // namespace qd
