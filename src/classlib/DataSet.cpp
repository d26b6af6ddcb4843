/*
 * TDataSet carries the state machine and bookkeeping common to datasets. SetActive opens and
 * closes through OpenCursor and CloseCursor around the Do… hooks. A stack of temporary states lets
 * old values, filtering and calculation use other buffers without telling controls. BindFields
 * gives calculated and lookup fields their slots and gives data fields their numbers.
 * GetCalcFields fills those slots. Data events go to every data source unless controls are
 * disabled, in which case one event is kept for EnableControls.
 */
#include "DataSet.h"

#include "DataSource.h"
#include "Stream.h"

#include <QDebug>
#include <QStringList>

#include <cstring>

namespace qd {

TDataSet::TDataSet()
    : m_fieldDefs(this)
    , m_fields(this)
{
}

TDataSet::~TDataSet()
{
    // Descendants close in their own destructor; here only the bookkeeping is left.
    for (TDataSource *source : std::vector<TDataSource *>(m_dataSources))
        source->m_dataSet = nullptr, source->UpdateState();
    m_dataSources.clear();
}

void TDataSet::Notify(const TDataSetNotifyEvent &event)
{
    if (event)
        event(this);
}

// ---- Activation

void TDataSet::SetActive(bool value)
{
    // Asking for the current state does nothing. On close the state turns inactive before
    // CloseCursor, so links are told before the buffers go.
    if (value == Active())
        return;
    if (value) {
        DoBeforeOpen();
        // If controls are disabled while opening, re-enabling them then sends a layout change
        // rather than a data set change.
        m_enableEvent = deLayoutChange;
        OpenCursor();
        SetState(dsBrowse);
        DoAfterOpen();
        // AfterScroll runs only when there is a record to be on.
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        DoAfterClose();
    }
}

void TDataSet::OpenCursor()
{
    // The opening state is not announced: links only learn of the open dataset.
    m_state = dsOpening;
    try {
        // Records whether the dataset opened with no fields. CloseCursor resets the flag.
        m_defaultFields = FieldCount() == 0;
        InternalOpen();
        // An InternalOpen that returns without an open cursor is turned into an error naming the
        // dataset.
        if (!IsCursorOpen())
            DatabaseError(QStringLiteral("Cannot open the dataset"), m_name);
        UpdateBufferCount();
        m_bof = true;
    } catch (...) {
        m_state = dsInactive;
        try {
            CloseCursor();
        } catch (...) {
        }
        throw;
    }
}

void TDataSet::CloseCursor()
{
    // Field buffers are freed before the record buffers and the cursor, and the current record
    // becomes -1.
    FreeFieldBuffers();
    ClearBuffers();
    SetBufferCount(0);
    m_currentRecord = -1;
    InternalClose();
    m_defaultFields = false;
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"), m_name);
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"), m_name);
}

void TDataSet::SetState(TDataSetState value)
{
    // A state already held is not announced again. Any change clears m_modified and sends
    // deUpdateState.
    if (m_state == value)
        return;
    m_state = value;
    m_modified = false;
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState state, TRecordBuffer buffer)
{
    const TDataSetState previous = m_state;
    // Each push saves the buffer, the calc buffer and the modified flag for RestoreState. No event
    // is sent, so controls never see the temporary state. The calc buffer changes only for
    // dsCalcFields with a buffer.
    m_tempStates.push_back({ buffer, m_calcBuffer, m_modified });
    m_state = state;
    if (state == dsCalcFields && buffer)
        m_calcBuffer = buffer;
    return previous;
}

void TDataSet::RestoreState(TDataSetState previous)
{
    // The state is restored even when there is nothing to pop.
    m_state = previous;
    if (!m_tempStates.empty()) {
        // Reading old values during an edit must not make the edit look unmodified.
        m_modified = m_tempStates.back().modified;
        m_calcBuffer = m_tempStates.back().calcBuffer;
        m_tempStates.pop_back();
    }
}

TRecordBuffer TDataSet::ActiveBuffer() const
{
    // The innermost temporary state that carries a buffer wins. Otherwise it is the active
    // record's buffer, or null when there are no buffers.
    for (auto it = m_tempStates.rbegin(); it != m_tempStates.rend(); ++it)
        if (it->buffer)
            return it->buffer;
    if (m_buffers.empty())
        return nullptr;
    return m_buffers[static_cast<size_t>(m_activeRecord)];
}

// ---- Fields

void TDataSet::InitFieldDefs()
{
    InternalInitFieldDefs();
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < m_fieldDefs.Count(); ++i) {
        TFieldDef *def = m_fieldDefs.Items(i);
        // Hidden definitions, unknown-type definitions and names that already have a field are
        // skipped, so a second call adds no duplicates.
        if (!def->Hidden() && def->DataType() != ftUnknown && !FindField(def->Name()))
            def->CreateField(this);
    }
}

void TDataSet::DestroyFields()
{
    m_fields.Clear();
}

void TDataSet::BindFields(bool binding)
{
    // The calc layout is reset even when unbinding.
    m_calcFieldsSize = 0;
    m_hasCalcFields = false;
    if (!binding)
        return;
    for (TField *field : m_fields) {
        if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
            // A lookup field needs its lookup dataset, lookup keys, result field and own key
            // fields. Without any of them it raises, naming the field.
            if (field->FieldKind() == fkLookup
                && (!field->LookupDataSet() || field->LookupKeyFields().isEmpty()
                    || field->LookupResultField().isEmpty() || field->KeyFields().isEmpty()))
                DatabaseError(QStringLiteral("Lookup information for field '%1' is incomplete")
                                  .arg(field->DisplayName()),
                    m_name);
            // Calculated and lookup fields get consecutive slots of DataSize + 1 bytes. Sizes 4
            // and 10 give offsets 0 and 5, for a total of 16.
            field->SetOffset(m_calcFieldsSize);
            m_calcFieldsSize += field->DataSize() + 1;
            m_hasCalcFields = true;
        } else if (field->FieldKind() == fkInternalCalc) {
            m_hasCalcFields = true;
        }
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
            // Data and internal-calc fields take the number of the definition with the same name.
            // Without such a definition the field keeps its number.
            const int def = m_fieldDefs.IndexOf(field->FieldName());
            if (def >= 0)
                field->SetFieldNo(m_fieldDefs.Items(def)->FieldNo());
        }
    }
    // The children of object fields: by full name in the flattened definitions.
    std::vector<TField *> all;
    m_fields.AllFields(all);
    std::vector<TFieldDef *> defs;
    for (TField *field : all) {
        if (!field->ParentField())
            continue;
        // The flattened definitions are built only once, and only when a child field exists.
        if (defs.empty())
            defs = m_fieldDefs.Flattened();
        const QString name = field->FullName();
        // Full names match regardless of case, and the first match wins.
        for (const TFieldDef *def : defs)
            if (def->FullName().compare(name, Qt::CaseInsensitive) == 0) {
                field->SetFieldNo(def->FieldNo());
                break;
            }
    }
}

void TDataSet::GetFieldList(std::vector<TField *> &list, const QString &fieldNames) const
{
    // Names are separated by ';', trimmed, and empty parts are skipped, so "A; B;;" gives A and B.
    for (const QString &part : fieldNames.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            list.push_back(FieldByName(name));
    }
}

void TDataSet::GetFieldNames(QStringList &list) const
{
    list.clear();
    // When the dataset has fields their names are listed; otherwise the definitions' names are.
    if (m_fields.Count() > 0) {
        for (TField *field : m_fields)
            list.append(field->FieldName());
    } else {
        for (int i = 0; i < const_cast<TFieldDefs &>(m_fieldDefs).Count(); ++i)
            list.append(m_fieldDefs.Items(i)->Name());
    }
}

Variant TDataSet::FieldValues(const QString &fieldNames)
{
    std::vector<TField *> list;
    GetFieldList(list, fieldNames);
    // One name gives the plain value, not an array of one. Several names give an array in list
    // order.
    if (list.size() == 1)
        return list[0]->AsVariant();
    VariantArray values;
    for (TField *field : list)
        values.push_back(field->AsVariant());
    return Variant(std::move(values));
}

void TDataSet::SetFieldValues(const QString &fieldNames, const Variant &value)
{
    std::vector<TField *> list;
    GetFieldList(list, fieldNames);
    if (list.size() == 1) {
        list[0]->SetAsVariant(value);
        return;
    }
    const VariantArray *values = value.ArrayPtr();
    // Several fields need an array of exactly as many values, given in the same order as the
    // names.
    if (!values || values->size() != list.size())
        DatabaseError(QStringLiteral("Invalid variant value for %1 fields").arg(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->SetAsVariant((*values)[i]);
}

// ---- Calculated fields

void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    if (!m_hasCalcFields)
        return;
    // Calculation runs in dsCalcFields on the given buffer for the scope of temp.
    TTempState temp(this, dsCalcFields, buffer);
    CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer)
{
    m_calcBuffer = buffer;
    // The calc fields are cleared first and lookups are filled in before OnCalcFields, so the
    // handler sees the lookup results.
    ClearCalcFields(buffer);
    for (TField *field : m_fields)
        if (field->FieldKind() == fkLookup)
            CalcLookupValue(field);
    DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField *field)
{
    TDataSet *lookup = field->LookupDataSet();
    // Without an active lookup dataset the field stays as cleared.
    if (!lookup || !lookup->Active())
        return;
    const Variant key = FieldValues(field->KeyFields());
    const Variant value = lookup->Lookup(field->LookupKeyFields(), key, field->LookupResultField());
    field->SetAsVariant(value);
}

void TDataSet::UpdateCalcFields()
{
    // Recalculates only outside dsSetKey, with auto-calc on, when calc fields exist and a buffer
    // is active.
    if (m_state != dsSetKey && m_hasCalcFields && m_autoCalcFields && ActiveBuffer())
        GetCalcFields(ActiveBuffer());
}

// ---- Filtering (the base only stores; descendants filter in GetRecord)

void TDataSet::SetFiltered(bool value)
{
    // While open, browse mode is checked first and a real change moves to the first record. While
    // closed the value is only stored.
    if (Active()) {
        CheckBrowseMode();
        if (m_filtered != value) {
            m_filtered = value;
            First();
        }
    } else {
        m_filtered = value;
    }
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    if (Active())
        CheckBrowseMode();
    m_filterOptions = options;
    // Options and text reposition only when filtering is on.
    if (Active() && m_filtered)
        First();
}

void TDataSet::SetFilterText(const QString &text)
{
    if (Active())
        CheckBrowseMode();
    m_filterText = text;
    if (Active() && m_filtered)
        First();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler)
{
    if (Active()) {
        CheckBrowseMode();
        OnFilterRecord = std::move(handler);
        if (m_filtered)
            First();
    } else {
        OnFilterRecord = std::move(handler);
    }
}

// ---- Bookmarks in the record buffers

namespace {

void checkBookmarkPlace(int offset, const QString &dataSetName)
{
    // A negative offset means the descendant made no room for bookmarks.
    if (offset < 0)
        throw EDatabaseError(
            QStringLiteral("%1: the record buffers have no place for bookmarks").arg(dataSetName));
}

} // namespace

void TDataSet::GetBookmarkData(TRecordBuffer buffer, void *data)
{
    checkBookmarkPlace(m_bookmarkDataOffset, m_name);
    // Copies m_bookmarkSize bytes starting at the bookmark offset in the buffer.
    std::memcpy(data, buffer + m_bookmarkDataOffset, static_cast<size_t>(m_bookmarkSize));
}

void TDataSet::SetBookmarkData(TRecordBuffer buffer, const void *data)
{
    checkBookmarkPlace(m_bookmarkDataOffset, m_name);
    std::memcpy(buffer + m_bookmarkDataOffset, data, static_cast<size_t>(m_bookmarkSize));
}

TBookmarkFlag TDataSet::GetBookmarkFlag(TRecordBuffer buffer)
{
    checkBookmarkPlace(m_bookmarkFlagOffset, m_name);
    return static_cast<TBookmarkFlag>(buffer[m_bookmarkFlagOffset]);
}

void TDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag)
{
    checkBookmarkPlace(m_bookmarkFlagOffset, m_name);
    buffer[m_bookmarkFlagOffset] = static_cast<char>(flag);
}

// ---- Filtering

bool TDataSet::FilterRecordAccepted()
{
    bool accept = true;
    if (OnFilterRecord) {
        try {
            // An exception from the handler is logged and does not escape. accept keeps whatever
            // the handler set before it threw.
            OnFilterRecord(this, accept);
        } catch (...) {
            InternalHandleException();
        }
    }
    // The handler and FilterAccept must both accept the record.
    return accept && FilterAccept();
}

// ---- Searching hooks

bool TDataSet::Locate(const QString &, const Variant &, TLocateOptions)
{
    // The base finds nothing. Lookup likewise gives Null.
    return false;
}

Variant TDataSet::Lookup(const QString &, const Variant &, const QString &)
{
    return Variant::Null();
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField *field, TBlobStreamMode)
{
    // The base has no blobs, so this raises for every field.
    DatabaseError(
        QStringLiteral("Field '%1' is not a BLOB field").arg(field->DisplayName()), m_name);
}

void TDataSet::SetBlobBytes(TField *field, QByteArray bytes)
{
    // Bytes are written through a write-mode stream.
    CreateBlobStream(field, bmWrite)->WriteAll(bytes);
}

void TDataSet::InternalHandleException()
{
    try {
        // Rethrowing sorts the current exception by type, so this must be called from inside a
        // catch handler.
        throw;
    } catch (const std::exception &e) {
        qWarning(
            "%s: %s", qPrintable(m_name.isEmpty() ? QStringLiteral("DataSet") : m_name), e.what());
    } catch (...) {
        qWarning("%s: unknown exception", qPrintable(m_name));
    }
}

// ---- Controls and data events

void TDataSet::DisableControls()
{
    // Calls nest. The first one remembers the state and sets the pending event to a data set
    // change.
    if (m_disableCount == 0) {
        m_disableState = m_state;
        m_enableEvent = deDataSetChange;
    }
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    // An unmatched enable is ignored. Only the last one sends events: first a state update if the
    // state changed, then the pending event if the dataset was open both before and now.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    if (m_state != m_disableState)
        DataEvent(deUpdateState, 0);
    if (m_disableState != dsInactive && m_state != dsInactive)
        DataEvent(m_enableEvent, 0);
}

void TDataSet::DataEvent(TDataEvent event, qintptr info)
{
    switch (event) {
    case deFieldChange: {
        // For deFieldChange, info carries the field's pointer.
        auto *field = reinterpret_cast<TField *>(info);
        // Only data and internal-calc changes mark the record modified.
        if (field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc))
            m_modified = true;
        if (m_state != dsSetKey && field)
            field->Change();
        UpdateCalcFields();
        break;
    }
    default:
        break;
    }
    // Temporary states (old values, filtering, calculating) are invisible to controls.
    if (!m_tempStates.empty())
        return;
    // Sources are walked as a copy. While controls are disabled, events are dropped, but closing
    // or a layout change raises the pending event to a layout change.
    if (m_disableCount == 0) {
        for (TDataSource *source : std::vector<TDataSource *>(m_dataSources))
            source->DataEvent(event, info);
    } else if ((event == deUpdateState && m_state == dsInactive) || event == deLayoutChange) {
        m_enableEvent = deLayoutChange;
    }
}

void TDataSet::AddDataSource(TDataSource *source)
{
    m_dataSources.push_back(source);
    // The buffer count is recomputed whenever a source joins or leaves.
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource *source)
{
    std::erase(m_dataSources, source);
    UpdateBufferCount();
}

} // namespace qd

QString qd::FieldTypeName(TFieldType type)
{
    static const char *const names[] = { "Unknown", "String", "SmallInt", "Integer", "Word",
        "Boolean", "Float", "Currency", "BCD", "Date", "Time", "DateTime", "Bytes", "VarBytes",
        "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary",
        "Cursor", "FixedChar", "WideString", "LargeInt", "ADT", "Array", "Reference", "DataSet",
        "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd" };
    const int i = static_cast<int>(type);
    // Types outside the table are named "Unknown".
    if (i < 0 || i >= static_cast<int>(std::size(names)))
        return QStringLiteral("Unknown");
    return QString::fromLatin1(names[i]);
}

bool qd::IsBlobType(TFieldType type)
{
    // A type is a blob when it lies in the range ftBlob through ftTypedBinary, or is one of the
    // two Oracle LOB types.
    return (type >= ftBlob && type <= ftTypedBinary) || type == ftOraBlob || type == ftOraClob;
}

void qd::DatabaseError(const QString &message, const QString &componentName)
{
    if (componentName.isEmpty())
        throw EDatabaseError(message);
    // A named component prefixes the message, giving "name: message".
    throw EDatabaseError(componentName + QStringLiteral(": ") + message);
}
