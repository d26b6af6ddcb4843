// Object (ADT) columns in the in-memory dataset: child fields, their storage, copying, sorting
// and locating.
#include "MemoryDataFixture.h"

#include "classlib/ObjectField.h"

using namespace qd;
using namespace qd::test;

namespace {

// ID integer, ADDR object (STREET string(30), CITY string(20), ZIP integer), NOTE memo.
std::unique_ptr<TMemoryData> makePeople(bool open = true)
{
    // ADDR is one top-level definition, so the dataset has three fields; its children are defined
    // under ADDR's ChildDefs and reached by dotted names.
    auto ds = std::make_unique<TMemoryData>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    TFieldDef *addr = ds->FieldDefs().Add(QStringLiteral("ADDR"), ftADT);
    addr->ChildDefs().Add(QStringLiteral("STREET"), ftString, 30);
    addr->ChildDefs().Add(QStringLiteral("CITY"), ftString, 20);
    addr->ChildDefs().Add(QStringLiteral("ZIP"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    if (open)
        ds->Open();
    return ds;
}

// Children are set through their dotted full names; NOTE is touched only when a note is given, so
// leaving it out keeps NOTE null.
void appendPerson(TDataSet &ds, int id, const Variant &street, const Variant &city,
    const Variant &zip, const QString &note = {})
{
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
    ds.FieldByName(QStringLiteral("ADDR.STREET"))->SetAsVariant(street);
    ds.FieldByName(QStringLiteral("ADDR.CITY"))->SetAsVariant(city);
    ds.FieldByName(QStringLiteral("ADDR.ZIP"))->SetAsVariant(zip);
    if (!note.isEmpty())
        ds.FieldByName(QStringLiteral("NOTE"))->SetAsString(note);
    ds.Post();
}

} // namespace

TEST(MemoryDataObjectFields, ChildFieldsKeepTheirValuesPerRecord)
{
    auto ds = makePeople();
    // Only top-level fields count here; the three children are reached through the object field's
    // own Fields().
    ASSERT_EQ(ds->FieldCount(), 3);
    auto *addr = dynamic_cast<TObjectField *>(ds->FieldByName(QStringLiteral("ADDR")));
    ASSERT_NE(addr, nullptr);
    EXPECT_EQ(addr->DataType(), ftADT);
    ASSERT_EQ(addr->Fields().Count(), 3);
    // Lookup by full name ignores case: "addr.city" finds the second child, CITY.
    TField *city = ds->FieldByName(QStringLiteral("addr.city"));
    EXPECT_EQ(city, addr->Fields()[1]);
    EXPECT_EQ(city->FullName(), QStringLiteral("ADDR.CITY"));
    EXPECT_EQ(city->ParentField(), addr);
    EXPECT_EQ(city->DataSet(), ds.get());
    EXPECT_EQ(ds->FindField(QStringLiteral("CITY")), nullptr) << "a child is found by full name";
    // A dotted name under a field that is not an object column finds nothing.
    EXPECT_EQ(ds->FindField(QStringLiteral("ID.CITY")), nullptr);

    appendPerson(*ds, 1, QStringLiteral("Main St 1"), QStringLiteral("Springfield"), 12345, "n1");
    // Record 2 has only a city and record 3 no address at all, which later makes record 3's ADDR
    // null.
    appendPerson(*ds, 2, Variant::Null(), QStringLiteral("Shelbyville"), Variant::Null());
    appendPerson(*ds, 3, Variant::Null(), Variant::Null(), Variant::Null(), "n3");
    EXPECT_EQ(column(*ds, QStringLiteral("ADDR.STREET")),
        QStringList({ "Main St 1", "<null>", "<null>" }));
    EXPECT_EQ(column(*ds, QStringLiteral("ADDR.CITY")),
        QStringList({ "Springfield", "Shelbyville", "<null>" }));
    EXPECT_EQ(
        column(*ds, QStringLiteral("ADDR.ZIP")), QStringList({ "12345", "<null>", "<null>" }));
    // The values next to the object column are untouched by its children.
    EXPECT_EQ(column(*ds, QStringLiteral("ID")), QStringList({ "1", "2", "3" }));
    EXPECT_EQ(column(*ds, QStringLiteral("NOTE")), QStringList({ "n1", "<null>", "n3" }));

    // The object field's value is its children's values; null when every child is.
    ds->First();
    EXPECT_FALSE(addr->IsNull());
    // The object value is an array in child order; the integer child comes back as a 64-bit
    // integer.
    EXPECT_TRUE(addr->AsVariant()
        == Variant(VariantArray { Variant(QStringLiteral("Main St 1")),
            Variant(QStringLiteral("Springfield")), Variant(qint64(12345)) }));
    // AsString joins the children's strings in parentheses, separated by a comma and a space.
    EXPECT_EQ(addr->AsString(), QStringLiteral("(Main St 1, Springfield, 12345)"));
    ds->Last();
    // Last is record 3, whose three children are all null, so the object field is null too.
    EXPECT_TRUE(addr->IsNull());
    EXPECT_TRUE(addr->AsVariant().IsNull());

    // Setting the object field sets the children in order; null clears them.
    ds->Edit();
    // Record 3 gets a street, city and zip from one three-element array.
    addr->SetAsVariant(VariantArray { Variant(QStringLiteral("Elm St 7")),
        Variant(QStringLiteral("Ogdenville")), Variant(qint64(777)) });
    ds->Post();
    ds->First();
    ds->Edit();
    // On the first record a null value clears all three children, so its CITY and ZIP read <null>
    // below.
    addr->SetAsVariant(Variant::Null());
    ds->Post();
    EXPECT_EQ(column(*ds, QStringLiteral("ADDR.CITY")),
        QStringList({ "<null>", "Shelbyville", "Ogdenville" }));
    EXPECT_EQ(column(*ds, QStringLiteral("ADDR.ZIP")), QStringList({ "<null>", "<null>", "777" }));

    // A value that is not an array, or too many values, is refused and changes nothing.
    ds->Last();
    ds->Edit();
    EXPECT_THROW(addr->SetAsVariant(Variant(QStringLiteral("x"))), EDatabaseError);
    // Four values for an object of three children are refused as well.
    EXPECT_THROW(addr->SetAsVariant(VariantArray(4, Variant(qint64(1)))), EDatabaseError);
    // Cancel drops the pending edit, so record 3 keeps "Elm St 7" from the earlier post.
    ds->Cancel();
    EXPECT_EQ(column(*ds, QStringLiteral("ADDR.STREET")),
        QStringList({ "<null>", "<null>", "Elm St 7" }));
}

TEST(MemoryDataObjectFields, PersistentObjectFieldsDescribeTheRecordWithTheirChildren)
{
    TMemoryData ds;
    // Fields created before Open describe the record; Open builds the field definitions from them,
    // children included.
    ds.Fields().Create<TIntegerField>(QStringLiteral("ID"));
    auto *addr = ds.Fields().Create<TADTField>(QStringLiteral("ADDR"));
    auto *street = addr->Fields().Create<TStringField>(QStringLiteral("STREET"));
    street->SetSize(10);
    addr->Fields().Create<TIntegerField>(QStringLiteral("ZIP"));
    // A child may share a name with a field of the dataset, not with a sibling.
    addr->Fields().Create<TIntegerField>(QStringLiteral("ID"));
    // Sibling names are compared without case, so "zip" clashes with the ZIP created above.
    EXPECT_THROW(addr->Fields().Create<TIntegerField>(QStringLiteral("zip")), EDatabaseError);
    ds.Open();
    // Only ID and ADDR are top-level definitions; ADDR's children are STREET, ZIP and ID in
    // creation order.
    ASSERT_EQ(ds.FieldDefs().Count(), 2);
    TFieldDef *def = ds.FieldDefs()[1];
    EXPECT_EQ(def->DataType(), ftADT);
    ASSERT_EQ(def->ChildDefs().Count(), 3);
    EXPECT_EQ(def->ChildDefs()[0]->FullName(), QStringLiteral("ADDR.STREET"));
    EXPECT_EQ(def->ChildDefs()[0]->Size(), 10);
    EXPECT_EQ(def->ChildDefs()[0]->ParentDef(), def);
    // Every definition has a number of its own, children after their object column.
    QList<int> numbers;
    for (const TFieldDef *d : ds.FieldDefs().Flattened())
        numbers << d->FieldNo();
    // Numbers follow the flattened order: ID 1, ADDR 2, then its children STREET 3, ZIP 4 and the
    // child ID 5.
    EXPECT_EQ(numbers, QList<int>({ 1, 2, 3, 4, 5 }));

    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    ds.FieldByName(QStringLiteral("ADDR.ID"))->SetAsInteger(99);
    // The child field created before Open is the one the open dataset uses, so it can be written
    // through directly.
    street->SetAsString(QStringLiteral("Long Street Name"));
    ds.Post();
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ADDR.ID"))->AsInteger(), 99);
    EXPECT_EQ(street->AsString(), QStringLiteral("Long Stree")) << "cut to the child's size";
    // ZIP was never set in this record and stays null.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("ADDR.ZIP"))->IsNull());
    ds.Close();
    // The fields stay, and the dataset opens again with them.
    ds.Open();
    // Records do not survive Close; the reopened dataset is empty but uses the same child field
    // objects.
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ADDR.STREET")), street);
}

TEST(MemoryDataObjectFields, AChildOfAnUnknownTypeIsRefusedAtOpenByItsFullName)
{
    TMemoryData ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    TFieldDef *addr = ds.FieldDefs().Add(QStringLiteral("ADDR"), ftADT);
    addr->ChildDefs().Add(QStringLiteral("CITY"), ftString, 20);
    // A cursor type cannot be stored, so Open fails on this child.
    addr->ChildDefs().Add(QStringLiteral("CUR"), ftCursor);
    try {
        ds.Open();
        ADD_FAILURE() << "opened with a cursor child";
    } catch (const EDatabaseError &e) {
        // The message names the bad child by its dotted full name, not just "CUR".
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'ADDR.CUR' is of an unknown type"));
    }
    EXPECT_FALSE(ds.Active());
}

TEST(MemoryDataObjectFields, CopyStructureAndLoadFromDataSetTakeTheChildren)
{
    // The source is left closed: CopyStructure works from its definitions.
    auto source = makePeople(false);
    // A child the copy cannot keep is left out; its siblings stay.
    source->FieldDefs()[1]->ChildDefs().Add(QStringLiteral("TS"), ftTimeStamp);
    TMemoryData plain;
    plain.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    TFieldDef *addr = plain.FieldDefs().Add(QStringLiteral("ADDR"), ftADT);
    addr->ChildDefs().Add(QStringLiteral("STREET"), ftString, 30);
    addr->ChildDefs().Add(QStringLiteral("CITY"), ftString, 20);
    addr->ChildDefs().Add(QStringLiteral("ZIP"), ftInteger);
    plain.Open();
    appendPerson(plain, 1, QStringLiteral("Main St 1"), QStringLiteral("Springfield"), 12345);
    appendPerson(plain, 2, Variant::Null(), QStringLiteral("Shelbyville"), 2);

    TMemoryData copy;
    copy.CopyStructure(source.get());
    ASSERT_EQ(copy.FieldCount(), 3);
    auto *copied = dynamic_cast<TObjectField *>(copy.FieldByName(QStringLiteral("ADDR")));
    ASSERT_NE(copied, nullptr);
    QStringList children;
    for (TField *child : copied->Fields())
        children << child->FieldName();
    EXPECT_EQ(children, QStringList({ "STREET", "CITY", "ZIP" }));
    // The child's size of 20 is carried into the copy.
    EXPECT_EQ(copy.FieldByName(QStringLiteral("ADDR.CITY"))->Size(), 20);

    // With append true the copy keeps its own structure and receives every record of plain; a
    // count of 0 takes them all.
    EXPECT_EQ(copy.LoadFromDataSet(&plain, 0, true), 2);
    EXPECT_EQ(column(copy, QStringLiteral("ADDR.STREET")), QStringList({ "Main St 1", "<null>" }));
    EXPECT_EQ(
        column(copy, QStringLiteral("ADDR.CITY")), QStringList({ "Springfield", "Shelbyville" }));
    EXPECT_EQ(column(copy, QStringLiteral("ADDR.ZIP")), QStringList({ "12345", "2" }));

    // Loading with the structure copies the children from the source itself.
    TMemoryData second;
    // With append false the empty dataset takes its structure, children included, from plain
    // before loading.
    EXPECT_EQ(second.LoadFromDataSet(&plain, 0, false), 2);
    EXPECT_EQ(
        column(second, QStringLiteral("ADDR.CITY")), QStringList({ "Springfield", "Shelbyville" }));
}

TEST(MemoryDataObjectFields, SortingSkipsTheObjectColumnAndLocateFindsByItsChildren)
{
    auto ds = makePeople();
    appendPerson(*ds, 1, QStringLiteral("b"), QStringLiteral("Ogdenville"), 3);
    appendPerson(*ds, 2, QStringLiteral("a"), QStringLiteral("Springfield"), 1);
    appendPerson(*ds, 3, QStringLiteral("c"), QStringLiteral("Capital City"), 2);
    // The object column's own values compare equal: the order of creation decides.
    ds->SortByFields(QStringLiteral("ADDR"));
    EXPECT_EQ(column(*ds, QStringLiteral("ID")), QStringList({ "1", "2", "3" }));
    // Descending turns the ties round too, giving 3, 2, 1.
    ds->SortByFields(QStringLiteral("ADDR"), false, true);
    EXPECT_EQ(column(*ds, QStringLiteral("ID")), QStringList({ "3", "2", "1" }));
    // A child is a sort key as any field.
    ds->SortByFields(QStringLiteral("ADDR.CITY"));
    // By city: Capital City (3), Ogdenville (1), Springfield (2).
    EXPECT_EQ(column(*ds, QStringLiteral("ID")), QStringList({ "3", "1", "2" }));
    EXPECT_TRUE(ds->IsIndexField(ds->FieldByName(QStringLiteral("ADDR.CITY"))));
    ds->SortByFields(QStringLiteral("ADDR.ZIP"), false, true);
    // Zip descending: 3 (id 1), 2 (id 3), 1 (id 2).
    EXPECT_EQ(column(*ds, QStringLiteral("ID")), QStringList({ "1", "3", "2" }));

    // A partial, case-insensitive "spring" matches "Springfield", the record with ID 2.
    EXPECT_TRUE(ds->Locate(QStringLiteral("ADDR.CITY"), Variant(QStringLiteral("spring")),
        TLocateOptions(loPartialKey | loCaseInsensitive)));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    // Two keys joined by ';' take an array of values in the same order: ID 3 and ZIP 2.
    EXPECT_TRUE(ds->Locate(QStringLiteral("ID;ADDR.ZIP"),
        Variant(VariantArray { Variant(qint64(3)), Variant(qint64(2)) }), TLocateOptions()));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ADDR.STREET"))->AsString(), QStringLiteral("c"));
    // No city matches, so Locate returns false and the record found by the search before, ID 3,
    // stays current.
    EXPECT_FALSE(ds->Locate(
        QStringLiteral("ADDR.CITY"), Variant(QStringLiteral("Nowhere")), TLocateOptions()));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 3) << "stays where it was";
    // The object column matches on its whole value.
    EXPECT_TRUE(ds->Locate(QStringLiteral("ADDR"),
        Variant(VariantArray { Variant(QStringLiteral("b")), Variant(QStringLiteral("Ogdenville")),
            Variant(qint64(3)) }),
        TLocateOptions()));
    // The three-element array equals record 1's whole address.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
}
