#pragma once

// NUMBER columns that a dataset reads as their text (TOracleDataSet::SetExactNumbers), so that
// a grid can still treat them as numbers.

namespace qd {

class TField;
class TOracleDataSet;

// Whether field is a NUMBER or FLOAT column of dataSet that was fetched as text.
bool IsNumberReadAsText(TOracleDataSet &dataSet, const TField *field);

} // namespace qd
