// Text fields of much room are kept by the text they hold: every value, its neighbours and the
// values kept outside the record read back as written, whatever their length, through editing,
// deleting, filtering, sorting and locating.
#include "MemoryDataFixture.h"

#include "classlib/WideStringField.h"

namespace qd::test {
namespace {

constexpr int nameRoom = 300; // ftString
constexpr int wideRoom = 100; // ftWideString
constexpr int fixedRoom = 40; // ftFixedChar

// ID, NAME string(300), CODE string(8) (kept whole), WIDE widestring(100), QTY integer,
// FIXED fixedchar(40), NOTE memo: the long texts between and after values of fixed size.
std::unique_ptr<TMemoryData> makeTexts()
{
    auto ds = std::make_unique<TMemoryData>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, nameRoom);
    ds->FieldDefs().Add(QStringLiteral("CODE"), ftString, 8);
    ds->FieldDefs().Add(QStringLiteral("WIDE"), ftWideString, wideRoom);
    ds->FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("FIXED"), ftFixedChar, fixedRoom);
    ds->FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    ds->Open();
    return ds;
}

struct Row {
    int id;
    Variant name; // null when Variant()
    QString code;
    Variant wide;
    int qty;
    Variant fixed;
    QString note;
};

void setRow(TDataSet &ds, const Row &row)
{
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(row.id);
    ds.FieldByName(QStringLiteral("NAME"))->SetAsVariant(row.name);
    ds.FieldByName(QStringLiteral("CODE"))->SetAsString(row.code);
    ds.FieldByName(QStringLiteral("WIDE"))->SetAsVariant(row.wide);
    ds.FieldByName(QStringLiteral("QTY"))->SetAsInteger(row.qty);
    ds.FieldByName(QStringLiteral("FIXED"))->SetAsVariant(row.fixed);
    ds.FieldByName(QStringLiteral("NOTE"))->SetAsString(row.note);
}

QString valueText(TDataSet &ds, const char *name)
{
    TField *field = ds.FieldByName(QLatin1String(name));
    return field->IsNull() ? QStringLiteral("<null>") : field->AsString();
}

QString expectedText(const Variant &value)
{
    return value.IsNullOrEmpty() || value.AsString().isEmpty() ? QStringLiteral("<null>")
                                                               : value.AsString();
}

// The current record holds the row.
void expectRow(TDataSet &ds, const Row &row, const std::string &where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), row.id);
    EXPECT_EQ(valueText(ds, "NAME"), expectedText(row.name));
    EXPECT_EQ(valueText(ds, "CODE"), expectedText(row.code));
    EXPECT_EQ(valueText(ds, "WIDE"), expectedText(row.wide));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("QTY"))->AsInteger(), row.qty);
    EXPECT_EQ(valueText(ds, "FIXED"), expectedText(row.fixed));
    EXPECT_EQ(valueText(ds, "NOTE"), expectedText(row.note));
}

// Every record in order holds its row (every record the filter accepts, when filtered).
void expectRows(TDataSet &ds, const std::vector<Row> &rows, const std::string &where)
{
    if (!ds.Filtered()) {
        ASSERT_EQ(ds.RecordCount(), static_cast<int>(rows.size())) << where;
    }
    ds.First();
    for (const Row &row : rows) {
        ASSERT_FALSE(ds.Eof()) << where;
        expectRow(ds, row, where + ", row " + std::to_string(row.id));
        ds.Next();
    }
    EXPECT_TRUE(ds.Eof()) << where << ": no more records";
}

// The values that matter: empty, one character, beyond ASCII, the whole room to the byte, null.
std::vector<Row> sampleRows()
{
    const QString fullName(nameRoom, u'n');
    const QString fullWide(wideRoom, QChar(0x4E2D)); // a character of two bytes in UTF-16
    const QString fullFixed(fixedRoom, u'f');
    // 150 two-byte characters: exactly the room in UTF-8.
    const QString fullUtf8(nameRoom / 2, QChar(0xE9));
    return {
        { 1, QStringLiteral("a"), QStringLiteral("c1"), QStringLiteral("w"), 10,
            QStringLiteral("f"), QStringLiteral("note one") },
        { 2, fullName, QStringLiteral("12345678"), fullWide, 20, fullFixed,
            QStringLiteral("note two") },
        { 3, Variant(), QString(), Variant(), 30, Variant(), QString() },
        { 4, QString(), QStringLiteral("x"), QString(), 40, QString(), QStringLiteral("n") },
        { 5, fullUtf8, QStringLiteral("c5"), QStringLiteral("\u00e9t\u00e9 \u4e2d"), -5,
            QStringLiteral("\u00e9"), QString(1000, u'm') },
        { 6, QString(nameRoom - 1, u'p'), QStringLiteral("c6"), QString(wideRoom - 1, u'q'), 60,
            QString(fixedRoom - 1, u'r'), QStringLiteral("six") },
    };
}

std::vector<Row> appendRows(TDataSet &ds, const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        ds.Append();
        setRow(ds, row);
        ds.Post();
    }
    return rows;
}

TEST(MemoryDataStoredText, ValuesOfEveryLengthAndNullsReadBackWithTheirNeighbours)
{
    auto ds = makeTexts();
    const std::vector<Row> rows = appendRows(*ds, sampleRows());
    expectRows(*ds, rows, "appended");
    // Read backwards and through bookmarks too (other paths into the stored records).
    ds->Last();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        expectRow(*ds, *row, "backwards " + std::to_string(row->id));
        ds->Prior();
    }
    ds->First();
    ds->Next();
    const TBookmark second = ds->GetBookmark();
    ds->Last();
    ds->GotoBookmark(second);
    expectRow(*ds, rows[1], "at its bookmark");
    // A text longer than its room is cut to it by its field, as ever.
    std::vector<Row> cut = rows;
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString(nameRoom + 1, u'z'));
    ds->Post();
    cut[0].name = QString(nameRoom, u'z');
    expectRows(*ds, cut, "after a value longer than its room");
}

// A record edited to a longer or a shorter text, or to null and back, keeps every other value,
// its memo included, and so do the records around it.
TEST(MemoryDataStoredText, EditsToLongerShorterAndNullValuesKeepTheRest)
{
    struct Case {
        const char *field;
        Variant value;
    };
    const Case cases[] = {
        { "NAME", QString(nameRoom, u'L') },
        { "NAME", QStringLiteral("s") },
        { "NAME", Variant() },
        { "NAME", QString(nameRoom - 1, u'M') },
        { "WIDE", QString(wideRoom, u'W') },
        { "WIDE", Variant() },
        { "WIDE", QStringLiteral("\u4e2d") },
        { "FIXED", QString(fixedRoom, u'F') },
        { "FIXED", QStringLiteral("") },
        { "CODE", QStringLiteral("longcode") },
    };
    auto ds = makeTexts();
    std::vector<Row> rows = appendRows(*ds, sampleRows());
    for (const Case &c : cases) {
        for (const int index : { 0, 2, 5 }) {
            ds->First();
            ds->MoveBy(index);
            ds->Edit();
            ds->FieldByName(QLatin1String(c.field))->SetAsVariant(c.value);
            ds->Post();
            Row &row = rows[static_cast<size_t>(index)];
            const std::string field = c.field;
            if (field == "NAME")
                row.name = c.value;
            else if (field == "WIDE")
                row.wide = c.value;
            else if (field == "FIXED")
                row.fixed = c.value;
            else
                row.code = c.value.AsString();
            expectRows(*ds, rows,
                std::string("after ") + c.field + " of row " + std::to_string(row.id) + " became "
                    + expectedText(c.value).left(20).toStdString());
        }
    }
    // A cancelled edit leaves the stored values as they were.
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString(nameRoom, u'X'));
    ds->Cancel();
    expectRows(*ds, rows, "after a cancelled edit");
}

TEST(MemoryDataStoredText, DeletingAndInsertingKeepTheOtherRecords)
{
    auto ds = makeTexts();
    std::vector<Row> rows = appendRows(*ds, sampleRows());
    ds->First();
    ds->MoveBy(1);
    ds->Delete(); // the record whose texts fill their rooms
    rows.erase(rows.begin() + 1);
    expectRows(*ds, rows, "after deleting the second");
    ds->First();
    ds->MoveBy(2);
    const Row inserted { 7, QString(nameRoom, u'i'), QStringLiteral("ins"), QStringLiteral("w7"),
        70, QStringLiteral("f7"), QStringLiteral("seven") };
    ds->Insert();
    setRow(*ds, inserted);
    ds->Post();
    rows.insert(rows.begin() + 2, inserted);
    expectRows(*ds, rows, "after inserting before the third");
    ds->Last();
    ds->Delete();
    rows.pop_back();
    expectRows(*ds, rows, "after deleting the last");
}

// A filter sees the stored texts as they were written.
TEST(MemoryDataStoredText, AFilterReadsTheTexts)
{
    auto ds = makeTexts();
    const std::vector<Row> rows = appendRows(*ds, sampleRows());
    ds->SetOnFilterRecord([](TDataSet *data, bool &accept) {
        const QString name = data->FieldByName(QStringLiteral("NAME"))->AsString();
        accept = name.size() >= nameRoom / 2
            && data->FieldByName(QStringLiteral("WIDE"))->AsString().size() > 1;
    });
    ds->SetFiltered(true);
    expectRows(*ds, { rows[1], rows[4], rows[5] }, "filtered");
}

// Sorting and locating on a text kept by its length give what they give on the same values kept
// whole: the same orders, the same records found.
TEST(MemoryDataStoredText, SortsAndLocatesAsOnTextsKeptWhole)
{
    const auto make = [](int room) {
        auto ds = std::make_unique<TMemoryData>();
        ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, room);
        ds->FieldDefs().Add(QStringLiteral("TAG"), ftInteger);
        ds->FieldDefs().Add(QStringLiteral("WIDE"), ftWideString, room);
        ds->Open();
        return ds;
    };
    auto whole = make(12);
    auto byLength = make(200);
    // Enough records that a text first key is sorted in ranges of its values; names repeat and
    // differ in case, some are empty.
    const char *const stems[] = { "alpha", "Beta", "gamma", "", "delta", "ALPHA", "b" };
    for (int i = 0; i < 2000; ++i) {
        const QString name = QString::fromLatin1(stems[i % 7])
            + (i % 5 == 0 ? QString() : QString::number(i % 97));
        for (TMemoryData *ds : { whole.get(), byLength.get() }) {
            ds->Append();
            ds->FieldByName(QStringLiteral("NAME"))->SetAsString(name);
            ds->FieldByName(QStringLiteral("TAG"))->SetAsInteger(i);
            ds->FieldByName(QStringLiteral("WIDE"))->SetAsString(name.toUpper());
            ds->Post();
        }
    }
    struct Case {
        const char *keys;
        bool caseInsensitive;
        bool descending;
    };
    const Case cases[] = { { "NAME", false, false }, { "NAME", true, true },
        { "WIDE;NAME", false, false }, { "TAG;NAME", false, true }, { "NAME;TAG", true, false } };
    for (const Case &c : cases) {
        whole->SortByFields(QLatin1String(c.keys), c.caseInsensitive, c.descending);
        byLength->SortByFields(QLatin1String(c.keys), c.caseInsensitive, c.descending);
        const QStringList order = column(*whole, QStringLiteral("TAG"));
        EXPECT_EQ(column(*byLength, QStringLiteral("TAG")), order) << c.keys;
        EXPECT_NE(order, column(*byLength, QStringLiteral("NAME"))) << "a real order";
    }
    struct Find {
        const char *name;
        TLocateOptions options;
    };
    const Find finds[] = { { "gamma3", 0 }, { "gam", loPartialKey }, { "", 0 },
        { "alpha", loCaseInsensitive }, { "nothere", 0 }, { "Bet", loPartialKey } };
    for (const Find &f : finds) {
        const bool found
            = whole->Locate(QStringLiteral("NAME"), QString::fromLatin1(f.name), f.options);
        EXPECT_EQ(
            byLength->Locate(QStringLiteral("NAME"), QString::fromLatin1(f.name), f.options), found)
            << f.name;
        if (found) {
            EXPECT_EQ(byLength->FieldByName(QStringLiteral("TAG"))->AsInteger(),
                whole->FieldByName(QStringLiteral("TAG"))->AsInteger())
                << f.name;
        }
    }
    // A value that fills its room is found whole, and not by a longer key.
    auto full = make(200);
    const QString longest(200, u'z');
    full->Append();
    full->FieldByName(QStringLiteral("NAME"))->SetAsString(longest);
    full->FieldByName(QStringLiteral("TAG"))->SetAsInteger(1);
    full->Post();
    full->Append();
    full->FieldByName(QStringLiteral("NAME"))->SetAsString(longest.left(199));
    full->FieldByName(QStringLiteral("TAG"))->SetAsInteger(2);
    full->Post();
    full->First();
    ASSERT_TRUE(full->Locate(QStringLiteral("NAME"), longest, 0));
    EXPECT_EQ(full->FieldByName(QStringLiteral("TAG"))->AsInteger(), 1);
    ASSERT_TRUE(full->Locate(QStringLiteral("NAME"), longest.left(199), 0));
    EXPECT_EQ(full->FieldByName(QStringLiteral("TAG"))->AsInteger(), 2);
    full->SortByFields(QStringLiteral("NAME"));
    EXPECT_EQ(column(*full, QStringLiteral("TAG")), QStringList({ "2", "1" }));
}

} // namespace
} // namespace qd::test
