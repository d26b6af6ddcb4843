/*
 * Splits CONNECT arguments with a small cursor scanner: the parser reads the user part, then an
 * optional password after "/", an optional database after "@", then an optional AS clause, each
 * through the scanner's part method. Outputs are cleared first and filled only after every check
 * has passed, so after a failure they stay empty.
 */
#include "script/ConnectStatement.h"

namespace qd {

namespace {

// A small scanner over the CONNECT arguments.
class ConnectScanner {
public:
    // Keeps a reference to text, not a copy: the text must outlive the scanner, as trimmed does in
    // ParseConnectStatement.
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
        // True when at least one blank was skipped; the parser uses this to require a blank before
        // AS.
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
                    // A doubled quote stays one quote: "a""b" gives a"b; at the end peek gives a
                    // null QChar, so a closing quote there simply ends the part.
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
        // An unquoted part stops before a blank or stop without taking it, so the caller can see
        // which stop follows; the part may come back empty.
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

} // namespace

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
    // Read before part takes the quote away, to know afterwards whether the user name was quoted.
    const bool quotedUser = scan.peek() == u'"';
    if (!scan.part(QStringLiteral("/@"), user, errorText, "user name"))
        return false;
    // "a""b" as user name leaves a"b in user, which is refused here.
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
        // A bare "@", as in scott@, or a quoted empty "" both leave db empty.
        if (db.isEmpty()) {
            errorText = QStringLiteral("missing database name after \"@\"");
            return false;
        }
    }
    // For "a"b the quoted user ends before b with no blank between, so b is reported as unexpected
    // text.
    const bool blank = scan.skipBlanks();
    if (!scan.atEnd()) {
        QString word;
        QString ignored;
        // Errors from these reads are not reported themselves; the word and mode they yield are
        // checked below.
        scan.part(QString(), word, ignored, "");
        if (!blank || word.compare(u"AS", Qt::CaseInsensitive) != 0) {
            errorText
                = QStringLiteral("unexpected text \"") + scan.rest().prepend(word).trimmed() + u'"';
            return false;
        }
        scan.skipBlanks();
        scan.part(QString(), mode, ignored, "");
        // Folded to upper case so "as sysdba" matches, and connectAs always comes back upper case.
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
    // Checked last, so "@orcl" reads an empty user and the database, then fails here with missing
    // user name.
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
