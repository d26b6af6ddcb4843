/*
 * Runs the script's own commands on the worker thread. VARIABLE and DEFINE set bind and
 * substitution variables in m_state. ACCEPT builds a prompt and asks the host for a value.
 * DESCRIBE either writes an object description as text or opens the query it yields in the
 * statement's dataset, and CONNECT asks the host to log the session on again. Every question to
 * the user goes through synchronize, so the worker waits for the GUI thread's answer, and a
 * refusal or a malformed command raises EKXException.
 */
#include "script/QueryThread.h"

#include "oracle/OracleCI.h"
#include "oracle/OraclePackage.h"
#include "oracle/OracleSession.h"
#include "oracle_data/OracleDataSet.h"
#include "script/ConnectStatement.h"
#include "script/KXException.h"
#include "script/ObjectDescriber.h"

namespace qd {

namespace {

// word counts as an abbreviation when it is a prefix of full at least shortest long: with NUMBER
// and 3, "NUM" and "NUMB" match, while "NU" and "NUMBERS" do not. The test is case-sensitive, so
// callers upper-case word first.
bool isAbbreviation(const QString &word, const char *full, int shortest)
{
    const QString f = QString::fromLatin1(full);
    return word.size() >= shortest && word.size() <= f.size() && f.startsWith(word);
}

// DEFINE's tokens with "name=value" and "name =value" taken apart, so that the forms with and
// without blanks around "=" mean the same.
TStringList defineTokens(const TStringList &words)
{
    TStringList out;
    for (int i = 0; i < words.Count(); ++i) {
        const QString &w = words[i];
        const qsizetype eq = w.indexOf(u'=');
        // Only the word after DEFINE is split, or the third word when the name stood alone; a lone
        // "=" stays whole. "DEFINE x=5" and "DEFINE x =5" both give DEFINE, x, =, 5, and "DEFINE
        // x= 5" splits "x=" and then adds "5" unchanged.
        const bool splittable = (i == 1 || (i == 2 && out.Count() == 2)) && eq >= 0 && w != u"=";
        if (!splittable) {
            out.Add(w);
            continue;
        }
        // When eq is 0 the word begins with "=" and has no name part; when "=" ends the word no
        // value part is added.
        if (eq > 0)
            out.Add(w.left(eq));
        out.Add(QStringLiteral("="));
        if (eq + 1 < w.size())
            out.Add(w.mid(eq + 1));
    }
    return out;
}

} // namespace

QString TQueryThread::askValue(TScriptPrompt prompt)
{
    QString value;
    bool ok = false;
    synchronize([&](TScriptHost &host) { ok = host.PromptForValue(prompt, value); });
    // A detached host runs nothing inside synchronize, so ok stays false and the prompt counts as
    // cancelled, the same as when the user declines.
    if (!ok)
        throw EKXException(QStringLiteral("User cancelled the substitution variable prompt."));
    return value;
}

void TQueryThread::VariableCommand(const TStringList &words)
{
    // words[1] is the name and words[2] the type. Only the exact upper-case words NUMBER and CHAR
    // are accepted, and the variable starts out null.
    if (words.Count() < 3)
        throw EKXException(QStringLiteral("Variable declaration incomplete."));
    const QString &type = words[2];
    quint8 kind = 0;
    if (type == u"NUMBER")
        kind = kvkBindNumber;
    else if (type == u"CHAR")
        kind = kvkBindChar;
    else
        throw EKXException(
            QStringLiteral("Variable declaration type ") + type + QStringLiteral(" not allowed."));
    m_state.BindVariables.SetVar(words[1], kind, Variant::Null());
}

void TQueryThread::DefineCommand(const TStringList &statementWords)
{
    const TStringList words = defineTokens(statementWords);
    // Three or more tokens assign a value, and "DEFINE x =" stores an empty one. Two tokens show
    // the value only when the variable exists; otherwise nothing is written.
    if (words.Count() >= 3) {
        if (words[2] != u"=")
            throw EKXException(QStringLiteral("Improperly formatted DEFINE command."));
        const QString value = words.Count() > 3 ? words[3] : QString();
        m_state.SubstitutionVariables.SetVar(words[1], kvkSubstitution, Variant(value));
    } else if (words.Count() == 2) {
        if (!m_state.SubstitutionVariables.Exists(words[1]))
            return;
        m_textMode = true;
        AddOutputLine(QStringLiteral("Substitution variable ") + words[1].toUpper()
            + QStringLiteral(" = \"") + m_state.SubstitutionVariables.GetValue(words[1]).AsString()
            + QStringLiteral("\" (CHAR)"));
    } else {
        throw EKXException(QStringLiteral("Must specify a variable name in DEFINE command."));
    }
}

void TQueryThread::AcceptCommand(const TStringList &words)
{
    if (words.Count() < 2)
        throw EKXException(QStringLiteral("Missing variable name on ACCEPT command."));
    const QString name = words[1];
    TScriptPrompt prompt;
    prompt.Text = QStringLiteral("Enter a value for ") + name;
    // With no datatype given, the prompt uses the same mask as CHAR (1).
    prompt.MaskKind = 1;
    bool typeGiven = false;
    bool promptGiven = false;
    // nextWord moves i past the argument so the loop does not read it as a keyword, and it raises
    // when the keyword is the last word.
    auto nextWord = [&](int &i, const char *missing) {
        if (i + 1 >= words.Count())
            throw EKXException(QString::fromLatin1(missing));
        return words[++i];
    };
    for (int i = 2; i < words.Count(); ++i) {
        const QString w = words[i].toUpper();
        // NUM, NUMB, NUMBE and NUMBER select mask 0; CHAR gives 1 and DATE gives 2, and these two
        // must be spelled in full.
        const bool isNumber = isAbbreviation(w, "NUMBER", 3);
        if (isNumber || w == u"CHAR" || w == u"DATE") {
            if (typeGiven)
                throw EKXException(
                    QStringLiteral("Too many datatype specifiers on ACCEPT command."));
            typeGiven = true;
            prompt.MaskKind = isNumber ? 0 : w == u"CHAR" ? 1 : 2;
        } else if (isAbbreviation(w, "FORMAT", 3)) {
            prompt.Format = nextWord(i, "Missing FORMAT string on ACCEPT command.");
        } else if (isAbbreviation(w, "DEFAULT", 3)) {
            prompt.Default = nextWord(i, "Missing DEFAULT string on ACCEPT command.");
        } else if (w == u"PROMPT" || isAbbreviation(w, "NOPROMPT", 4)) {
            if (promptGiven)
                throw EKXException(
                    QStringLiteral("Too many PROMPT|NOPROMPT specifiers on ACCEPT command."));
            promptGiven = true;
            // PROMPT replaces the text with the next word. NOPROMPT, or any abbreviation of it
            // down to NOPR, keeps the default "Enter a value for" text.
            if (w == u"PROMPT")
                prompt.Text = nextWord(i, "Missing PROMPT string on ACCEPT command.");
        } else if (w == u"HIDE") {
            prompt.Hide = true;
        } else {
            throw EKXException(QStringLiteral("Improperly formatted ACCEPT command."));
        }
    }
    // The variable is set only after the user answers; a cancel raises inside askValue and leaves
    // the variable as it was.
    const QString value = askValue(prompt);
    m_state.SubstitutionVariables.SetVar(name, kvkSubstitution, Variant(value));
}

void TQueryThread::DescribeToText(const TStringList &lines, const TStringList &)
{
    m_textMode = true;
    const QString name = lines.Count() > 0 ? lines[0].trimmed() : QString();
    if (name.contains(u'@')) {
        AddOutputLine(QStringLiteral("Cannot specify a database link in a describe statement."));
        AddOutputLine(QString());
        return;
    }
    TObjectDescriber *describer = ObjectDescriber();
    if (!describer)
        throw EKXException(QStringLiteral("Object descriptions are not available."));
    TStringList text;
    bool isQuery = false;
    QString owner, objectName, subName, dbLink;
    describer->GetObjectDescription(
        *m_session, name, false, true, text, isQuery, owner, objectName, subName, dbLink);
    for (int i = 0; i < text.Count(); ++i)
        AddOutputLine(text[i]);
    AddOutputLine(QString());
}

void TQueryThread::DescribeCommand(
    const TStringList &lines, const TStringList &words, const StatementPlace &place)
{
    const QString name = lines.Count() > 0 ? lines[0].trimmed() : QString();
    // A name with a database link goes to DescribeToText, which only writes the refusal.
    if (name.contains(u'@')) {
        DescribeToText(lines, words);
        return;
    }
    TObjectDescriber *describer = ObjectDescriber();
    if (!describer)
        throw EKXException(QStringLiteral("Object descriptions are not available."));
    TStringList text;
    bool isQuery = false;
    QString owner, objectName, subName, dbLink;
    describer->GetObjectDescription(
        *m_session, name, true, true, text, isQuery, owner, objectName, subName, dbLink);
    // When the describer's result is not a query, its lines are written as text.
    if (!isQuery) {
        m_textMode = true;
        for (int i = 0; i < text.Count(); ++i)
            AddOutputLine(text[i]);
        AddOutputLine(QString());
        return;
    }
    m_textMode = false;
    TOracleDataSet &dataSet = *m_dataSet;
    try {
        // The dataset is closed before its SQL and variables are replaced. The describer's query
        // is then bound through obj_owner and obj_name to the owner and name it resolved.
        if (dataSet.Active())
            dataSet.Close();
        dataSet.SQL().Clear();
        dataSet.SQL().AddStrings(text);
        dataSet.DeleteVariables();
        dataSet.DeclareVariable(QStringLiteral("obj_owner"), SQLT_STR);
        dataSet.DeclareVariable(QStringLiteral("obj_name"), SQLT_STR);
        dataSet.SetVariable(QStringLiteral("obj_owner"), Variant(owner));
        dataSet.SetVariable(QStringLiteral("obj_name"), Variant(objectName));
        dataSet.Open();
        // The host attaches the dataset to the grid only after Open has succeeded.
        synchronize([](TScriptHost &host) { host.AttachGridDataSet(); });
    } catch (const EDatabaseError &e) {
        // The database error is listed at the statement's first line and column (errLine and
        // errCol 1), is not sent to the output and is not raised again, so DescribeCommand returns
        // normally.
        ReportStatementError(std::current_exception(), e.Message(), false, false,
            m_settings.ServerOutputOn, place.Nested, place.StartColumn, place.FirstLine, 1, 1);
    }
}

void TQueryThread::ConnectCommand(const TStringList &lines, const TStringList &)
{
    m_textMode = true;
    TScriptLogon logon;
    // Every line after the first is joined with blanks and parsed as the logon. A bare CONNECT
    // leaves all parts empty.
    if (lines.Count() > 1) {
        QStringList parts;
        for (int i = 1; i < lines.Count(); ++i)
            parts.append(lines[i]);
        QString error;
        if (!ParseConnectStatement(parts.join(u' '), logon.Username, logon.Password, logon.Database,
                logon.ConnectAs, error))
            throw EKXException(QStringLiteral("CONNECT: ") + error);
    }
    // If any part of the logon is missing, the host asks the user first.
    const bool askFirst
        = logon.Username.isEmpty() || logon.Password.isEmpty() || logon.Database.isEmpty();
    bool connected = false;
    synchronize([&](TScriptHost &host) { connected = host.ConnectSession(logon, askFirst); });
    // A false answer from the host is reported as a cancelled CONNECT.
    if (!connected)
        throw EKXException(QStringLiteral("User cancelled CONNECT command."));
    // The new session has its own server output, off until asked for.
    if (m_settings.ServerOutputOn)
        m_session->DBMS_Output().Enable(m_settings.DBMSOutputBuffer);
    AddOutputLine(QStringLiteral("\rConnected To ") + m_session->LogonUsername() + u'@'
        + m_session->LogonDatabase());
    AddOutputLine(QString());
}

} // namespace qd
