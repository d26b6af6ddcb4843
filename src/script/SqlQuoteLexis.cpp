/*
 * Character tests that the splitter and the history masking share to read names and q'x...x'
 * literals.
 */
#include "script/SqlQuoteLexis.h"

namespace qd {

bool IsSqlNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

bool OpensAltQuote(QStringView text, qsizetype p)
{
    if (p + 2 >= text.size() || text[p + 1] != u'\'')
        return false;
    const QChar delimiter = text[p + 2];
    // The delimiter must be above a blank and not a quote: q'[ opens, q'' does not.
    return delimiter.unicode() > u' ' && delimiter != u'\'';
}

QChar AltQuoteClosing(QChar open)
{
    switch (open.unicode()) {
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'(':
        return u')';
    case u'<':
        return u'>';
    default:
        return open;
    }
}

} // namespace qd
