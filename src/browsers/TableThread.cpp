/*
 * Builds the statement that reads a table's rows and runs it as a database job on the given
 * session. StartTableThread creates the object and starts its job with work as the worker body;
 * work closes the dataset, sets the new statement and opens it unless a stop was asked for. When
 * the job's finished signal arrives, ended passes the error to OnEnded unless the window has
 * detached, then deletes the object.
 */
#include "browsers/TableThread.h"

#include "classlib/StringList.h"
#include "oracle_data/OracleDataSet.h"
#include "worksheet/WorksheetText.h"

namespace qd {

namespace {

QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

} // namespace

QStringList TableDataQuery(
    const QString &owner, const QString &tableName, const QStringList &whereLines, bool readOnly)
{
    // For example, owner SCOTT and name EMP give "SCOTT"."EMP".
    const QString table = quoted(owner) + u'.' + quoted(tableName);
    QStringList sql;
    if (readOnly)
        sql.append(QStringLiteral("select * from ") + table);
    else
        sql.append(QStringLiteral("select ") + quoted(tableName) + QStringLiteral(".rowid, ")
            + quoted(tableName) + QStringLiteral(".* from ") + table);
    TStringList where;
    for (const QString &line : whereLines)
        where.Add(line);
    TrimLines(where);
    // A lone WHERE after trimming would leave the statement incomplete, so it counts as no
    // condition.
    const bool bareKeyword = where.Count() == 1 && where[0].toUpper() == QLatin1String("WHERE");
    if (where.Count() > 0 && !bareKeyword) {
        for (int i = 0; i < where.Count(); ++i)
            sql.append(where[i]);
    }
    return sql;
}

TTableThread *TTableThread::StartTableThread(const TTableThreadParams &params)
{
    auto *thread = new TTableThread(params);
    thread->m_job->Start(
        params.Session, [thread](DatabaseJob::Context &context) { thread->work(context); });
    return thread;
}

TTableThread::TTableThread(const TTableThreadParams &params)
    : m_job(new DatabaseJob(this))
    , m_params(params)
{
    connect(m_job, &DatabaseJob::finished, this, &TTableThread::ended);
}

void TTableThread::DetachWindow()
{
    m_detached = true;
    m_job->Detach();
}

void TTableThread::work(DatabaseJob::Context &context)
{
    TOracleDataSet *dataSet = m_params.DataSet;
    if (dataSet->Active())
        dataSet->Close();
    dataSet->DeleteVariables();
    // Through the setter: the dataset then forgets the table it posted edits to before.
    dataSet->SetSQLText(
        TableDataQuery(m_params.Owner, m_params.TableName, m_params.WhereLines, dataSet->ReadOnly())
            .join(u'\n'));
    // Checked after the statement is set, so a cancel arriving before the open leaves the dataset
    // closed.
    if (context.StopRequested())
        return;
    dataSet->Open();
}

void TTableThread::ended(std::exception_ptr error)
{
    if (!m_detached && m_params.OnEnded)
        m_params.OnEnded(error);
    // Deletion waits for the event loop, after this slot and the finished signal have returned.
    deleteLater();
}

} // namespace qd
