/*
 * Measures how far the error selection runs from a column.
 */
#include "script/ScriptHost.h"

namespace qd {

int ErrorWordLength(const QString &lineText, int column)
{
    static const QString stops = QStringLiteral(" \t(),+-*/='\";%|");
    if (column < 0)
        column = 0;
    for (int i = column; i < lineText.size(); ++i)
        if (stops.contains(lineText.at(i)))
            return i - column;
    // With no stop character it runs to the line's end, or is 0 past it.
    return qMax(0, int(lineText.size()) - column);
}

} // namespace qd
