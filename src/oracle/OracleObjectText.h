#pragma once

#include <QString>

namespace qd {

class TOracleObject;

// An object's value as a command-line client prints it: the type's name (without its schema)
// and the attributes in parentheses, separated by ", ": numbers as they are, texts, dates and
// raw values in single quotes, NULL for a null attribute, an embedded object as a constructor
// of its own (PT(1, 2), SHAPE(7, PT(1, NULL))). A null object gives an empty text. A
// collection's elements are not read: it shows as its type's name with "(...)".
QString ObjectDisplayText(TOracleObject &object);

} // namespace qd
