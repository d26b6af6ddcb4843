/*
 * Explains the first SELECT, UPDATE or DELETE found in a script. The script splitter divides the
 * text into statements, and that statement is run under EXPLAIN PLAN with a statement id made from
 * the current time. Its rows in plan_table are then read back as an indented tree and formatted
 * into fixed-width columns, and the cost comes from the first row. Everything runs after a
 * savepoint and ends with a rollback to it, so the plan rows are discarded whether or not the
 * steps succeed.
 */
#include "worksheet/ExplainPlan.h"

#include "classlib/TextTools.h"
#include "oracle/OracleCI.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "script/KXScript.h"

#include <QDateTime>

#include <exception>

namespace qd {

namespace {

constexpr int kPlanReadBuffer = 25;

// The plan as a tree: two blanks per level below the root, the text cut at 80 characters.
const QStringList kPlanQuery = {
    QStringLiteral("SELECT level-1 \"Order\", "),
    QStringLiteral("  substr(LPAD(' ',2*(LEVEL-1))||"),
    QStringLiteral("  rtrim(operation) ||' '||"),
    QStringLiteral("  rtrim(options) ||' '||"),
    QStringLiteral("  rtrim(object_name) ||' '||"),
    QStringLiteral("  rtrim(object_type), 1, 80) \"Execution Plan\", "),
    QStringLiteral("  position \"Position\""),
    QStringLiteral("FROM plan_table "),
    QStringLiteral("START WITH id = 0 AND upper(rtrim(statement_id)) = upper(:planId) "),
    QStringLiteral("CONNECT BY PRIOR id = parent_id AND "),
    QStringLiteral("  upper(rtrim(statement_id)) = upper(:planId)"),
};

// "<day number>_<milliseconds since midnight>": a fresh id for each call.
QString timeStampId()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The id is the day count from 1899-12-30 and the milliseconds since midnight. At 00:00:01.500
    // the second part is "1500".
    const qint64 day = QDate(1899, 12, 30).daysTo(now.date());
    const int ms = now.time().msecsSinceStartOfDay();
    return QString::number(day) + QLatin1Char('_') + QString::number(ms);
}

void formatPlan(TOracleQuery &query, QStringList &planLines, QString &cost)
{
    QString header;
    QString rule;
    // Each column is a blank followed by its text padded to the field's size. A field "Order" of
    // size 10 gives " Order     " in the header and " ----------" in the rule.
    for (int i = 0; i < query.FieldCount(); ++i) {
        const int size = query.FieldSize(i);
        header += QLatin1Char(' ') + PadRight(query.FieldName(i), size);
        rule += QLatin1Char(' ') + QString(size, u'-');
    }
    planLines.append(header);
    planLines.append(rule);
    bool first = true;
    while (!query.Eof()) {
        QString line;
        for (int i = 0; i < query.FieldCount(); ++i)
            line += QLatin1Char(' ') + PadRight(query.FieldAsString(i), query.FieldSize(i));
        // The cost is the third column (Position) of the first row, which is the tree's root.
        if (first && query.FieldCount() > 2)
            cost = query.FieldAsString(2);
        first = false;
        planLines.append(line);
        query.Next();
    }
    // An empty result or an empty root position both show as "unavailable".
    if (cost.isEmpty())
        cost = QStringLiteral("unavailable");
}

} // namespace

void ExplainStatementPlan(TOracleSession &connection, const QStringList &text,
    const QString &scriptPath, const QString &currentDir, bool &found, QStringList &statementLines,
    QStringList &planLines, QString &cost, int maxNested)
{
    // When no statement qualifies, statementLines, planLines and cost keep whatever the caller
    // passed in.
    found = false;
    TStringList script;
    for (const QString &line : text)
        script.Add(line);
    TKXScript splitter;
    splitter.SetScriptPath(scriptPath);
    splitter.SetCurrentDir(currentDir);
    splitter.Parse(script, kpmAll, 0, maxNested);
    TStringList statement;
    for (splitter.First(); !splitter.Eof(); splitter.Next()) {
        const TKXStatementKind kind = splitter.CurrentStatement().Kind;
        // Statements of any other kind are passed over; only the first of these three is
        // explained.
        if (kind == skSelect || kind == skUpdate || kind == skDelete) {
            statement = splitter.CurrentStatement().Lines();
            found = true;
            break;
        }
    }
    splitter.Clear();
    if (!found)
        return;
    statementLines.clear();
    for (int i = 0; i < statement.Count(); ++i)
        statementLines.append(statement[i]);

    const QString id = timeStampId();
    // The plan and the savepoint share one id, so one call's names match each other.
    const QString planId = QStringLiteral("plan") + id;
    const QString savepoint = QStringLiteral("sp") + id;
    TOracleQuery query;
    query.SetSession(&connection);
    query.SetReadBuffer(kPlanReadBuffer);
    query.SetStringFieldsOnly(true);
    // The EXPLAIN PLAN prefix is the first line, and the statement's own lines follow unchanged.
    query.SQL().Add(
        QStringLiteral("EXPLAIN PLAN set statement_id = '") + planId + QStringLiteral("' for "));
    query.SQL().AddStrings(statement);

    // The savepoint comes before EXPLAIN PLAN writes to plan_table, so the rollback below can
    // remove exactly those rows.
    connection.Savepoint(savepoint);
    // Any error is held here instead of leaving the function, so the cleanup below still runs.
    std::exception_ptr failure;
    try {
        query.Execute();
        query.Close();
        query.SQL().Clear();
        for (const QString &line : kPlanQuery)
            query.SQL().Add(line);
        // The one bound value serves both :planId uses in the tree query.
        query.DeclareVariable(QStringLiteral("planId"), SQLT_STR);
        query.SetVariable(QStringLiteral("planId"), Variant(planId));
        query.Execute();
        formatPlan(query, planLines, cost);
    } catch (...) {
        failure = std::current_exception();
    }
    // The plan rows go again, after success and after every error alike; when the rollback
    // itself fails, the first error is the one the caller hears of.
    try {
        // The plan query is closed before the rollback, including when it failed part way.
        query.Close();
        connection.RollbackToSavepoint(savepoint);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Rethrown only after cleanup, so callers see the original error with the session back at the
    // savepoint.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace qd
