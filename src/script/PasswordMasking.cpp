#include "script/PasswordMasking.h"

#include "script/KXScript.h"
#include "script/SqlQuoteLexis.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qd {

namespace {

const QString PasswordMask = QStringLiteral("********");

// A stretch of the record to replace by the mask: [first, last).
using MaskRange = std::pair<qsizetype, qsizetype>;
using MaskRanges = std::vector<MaskRange>;

qsizetype skipBlanks(QStringView text, qsizetype pos)
{
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    return pos;
}

qsizetype tokenEnd(QStringView text, qsizetype pos)
{
    while (pos < text.size() && !text[pos].isSpace())
        ++pos;
    return pos;
}

bool sameWord(QStringView word, QLatin1StringView key)
{
    return word.compare(key, Qt::CaseInsensitive) == 0;
}

bool blankFrom(QStringView text, qsizetype pos)
{
    return skipBlanks(text, pos) >= text.size();
}

// ---- Logon strings of CONNECT and script calls ------------------------------------------------

// The end of the quoted part that starts at pos (a doubled quote inside stands for one): the
// index behind its closing quote, or the end of text when it is not closed.
qsizetype quotedEnd(QStringView text, qsizetype pos)
{
    const QChar quote = text[pos];
    for (qsizetype k = pos + 1; k < text.size(); ++k) {
        if (text[k] != quote)
            continue;
        if (k + 1 < text.size() && text[k + 1] == quote) {
            ++k;
            continue;
        }
        return k + 1;
    }
    return text.size();
}

// The passwords of logon strings in text, which stands at base in the record: every part
// behind a "/" is a password, up to the database behind "@". Blanks may stand around "/" and
// "@" (so that "demo / secret @ demo" hides "secret" too), and one text may hold several logon
// strings. A single-quoted token is one value, blanks and all. password says that a "/" was met
// whose password has not come yet: a "-" that ends the line carries it over to the next line.
void logonSecrets(
    QStringView text, qsizetype base, bool blanksSeparate, bool &password, MaskRanges &masks)
{
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n) {
        const QChar c = text[p];
        if (blanksSeparate && c.isSpace()) {
            ++p;
            continue;
        }
        if (blanksSeparate && c == u'\'') {
            const qsizetype end = quotedEnd(text, p);
            const bool closed = end - p >= 2 && text[end - 1] == u'\'';
            logonSecrets(
                text.mid(p + 1, end - p - (closed ? 2 : 1)), base + p + 1, false, password, masks);
            p = end;
            continue;
        }
        if (c == u'/') {
            ++p;
            password = true;
            continue;
        }
        if (c == u'@') {
            // The database: "/" and ":" are part of a connect descriptor.
            password = false;
            qsizetype end = p + 1;
            if (end < n && text[end] == u'"')
                end = quotedEnd(text, end);
            else
                while (end < n && !(blanksSeparate && text[end].isSpace()))
                    ++end;
            p = end;
            continue;
        }
        qsizetype end = p;
        if (c == u'"') {
            end = quotedEnd(text, p);
        } else {
            // A password runs to the database; a user name stops at its "/" too.
            while (end < n && !(blanksSeparate && (text[end].isSpace() || text[end] == u'\''))
                && text[end] != u'@' && (password || text[end] != u'/'))
                ++end;
        }
        const QStringView part = text.mid(p, end - p);
        const qsizetype start = p;
        p = end;
        if (!password)
            continue;
        if (blanksSeparate && part == u"-" && blankFrom(text, p))
            continue; // the password follows on the next line
        password = false;
        if (blanksSeparate && sameWord(part, QLatin1StringView("AS"))) {
            // "/ as sysdba": no password, the connect mode.
            const qsizetype mode = skipBlanks(text, p);
            const QStringView next = text.mid(mode, tokenEnd(text, mode) - mode);
            if (sameWord(next, QLatin1StringView("SYSDBA"))
                || sameWord(next, QLatin1StringView("SYSOPER")))
                continue;
        }
        // The statement's end is no part of the password.
        const bool endsStatement = c != u'"' && part.size() > 1 && part.endsWith(u';');
        masks.emplace_back(base + start, base + end - (endsStatement ? 1 : 0));
    }
}

// ---- IDENTIFIED BY -----------------------------------------------------------------------------

// Characters read as SQL, with where each stands in the record: a stretch of the record itself,
// or the inside of a string literal, where a doubled quote is one character.
struct SqlPiece {
    QStringView text;
    const qsizetype *map = nullptr; // the record offset of each character and of the end
    qsizetype base = 0; // without a map: the record offset of the first character

    qsizetype at(qsizetype i) const { return map ? map[i] : base + i; }
    SqlPiece mid(qsizetype from, qsizetype length) const
    {
        return SqlPiece { text.mid(from, length), map ? map + from : nullptr, base + from };
    }
};

// Where a reading of the IDENTIFIED BY clause stands.
enum class Clause {
    Outside,
    Identified, // IDENTIFIED read: BY may follow
    By, // BY read: a password (or VALUES and then a password) follows
    Listed, // behind "," or REPLACE: a password follows
    Password, // a password read: "," or REPLACE may follow
};

// A string literal at some position of a piece: where its text lies and where it ends.
struct Literal {
    qsizetype end = 0; // behind the closing quote, or the end of the piece
    bool closed = false;
    bool alternative = false; // q'[...]': no doubled quotes inside
    qsizetype textStart = 0;
    qsizetype textEnd = 0;
};

// Whether a string literal starts at p: '...', n'...', q'x...x' or nq'x...x'. The letters are
// only read where a word would start.
bool literalAt(QStringView text, qsizetype p, Literal &literal)
{
    const qsizetype n = text.size();
    qsizetype q = p;
    if ((text[q] == u'n' || text[q] == u'N') && q + 1 < n
        && (text[q + 1] == u'\'' || text[q + 1] == u'q' || text[q + 1] == u'Q'))
        ++q;
    if (text[q] == u'q' || text[q] == u'Q') {
        if (!OpensAltQuote(text, q))
            return false;
        const QChar close = AltQuoteClosing(text[q + 2]);
        literal.alternative = true;
        literal.textStart = q + 3;
        qsizetype k = literal.textStart;
        while (k + 1 < n && !(text[k] == close && text[k + 1] == u'\''))
            ++k;
        literal.closed = k + 1 < n;
        literal.textEnd = literal.closed ? k : n;
        literal.end = literal.closed ? k + 2 : n;
        return true;
    }
    if (text[q] != u'\'')
        return false;
    literal.alternative = false;
    literal.textStart = q + 1;
    literal.closed = false;
    qsizetype k = q + 1;
    while (k < n && !literal.closed) {
        if (text[k] == u'\'' && !(k + 1 < n && text[k + 1] == u'\''))
            literal.closed = true;
        else
            k += text[k] == u'\'' ? 2 : 1;
    }
    literal.textEnd = qMin(k, n);
    literal.end = literal.closed ? k + 1 : n;
    return true;
}

qsizetype lineEnd(QStringView text, qsizetype p)
{
    while (p < text.size() && text[p] != u'\n' && text[p] != u'\r')
        ++p;
    return p;
}

// A comment at p: returns the index behind it (and the range of its text), or -1.
qsizetype commentAt(QStringView text, qsizetype p, qsizetype &textStart, qsizetype &textEnd)
{
    const qsizetype n = text.size();
    if (p + 1 >= n)
        return -1;
    if (text[p] == u'-' && text[p + 1] == u'-') {
        qsizetype end = p + 2;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        textStart = p + 2;
        textEnd = end;
        return end;
    }
    if (text[p] == u'/' && text[p + 1] == u'*') {
        const qsizetype close = text.indexOf(u"*/", p + 2);
        textStart = p + 2;
        textEnd = close < 0 ? n : close;
        return close < 0 ? n : close + 2;
    }
    return -1;
}

class SecretScanner {
public:
    explicit SecretScanner(MaskRanges &masks)
        : m_masks(masks)
    {
    }

    // Reads piece in the state given and returns the state at its end. top: the piece is a
    // stretch of the record outside any literal.
    Clause scan(const SqlPiece &piece, Clause state, bool top);

private:
    // The text of a literal, its doubled quotes made single, read in the state given.
    Clause scanLiteral(const SqlPiece &piece, const Literal &literal, Clause state);
    // A password at p, when one stands there: masks it and returns the index behind it, or -1.
    qsizetype password(const SqlPiece &piece, qsizetype p, bool top);
    void mask(const SqlPiece &piece, qsizetype from, qsizetype to)
    {
        m_masks.emplace_back(piece.at(from), piece.at(to));
    }

    MaskRanges &m_masks;
};

qsizetype SecretScanner::password(const SqlPiece &piece, qsizetype p, bool top)
{
    const QStringView text = piece.text;
    const qsizetype n = text.size();
    const QChar c = text[p];
    if (c == u'"') {
        // A quoted name, quotes and all. Not closed in a literal, it is made of more than the
        // literal holds: not a literal password.
        const qsizetype close = text.indexOf(u'"', p + 1);
        if (close < 0 && !top)
            return -1;
        const qsizetype end = close < 0 ? lineEnd(text, p) : close + 1;
        mask(piece, p, end);
        return end;
    }
    Literal literal;
    if (literalAt(text, p, literal)) {
        if (!literal.closed && !top)
            return -1;
        const qsizetype end = literal.closed ? literal.end : lineEnd(text, p);
        mask(piece, p, end);
        return end;
    }
    // A plain word: up to a blank or what ends the clause; a bind or substitution variable is
    // no password.
    if (c == u':' || c == u'&')
        return -1;
    qsizetype end = p;
    while (end < n) {
        const QChar d = text[end];
        if (d.isSpace() || d == u';' || d == u',' || d == u'(' || d == u')' || d == u'\''
            || d == u'"' || d == u'|')
            break;
        if (end + 1 < n
            && ((d == u'-' && text[end + 1] == u'-') || (d == u'/' && text[end + 1] == u'*')))
            break;
        ++end;
    }
    if (end == p)
        return -1;
    mask(piece, p, end);
    return end;
}

Clause SecretScanner::scanLiteral(const SqlPiece &piece, const Literal &literal, Clause state)
{
    if (literal.alternative)
        return scan(
            piece.mid(literal.textStart, literal.textEnd - literal.textStart), state, false);
    // Its characters as the SQL it holds reads them, each with its place in the record.
    QString text;
    std::vector<qsizetype> map;
    text.reserve(literal.textEnd - literal.textStart);
    map.reserve(size_t(literal.textEnd - literal.textStart + 1));
    qsizetype k = literal.textStart;
    while (k < literal.textEnd) {
        map.push_back(piece.at(k));
        text += piece.text[k];
        k += piece.text[k] == u'\'' && k + 1 < literal.textEnd ? 2 : 1;
    }
    map.push_back(piece.at(literal.textEnd));
    return scan(SqlPiece { QStringView(text), map.data(), 0 }, state, false);
}

Clause SecretScanner::scan(const SqlPiece &piece, Clause state, bool top)
{
    const QStringView text = piece.text;
    const qsizetype n = text.size();
    // A literal that ended inside the clause: the clause goes on in a literal joined to it by
    // "||" (concatenation), and nowhere else.
    Clause pending = Clause::Outside;
    bool joined = false;
    qsizetype p = 0;
    while (p < n) {
        const QChar c = text[p];
        if (c.isSpace()) {
            ++p;
            continue;
        }
        qsizetype commentStart = 0;
        qsizetype commentEnd = 0;
        const qsizetype afterComment = commentAt(text, p, commentStart, commentEnd);
        if (afterComment >= 0) {
            // A comment may stand between the clause's words; commented-out code is read too.
            scan(piece.mid(commentStart, commentEnd - commentStart), Clause::Outside, top);
            p = afterComment;
            continue;
        }
        if (pending != Clause::Outside) {
            Literal literal;
            if (!joined && c == u'|' && p + 1 < n && text[p + 1] == u'|') {
                joined = true;
                p += 2;
                continue;
            }
            if (joined && literalAt(text, p, literal)) {
                pending = scanLiteral(piece, literal, pending);
                joined = false;
                p = literal.end;
                continue;
            }
            pending = Clause::Outside;
            joined = false;
        }
        qsizetype wordEnd = p;
        while (wordEnd < n && IsSqlNameChar(text[wordEnd]))
            ++wordEnd;
        const QStringView word = text.mid(p, wordEnd - p);
        switch (state) {
        case Clause::Identified:
            state = Clause::Outside;
            if (sameWord(word, QLatin1StringView("BY"))) {
                state = Clause::By;
                p = wordEnd;
                continue;
            }
            break;
        case Clause::By:
            if (sameWord(word, QLatin1StringView("VALUES"))) {
                state = Clause::Listed;
                p = wordEnd;
                continue;
            }
            [[fallthrough]];
        case Clause::Listed: {
            state = Clause::Outside;
            const qsizetype end = password(piece, p, top);
            if (end >= 0) {
                state = Clause::Password;
                p = end;
                continue;
            }
            break;
        }
        case Clause::Password:
            state = Clause::Outside;
            if (c == u',') {
                state = Clause::Listed;
                ++p;
                continue;
            }
            if (sameWord(word, QLatin1StringView("REPLACE"))) {
                state = Clause::Listed;
                p = wordEnd;
                continue;
            }
            break;
        case Clause::Outside:
            break;
        }
        Literal literal;
        if (literalAt(text, p, literal)) {
            // The literal's text may be SQL itself (dynamic SQL).
            pending = scanLiteral(piece, literal, Clause::Outside);
            p = literal.end;
            continue;
        }
        if (wordEnd > p) {
            if (sameWord(word, QLatin1StringView("IDENTIFIED")))
                state = Clause::Identified;
            p = wordEnd;
            continue;
        }
        if (c == u'"') {
            const qsizetype close = text.indexOf(u'"', p + 1);
            p = close < 0 ? n : close + 1;
            continue;
        }
        ++p;
    }
    return pending != Clause::Outside ? pending : state;
}

// ---- The record as the splitter reads it ---------------------------------------------------

// Where each line of the text starts and ends, with the splitter's line ends (CR LF, LF or CR;
// a final line end starts no further line).
struct LineTable {
    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;

    explicit LineTable(QStringView text)
    {
        const qsizetype n = text.size();
        qsizetype p = 0;
        while (p < n) {
            const qsizetype start = p;
            while (p < n && text[p] != u'\r' && text[p] != u'\n')
                ++p;
            starts.push_back(start);
            ends.push_back(p);
            if (p < n && text[p] == u'\r')
                ++p;
            if (p < n && text[p] == u'\n')
                ++p;
        }
    }
    QStringView line(QStringView text, int i) const
    {
        return text.mid(starts[size_t(i)], ends[size_t(i)] - starts[size_t(i)]);
    }
};

// The logon strings of a CONNECT statement: behind the command word, over every line the
// statement uses.
void connectSecrets(
    QStringView text, const LineTable &lines, const TKXStatementExtent &extent, MaskRanges &masks)
{
    bool password = false;
    for (int k = 0; k < extent.LineCount; ++k) {
        const int i = extent.FirstLine + k;
        const QStringView line = lines.line(text, i);
        qsizetype from = 0;
        if (k == 0)
            from = tokenEnd(
                line, skipBlanks(line, qMin<qsizetype>(extent.StartColumn, line.size())));
        logonSecrets(line.mid(from), lines.starts[size_t(i)] + from, true, password, masks);
    }
}

// The logon strings among the arguments of a script call, behind the script's name (which may
// stand apart from "@" or "@@").
void scriptCallSecrets(
    QStringView text, const LineTable &lines, const TKXStatementExtent &extent, MaskRanges &masks)
{
    const QStringView line = lines.line(text, extent.FirstLine);
    const qsizetype start = skipBlanks(line, qMin<qsizetype>(extent.StartColumn, line.size()));
    const qsizetype wordEnd = tokenEnd(line, start);
    const qsizetype cut = extent.Kind == skRunScriptRelative ? 2
        : extent.Kind == skRunScript                         ? 1
                                                             : 0;
    const qsizetype from = wordEnd - start > cut && extent.Kind != skStartScript
        ? wordEnd
        : tokenEnd(line, skipBlanks(line, wordEnd));
    bool password = false;
    logonSecrets(
        line.mid(from), lines.starts[size_t(extent.FirstLine)] + from, true, password, masks);
}

} // namespace

QString MaskLogonPasswords(const QString &scriptText)
{
    const QStringView text(scriptText);
    const LineTable lines(text);
    const std::vector<TKXStatementExtent> extents = TKXScript::Outline(scriptText);
    MaskRanges masks;
    SecretScanner secrets(masks);
    // Text between statements (comments) and statements other than logons are read as SQL, each
    // on its own: a quote left open in one does not reach into the next.
    auto scanSql = [&](qsizetype from, qsizetype to) {
        if (to > from)
            secrets.scan(
                SqlPiece { text.mid(from, to - from), nullptr, from }, Clause::Outside, true);
    };
    const int lineCount = int(lines.starts.size());
    qsizetype done = 0;
    for (const TKXStatementExtent &extent : extents) {
        if (extent.FirstLine >= lineCount || extent.LineCount <= 0)
            continue;
        const int last = qMin(extent.FirstLine + extent.LineCount, lineCount) - 1;
        const QStringView first = lines.line(text, extent.FirstLine);
        const qsizetype start = qMax(done,
            lines.starts[size_t(extent.FirstLine)]
                + qMin<qsizetype>(extent.StartColumn, first.size()));
        qsizetype end = lines.ends[size_t(last)];
        scanSql(done, start);
        if (extent.Kind == skConnect) {
            connectSecrets(text, lines, extent, masks);
        } else if (IsScriptCallKind(extent.Kind)) {
            scriptCallSecrets(text, lines, extent, masks);
        } else {
            // The "/" line that ends a statement is no password of it.
            qsizetype sqlEnd = end;
            if (last > extent.FirstLine && lines.line(text, last).trimmed() == u"/")
                sqlEnd = lines.ends[size_t(last - 1)];
            scanSql(start, sqlEnd);
        }
        done = qMax(done, end);
    }
    scanSql(done, text.size());
    if (masks.empty())
        return scriptText;
    std::sort(masks.begin(), masks.end());
    QString result;
    result.reserve(scriptText.size());
    qsizetype copied = 0;
    for (const MaskRange &range : masks) {
        if (range.first < copied || range.second <= range.first)
            continue;
        result += text.mid(copied, range.first - copied);
        result += PasswordMask;
        copied = range.second;
    }
    result += text.mid(copied);
    return result;
}

} // namespace qd
