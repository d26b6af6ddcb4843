/*
 * Keeps named in-memory tables in a vector sorted by name, and gives every appended record an ID
 * from one counter shared by all tables. A record is found again by scanning the tables in order
 * with Locate on the ID field. This leaves the matching table positioned on the record, so
 * FindRecord can read it and UpdateRecord can edit it. AddRecord and UpdateRecord check the value
 * count first, and undo with Cancel when setting a field or posting throws.
 */
#include "DynamicRecord.h"

#include <algorithm>

namespace qd {

namespace {

const QString idField = QStringLiteral("ID");

} // namespace

TDynamicRecord::TDynamicRecord() = default;

// Each open dataset is closed before its unique_ptr frees it. A throw from Close is caught inside
// the loop, so the remaining tables are still closed.
TDynamicRecord::~TDynamicRecord()
{
    for (Table &t : m_tables) {
        try {
            if (t.data->Active())
                t.data->Close();
        } catch (...) {
            // A destructor never throws; the dataset goes in any case.
        }
    }
}

TMemoryData *TDynamicRecord::table(const QString &name) const
{
    for (const Table &t : m_tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t.data.get();
    return nullptr;
}

void TDynamicRecord::AddTable(const QString &tableName)
{
    if (table(tableName))
        return;
    auto data = std::make_unique<TMemoryData>();
    data->SetName(tableName);
    // The ID field is created before any other, so it is field 0, and FindRecord returns it at
    // values[0].
    data->FieldDefs().Add(idField, ftWord, 0, true)->CreateField(data.get());
    // A case-insensitive lower_bound keeps m_tables sorted. For example, adding "b" to ["A", "C"]
    // inserts it between them. locate's search order depends on this.
    const auto at = std::lower_bound(
        m_tables.begin(), m_tables.end(), tableName, [](const Table &t, const QString &name) {
            return t.name.compare(name, Qt::CaseInsensitive) < 0;
        });
    m_tables.insert(at, Table { tableName, std::move(data) });
}

void TDynamicRecord::AddField(const QString &tableName, const QString &fieldName,
    TFieldType dataType, quint16 size, bool required)
{
    TMemoryData *data = table(tableName);
    if (!data)
        return;
    data->FieldDefs().Add(fieldName, dataType, size, required)->CreateField(data);
}

int TDynamicRecord::NextID()
{
    // Post-increment, so the first call returns 1. An ID is used up even when that record's Post
    // later fails.
    return m_nextId++;
}

void TDynamicRecord::checkValues(const QStringList &fieldNames, const VariantArray &values)
{
    // Only too few values is refused: two field names with three values passes, and the extra
    // value is ignored.
    if (values.size() < static_cast<size_t>(fieldNames.size()))
        DatabaseError(QStringLiteral("%1 values given for %2 fields")
                          .arg(values.size())
                          .arg(fieldNames.size()));
}

int TDynamicRecord::AddRecord(
    const QString &tableName, const QStringList &fieldNames, const VariantArray &values)
{
    TMemoryData *data = table(tableName);
    if (!data)
        return -1;
    checkValues(fieldNames, values);
    if (!data->Active())
        data->Open();
    data->Append();
    int id = -1;
    // The record is already appended at this point, so any failure from here on must cancel it.
    try {
        id = NextID();
        data->FieldByName(idField)->SetAsInteger(id);
        for (qsizetype i = 0; i < fieldNames.size(); ++i)
            data->FieldByName(fieldNames[i])->SetAsVariant(values[static_cast<size_t>(i)]);
        data->Post();
    } catch (...) {
        // A half-filled record must not be posted by the next operation on the table.
        data->Cancel();
        throw;
    }
    return id;
}

TDynamicRecord::Table *TDynamicRecord::locate(int id)
{
    for (Table &t : m_tables) {
        if (!t.data->Active())
            t.data->Open();
        // Tables are scanned in name order and the first one holding the ID wins. Every table
        // passed on the way is opened, even an empty one.
        if (t.data->Locate(idField, id, loCaseInsensitive))
            return &t;
    }
    return nullptr;
}

bool TDynamicRecord::FindRecord(int id, QString &tableName, VariantArray &values)
{
    // An unknown ID leaves no name of an earlier search behind.
    tableName.clear();
    Table *t = locate(id);
    if (!t)
        return false;
    tableName = t->name;
    const int count = t->data->FieldCount();
    // The array only grows: an array longer than the field count keeps its extra trailing entries
    // from before.
    if (values.size() < static_cast<size_t>(count))
        values.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = t->data->Fields()[i]->AsVariant();
    return true;
}

bool TDynamicRecord::UpdateRecord(int id, const QStringList &fieldNames, const VariantArray &values)
{
    checkValues(fieldNames, values);
    Table *t = locate(id);
    if (!t)
        return false;
    TMemoryData *data = t->data.get();
    // locate has left the dataset positioned on the record, so Edit changes that record.
    data->Edit();
    try {
        for (qsizetype i = 0; i < fieldNames.size(); ++i)
            data->FieldByName(fieldNames[i])->SetAsVariant(values[static_cast<size_t>(i)]);
        data->Post();
    } catch (...) {
        data->Cancel();
        throw;
    }
    return true;
}

} // namespace qd
