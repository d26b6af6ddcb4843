// TMemoryData: sorting, locating, loading and copying structure; the free locate and assign
// functions.
#include "MemoryDataFixture.h"

#include "classlib/WideStringField.h"

#include <functional>
#include <limits>
#include <numeric>
#include <optional>

namespace qd::test {
namespace {

// NAME, QTY and the creation order (TAG) of each record.
std::unique_ptr<TMemoryData> makeTagged(
    const std::vector<std::tuple<Variant, Variant, const char *>> &rows)
{
    // The dataset is made unopened so TAG can be added before Open; TAG records each row's
    // creation order for checking stability.
    auto ds = makeItems(false);
    ds->FieldDefs().Add(QStringLiteral("TAG"), ftString, 10);
    ds->Open();
    for (const auto &[name, qty, tag] : rows) {
        ds->Append();
        ds->FieldByName(QStringLiteral("NAME"))->SetAsVariant(name);
        ds->FieldByName(QStringLiteral("QTY"))->SetAsVariant(qty);
        ds->FieldByName(QStringLiteral("TAG"))->SetAsString(QString::fromLatin1(tag));
        ds->Post();
    }
    return ds;
}

TEST(MemoryDataSort, TwoFieldsStableBothWaysWithNulls)
{
    const Variant null = Variant::Null();
    auto ds = makeTagged({ { "b", 2, "t1" }, { "a", 5, "t2" }, { "b", 1, "t3" }, { null, 3, "t4" },
        { "a", 5, "t5" }, { "b", null, "t6" }, { "a", 5, "t7" }, { null, null, "t8" } });
    // Ascending, null first: null NAME gives t8 (null QTY) then t4 (3); "a" with QTY 5 three times
    // keeps t2, t5, t7; "b" gives t6 (null), t3 (1), t1 (2).
    ds->SortByFields(QStringLiteral("NAME;QTY"));
    EXPECT_EQ(column(*ds, QStringLiteral("TAG")),
        QStringList({ "t8", "t4", "t2", "t5", "t7", "t6", "t3", "t1" }));
    // Descending reverses the whole order, equal records included: the tied "a" rows come as t7,
    // t5, t2.
    ds->SortByFields(QStringLiteral("NAME;QTY"), false, true);
    EXPECT_EQ(column(*ds, QStringLiteral("TAG")),
        QStringList({ "t1", "t3", "t6", "t7", "t5", "t2", "t4", "t8" }));
    // Fields named in the last sort count as index fields; TAG was not a key.
    EXPECT_TRUE(ds->IsIndexField(ds->FieldByName(QStringLiteral("NAME"))));
    EXPECT_FALSE(ds->IsIndexField(ds->FieldByName(QStringLiteral("TAG"))));

    // Closing forgets the sort keys.
    ds->Close();
    ds->Open();
    EXPECT_FALSE(ds->IsIndexField(ds->FieldByName(QStringLiteral("NAME"))));
}

// A descendant that redefines the comparison is sorted through it, and the plain comparison
// gives the order the plain dataset's own sort gives.
TEST(MemoryDataSort, ThroughARedefinedComparison)
{
    // Counts every call of the overridden comparison while still comparing as the base class does.
    class Counting : public TMemoryData {
    public:
        int calls = 0;
        int CompareRecords(const TMemoryRecord &a, const TMemoryRecord &b) override
        {
            ++calls;
            return TMemoryData::CompareRecords(a, b);
        }
    };
    // Rows repeat N and F values and differ only in the case of S, so ties and case both decide
    // the order.
    const std::vector<std::tuple<int, double, const char *>> rows = { { 2, 1.5, "Bx" },
        { 1, 2.5, "a" }, { 2, -1.0, "b" }, { 1, 2.5, "A" }, { 3, 0.0, "" }, { 2, 1.5, "bx" } };
    auto fill = [&](TMemoryData &ds) {
        ds.FieldDefs().Add(QStringLiteral("N"), ftSmallint);
        ds.FieldDefs().Add(QStringLiteral("F"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("S"), ftString, 5);
        ds.FieldDefs().Add(QStringLiteral("W"), ftWideString, 5);
        ds.Open();
        for (const auto &[n, f, text] : rows) {
            ds.Append();
            ds.FieldByName(QStringLiteral("N"))->SetAsInteger(n);
            ds.FieldByName(QStringLiteral("F"))->SetAsFloat(f);
            ds.FieldByName(QStringLiteral("S"))->SetAsString(QString::fromLatin1(text));
            ds.FieldByName(QStringLiteral("W"))->SetAsString(QString::fromLatin1(text));
            ds.Post();
        }
    };
    Counting counting;
    TMemoryData plain;
    fill(counting);
    fill(plain);
    struct Case {
        const char *keys;
        bool caseInsensitive;
        bool descending;
    };
    for (const Case &c : { Case { "N;F", false, false }, Case { "S", true, false },
             Case { "W;N", false, true }, Case { "F;S", false, true } }) {
        counting.calls = 0;
        counting.SortByFields(QString::fromLatin1(c.keys), c.caseInsensitive, c.descending);
        plain.SortByFields(QString::fromLatin1(c.keys), c.caseInsensitive, c.descending);
        // At least one comparison went through the override during the sort.
        EXPECT_GT(counting.calls, 0);
        for (const char *field : { "N", "F", "S" })
            EXPECT_EQ(column(counting, QString::fromLatin1(field)),
                column(plain, QString::fromLatin1(field)))
                << c.keys << " " << field;
    }
    // Case-insensitive on S: the row written with no text shows <null> and comes first, "a" and
    // "A" tie and keep creation order, as do "Bx" and "bx".
    plain.SortByFields(QStringLiteral("S"), true);
    EXPECT_EQ(
        column(plain, QStringLiteral("S")), QStringList({ "<null>", "a", "A", "b", "Bx", "bx" }));
}

// Number keys order as their values whatever their kind and sign: no value first, minus zero
// equal to zero, ties in creation order; descending turns it all round. Checked against the order
// worked out here, for each kind as the first key and behind another.
TEST(MemoryDataSort, NumberKeysOrderAsTheirValues)
{
    constexpr double most = std::numeric_limits<double>::max();
    struct Row {
        std::optional<qint64> number; // as an integer and a large integer
        std::optional<double> real;
    };
    // The rows include missing values, the extremes of both types, minus zero against zero, and
    // repeated numbers.
    const std::vector<Row> rows = { { 5, 1.5 }, { 0, 0.0 }, { std::nullopt, -1e300 },
        { INT32_MIN, -most }, { INT32_MAX, most }, { -3, -0.0 }, { -3, std::nullopt }, { 5, 2.0 },
        { 0, -2.5 }, { std::nullopt, 1e300 }, { 7, -1e-300 }, { -1, 1.5 } };
    TMemoryData ds;
    ds.FieldDefs().Add(QStringLiteral("K"), ftInteger); // a constant first key
    ds.FieldDefs().Add(QStringLiteral("I"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("L"), ftLargeint);
    ds.FieldDefs().Add(QStringLiteral("F"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("TAG"), ftInteger);
    ds.Open();
    for (size_t i = 0; i < rows.size(); ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("K"))->SetAsInteger(1);
        if (rows[i].number) {
            ds.FieldByName(QStringLiteral("I"))->SetAsInteger(static_cast<int>(*rows[i].number));
            ds.FieldByName(QStringLiteral("L"))->SetAsVariant(Variant(*rows[i].number));
        }
        if (rows[i].real)
            ds.FieldByName(QStringLiteral("F"))->SetAsFloat(*rows[i].real);
        // TAG is the row index, which the expected order below is built from.
        ds.FieldByName(QStringLiteral("TAG"))->SetAsInteger(static_cast<int>(i));
        ds.Post();
    }
    // -1 before, 0 equal, 1 after; no value is the lowest.
    auto compareNumbers = [](const Row &a, const Row &b) {
        // When either side has no value, the present one compares higher: a missing against b
        // present gives 0 - 1 = -1.
        if (!a.number || !b.number)
            return int(bool(a.number)) - int(bool(b.number));
        return *a.number < *b.number ? -1 : *a.number > *b.number ? 1 : 0;
    };
    auto compareReals = [](const Row &a, const Row &b) {
        if (!a.real || !b.real)
            return int(bool(a.real)) - int(bool(b.real));
        return *a.real < *b.real ? -1 : *a.real > *b.real ? 1 : 0;
    };
    struct Case {
        const char *keys;
        std::function<int(const Row &, const Row &)> compare;
    };
    const std::vector<Case> cases = { { "I", compareNumbers }, { "L", compareNumbers },
        { "F", compareReals }, { "K;I", compareNumbers }, { "K;F", compareReals },
        { "I;F",
            [&](const Row &a, const Row &b) {
                const int c = compareNumbers(a, b);
                return c ? c : compareReals(a, b);
            } },
        { "F;L", [&](const Row &a, const Row &b) {
             const int c = compareReals(a, b);
             return c ? c : compareNumbers(a, b);
         } } };
    for (const Case &c : cases) {
        for (const bool descending : { false, true }) {
            std::vector<int> order(rows.size());
            std::iota(order.begin(), order.end(), 0);
            // Expected order: the case's comparison, ties broken by creation index; descending
            // flips the whole result, ties included, so 0.0 (tag 1) and -0.0 (tag 5) go 1, 5
            // ascending and 5, 1 descending.
            std::sort(order.begin(), order.end(), [&](int a, int b) {
                const int r = c.compare(rows[size_t(a)], rows[size_t(b)]);
                // Indices differ, so a tie never yields 0 and the ordering stays strict for
                // std::sort.
                const int result = r ? r : (a < b ? -1 : 1);
                return descending ? result > 0 : result < 0;
            });
            QStringList expected;
            for (const int tag : order)
                expected.append(QString::number(tag));
            ds.SortByFields(QString::fromLatin1(c.keys), false, descending);
            EXPECT_EQ(column(ds, QStringLiteral("TAG")), expected)
                << c.keys << (descending ? " descending" : "");
        }
    }
}

TEST(MemoryDataSort, CaseAndTheCurrentRecord)
{
    auto ds
        = makeTagged({ { "b", 1, "t1" }, { "B", 1, "t2" }, { "a", 1, "t3" }, { "A", 1, "t4" } });
    ds->First();
    ds->Next(); // t2
    // Case-insensitive, ascending: "a" and "A" (t3, t4) before "b" and "B" (t1, t2); the current
    // record follows t2 to its new place.
    ds->SortByFields(QStringLiteral("NAME"), true);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("TAG"))->AsString(), QStringLiteral("t2"));
    EXPECT_EQ(column(*ds, QStringLiteral("TAG")), QStringList({ "t3", "t4", "t1", "t2" }));

    // A pending edit is posted to its own record, not to the one sorted into its place.
    ds->First(); // t3 "a"
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("z"));
    // Sorting posts the pending edit to t3 first; by TAG the names then read b, B, z, A.
    ds->SortByFields(QStringLiteral("TAG"));
    EXPECT_EQ(column(*ds, QStringLiteral("NAME")), QStringList({ "b", "B", "z", "A" }));
}

TEST(MemoryDataSort, KeysOfTheWrongKindAreRefusedAndForgotten)
{
    auto ds = makeItems();
    appendItem(*ds, "a", 1);
    // QTY becomes the sort key, to show below that a failed sort drops it.
    ds->SortByFields(QStringLiteral("QTY"));
    try {
        // NOTE is a memo and cannot be a key; the error names it in quotes.
        ds->SortByFields(QStringLiteral("NAME;NOTE"));
        ADD_FAILURE() << "sorted on a memo";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'NOTE'"))) << e.Message().toStdString();
    }
    // The refused sort also forgot the earlier QTY key.
    EXPECT_FALSE(ds->IsIndexField(ds->FieldByName(QStringLiteral("QTY"))));
    EXPECT_THROW(ds->SortByFields(QStringLiteral("NOSUCH")), EDatabaseError);
    // Sorting a closed dataset only keeps the keys.
    TMemoryData closed;
    // A field created on the closed dataset can be a key before any record exists.
    TField *qty = closed.Fields().Create<TIntegerField>(QStringLiteral("QTY"));
    closed.SortByFields(QStringLiteral("QTY"));
    EXPECT_TRUE(closed.IsIndexField(qty));
}

TEST(MemoryDataLocate, PartialKeyOnStringAndWholeValueOnFixedChar)
{
    auto ds = makeItems(false);
    ds->FieldDefs().Add(QStringLiteral("CODE"), ftFixedChar, 6);
    ds->Open();
    for (auto [name, code] : { std::pair("Anna", "ANN001"), std::pair("anders", "AND002"),
             std::pair("Bert", "BER003") }) {
        ds->Append();
        ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromLatin1(name));
        ds->FieldByName(QStringLiteral("CODE"))->SetAsString(QString::fromLatin1(code));
        ds->Post();
    }
    struct Case {
        const char *field;
        Variant key;
        TLocateOptions options;
        const char *found; // NAME of the record found, or nullptr
    };
    // Partial keys compare prefixes ("an" finds only "anders" when case matters); without
    // loPartialKey "An" needs the whole value; "Berta" is longer than "Bert"; on the fixed-char
    // CODE the prefix "AND" finds nothing while the whole code does.
    const std::vector<Case> cases = {
        { "NAME", "An", loPartialKey, "Anna" }, { "NAME", "an", loPartialKey, "anders" },
        { "NAME", "AN", loPartialKey | loCaseInsensitive, "Anna" }, { "NAME", "An", 0, nullptr },
        { "NAME", "bert", loCaseInsensitive, "Bert" }, { "NAME", "Bert", 0, "Bert" },
        { "NAME", "Berta", loPartialKey, nullptr }, { "CODE", "AND", loPartialKey, nullptr },
        { "CODE", "AND002", loPartialKey, "anders" },
        { "QTY", Variant::Null(), 0, "Bert" }, // the current record matches
    };
    for (const Case &c : cases) {
        // Each search starts from the last record, Bert, so a failed one leaves Bert current.
        ds->Last();
        const bool found = ds->Locate(QString::fromLatin1(c.field), c.key, c.options);
        EXPECT_EQ(found, c.found != nullptr) << c.field << " " << c.key.AsString().toStdString();
        // Found: the record is current; not found: the dataset stays where it was.
        EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(),
            QString::fromLatin1(c.found ? c.found : "Bert"))
            << c.field << " " << c.key.AsString().toStdString();
        // The free function gives the same answers by moving through the dataset.
        ds->Last();
        EXPECT_EQ(DataSetLocateThrough(ds.get(), QString::fromLatin1(c.field), c.key, c.options),
            c.found != nullptr);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(),
            QString::fromLatin1(c.found ? c.found : "Bert"));
    }
    // Two fields take an array of values.
    EXPECT_TRUE(ds->Locate(QStringLiteral("NAME;CODE"), VariantArray { "anders", "AND002" }, 0));
    // RecNo counts from 1: anders is the second record.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_FALSE(ds->Locate(QStringLiteral("NAME;CODE"), VariantArray { "anders", "ANN001" }, 0));
    // Two key fields with a single, non-array value are refused, as is an unknown field.
    EXPECT_THROW(ds->Locate(QStringLiteral("NAME;CODE"), "anders", 0), EDatabaseError);
    EXPECT_THROW(ds->Locate(QStringLiteral("NOSUCH"), "x", 0), EDatabaseError);
}

TEST(MemoryDataLocate, CurrentRecordKeptAndOneScrollPerLocate)
{
    auto ds = makeTagged({ { "a", 1, "t1" }, { "b", 1, "t2" }, { "b", 2, "t3" } });
    int scrolls = 0;
    ds->AfterScroll = [&](TDataSet *) { ++scrolls; };
    ds->Last();
    // The counter is reset after the scroll caused by Last.
    scrolls = 0;
    // The current record t3 matches and is kept, even though t2 matches as well; it still counts
    // one scroll.
    EXPECT_TRUE(ds->Locate(QStringLiteral("NAME"), "b", 0));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("TAG"))->AsString(), QStringLiteral("t3"));
    EXPECT_EQ(scrolls, 1);
    // The current t3 has QTY 2, so the first match, t1, is taken over t2, again with exactly one
    // scroll.
    EXPECT_TRUE(ds->Locate(QStringLiteral("QTY"), 1, 0));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("TAG"))->AsString(), QStringLiteral("t1"));
    EXPECT_EQ(scrolls, 2);
}

TEST(MemoryDataLocate, EmptyDatasetFindsNothingWithoutMoving)
{
    auto ds = makeItems();
    int scrolls = 0;
    ds->AfterScroll = [&](TDataSet *) { ++scrolls; };
    // With no records neither locate moves, so AfterScroll never fires.
    EXPECT_FALSE(DataSetLocateThrough(ds.get(), QStringLiteral("NAME"), "a", 0));
    EXPECT_FALSE(ds->Locate(QStringLiteral("NAME"), "a", 0));
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(ds->IsEmpty());
    // Lookup with no match gives a null value.
    EXPECT_EQ(ds->Lookup(QStringLiteral("NAME"), "a", QStringLiteral("QTY")), Variant::Null());
}

TEST(MemoryDataLoad, FromTheSourcesCurrentRecordAndAll)
{
    auto source = makeTagged({ { "a", 1, "t1" }, { "b", 2, "t2" }, { "c", 3, "t3" },
        { "d", 4, "t4" }, { "e", 5, "t5" } });
    // After makeTagged the last record, t5, is current, so the memo goes to "e".
    source->Edit();
    source->FieldByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("memo of e"));
    source->Post();
    source->First();
    source->Next(); // t2

    TMemoryData copy;
    // With a count of 3 and append false, the load copies the structure and takes three records
    // from the source's current one, t2, leaving the copy on its first record.
    EXPECT_EQ(copy.LoadFromDataSet(source.get(), 3, false), 3);
    EXPECT_EQ(copy.RecNo(), 1);
    EXPECT_EQ(column(copy, QStringLiteral("TAG")), QStringList({ "t2", "t3", "t4" }));
    EXPECT_EQ(copy.FieldCount(), 4);

    // Appending everything from the first; BLOB values come along.
    source->Last();
    // With append true and a count of 0, all five source records are added behind the three, from
    // the source's first record although the source sits on its last.
    EXPECT_EQ(copy.LoadFromDataSet(source.get(), 0, true), 5);
    EXPECT_EQ(column(copy, QStringLiteral("TAG")),
        QStringList({ "t2", "t3", "t4", "t1", "t2", "t3", "t4", "t5" }));
    copy.Last();
    EXPECT_EQ(copy.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("memo of e"));

    // A closed source is opened for the load and closed again.
    TMemoryData closedSource;
    closedSource.FieldDefs().Add(QStringLiteral("X"), ftInteger);
    // The closed source gives no records but its structure replaces the copy's, so the copy has
    // the single field X.
    EXPECT_EQ(copy.LoadFromDataSet(&closedSource, 0, false), 0);
    EXPECT_FALSE(closedSource.Active());
    EXPECT_TRUE(copy.Active());
    EXPECT_EQ(copy.FieldCount(), 1);
}

TEST(MemoryDataLoad, IntoItselfChangesNothing)
{
    auto ds = makeTagged({ { "a", 1, "t1" }, { "b", 2, "t2" } });
    ds->SortByFields(QStringLiteral("QTY"), false, true);
    // Loading a dataset into itself returns 0 and keeps both its records' order and its sort key.
    EXPECT_EQ(ds->LoadFromDataSet(ds.get(), 0, false), 0);
    EXPECT_EQ(column(*ds, QStringLiteral("TAG")), QStringList({ "t2", "t1" }));
    EXPECT_TRUE(ds->IsIndexField(ds->FieldByName(QStringLiteral("QTY"))));
}

TEST(MemoryDataLoad, CopyStructureLeavesOutWhatItCannotKeep)
{
    TMemoryData source;
    source.FieldDefs().Add(QStringLiteral("A"), ftInteger);
    // The cursor and timestamp definitions are left out of the copy; A and B stay.
    source.FieldDefs().Add(QStringLiteral("CUR"), ftCursor);
    source.FieldDefs().Add(QStringLiteral("B"), ftWideString, 5);
    source.FieldDefs().Add(QStringLiteral("TS"), ftTimeStamp);
    TMemoryData dest;
    dest.CopyStructure(&source);
    QStringList names;
    dest.GetFieldNames(names);
    EXPECT_EQ(names, QStringList({ "A", "B" }));
    EXPECT_EQ(dest.FieldByName(QStringLiteral("B"))->Size(), 5);
    // A null source clears the destination's fields.
    dest.CopyStructure(nullptr);
    EXPECT_EQ(dest.FieldCount(), 0);
    dest.Open();
    // The destination must be closed to take a new structure.
    EXPECT_THROW(dest.CopyStructure(&source), EDatabaseError);
}

TEST(MemoryDataLoad, AssignRecordByNameAndByPosition)
{
    auto source = makeTagged({ { "a", 1, "t1" } });
    TMemoryData dest;
    dest.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    dest.FieldDefs().Add(QStringLiteral("OTHER"), ftString, 10);
    dest.Open();
    try {
        // The destination must be in edit or insert state before a record can be assigned.
        AssignRecord(source.get(), &dest, true);
        ADD_FAILURE() << "assigned in browse state";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dataset not in edit or insert mode"));
    }
    dest.Append();
    // By name only QTY is shared; OTHER has no source field and stays null.
    AssignRecord(source.get(), &dest, true);
    EXPECT_EQ(dest.FieldByName(QStringLiteral("QTY"))->AsInteger(), 1);
    EXPECT_TRUE(dest.FieldByName(QStringLiteral("OTHER"))->IsNull());
    // By position: the n-th definitions go together, whatever their names.
    dest.Cancel();
    dest.Close();
    // The definitions can be replaced only while the dataset is closed.
    dest.FieldDefs().Clear();
    dest.FieldDefs().Add(QStringLiteral("FIRST"), ftString, 10);
    dest.FieldDefs().Add(QStringLiteral("SECOND"), ftString, 10);
    dest.Open();
    dest.Append();
    // By position the source's NAME goes to FIRST and its QTY to SECOND, where the integer 1 is
    // stored as the string "1".
    AssignRecord(source.get(), &dest, false);
    EXPECT_EQ(dest.FieldByName(QStringLiteral("FIRST"))->AsString(), QStringLiteral("a"));
    EXPECT_EQ(dest.FieldByName(QStringLiteral("SECOND"))->AsString(), QStringLiteral("1"));
    dest.Cancel();
}

} // namespace
} // namespace qd::test
