#include "script/ConnectStatement.h"

#include "script/StatementClassifier.h"

namespace qd {

namespace {

// A small scanner over the CONNECT arguments.
class ConnectScanner {
public:
    explicit ConnectScanner(const QString &text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    void skip() { ++m_pos; }
    bool skipBlanks()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && peek().isSpace())
            ++m_pos;
        return m_pos > start;
    }

    // A part: a double-quoted text ("" inside stands for one quote) or a run of characters up
    // to a blank or one of stops. False with errorText on an unclosed quote.
    bool part(const QString &stops, QString &value, QString &errorText, const char *what)
    {
        value.clear();
        if (peek() == u'"') {
            skip();
            for (;;) {
                if (atEnd()) {
                    errorText
                        = QStringLiteral("missing closing quote in ") + QString::fromLatin1(what);
                    return false;
                }
                const QChar c = peek();
                skip();
                if (c == u'"') {
                    if (peek() == u'"') {
                        value += c;
                        skip();
                        continue;
                    }
                    break;
                }
                value += c;
            }
            return true;
        }
        while (!atEnd() && !peek().isSpace() && !stops.contains(peek())) {
            value += peek();
            skip();
        }
        return true;
    }

    // The rest of the text from here, for error messages.
    QString rest() const { return m_text.mid(m_pos); }
    qsizetype pos() const { return m_pos; }

private:
    const QString &m_text;
    qsizetype m_pos = 0;
};

const QString PasswordMask = QStringLiteral("********");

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

// Whether the rest of text from pos is blank.
bool blankFrom(QStringView text, qsizetype pos)
{
    return skipBlanks(text, pos) >= text.size();
}

// The last token of a script command line is a lone "-": the command goes on on the next line.
bool continuesOnNextLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    return trimmed.endsWith(u'-') && (trimmed.size() == 1 || trimmed[trimmed.size() - 2].isSpace());
}

// Logon strings in the text of a CONNECT command or a script call: every part behind a "/"
// is a password, up to the database behind "@". Blanks may stand around "/" and "@" (so that
// "demo / secret @ demo" hides "secret" too), and one text may hold several logon strings. A
// single-quoted token is one value, blanks and all. password says that a "/" was met whose
// password has not come yet: a "-" that ends the line carries it over to the next line.
void maskLogonText(QStringView text, bool blanksSeparate, bool &password, QString &out)
{
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n) {
        const QChar c = text[p];
        if (blanksSeparate && c.isSpace()) {
            out += c;
            ++p;
            continue;
        }
        if (blanksSeparate && c == u'\'') {
            const qsizetype end = quotedEnd(text, p);
            const bool closed = end - p >= 2 && text[end - 1] == u'\'';
            out += c;
            maskLogonText(text.mid(p + 1, end - p - (closed ? 2 : 1)), false, password, out);
            if (closed)
                out += u'\'';
            p = end;
            continue;
        }
        if (c == u'/') {
            out += c;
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
            out += text.mid(p, end - p);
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
        p = end;
        if (!password) {
            out += part;
            continue;
        }
        if (blanksSeparate && part == u"-" && blankFrom(text, p)) {
            out += part; // the password follows on the next line
            continue;
        }
        password = false;
        if (blanksSeparate && sameWord(part, QLatin1StringView("AS"))) {
            // "/ as sysdba": no password, the connect mode.
            const qsizetype mode = skipBlanks(text, p);
            const QStringView next = text.mid(mode, tokenEnd(text, mode) - mode);
            if (sameWord(next, QLatin1StringView("SYSDBA"))
                || sameWord(next, QLatin1StringView("SYSOPER"))) {
                out += part;
                continue;
            }
        }
        out += PasswordMask;
        // The statement's end is no part of the password.
        if (c != u'"' && part.size() > 1 && part.endsWith(u';'))
            out += u';';
    }
}

// The column where the statement of line begins, behind any comments closed on it; -1 when a
// comment is still open at its end. inComment: a comment opened on an earlier line.
qsizetype statementStart(QStringView line, bool &inComment)
{
    qsizetype pos = 0;
    if (inComment) {
        const qsizetype close = line.indexOf(u"*/");
        if (close < 0)
            return -1;
        inComment = false;
        pos = close + 2;
    }
    for (;;) {
        pos = skipBlanks(line, pos);
        if (!line.mid(pos).startsWith(u"/*"))
            return pos;
        const qsizetype close = line.indexOf(u"*/", pos + 2);
        if (close < 0) {
            inComment = true;
            return -1;
        }
        pos = close + 2;
    }
}

// Masks the logon strings of the script command that begins at column start of line, when the
// runner takes it as a CONNECT or a script call: the classifier decides, so every abbreviation
// it accepts is covered. Returns whether the command goes on on the next line.
bool maskCommandLine(QStringView line, qsizetype start, bool &password, QString &out)
{
    const qsizetype wordEnd = tokenEnd(line, start);
    QStringView word = line.mid(start, wordEnd - start);
    if (word.size() > 1 && word.endsWith(u';') && word.indexOf(u';') == word.size() - 1)
        word.chop(1);
    const TKXStatementKind kind = ClassifyWords(&word, 1);
    qsizetype from = -1;
    if (kind == skConnect) {
        from = wordEnd;
    } else if (kind == skRunScript || kind == skRunScriptRelative || kind == skStartScript) {
        // Behind the script's name, which may stand apart from "@" or "@@".
        const qsizetype cut = kind == skRunScriptRelative ? 2 : kind == skRunScript ? 1 : 0;
        from = word.size() > cut && kind != skStartScript
            ? wordEnd
            : tokenEnd(line, skipBlanks(line, wordEnd));
    }
    if (from < 0) {
        out += line;
        return false;
    }
    out += line.left(from);
    maskLogonText(line.mid(from), true, password, out);
    return kind == skConnect && continuesOnNextLine(line);
}

// The secret behind IDENTIFIED BY (or REPLACE) at pos: a quoted one whole, quotes and all; an
// unquoted one up to a blank or what ends the clause. Returns the index behind it.
qsizetype maskSecret(QStringView text, qsizetype pos, QString &out)
{
    if (pos >= text.size())
        return pos;
    qsizetype end = pos;
    if (text[pos] == u'"' || text[pos] == u'\'') {
        end = quotedEnd(text, pos);
    } else {
        while (end < text.size() && !text[end].isSpace() && text[end] != u';' && text[end] != u'\''
            && text[end] != u',' && text[end] != u')')
            ++end;
    }
    if (end > pos)
        out += PasswordMask;
    return end;
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// Whether text holds the keyword at pos as a word of its own, followed by a blank (or by a
// quote, where a quoted value may follow straight away).
bool keywordAt(QStringView text, qsizetype pos, QLatin1StringView keyword, bool quoteMayFollow)
{
    const qsizetype end = pos + keyword.size();
    if (end >= text.size() || !sameWord(text.mid(pos, keyword.size()), keyword))
        return false;
    if (pos > 0 && isNamePart(text[pos - 1]))
        return false;
    return text[end].isSpace() || (quoteMayFollow && (text[end] == u'"' || text[end] == u'\''));
}

// Every password of an IDENTIFIED BY clause (CREATE and ALTER USER, database links, roles),
// with the old one of REPLACE; over line ends, as a statement may break anywhere.
QString maskIdentifiedBy(const QString &text)
{
    const QLatin1StringView identified("IDENTIFIED");
    qsizetype at = text.indexOf(identified, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (; at >= 0; at = text.indexOf(identified, done, Qt::CaseInsensitive)) {
        qsizetype pos = at + identified.size();
        if (!keywordAt(text, at, identified, false)) {
            out += QStringView(text).mid(done, pos - done);
            done = pos;
            continue;
        }
        pos = skipBlanks(text, pos);
        if (!keywordAt(text, pos, QLatin1StringView("BY"), true)) {
            out += QStringView(text).mid(done, pos - done);
            done = pos;
            continue;
        }
        pos = skipBlanks(text, pos + 2);
        if (keywordAt(text, pos, QLatin1StringView("VALUES"), true))
            pos = skipBlanks(text, pos + 6);
        out += QStringView(text).mid(done, pos - done);
        done = maskSecret(text, pos, out);
        const qsizetype replace = skipBlanks(text, done);
        if (keywordAt(text, replace, QLatin1StringView("REPLACE"), true)) {
            pos = skipBlanks(text, replace + 7);
            out += QStringView(text).mid(done, pos - done);
            done = maskSecret(text, pos, out);
        }
    }
    out += QStringView(text).mid(done);
    return out;
}

} // namespace

QString MaskLogonPasswords(const QString &scriptText)
{
    QString result;
    result.reserve(scriptText.size());
    bool inComment = false;
    bool continued = false;
    bool password = false;
    qsizetype start = 0;
    while (start <= scriptText.size()) {
        qsizetype end = scriptText.indexOf(u'\n', start);
        if (end < 0)
            end = scriptText.size();
        const QStringView line = QStringView(scriptText).mid(start, end - start);
        if (continued) {
            // A CONNECT carried on by "-"; blank lines in between are passed over.
            if (!blankFrom(line, 0)) {
                maskLogonText(line, true, password, result);
                continued = continuesOnNextLine(line);
            } else {
                result += line;
            }
        } else {
            const qsizetype column = statementStart(line, inComment);
            if (column < 0 || column >= line.size()) {
                result += line;
            } else {
                password = false;
                continued = maskCommandLine(line, column, password, result);
            }
        }
        if (end < scriptText.size())
            result += u'\n';
        start = end + 1;
    }
    return maskIdentifiedBy(result);
}

bool ParseConnectStatement(const QString &text, QString &username, QString &password,
    QString &instance, QString &connectAs, QString &errorText)
{
    username.clear();
    password.clear();
    instance.clear();
    connectAs.clear();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    if (trimmed.startsWith(u'/')) {
        errorText = QStringLiteral("OS Logon not supported");
        return false;
    }

    ConnectScanner scan(trimmed);
    QString user, pass, db, mode;
    const bool quotedUser = scan.peek() == u'"';
    if (!scan.part(QStringLiteral("/@"), user, errorText, "user name"))
        return false;
    if (quotedUser && user.contains(u'"')) {
        errorText = QStringLiteral("a quoted user name cannot hold a double quote");
        return false;
    }
    if (scan.peek() == u'/') {
        scan.skip();
        if (!scan.part(QStringLiteral("@"), pass, errorText, "password"))
            return false;
    }
    if (scan.peek() == u'@') {
        scan.skip();
        if (!scan.part(QString(), db, errorText, "database"))
            return false;
        if (db.isEmpty()) {
            errorText = QStringLiteral("missing database name after \"@\"");
            return false;
        }
    }
    const bool blank = scan.skipBlanks();
    if (!scan.atEnd()) {
        QString word;
        QString ignored;
        scan.part(QString(), word, ignored, "");
        if (!blank || word.compare(u"AS", Qt::CaseInsensitive) != 0) {
            errorText
                = QStringLiteral("unexpected text \"") + scan.rest().prepend(word).trimmed() + u'"';
            return false;
        }
        scan.skipBlanks();
        scan.part(QString(), mode, ignored, "");
        mode = mode.toUpper();
        if (mode.isEmpty()) {
            errorText = QStringLiteral("missing SYSDBA or SYSOPER after AS");
            return false;
        }
        if (mode != u"SYSDBA" && mode != u"SYSOPER") {
            errorText = QStringLiteral("unknown connect mode \"") + mode
                + QStringLiteral("\" (SYSDBA or SYSOPER expected)");
            return false;
        }
        scan.skipBlanks();
        if (!scan.atEnd()) {
            errorText = QStringLiteral("unexpected text \"") + scan.rest().trimmed() + u'"';
            return false;
        }
    }
    if (user.isEmpty()) {
        errorText = QStringLiteral("missing user name");
        return false;
    }
    // A quoted user name keeps its quotes: the server takes it as written, where it folds a
    // plain one to upper case.
    username = quotedUser ? u'"' + user + u'"' : user;
    password = pass;
    instance = db;
    connectAs = mode;
    return true;
}

} // namespace qd
