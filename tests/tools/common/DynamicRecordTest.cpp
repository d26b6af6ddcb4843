// TDynamicRecord: tables of in-memory records found by a store-wide ID.
#include "classlib/MemoryDataFixture.h"

#include "tools/common/DynamicRecord.h"

namespace qd::test {
namespace {

// The debugger's and the wizard editor's tables.
void addTables(TDynamicRecord &store)
{
    // Tests TDynamicRecord, an in-memory store of named tables whose records share one ID counter
    // across all tables. AddRecord returns the next ID, or -1 for an unknown table. FindRecord
    // returns the table's name and the record's values with the ID first and the fields after it.
    // UpdateRecord changes named fields of a record found by ID. addTables builds two tables: the
    // fields of PROGINFO are optional and those of WizRec are required, and the failure tests rely
    // on that. The tests cover table names in another case, empty and failing input, a table added
    // twice and the ID limit.
    store.AddTable(QStringLiteral("PROGINFO"));
    store.AddField(QStringLiteral("PROGINFO"), QStringLiteral("owner"), ftString, 30, false);
    store.AddField(QStringLiteral("PROGINFO"), QStringLiteral("name"), ftString, 30, false);
    store.AddField(QStringLiteral("PROGINFO"), QStringLiteral("namespace"), ftInteger, 0, false);
    store.AddTable(QStringLiteral("WizRec"));
    // The last argument true makes the field required; adding a WizRec row without a Prompt or a
    // Page throws.
    store.AddField(QStringLiteral("WizRec"), QStringLiteral("DataType"), ftString, 40, true);
    store.AddField(QStringLiteral("WizRec"), QStringLiteral("Prompt"), ftString, 120, true);
    store.AddField(QStringLiteral("WizRec"), QStringLiteral("Page"), ftString, 60, true);
}

TEST(DynamicRecord, IdsCountAcrossTablesAndFindTheirRecords)
{
    TDynamicRecord store;
    addTables(store);
    const QStringList wizFields = { "DataType", "Prompt", "Page" };
    // IDs run across tables: WizRec gets 1, PROGINFO 2, then WizRec 3.
    EXPECT_EQ(store.AddRecord(QStringLiteral("WizRec"), wizFields, { "Text", "Name?", "P1" }), 1);
    EXPECT_EQ(
        store.AddRecord(QStringLiteral("PROGINFO"), { "owner", "name" }, { "SCOTT", "PKG" }), 2);
    // The table name matches in any case.
    EXPECT_EQ(
        store.AddRecord(QStringLiteral("wizrec"), wizFields, { "Number", "Count?", "P2" }), 3);
    // An unknown table gives -1 and takes no ID: the next record still gets 4.
    EXPECT_EQ(store.AddRecord(QStringLiteral("NOSUCH"), {}, {}), -1);
    EXPECT_EQ(store.AddRecord(QStringLiteral("PROGINFO"), { "namespace" }, { 1 }), 4);

    struct Case {
        int id;
        const char *table;
        VariantArray values;
    };
    // Values are the ID, then each field in the order it was added; unset fields are Null.
    // Example: ID 4 in PROGINFO is {4, Null, Null, 1}.
    const std::vector<Case> cases = {
        { 1, "WizRec", { 1, "Text", "Name?", "P1" } },
        { 2, "PROGINFO", { 2, "SCOTT", "PKG", Variant::Null() } },
        { 3, "WizRec", { 3, "Number", "Count?", "P2" } },
        { 4, "PROGINFO", { 4, Variant::Null(), Variant::Null(), 1 } },
    };
    for (const Case &c : cases) {
        QString table;
        VariantArray values;
        ASSERT_TRUE(store.FindRecord(c.id, table, values)) << c.id;
        // The name comes back as the table was created, WizRec, although the record was added as
        // "wizrec".
        EXPECT_EQ(table, QString::fromLatin1(c.table));
        EXPECT_EQ(values, c.values) << c.id;
    }

    // Only Prompt changes; DataType and Page keep their values.
    EXPECT_TRUE(store.UpdateRecord(3, { "Prompt" }, { "How many?" }));
    QString table;
    VariantArray values;
    ASSERT_TRUE(store.FindRecord(3, table, values));
    EXPECT_EQ(values, VariantArray({ 3, "Number", "How many?", "P2" }));
    // An unknown ID gives false rather than an exception.
    EXPECT_FALSE(store.UpdateRecord(99, { "Prompt" }, { "x" }));
}

TEST(DynamicRecord, MissingIdEmptiesTheNameAndLeavesValuesAlone)
{
    TDynamicRecord store;
    addTables(store);
    store.AddRecord(QStringLiteral("PROGINFO"), { "owner" }, { "A" });
    QString table = QStringLiteral("before");
    VariantArray values = { "x", "y" };
    // A missing ID gives false, empties the name and leaves values as they were, so callers must
    // check the result before using values.
    EXPECT_FALSE(store.FindRecord(7, table, values));
    EXPECT_TRUE(table.isEmpty()) << table.toStdString();
    EXPECT_EQ(values, VariantArray({ "x", "y" }));
    // A store with tables but no records, and one without tables.
    TDynamicRecord empty;
    table = QStringLiteral("before");
    EXPECT_FALSE(empty.FindRecord(1, table, values));
    EXPECT_TRUE(table.isEmpty());
    empty.AddTable(QStringLiteral("T"));
    table = QStringLiteral("before");
    EXPECT_FALSE(empty.FindRecord(1, table, values));
    EXPECT_TRUE(table.isEmpty());
}

TEST(DynamicRecord, EmptyListsMakeARecordWithOnlyItsId)
{
    TDynamicRecord store;
    addTables(store);
    // With empty lists the record holds only its ID; all three PROGINFO fields are Null.
    EXPECT_EQ(store.AddRecord(QStringLiteral("PROGINFO"), {}, {}), 1);
    QString table;
    VariantArray values;
    ASSERT_TRUE(store.FindRecord(1, table, values));
    EXPECT_EQ(values, VariantArray({ 1, Variant::Null(), Variant::Null(), Variant::Null() }));
}

TEST(DynamicRecord, FailedAddCancelsTheRecord)
{
    TDynamicRecord store;
    addTables(store);
    // Required fields left empty, an unknown field, too few values.
    EXPECT_THROW(
        store.AddRecord(QStringLiteral("WizRec"), { "DataType" }, { "Text" }), EDatabaseError);
    EXPECT_THROW(store.AddRecord(QStringLiteral("PROGINFO"), { "nosuch" }, { 1 }), EDatabaseError);
    // Two field names and one value also throw.
    EXPECT_THROW(
        store.AddRecord(QStringLiteral("PROGINFO"), { "owner", "name" }, { "A" }), EDatabaseError);
    // Nothing half-filled was posted by the next addition.
    const int id = store.AddRecord(QStringLiteral("PROGINFO"), { "owner" }, { "B" });
    QString table;
    VariantArray values;
    for (int missing = 1; missing < id; ++missing)
        EXPECT_FALSE(store.FindRecord(missing, table, values)) << missing;
    ASSERT_TRUE(store.FindRecord(id, table, values));
    // Index 1 is the first field, owner.
    EXPECT_EQ(values[1], Variant("B"));
    // A failed update leaves the record as it was and the table usable.
    EXPECT_THROW(store.UpdateRecord(id, { "nosuch" }, { 1 }), EDatabaseError);
    EXPECT_TRUE(store.UpdateRecord(id, { "name" }, { "N" }));
    ASSERT_TRUE(store.FindRecord(id, table, values));
    EXPECT_EQ(values, VariantArray({ id, "B", "N", Variant::Null() }));
}

TEST(DynamicRecord, TableAddedTwiceKeepsItsRecordsAndIdsStopAt65535)
{
    TDynamicRecord store;
    addTables(store);
    store.AddRecord(QStringLiteral("PROGINFO"), { "owner" }, { "kept" });
    // Adding an existing table again, in another case, keeps its records.
    store.AddTable(QStringLiteral("proginfo"));
    QString table;
    VariantArray values;
    ASSERT_TRUE(store.FindRecord(1, table, values));
    EXPECT_EQ(values[1], Variant("kept"));

    // Each NextID call takes one ID; the loop only uses IDs up to 65535.
    while (store.NextID() < 65535) { }
    // With 65535 reached, the next add throws instead of passing the limit.
    EXPECT_THROW(store.AddRecord(QStringLiteral("PROGINFO"), {}, {}), EDatabaseError);
    EXPECT_FALSE(store.FindRecord(65536, table, values));
}

} // namespace
} // namespace qd::test
