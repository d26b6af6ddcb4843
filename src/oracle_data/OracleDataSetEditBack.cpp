// The dataset's edit-back: posted inserts and edits and deletes become statements on the DML
// query, with the locks, checks and re-reads the locking mode and refresh options ask for and the
// transaction end of CommitOnPost.

#include "EditLobLocators.h"
#include "EditTransaction.h"
#include "EditValueComparison.h"
#include "FieldBindValue.h"
#include "MessageTranslation.h"
#include "OracleDataSet.h"
#include "UpdatingTable.h"

#include "classlib/BlobField.h"
#include "oracle/OracleCI.h"
#include "oracle/OracleError.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

namespace qd {

namespace {

// A column whose value is an object with attributes (not an XML document).
bool isObjectColumn(TOracleQuery &query, int column)
{
    // The type name is compared without regard to case, so a named type called sys.xmltype is also
    // treated as XML and not as an object column.
    return query.FieldType(column) == SQLT_NTY
        && query.FieldTypeName(column).compare(QLatin1String("SYS.XMLTYPE"), Qt::CaseInsensitive)
        != 0;
}

} // namespace

// Whether posts and deletes go to the server: a connected session is needed; without one the
// dataset only takes what OnApplyRecord applies.
bool TOracleDataSet::writesToServer()
{
    // A missing session and a disconnected one both give false.
    TOracleSession *session = Session();
    return session && session->Connected();
}

// Looks up the updating table's alias in the dataset's own SQL and builds the row reference from
// that alias and the table name.
QString TOracleDataSet::rowReference()
{
    QString table;
    UpdatingTableName(table);
    return RowReference(UpdatingTableAliasOf(GetSQL(), table), table);
}

EditStatementOptions TOracleDataSet::editStatementOptions()
{
    EditStatementOptions options;
    UpdatingTableName(options.updatingTable);
    TOracleSession *session = Session();
    options.oci8Mode = session && session->OCI8Mode();
    // The loop stops at the first field info whose type is SQLT_NTY, so objectColumns ends true
    // exactly when at least one such field info exists.
    for (int i = 0; i < m_fieldInfo.Count() && !options.objectColumns; ++i)
        options.objectColumns = m_fieldInfo.Items(i)->DataType == SQLT_NTY;
    // LOB values travel in temporary LOBs when the client has them and the session wants
    // them; otherwise through the locators the statement returns.
    options.temporaryLobs = session && session->Connected() && session->OCI8Mode()
        && session->capabilities().OCI81Available
        && session->Preferences().TemporaryLOB() != tlNone;
    // Without a session the three preference flags keep the values EditStatementOptions starts
    // with.
    if (session) {
        options.nullLobIsEmpty = session->Preferences().NullLOBIsEmpty();
        options.nullObjectIsEmpty = session->Preferences().NullObjectIsEmpty();
        options.trimStringFields = session->Preferences().TrimStringFields();
    }
    return options;
}

// Lists the writable top-level columns, each built by editColumnOf with the inserting flag passed
// through.
QList<EditColumn> TOracleDataSet::editColumns(bool inserting)
{
    QList<EditColumn> columns;
    for (int i = 0; i < m_fieldInfo.Count(); ++i) {
        TOracleFieldInfo *info = m_fieldInfo.Items(i);
        // Attributes are written through their object column.
        if (info->FieldKind != TOracleFieldInfo::kfColumn || info->Parent
            || (!info->Field && info->ChildCount() == 0))
            continue;
        // A column that has child attributes but no field of its own still gets an entry here,
        // since only a column with neither is skipped above.
        columns.append(editColumnOf(i, inserting));
    }
    return columns;
}

// With oldValues the keys carry each field's OldValue, so updates and deletes find the row as it
// was read; without it they carry the value being posted, as needed after an insert.
EditRowIdentity TOracleDataSet::editRowIdentity(bool oldValues)
{
    EditRowIdentity row;
    if (const char *stored = CurrentStoredRecord())
        row.rowId = RecordRowId(stored);
    // A blank or whitespace-only UniqueFields means no keys at all, so the row is identified by
    // its ROWID alone.
    row.uniqueFieldsSet = !m_uniqueFields.trimmed().isEmpty();
    if (!row.uniqueFieldsSet)
        return row;
    // For example "ID; CODE;" gives the names "ID" and " CODE", trimmed below; a name with no
    // matching field is passed over without error.
    const QStringList names = m_uniqueFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        TField *field = FindField(name.trimmed());
        if (!field)
            continue;
        EditKeyField key;
        key.name = field->FieldName();
        key.type = BindTypeOf(field);
        key.value = oldValues ? field->OldValue() : EditValueOf(field);
        key.isString = IsTextField(field);
        row.keys.append(key);
    }
    return row;
}

void TOracleDataSet::raiseTranslated(QChar action, int errorCode, const QString &message)
{
    TTranslateMessageHook hook;
    // The hook is only set when OnTranslateMessage is assigned; otherwise TranslateMessage gets an
    // empty hook.
    if (OnTranslateMessage)
        hook = [this](int code, const QString &constraint, QChar letter, QString &msg) {
            OnTranslateMessage(this, code, constraint, letter, msg);
        };
    DatabaseError(TranslateMessage(
        Session(), m_dictionary.UseMessageTable, action, errorCode, message, hook));
}

// Returns whether a lock point was set, so that callers such as postToServer and deleteOnServer
// can roll back to it if their own statement fails.
bool TOracleDataSet::recordServerAction(RecordServerAction action)
{
    EditTransaction transaction { cachedUpdatesInEffect(), m_commitOnPost };
    TOracleQuery *query = DMLQuery(false);
    bool lockPoint = false;
    QString failure;
    int failureCode = 0;
    try {
        // The lock point is set before anything else, so that a failure later in this call or in
        // the caller's statement can be rolled back to it.
        if (action.lock)
            lockPoint = transaction.SetLockPoint(*query);
        QString ignored;
        if (action.refresh) {
            // A refresh request always drops the check, whether or not OnApplyRecord handles the
            // refresh.
            action.check = false;
            if (DoApplyRecord(QLatin1Char('R'), ignored))
                action.refresh = false;
        }
        // When OnApplyRecord takes the lock, it is also trusted for the check.
        if (action.lock && DoApplyRecord(QLatin1Char('L'), ignored)) {
            action.lock = false;
            action.check = false;
        }
        if (action.check && DoApplyRecord(QLatin1Char('C'), ignored))
            action.check = false;
        // Every requested step was done by OnApplyRecord, so no select is sent; the lock point
        // taken above is still reported.
        if (!action.Any()) {
            ReleaseDMLQuery();
            return lockPoint;
        }
        RecordSelectRequest request;
        request.lock = action.lock;
        request.allFields = action.allFields;
        if (const char *stored = CurrentStoredRecord())
            request.rowId = RecordRowId(stored);
        UpdatingTableName(request.updatingTable);
        request.sql = GetSQL();
        request.rowReference = rowReference();
        // Only the first field of kind fkData is named in the request.
        for (int i = 0; i < Fields().Count(); ++i)
            if (Fields()[i]->FieldKind() == fkData) {
                request.firstDataField = Fields()[i]->FieldName();
                break;
            }
        request.componentName = Name();
        for (int i = 0; i < VariableCount(); ++i) {
            const QString name = VariableName(i);
            // Cursor variables (SQLT_RSET) are passed with an empty value, all others with their
            // current value.
            request.dataSetVariables.append({ name, VariableType(i),
                VariableType(i) == SQLT_RSET ? Variant() : GetVariable(name), false });
        }
        const EditStatement statement = BuildRecordSelect(request);
        query->Clear();
        query->DeleteVariables();
        query->SetStringFieldsOnly(StringFieldsOnly());
        statement.AddLinesTo(*query);
        statement.DeclareOn(*query);
        query->Execute();
        // Locking or checking a row the select no longer finds is reported as a deleted record.
        if ((action.lock || action.check) && query->Eof()) {
            failure = RecordDeletedMessage();
        } else if (!query->Eof()) {
            if (action.refresh) {
                // The server's values go into the stored record.
                TTempState state(this, dsNewValue);
                for (int i = 0; i < query->FieldCount(); ++i) {
                    if (isObjectColumn(*query, i)) {
                        refreshObjectColumn(*query, i);
                        continue;
                    }
                    TField *field = FindField(query->FieldName(i));
                    // With no field info at all, no field is refreshed except object columns.
                    if (!field || field->FieldKind() != fkData || m_fieldInfo.Count() == 0)
                        continue;
                    TOracleFieldInfo *info = m_fieldInfo.FindByField(field);
                    if (!info || info->FieldKind != TOracleFieldInfo::kfColumn)
                        continue;
                    const Variant server = query->Field(i);
                    // A server value equal to the current one leaves the field untouched; text
                    // fields are compared with their declared size.
                    if (SameEditValue(BindTypeOf(field), EditValueOf(field), server,
                            IsTextField(field) ? field->Size() : 0))
                        continue;
                    // A server null clears the field, and a server string is trimmed before it is
                    // stored.
                    if (server.IsNull())
                        field->Clear();
                    else if (IsTextField(field))
                        field->SetAsString(TrimmedString(server.AsString()));
                    else
                        field->SetAsVariant(server);
                }
                if (AfterRefreshRecord)
                    AfterRefreshRecord(this);
            }
            if (action.check) {
                // The check compares the server row with the values as they were read, and stops
                // at the first difference found.
                TTempState state(this, dsOldValue);
                for (int i = 0; i < query->FieldCount() && failure.isEmpty(); ++i) {
                    if (isObjectColumn(*query, i)) {
                        if (objectColumnChanged(*query, i))
                            failure = RecordChangedMessage();
                        continue;
                    }
                    TField *field = FindField(query->FieldName(i));
                    // Blob fields are never compared in the check.
                    if (!field || field->FieldKind() != fkData || dynamic_cast<TBlobField *>(field))
                        continue;
                    TOracleFieldInfo *info = m_fieldInfo.FindByField(field);
                    if (!info || info->FieldKind != TOracleFieldInfo::kfColumn)
                        continue;
                    if (!SameEditValue(BindTypeOf(field), EditValueOf(field), query->Field(i),
                            IsTextField(field) ? field->Size() : 0))
                        failure = RecordChangedMessage();
                }
            }
        }
    } catch (const EOracleError &e) {
        // Any Oracle error here, such as a failed lock, becomes a lock error message and is raised
        // below with the action letter L.
        failure = LockErrorMessage(e.ErrorCode(), e.Message());
        failureCode = e.ErrorCode();
    } catch (...) {
        // Any other exception undoes the lock point, frees the query and is rethrown unchanged.
        abandonServerStatement(transaction, *query, lockPoint);
        throw;
    }
    endServerStatement(transaction, *query, lockPoint, QLatin1Char('L'), failureCode, failure);
    return lockPoint;
}

TOracleDataSet::PostOutcome TOracleDataSet::postToServer(bool inserting, QString &newRowId)
{
    const QChar action = QLatin1Char(inserting ? 'I' : 'U');
    TOracleSession *session = Session();
    EditTransaction transaction { cachedUpdatesInEffect(), m_commitOnPost };
    const EditStatementOptions options = editStatementOptions();
    // Updates locate the row by its old values; inserts have none, so their keys come from the new
    // values.
    const EditRowIdentity row = editRowIdentity(!inserting);
    const QList<EditColumn> columns = editColumns(inserting);
    const EditStatement statement = inserting ? BuildInsertStatement(columns, row, options)
                                              : BuildUpdateStatement(columns, row, options);
    if (statement.nothingToSend) {
        if (inserting)
            return PostOutcome::NothingToInsert;
        // An unchanged edit still ends the transaction that holds the edit-start lock.
        if (CommitAfterSkippedPost(m_lockingMode, m_cachedUpdates))
            transaction.Commit(*session);
        return PostOutcome::Skipped;
    }
    // A violation found here is raised before anything is sent.
    enforceRecordConstraints(inserting);
    // Cached updates stop after the constraint check, so nothing is sent here.
    if (m_cachedUpdates)
        return PostOutcome::Cached;

    // The locking mode may ask for a lock or check before the write; its lock point is then used,
    // otherwise one is set inside the try below.
    const RecordServerAction before = PostEditAction(m_lockingMode, inserting);
    bool lockPoint = false;
    if (before.Any())
        lockPoint = recordServerAction(before);
    TOracleQuery *query = DMLQuery(false);
    QString failure;
    int failureCode = 0;
    // Declared after the query is taken, so that the locators are let go of on every path.
    EditLobLocators lobs(session, session->Preferences().TemporaryLOB() == tlCache);
    const EditLobLocators::DataOf lobData
        = [this](const EditLobWrite &write) { return editLobData(write); };
    try {
        if (!before.Any())
            lockPoint = transaction.SetLockPoint(*query);
        // When OnApplyRecord does the write, the transaction is committed as CommitOnPost asks and
        // no statement is built.
        if (DoApplyRecord(action, newRowId)) {
            ReleaseDMLQuery();
            transaction.Commit(*session);
            return PostOutcome::Applied;
        }
        // An empty updating table name is raised as an error here, inside the try and before
        // anything is sent.
        if (options.updatingTable.isEmpty())
            DatabaseError(QStringLiteral("No updating table"), Name());
        if (inserting)
            prepareCollectionInsert(*query);
        query->Clear();
        query->DeleteVariables();
        statement.AddLinesTo(*query);
        statement.DeclareOn(*query);
        lobs.Bind(*query, statement.lobWrites, lobData);
        CopyVariablesTo(*query, options.updatingTable);
        query->Execute();
        // An update that touches no rows is reported as a deleted record; an insert is never
        // checked this way.
        if (!inserting && query->RowsProcessed() == 0) {
            failure = RecordDeletedMessage();
        } else {
            // The returned locators are read before the query is used again for the ROWID.
            lobs.WriteReturned(lobData);
            // With unique fields set, the new row's ROWID is looked up by its new key values, with
            // the dataset's variables copied onto the lookup query.
            if (inserting && row.uniqueFieldsSet) {
                newRowId = DetermineRowId(*query, editRowIdentity(false).keys,
                    options.updatingTable, [this, &options](TOracleQuery &lookup) {
                        CopyVariablesTo(lookup, options.updatingTable);
                    });
            } else if (options.oci8Mode && !row.uniqueFieldsSet) {
                newRowId = query->GetVariable(QString::fromLatin1(RowIdVariable)).AsString();
            } else if (inserting) {
                newRowId = query->RowId();
            }
        }
    } catch (const EOracleError &e) {
        failure = e.Message();
        failureCode = e.ErrorCode();
    } catch (...) {
        abandonServerStatement(transaction, *query, lockPoint);
        throw;
    }
    // A recorded failure is passed to endServerStatement, which rolls back to the lock point and
    // hands it to raiseTranslated before the commit on the next line.
    endServerStatement(transaction, *query, lockPoint, action, failureCode, failure);
    transaction.Commit(*session);
    return PostOutcome::Sent;
}

// With no failure only the DML query is released; with one, the statement is abandoned and the
// message translated under the given action letter.
void TOracleDataSet::endServerStatement(const EditTransaction &transaction, TOracleQuery &query,
    bool rollBack, QChar action, int failureCode, const QString &failure)
{
    if (failure.isEmpty()) {
        ReleaseDMLQuery();
        return;
    }
    abandonServerStatement(transaction, query, rollBack);
    raiseTranslated(action, failureCode, failure);
}

void TOracleDataSet::abandonServerStatement(
    const EditTransaction &transaction, TOracleQuery &query, bool rollBack)
{
    // Rolls back only to the lock point, so work done before it in the transaction is kept.
    if (rollBack)
        transaction.RollbackToLockPoint(query);
    ReleaseDMLQuery();
}

void TOracleDataSet::refreshAfterPost(bool inserting)
{
    // Notes whether any field has a default expression or is filled by a server sequence, since
    // either can leave the posted row different from the dataset's values.
    bool serverSequence = false, anyDefault = false;
    for (int i = 0; i < Fields().Count(); ++i) {
        TField *field = Fields()[i];
        anyDefault = anyDefault || !field->DefaultExpression().isEmpty();
        serverSequence = serverSequence || m_sequenceField.IsServerSequence(field->FieldName());
    }
    const RecordServerAction refresh
        = RefreshAfterPostAction(inserting, m_refreshOptions, serverSequence, anyDefault);
    // The returned lock point is not used, as a refresh after post takes no lock.
    if (refresh.Any())
        recordServerAction(refresh);
}

void TOracleDataSet::deleteOnServer()
{
    const RecordServerAction lock
        = DeleteAction(m_lockingMode, m_cachedUpdates, hasChangeLogEntry());
    // With cached updates only the lock asked for by DeleteAction is taken; the delete itself is
    // not sent here.
    if (m_cachedUpdates) {
        if (lock.Any())
            recordServerAction(lock);
        return;
    }
    EditTransaction transaction { cachedUpdatesInEffect(), m_commitOnPost };
    bool lockPoint = false;
    if (lock.Any())
        lockPoint = recordServerAction(lock);
    TOracleQuery *query = DMLQuery(false);
    QString failure;
    int failureCode = 0;
    try {
        QString ignored;
        // The delete statement is only built when OnApplyRecord has not handled the D action.
        if (!DoApplyRecord(QLatin1Char('D'), ignored)) {
            QString table;
            UpdatingTableName(table);
            // The row is located by its old values, as it was read.
            const EditStatement statement = BuildDeleteStatement(editRowIdentity(true), table);
            query->Clear();
            query->DeleteVariables();
            statement.AddLinesTo(*query);
            statement.DeclareOn(*query);
            CopyVariablesTo(*query, table);
            query->Execute();
            // No rows deleted means another session already removed the row, reported as a deleted
            // record.
            if (query->RowsProcessed() == 0)
                failure = RecordDeletedMessage();
        }
    } catch (const EOracleError &e) {
        failure = e.Message();
        failureCode = e.ErrorCode();
    } catch (...) {
        abandonServerStatement(transaction, *query, lockPoint);
        throw;
    }
    // With locking mode lmNone the lock point is never rolled back to, even when one was set.
    endServerStatement(transaction, *query, lockPoint && m_lockingMode != lmNone, QLatin1Char('D'),
        failureCode, failure);
    transaction.Commit(*Session());
}

void TOracleDataSet::InternalEdit()
{
    // In QBE mode or without a connected session, starting an edit contacts the server for
    // nothing.
    if (m_qbeMode || !writesToServer())
        return;
    const RecordServerAction action
        = EditStartAction(m_lockingMode, m_refreshOptions, hasChangeLogEntry());
    if (!action.Any())
        return;
    // The lock point returned here is not kept; it lives on in the transaction until the post or
    // cancel ends it.
    recordServerAction(action);
    // The active buffer shows what the refresh read.
    if (action.refresh)
        if (const char *stored = CurrentStoredRecord())
            DecodeRecord(stored, ActiveBuffer());
}

void TOracleDataSet::InternalCancel()
{
    // Cancel sends nothing in QBE mode or without a connected session.
    if (m_qbeMode || !writesToServer())
        return;
    // Whether to roll back depends on the locking mode, on cached updates and on whether an insert
    // is being cancelled.
    if (RollbackOnCancel(m_lockingMode, m_cachedUpdates, State() == dsInsert))
        EditTransaction { cachedUpdatesInEffect(), m_commitOnPost }.Rollback(*Session());
}

} // namespace qd
