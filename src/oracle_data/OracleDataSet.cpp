// The dataset component: construction, properties, bind-variable forwarders, the session link,
// activation rules and the statement queries it owns.
#include "OracleDataSet.h"
#include "UpdatingTable.h"

#include "ColumnExpression.h"
#include "DataSetFilter.h"
#include "classlib/BlobField.h"
#include "oracle/LOBLocator.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "oracle/OracleSqlText.h"

#include <QDebug>
#include <QRegularExpression>

#include <atomic>

namespace qd {

namespace {

// Shared by every dataset and only ever incremented; it is atomic because a dataset may be opened
// and fetched on a worker thread while others run elsewhere.
std::atomic<int> consistencyFailures { 0 };

// Records blocks that outlive every dataset are a leak; the check runs when the process ends
// and only reports.
struct ExitCheck {
    // Runs during static destruction, after every dataset should be gone; a leftover block is only
    // logged and is not counted in consistencyFailures.
    ~ExitCheck()
    {
        if (TRecordDataList::LiveBlocks() != 0)
            qCritical(
                "Assertion failed: RecordBlocks = 0 (%d left)", TRecordDataList::LiveBlocks());
    }
} exitCheck;

// The record store's view of its dataset.
class DataSetStoreClient final : public TRecordStoreClient {
public:
    // Holds a reference only; the dataset declares m_storeClient before m_store, so the store is
    // destroyed first and never calls a dead client.
    explicit DataSetStoreClient(TOracleDataSet &dataSet)
        : m_dataSet(dataSet)
    {
    }
    bool StoreFiltered() const override { return m_dataSet.Filtered(); }
    // The store's blocks must hold at least one more slot than a fetch step reads; for example,
    // ReadBuffer 25 asks for at least 26 slots per block.
    int StoreMinimumBlockSlots() const override { return m_dataSet.ReadBuffer() + 1; }
    QString StoreName() const override { return m_dataSet.Name(); }
    void ReleaseRecordContent(char *record) override { m_dataSet.ReleaseRecordContent(record); }
    // Only BLOB values live outside a record's slot; the fields are fixed while a store lives.
    bool RecordsMayHoldContent() const override { return m_dataSet.HasBlobFields(); }
    void ReportInconsistency(const QString &message) override
    {
        // Goes through the static reporter so that the store's findings are counted with the
        // dataset's own.
        TOracleDataSet::ReportInconsistency(message);
    }

private:
    TOracleDataSet &m_dataSet;
};

} // namespace

int TOracleDataSet::ConsistencyFailures()
{
    return consistencyFailures.load();
}

// Never throws: the problem is logged and counted, and the caller carries on.
void TOracleDataSet::ReportInconsistency(const QString &message)
{
    ++consistencyFailures;
    qCritical("%s", qPrintable(message));
}

// The collaborators in the body receive *this, the main query becomes the active query until
// PrepareCursor switches it, and the sequence field applies its value when a record is posted.
TOracleDataSet::TOracleDataSet(QObject *owner)
    : m_owner(owner)
    , m_sequenceField(this)
    , m_dictionary(this)
    , m_qbeDefinition(this)
    , m_fieldInfo(this)
    , m_filter(std::make_unique<DataSetFilter>(*this))
{
    m_cached = std::make_unique<DataSetCachedUpdates>(*this);
    m_links = std::make_unique<DataSetMasterDetail>(*this);
    m_qbe = std::make_unique<DataSetQBE>(*this);
    m_provider = std::make_unique<DataSetProvider>(*this);
    m_storeClient = std::make_unique<DataSetStoreClient>(*this);
    m_mainQuery = CreateQuery();
    m_mainQuery->setObjectName(QStringLiteral("MainQuery"));
    m_activeQuery = m_mainQuery;
    m_sequenceField.SetApplyMoment(amOnPost);
    m_dataSource.SetDataSet(this);
}

TOracleDataSet::~TOracleDataSet()
{
    // A dataset destroyed half-way through streaming still closes.
    m_loading = false;
    // Close goes through SetActive, which only remembers the request while loading; clearing these
    // flags makes the close really happen.
    m_designActivation = false;
    m_cached->dropOnDestroy();
    // A destructor must not throw, so close failures are logged and the teardown goes on.
    try {
        Close();
    } catch (const std::exception &e) {
        qWarning("%s: closing failed: %s", qPrintable(Name()), e.what());
    } catch (...) {
        qWarning("%s: closing failed", qPrintable(Name()));
    }
    m_links->detach();
    m_dataSource.SetDataSet(nullptr);
    if (TOracleSession *session = Session())
        session->RemoveDependent(this);
    // The queries are deleted last because Close and the links above may still use them; the
    // cursor query goes first so the active query falls back to the main one.
    closeCursorQuery();
    delete m_dmlQuery;
    delete m_mainQuery;
}

TOracleQuery *TOracleDataSet::CreateQuery()
{
    // When the constructor calls this, it resolves to this class's version; a later call from
    // DMLQuery reaches an override.
    return new TOracleQuery();
}

// ---- Properties

TStringList &TOracleDataSet::SQL()
{
    return m_mainQuery->SQL();
}

const TStringList &TOracleDataSet::SQL() const
{
    return m_mainQuery->SQL();
}

void TOracleDataSet::SetSQL(const TStringList &value)
{
    SetSQLText(value.Text());
}

void TOracleDataSet::SetSQLText(const QString &text)
{
    // Runs before anything changes, so pending cached changes raise while the old statement is
    // still in place.
    m_cached->refuseToDropPending();
    m_mainQuery->SQL().SetText(text);
    // The resolved updating table and the collection analysis belong to the old text and would be
    // wrong for the new one.
    m_resolvedUpdatingTable.clear();
    forgetCollectionTable();
    DataEvent(dePropertyChange, 0);
    reopenIfActive();
}

QString TOracleDataSet::GetSQL() const
{
    return m_mainQuery->SQL().Text();
}

int TOracleDataSet::ReadBuffer() const
{
    return m_mainQuery->ReadBuffer();
}

void TOracleDataSet::SetReadBuffer(int value)
{
    m_mainQuery->SetReadBuffer(value);
}

bool TOracleDataSet::Optimize() const
{
    return m_mainQuery->Optimize();
}

void TOracleDataSet::SetOptimize(bool value)
{
    m_mainQuery->SetOptimize(value);
}

bool TOracleDataSet::Debug() const
{
    return m_mainQuery->Debug();
}

void TOracleDataSet::SetDebug(bool value)
{
    m_mainQuery->SetDebug(value);
}

TVariables &TOracleDataSet::Variables()
{
    return m_mainQuery->Variables();
}

void TOracleDataSet::SetVariables(const TVariables &value)
{
    m_mainQuery->SetVariables(value);
}

bool TOracleDataSet::StringFieldsOnly() const
{
    return m_mainQuery->StringFieldsOnly();
}

bool TOracleDataSet::ExactNumbers() const
{
    return m_mainQuery->ExactNumbers();
}

void TOracleDataSet::SetExactNumbers(bool value)
{
    // An unchanged value returns early so the dataset is not reopened; SetSQLText has no such
    // check and reopens even when the text is the same.
    if (value == ExactNumbers())
        return;
    m_cached->refuseToDropPending();
    m_mainQuery->SetExactNumbers(value);
    DataEvent(dePropertyChange, 0);
    reopenIfActive();
}

void TOracleDataSet::SetStringFieldsOnly(bool value)
{
    if (value == StringFieldsOnly())
        return;
    m_cached->refuseToDropPending();
    m_mainQuery->SetStringFieldsOnly(value);
    DataEvent(dePropertyChange, 0);
    reopenIfActive();
}

TCursor TOracleDataSet::Cursor() const
{
    return m_mainQuery->Cursor();
}

void TOracleDataSet::SetCursor(TCursor value)
{
    m_mainQuery->SetCursor(value);
}

void TOracleDataSet::SetReadOnly(bool value)
{
    if (value == m_readOnly)
        return;
    m_readOnly = value;
    DataEvent(deDataSetChange, 0);
}

void TOracleDataSet::SetUnidirectional(bool value)
{
    // Raises on an open dataset, so the flag can only change between opens.
    CheckInactive();
    m_unidirectional = value;
}

void TOracleDataSet::SetUpdatingTable(const QString &value)
{
    m_updatingTable = value;
    m_resolvedUpdatingTable.clear();
    forgetCollectionTable();
}

TOracleSession *TOracleDataSet::Session() const
{
    return m_mainQuery->Session();
}

bool TOracleDataSet::Detached() const
{
    // A closed dataset is never detached, whatever the session's state.
    return Active() && (!Session() || !Session()->Connected());
}

int TOracleDataSet::ErrorLine() const
{
    return m_mainQuery->ErrorLine();
}

int TOracleDataSet::ErrorPosition() const
{
    return m_mainQuery->ErrorPosition();
}

void TOracleDataSet::reopenIfActive()
{
    if (!Active())
        return;
    // Close can raise from DoBeforeClose when cached changes are pending; Open then does not run.
    Close();
    Open();
}

// ---- Cached updates

void TOracleDataSet::SetCachedUpdates(bool value)
{
    if (value == m_cachedUpdates)
        return;
    // Only switching off is checked; switching on always succeeds.
    if (!value)
        m_cached->checkCanDisable();
    m_cachedUpdates = value;
}

bool TOracleDataSet::UpdatesPending() const
{
    return m_cached->pending();
}

TUpdateStatus TOracleDataSet::UpdateStatus()
{
    return m_cached->updateStatus();
}

void TOracleDataSet::CommitUpdates()
{
    m_cached->commit();
}

void TOracleDataSet::CancelUpdates()
{
    m_cached->cancel();
}

void TOracleDataSet::DoBeforeClose()
{
    m_cached->refuseToDropPending();
    TDataSet::DoBeforeClose();
}

// ---- Session

void TOracleDataSet::SetSession(TOracleSession *value)
{
    TOracleSession *old = Session();
    if (value == old)
        return;
    // Setting a new session always closes. Clearing the session closes only a non-detachable
    // dataset; a detachable one keeps its records and reports Detached.
    if (value || !m_detachable)
        Close();
    if (old)
        old->RemoveDependent(this);
    m_mainQuery->SetSession(value);
    // The collection analysis holds what the old session's user owns.
    forgetCollectionTable();
    if (value)
        value->AddDependent(this);
    if (Detached())
        NotifyDataSetChange();
    // A streamed dataset that asked for Active before it had a session opens as soon as one is
    // set, unless loading is still going on.
    if (m_activateAfterLoad && value && !m_loading)
        SetActive(true);
}

void TOracleDataSet::sessionLoggingOff()
{
    // The next logon may be another user's.
    forgetCollectionTable();
    // A detachable dataset stays open with its records; for other datasets, a failed close of the
    // std::exception kind is logged so the logoff can go on.
    if (!m_detachable) {
        try {
            Close();
        } catch (const std::exception &e) {
            qWarning("%s: closing failed: %s", qPrintable(Name()), e.what());
        }
    }
}

void TOracleDataSet::sessionLoggedOff()
{
    // The dataset stays open without a connection; the event lets controls show the detached
    // state.
    if (Active())
        NotifyDataSetChange();
}

void TOracleDataSet::sessionPreferencesChanged()
{
    // Read before ResetQuery closes the dataset, so only a dataset that was open is reopened.
    const bool wasActive = Active();
    ResetQuery();
    if (wasActive)
        Open();
}

void TOracleDataSet::sessionDestroyed()
{
    // The session is going away while holding its list: the queries forget it through their own
    // registration; the dataset keeps its records and reports Detached from now on.
}

void TOracleDataSet::NotifyDataSetChange()
{
    DataEvent(deDataSetChange, 0);
}

void TOracleDataSet::ResetQuery()
{
    Close();
    m_mainQuery->Close();
    DataEvent(dePropertyChange, 0);
}

// ---- Activation

void TOracleDataSet::SetActive(bool value)
{
    // At run time, while loading, a design activation is dropped outright and is not even
    // remembered for Loaded.
    if (m_designActivation && !m_designing && m_loading)
        return;
    // Only true is remembered; a false here leaves an earlier remembered true in place.
    if (m_loading || (!Session() && m_designing)) {
        if (value)
            m_activateAfterLoad = true;
        return;
    }
    // The remembered request is consumed here, so a repeated call does not open twice.
    const bool fromLoading = m_activateAfterLoad;
    m_activateAfterLoad = false;
    if (value == Active())
        return;
    if (TOracleSession *session = Session())
        session->CompleteStreamedLogOn();
    // A remembered activation whose session failed to connect is dropped quietly at run time
    // instead of raising.
    if (value && fromLoading && Session() && !Session()->Connected() && !m_designing)
        return;
    m_activating = true;
    try {
        // m_activating is cleared on both the normal and the exception path, so it is set only
        // while the framework opens or closes.
        TDataSet::SetActive(value);
    } catch (...) {
        m_activating = false;
        throw;
    }
    m_activating = false;
    // The open itself left the dataset empty; now the QBE record is started.
    if (value && m_qbeMode && Active())
        EnterQBEMode(true);
}

void TOracleDataSet::Loaded()
{
    m_loading = false;
    if (m_activateAfterLoad)
        SetActive(true);
}

// ---- Bind variables

void TOracleDataSet::ClearVariables()
{
    m_mainQuery->ClearVariables();
}

void TOracleDataSet::DeleteVariables()
{
    m_mainQuery->DeleteVariables();
    // The provider's mirrored parameters are rebuilt from the variables after this change.
    m_provider->forgetParams();
}

void TOracleDataSet::DeclareVariable(const QString &name, int variableType)
{
    m_mainQuery->DeclareVariable(name, variableType);
    m_provider->forgetParams();
}

void TOracleDataSet::SetVariable(const QString &name, const Variant &value)
{
    m_mainQuery->SetVariable(name, value);
}

void TOracleDataSet::SetComplexVariable(const QString &name, QObject *value)
{
    m_mainQuery->SetComplexVariable(name, value);
}

Variant TOracleDataSet::GetVariable(const QString &name)
{
    return m_mainQuery->GetVariable(name);
}

int TOracleDataSet::VariableCount() const
{
    return m_mainQuery->VariableCount();
}

QString TOracleDataSet::VariableName(int index) const
{
    return m_mainQuery->VariableName(index);
}

int TOracleDataSet::VariableType(int index) const
{
    return m_mainQuery->VariableType(index);
}

int TOracleDataSet::VariableIndex(const QString &name) const
{
    return m_mainQuery->VariableIndex(name);
}

bool TOracleDataSet::IsCursorDataSet() const
{
    // Linear scan of the main query's variables; any one cursor variable makes it a cursor
    // dataset.
    for (int i = 0; i < m_mainQuery->VariableCount(); ++i)
        if (m_mainQuery->VariableType(i) == SQLT_RSET)
            return true;
    return false;
}

// ---- Statement queries

TOracleQuery *TOracleDataSet::DMLQuery(bool silent)
{
    if (!m_dmlQuery) {
        m_dmlQuery = CreateQuery();
        m_dmlQuery->setObjectName(QStringLiteral("DMLQuery"));
    }
    // Each call copies the dataset's current settings, so property changes since the last use
    // apply; rows are read two at a time, and field kinds are kept rather than turned into text.
    m_dmlQuery->SetDebug(Debug() && !silent);
    m_dmlQuery->SetOptimize(Optimize());
    m_dmlQuery->SetSession(Session());
    m_dmlQuery->SetCursor(Cursor());
    m_dmlQuery->SetReadBuffer(2);
    m_dmlQuery->SetStringFieldsOnly(false);
    // Rows read back are compared with the records and fill them: in the records' own form.
    m_dmlQuery->SetExactNumbers(ExactNumbers());
    return m_dmlQuery;
}

void TOracleDataSet::ReleaseDMLQuery()
{
    if (!m_dmlQuery)
        return;
    TOracleSession *session = Session();
    // The statement stays open only with Optimize on, a session, and no statement cache in that
    // session; every other case closes it. For example, Optimize off closes it.
    if (!(Optimize() && session && !session->UsesStatementCache()))
        m_dmlQuery->Close();
}

void TOracleDataSet::CopyVariablesTo(TOracleQuery &query, const QString &text)
{
    // Only variables used in text are copied; names the dataset does not declare are skipped, and
    // the dataset's own spelling of each name is used.
    const TStringList names = FindVariables(text, false);
    for (int i = 0; i < names.Count(); ++i) {
        const int index = VariableIndex(names[i]);
        if (index < 0)
            continue;
        const QString name = VariableName(index);
        query.DeclareVariable(name, VariableType(index));
        // A cursor variable is only declared; it has no plain value to copy.
        if (VariableType(index) != SQLT_RSET)
            query.SetVariable(name, GetVariable(name));
    }
}

void TOracleDataSet::closeCursorQuery()
{
    // Reset before the delete, so the active query never points at a deleted query.
    m_activeQuery = m_mainQuery;
    if (m_cursorQuery) {
        try {
            delete m_cursorQuery;
        } catch (...) {
        }
        m_cursorQuery = nullptr;
    }
    m_cursorExecuted = false;
}

void TOracleDataSet::PrepareCursor()
{
    m_activeQuery = m_mainQuery;
    int cursorVariable = -1;
    // Only the first cursor variable is bound; the loop stops as soon as it finds one.
    for (int i = 0; i < m_mainQuery->VariableCount() && cursorVariable < 0; ++i)
        if (m_mainQuery->VariableType(i) == SQLT_RSET)
            cursorVariable = i;
    // Without a cursor variable, the main query stays the active query and nothing runs here.
    if (cursorVariable < 0)
        return;
    if (!m_cursorQuery) {
        m_cursorQuery = new TOracleQuery();
        m_cursorQuery->setObjectName(QStringLiteral("CursorQuery"));
    }
    m_cursorQuery->SetReadBuffer(m_mainQuery->ReadBuffer());
    m_cursorQuery->SetSession(Session());
    m_cursorQuery->SetOptimize(Optimize());
    m_cursorQuery->SetCursor(Cursor());
    m_cursorQuery->SetStringFieldsOnly(StringFieldsOnly());
    m_cursorQuery->SetExactNumbers(ExactNumbers());
    m_mainQuery->SetComplexVariable(m_mainQuery->VariableName(cursorVariable), m_cursorQuery);
    m_activeQuery = m_cursorQuery;
    // The block runs now, opening the cursor into m_cursorQuery; rows are then read from that
    // query.
    m_mainQuery->Execute();
    m_cursorExecuted = true;
}

// ---- Hooks of the later layers

void TOracleDataSet::UpdatingTableAlias(QString &alias)
{
    QString table;
    UpdatingTableName(table);
    // With no updating table the alias is empty; otherwise it is looked up in the current
    // statement text.
    alias = table.isEmpty() ? QString() : UpdatingTableAliasOf(GetSQL(), table).alias;
}

void TOracleDataSet::UpdatingTableName(QString &name)
{
    // The statement can also be changed through the SQL() list, which does not pass through
    // SetSQLText: a name resolved from another statement must not be reused.
    const QString sql = GetSQL();
    // The cache is valid only for the exact text it was resolved from; any change to the text
    // resolves the name again.
    if (!m_resolvedUpdatingTable.isEmpty() && m_resolvedFromSQL == sql) {
        name = m_resolvedUpdatingTable;
        return;
    }
    name = UpdatingTableNameOf(sql, m_updatingTable, IsCursorDataSet());
    m_resolvedUpdatingTable = name;
    m_resolvedFromSQL = sql;
}

bool TOracleDataSet::DoApplyRecord(QChar action, QString &newRowId)
{
    // Without a handler the record counts as not applied; the handler sets applied itself.
    if (!OnApplyRecord)
        return false;
    bool applied = false;
    OnApplyRecord(this, action, applied, newRowId);
    return applied;
}

bool TOracleDataSet::GetCanModify()
{
    // In QBE mode the QBE record must always accept typed conditions, even on a read-only dataset.
    if (m_qbeMode)
        return true;
    if (!Active() || Detached() || m_readOnly)
        return false;
    // Editing needs some way to identify the row: a ROWID in the select list, an apply handler, or
    // UniqueFields.
    if (!m_hasRowId && !OnApplyRecord && m_uniqueFields.trimmed().isEmpty())
        return false;
    if (m_links->masterUnavailable())
        return false;
    return true;
}

void TOracleDataSet::DoBeforeInsert()
{
    // The QBE record is no real insert: master checks and the framework's insert events are
    // skipped.
    if (m_qbeMode)
        return;
    TDataSet::DoBeforeInsert();
    CheckMasterValues();
}

void TOracleDataSet::DoAfterInsert()
{
    if (m_qbeMode)
        return;
    TDataSet::DoAfterInsert();
    // A detail that inserts holds the master's link fields from now on.
    m_links->protectMasterLinkFields();
}

void TOracleDataSet::DoBeforeCancel()
{
    if (!m_qbeMode)
        TDataSet::DoBeforeCancel();
}

void TOracleDataSet::DoAfterCancel()
{
    if (!m_qbeMode)
        TDataSet::DoAfterCancel();
}

void TOracleDataSet::DataEvent(TDataEvent event, qintptr info)
{
    // The links see each event before the framework passes it on to controls.
    m_links->dataEvent(event);
    TDataSet::DataEvent(event, info);
}

// ---- TQBEDataSetLink

QStringList TOracleDataSet::QBEFieldDefNames() const
{
    QStringList names;
    // FieldDefs has only a non-const accessor.
    auto &defs = const_cast<TOracleDataSet *>(this)->FieldDefs();
    for (int i = 0; i < defs.Count(); ++i)
        names.append(defs.Items(i)->Name());
    return names;
}

bool TOracleDataSet::QBEFieldDefIsBlobLike(const QString &name) const
{
    auto &defs = const_cast<TOracleDataSet *>(this)->FieldDefs();
    const int i = defs.IndexOf(name);
    if (i < 0)
        return false;
    const TFieldType type = defs.Items(i)->DataType();
    // The framework's BLOB kinds and the Oracle LOB kinds both count as BLOB-like.
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftOraBlob
        || type == ftOraClob;
}

std::optional<QString> TOracleDataSet::QBEFieldAsString(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        return std::nullopt;
    return field->AsString();
}

void TOracleDataSet::QBESetFieldText(const QString &name, const QString &text)
{
    TField *field = FieldByName(name);
    // In QBE mode the field's OnSetText is the QBE hook that called here: the field's own
    // text setter takes the text.
    TFieldSetTextEvent hook = std::move(field->OnSetText);
    // Without unhooking, SetText would call the QBE hook again and recurse; the hook is put back
    // whether SetText succeeds or raises.
    field->OnSetText = nullptr;
    try {
        field->SetText(text);
    } catch (...) {
        field->OnSetText = std::move(hook);
        throw;
    }
    field->OnSetText = std::move(hook);
}

// ---- Strings and BLOB values

QString TOracleDataSet::TrimmedString(const QString &text) const
{
    TOracleSession *session = Session();
    // Trimming is off without a session or when the session's preferences disable it.
    if (!session || !session->Preferences().TrimStringFields())
        return text;
    qsizetype n = text.size();
    // Codes up to 32 are the space and the control characters; only trailing ones go. For example,
    // "AB \t" becomes "AB".
    while (n > 0 && text.at(n - 1).unicode() <= 32)
        --n;
    return n == text.size() ? text : text.left(n);
}

TBlobCompression TOracleDataSet::BlobCompression()
{
    // A snapshot that copies the current flag and handlers; later changes to the dataset do not
    // reach a snapshot already taken.
    TBlobCompression settings;
    settings.DataSet = this;
    settings.CompressBLOBs = m_compressBLOBs;
    settings.OnCompressBLOB = OnCompressBLOB;
    settings.OnDecompressBLOB = OnDecompressBLOB;
    return settings;
}

void TOracleDataSet::DecompressBlob(TBlobField *field, QByteArray &value)
{
    QString problem;
    DecompressBlobValue(BlobCompression(), field, value, &problem);
    // A failed decompression only warns; the value stays as DecompressBlobValue left it.
    if (!problem.isEmpty())
        qWarning("%s.%s: %s", qPrintable(Name()),
            qPrintable(field ? field->FieldName() : QString()), qPrintable(problem));
}

} // namespace qd
