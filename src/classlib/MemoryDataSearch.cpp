// TMemoryData: emptying, copying another dataset's structure, loading its records, locating and
// looking up records; the free functions that locate in and copy between any datasets.
#include "MemoryData.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qd {

namespace {

// The key value that goes with field i of count.
const Variant &keyValue(const Variant &keyValues, size_t i, size_t count)
{
    // With a single key field, keyValues is itself the key value; with more, it is read as an
    // array holding at least count elements. For example, two fields take elements 0 and 1, and an
    // array of one element reaches the error.
    if (count == 1)
        return keyValues;
    const VariantArray *values = keyValues.ArrayPtr();
    if (!values || values->size() < count)
        DatabaseError(QStringLiteral("%1 key values are needed for %2 key fields")
                          .arg(count)
                          .arg(values ? QString::number(values->size()) : QStringLiteral("1")));
    return (*values)[i];
}

// Whether the field's value (in the record the dataset's state reads) matches the key value.
bool fieldMatches(TField *field, const Variant &key, TLocateOptions options)
{
    // Text fields compare as text. With loPartialKey the stored text is cut to the key's length,
    // so "Smithson" matches "Smith". A key longer than the stored text leaves it whole, so it
    // cannot match. Other types compare as variants, exactly.
    if (field->DataType() == ftString) {
        QString text = field->AsString();
        const QString want = key.AsString();
        if (options & loPartialKey)
            text.truncate(want.size());
        const Qt::CaseSensitivity cs
            = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return text.compare(want, cs) == 0;
    }
    return field->AsVariant() == key;
}

// Field i is compared with key value i. An empty field list matches any record.
bool recordMatches(
    const std::vector<TField *> &fields, const Variant &keyValues, TLocateOptions options)
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (!fieldMatches(fields[i], keyValue(keyValues, i, fields.size()), options))
            return false;
    return true;
}

} // namespace

// Works on any dataset through its cursor. The current record is tried first, then each record
// from First to Eof. When nothing matches, the cursor returns to the saved bookmark if that is
// still valid. Controls are enabled again on both the normal path and the exception path.
bool DataSetLocateThrough(
    TDataSet *dataSet, const QString &keyFields, const Variant &keyValues, TLocateOptions options)
{
    dataSet->CheckBrowseMode();
    // Bof and Eof together mean there is no record to read.
    if (dataSet->Bof() && dataSet->Eof())
        return false;
    std::vector<TField *> fields;
    dataSet->GetFieldList(fields, keyFields);
    if (recordMatches(fields, keyValues, options))
        return true;
    dataSet->DisableControls();
    bool found = false;
    try {
        // The bookmark is taken before First, so a failed search can restore the starting
        // position.
        const TBookmark bookmark = dataSet->GetBookmark();
        dataSet->First();
        while (!dataSet->Eof()) {
            if (recordMatches(fields, keyValues, options)) {
                found = true;
                break;
            }
            dataSet->Next();
        }
        if (!found && dataSet->BookmarkValid(bookmark))
            dataSet->GotoBookmark(bookmark);
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
    return found;
}

// The destination must be in an editing state. By name, each source field is copied into the
// destination field of the same name, if there is one. By position, definitions pair up to the
// shorter count: 5 and 3 definitions copy the first 3, skipping any pair where either side has no
// field.
void AssignRecord(TDataSet *source, TDataSet *dest, bool byName)
{
    switch (dest->State()) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
        break;
    default:
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"), dest->Name());
    }
    if (byName) {
        for (TField *field : source->Fields())
            if (TField *target = dest->FindField(field->FieldName()))
                target->SetAsVariant(field->AsVariant());
        return;
    }
    const int count = std::min(source->FieldDefs().Count(), dest->FieldDefs().Count());
    for (int i = 0; i < count; ++i) {
        TField *target = dest->FindField(dest->FieldDefs()[i]->Name());
        TField *field = source->FindField(source->FieldDefs()[i]->Name());
        if (target && field)
            target->SetAsVariant(field->AsVariant());
    }
}

// ---- TMemoryData

void TMemoryData::DeleteAllRecords()
{
    // An inactive dataset has no records, so there is nothing to delete.
    if (!Active())
        return;
    CheckBrowseMode();
    freeAllRecords();
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
}

// Copies the definitions from into to, with their children, leaving out the kinds this dataset
// cannot keep (from the last to the first, and into the children of those kept).
void TMemoryData::copyFieldDefs(TFieldDefs &from, TFieldDefs &to)
{
    // Everything, children included, is copied before any unsupported kind is removed from this
    // level.
    for (int i = 0; i < from.Count(); ++i) {
        TFieldDef *def = from[i];
        TFieldDef *copy = to.Add(def->Name(), def->DataType(), def->Size(), def->Required());
        copy->SetPrecision(def->Precision());
        copy->SetHidden(def->Hidden());
        if (def->HasChildDefs())
            copyFieldDefs(def->ChildDefs(), copy->ChildDefs());
    }
    // Deleting backwards means removing index i never shifts a definition that has not been
    // checked yet.
    for (int i = to.Count() - 1; i >= 0; --i)
        if (!IsSupportedType(to[i]->DataType()))
            to.Delete(i);
}

void TMemoryData::CopyStructure(TDataSet *source)
{
    CheckInactive();
    DestroyFields();
    // A null source returns after the fields are destroyed, leaving the old definitions in place.
    if (!source)
        return;
    // The source's definitions are refreshed before they are copied.
    source->FieldDefs().Update();
    FieldDefs().Clear();
    copyFieldDefs(source->FieldDefs(), FieldDefs());
    CreateFields();
}

// Returns the number of records copied. A null source, or this dataset itself, gives 0 and touches
// nothing.
int TMemoryData::LoadFromDataSet(TDataSet *source, int recordCount, bool appendOnly)
{
    if (!source || source == this)
        return 0;
    int copied = 0;
    source->DisableControls();
    const bool sourceWasActive = source->Active();
    DisableControls();
    // Whatever happens, this dataset ends on its first record and the source as it was found.
    struct Finish {
        TMemoryData *self;
        TDataSet *source;
        bool sourceWasActive;
        ~Finish()
        {
            // Each step has its own try, so a failure in First cannot skip enabling controls or
            // closing the source.
            try {
                if (self->Active())
                    self->First();
            } catch (...) {
                self->InternalHandleException();
            }
            self->EnableControls();
            try {
                if (!sourceWasActive)
                    source->Close();
            } catch (...) {
                self->InternalHandleException();
            }
            source->EnableControls();
        }
    } finish { this, source, sourceWasActive };
    SetFiltered(false);
    source->Open();
    source->CheckBrowseMode();
    source->UpdateCursorPos();
    // Without appendOnly, this dataset is closed and takes the source's structure. With it,
    // records go into the existing fields, matched by name.
    if (!appendOnly) {
        Close();
        CopyStructure(source);
    }
    dropSortKeys();
    if (!Active())
        Open();
    CheckBrowseMode();
    // With recordCount above 0, copying starts at the source's current record and stops after that
    // many: 10 copies at most ten records. With 0 or less, the source is rewound and copied to
    // Eof.
    int limit = INT_MAX;
    if (recordCount > 0)
        limit = recordCount;
    else
        source->First();
    while (!source->Eof()) {
        Append();
        try {
            AssignRecord(source, this, true);
            Post();
        } catch (...) {
            Cancel();
            throw;
        }
        // Breaking before Next leaves the source on the last record copied.
        if (++copied >= limit)
            break;
        source->Next();
    }
    return copied;
}

// Returns the list index of the first record, from `from` on, that passes recordAccepted and
// matches the keys, or -1.
int TMemoryData::runLocate(
    const std::vector<TField *> &fields, const Variant &keyValues, TLocateOptions options, int from)
{
    // Fields read each candidate through a scratch buffer, with its calculated fields.
    struct Scratch {
        TMemoryData *self;
        TRecordBuffer buffer;
        ~Scratch() { self->FreeRecordBuffer(buffer); }
    } scratch { this, AllocRecordBuffer() };

    // Texts of data fields compared case-sensitively need no decoding: a UTF-8 text begins
    // with (or equals) another exactly when its bytes do.
    struct Fast {
        const FieldPlace *place;
        QByteArray key;
    };
    std::vector<Fast> fast;
    // The byte path needs every key field to be a stored string data field. A single exception
    // switches it off for all fields.
    bool allFast = !(options & loCaseInsensitive);
    for (size_t i = 0; allFast && i < fields.size(); ++i) {
        const FieldPlace *place = placeOf(fields[i]);
        if (fields[i]->FieldKind() != fkData || fields[i]->DataType() != ftString || !place
            || place->place != Place::Block)
            allFast = false;
        else
            fast.push_back({ place, keyValue(keyValues, i, fields.size()).AsString().toUtf8() });
    }
    const bool partial = options & loPartialKey;
    for (int index = from; index < RecordListCount(); ++index) {
        if (allFast) {
            const TMemoryRecord &record = m_records[static_cast<size_t>(index)];
            bool match = true;
            for (const Fast &f : fast) {
                // A stored value is a presence byte, then text of at most dataSize bytes. An
                // absent value counts as length 0. For example, key "ab" matches stored "abc" as a
                // partial key (3 ≥ 2, bytes equal) but not exactly (3 ≠ 2).
                const char *value = storedValue(record, *f.place);
                const size_t length
                    = value[0] ? strnlen(value + 1, static_cast<size_t>(f.place->dataSize)) : 0;
                const char *text = value + 1;
                const auto n = static_cast<size_t>(f.key.size());
                if (partial ? length < n || std::memcmp(text, f.key.constData(), n) != 0
                            : length != n || std::memcmp(text, f.key.constData(), n) != 0) {
                    match = false;
                    break;
                }
            }
            // The cheap byte comparison runs before the acceptance test.
            if (match && recordAccepted(index))
                return index;
            continue;
        }
        if (!recordAccepted(index))
            continue;
        // The candidate, calculated fields included, is copied into the scratch buffer. TTempState
        // makes the fields read that buffer until the end of this iteration.
        copyRecordToBuffer(index, scratch.buffer, true);
        TTempState temp(this, dsBrowse, scratch.buffer);
        if (recordMatches(fields, keyValues, options))
            return index;
    }
    return -1;
}

bool TMemoryData::Locate(const QString &keyFields, const Variant &keyValues, TLocateOptions options)
{
    DoBeforeScroll();
    CheckBrowseMode();
    // An empty dataset returns false after DoBeforeScroll but without DoAfterScroll.
    if (IsEmpty())
        return false;
    std::vector<TField *> fields;
    GetFieldList(fields, keyFields);
    // The current record is kept when it matches; otherwise the first matching record in the
    // dataset's order (a filter applies) becomes current. No other record is visited as current.
    if (!recordMatches(fields, keyValues, options)) {
        const int index = runLocate(fields, keyValues, options, 0);
        if (index < 0)
            return false;
        // Resync rebuilds the buffers around the new position, centring it.
        m_position = index;
        Resync(rmExact | rmCenter);
    } else {
        // A matching current record stays current, but the change event is still sent.
        DataEvent(deDataSetChange, 0);
    }
    DoAfterScroll();
    return true;
}

Variant TMemoryData::Lookup(
    const QString &keyFields, const Variant &keyValues, const QString &resultFields)
{
    // Lookup neither moves the cursor nor fires scroll events. It searches exactly and
    // case-sensitively, and returns null when inactive, empty or unmatched.
    if (!Active() || m_records.empty())
        return Variant::Null();
    std::vector<TField *> fields;
    GetFieldList(fields, keyFields);
    const int index = runLocate(fields, keyValues, 0, 0);
    if (index < 0)
        return Variant::Null();
    struct Scratch {
        TMemoryData *self;
        TRecordBuffer buffer;
        ~Scratch() { self->FreeRecordBuffer(buffer); }
    } scratch { this, AllocRecordBuffer() };
    // The result is built while the temporary state is active. Only after that is the temporary
    // state undone and the scratch buffer freed.
    copyRecordToBuffer(index, scratch.buffer, true);
    TTempState temp(this, dsBrowse, scratch.buffer);
    return FieldValues(resultFields);
}

} // namespace qd
