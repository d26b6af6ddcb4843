/*
 * Exercises TOracleDataSet's browsing side against small tables built by the fixture: bookmarks,
 * filters, Locate, Lookup and SearchRecord, blob fields and streams, editing in the record buffer,
 * and the record store's full and filtered lists. Each test creates its table, opens a dataset
 * from newDataSet and checks position, counts and field values. Several tests turn off
 * QueryAllRecords and set a small read buffer, so moving through the data has to fetch more rows
 * on demand. The expectations assume the numbered tables have ID running from 1, QTY equal to ID
 * modulo 10, and NAME reading "name" followed by the ID.
 */
#include "DataSetTestFixture.h"

#include "classlib/BlobField.h"
#include "classlib/DateTimeUtils.h"
#include "classlib/Stream.h"

#include <QDate>

#include <algorithm>
#include <cstring>

namespace qd::test {
namespace {

using OracleDataSetBrowse = DataSetFixture;

// Builds a bookmark from the raw bytes of a 32-bit number in host byte order, the same 4-byte
// shape the dataset hands out, so tests can name records by number, including records that do not
// exist.
TBookmark bookmarkOf(qint32 number)
{
    TBookmark b(sizeof number, '\0');
    std::memcpy(b.data(), &number, sizeof number);
    return b;
}

// A bookmark taken while only the first read buffer of 10 rows is fetched must still lead back to
// its record after Last has fetched all 300 rows into more than one block.
TEST_F(OracleDataSetBrowse, BookmarksSurviveFetchingMore)
{
    createNumbered(QStringLiteral("ds_bm"), 300);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_bm order by id"));
    ds.SetQueryAllRecords(false);
    ds.SetReadBuffer(10);
    ds.Open();
    // MoveBy(2) from the first record lands on the third, so this bookmark belongs to ID 3 and
    // RecNo 3.
    ds.MoveBy(2);
    const TBookmark third = ds.GetBookmark();
    ASSERT_EQ(third.size(), 4);
    // The count before Last is the baseline that shows Last fetched further rows.
    const qsizetype before = ds.RecordStore()->Count();
    ds.Last();
    EXPECT_GT(ds.RecordStore()->Count(), before);
    EXPECT_GT(ds.RecordStore()->BlockCount(), 1);
    const TBookmark last = ds.GetBookmark();
    EXPECT_TRUE(ds.BookmarkValid(third));
    ds.GotoBookmark(third);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    EXPECT_EQ(ds.RecNo(), 3);
    // Bookmarks compare by record order: the earlier record gives -1, the later one gives 1, and
    // equal bookmarks give 0.
    EXPECT_EQ(ds.CompareBookmarks(third, last), -1);
    EXPECT_EQ(ds.CompareBookmarks(last, third), 1);
    EXPECT_EQ(ds.CompareBookmarks(third, third), 0);
    ds.GotoBookmark(last);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 300);
}

// The bookmarks read from the record headers are those that reading the records gives, in the
// same order, fetching on demand and following the filter; the cursor stays where it was.
TEST_F(OracleDataSetBrowse, ReadBookmarksMatchesReadingTheRecords)
{
    createNumbered(QStringLiteral("ds_marks"), 60);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_marks order by id"));
    ds.SetQueryAllRecords(false);
    ds.SetReadBuffer(7);
    // ReadRecords hands each bookmark over as a TBookmark, and ReadBookmarks hands it over as a
    // raw pointer and size. Both lambdas collect into lists so the two methods can be compared
    // element by element, along with the flag they return.
    auto records = [&](const TBookmark &after, int count, bool &more) {
        QList<TBookmark> marks;
        more = ds.ReadRecords(after, count, [&](const TBookmark &b) { marks.append(b); });
        return marks;
    };
    auto bookmarks = [&](const TBookmark &after, int count, bool &more) {
        QList<TBookmark> marks;
        more = ds.ReadBookmarks(
            after, count, [&](const char *b, int size) { marks.append(TBookmark(b, size)); });
        return marks;
    };
    // The filter text is set on both passes but only applies on the second; over 60 rows, QTY = 3
    // keeps 6 records.
    for (const bool filtered : { false, true }) {
        SCOPED_TRACE(filtered ? "filtered" : "all records");
        ds.Close();
        ds.SetFilter(QStringLiteral("QTY = 3"));
        ds.SetFiltered(filtered);
        ds.Open();
        // Next moves off the first record so the later cursor check means something: unfiltered,
        // the cursor goes from ID 1 to 2; filtered, it goes from 3 to 13.
        ds.Next();
        const int id = ds.FieldByName(QStringLiteral("ID"))->AsInteger();
        const int fetched = ds.RecordStore()->Count();
        bool moreMarks = false;
        bool moreRecords = false;
        // From the first record, past what has been fetched so far.
        const QList<TBookmark> first = bookmarks({}, 20, moreMarks);
        EXPECT_EQ(first, records({}, 20, moreRecords));
        EXPECT_EQ(moreMarks, moreRecords);
        ASSERT_FALSE(first.isEmpty());
        if (!filtered) {
            EXPECT_GT(ds.RecordStore()->Count(), fetched) << "more rows were fetched";
        }
        // On after a bookmark, to the end.
        const QList<TBookmark> rest = bookmarks(first.last(), 1000, moreMarks);
        EXPECT_EQ(rest, records(first.last(), 1000, moreRecords));
        EXPECT_FALSE(moreMarks);
        // The first list and the rest together cover the whole view, either 60 rows or the 6
        // filtered ones, so the bookmark passed as the starting point is itself left out of the
        // rest.
        EXPECT_EQ(first.size() + rest.size(), filtered ? 6 : 60);
        EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end(),
            [&](const auto &a, const auto &b) { return ds.CompareBookmarks(a, b) < 0; }));
        // The cursor did not move.
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), id);
        ds.Next();
        // One more Next goes from ID 2 to 3, or from 13 to 23 in the filtered view, showing the
        // reads left the cursor's place intact.
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), filtered ? 23 : 3);
        // A starting bookmark with no record (999 in a 60-row table) raises an error that names
        // the number.
        EXPECT_EQ(messageOf([&] { bookmarks(bookmarkOf(999), 1, moreMarks); }),
            QStringLiteral("Bookmark not found (999)"));
    }
}

TEST_F(OracleDataSetBrowse, BookmarksCompareAsNumbers)
{
    // The dataset is never opened; comparing bookmarks needs no rows.
    TOracleDataSet &ds = newDataSet(QString());
    // 2 is below 256 although its first byte is larger.
    EXPECT_EQ(ds.CompareBookmarks(bookmarkOf(2), bookmarkOf(256)), -1);
    EXPECT_EQ(ds.CompareBookmarks(bookmarkOf(256), bookmarkOf(2)), 1);
    // An empty bookmark sorts after every non-empty one and equals another empty one.
    EXPECT_EQ(ds.CompareBookmarks(TBookmark(), bookmarkOf(1)), 1);
    EXPECT_EQ(ds.CompareBookmarks(bookmarkOf(1), TBookmark()), -1);
    EXPECT_EQ(ds.CompareBookmarks(TBookmark(), TBookmark()), 0);
}

TEST_F(OracleDataSetBrowse, UnknownBookmarkIsReported)
{
    createNumbered(QStringLiteral("ds_bm_bad"), 3);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_bm_bad"));
    ds.Open();
    // BookmarkValid only reports, while GotoBookmark throws, and the failed jump leaves the cursor
    // on the first record.
    EXPECT_FALSE(ds.BookmarkValid(bookmarkOf(7)));
    EXPECT_EQ(messageOf([&] { ds.GotoBookmark(bookmarkOf(7)); }),
        QStringLiteral("Bookmark not found (7)"));
    EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(OracleDataSetBrowse, EmptyResult)
{
    createNumbered(QStringLiteral("ds_empty"), 0);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_empty"));
    ds.Open();
    // On an open dataset with no rows, RecNo is 0, fields read as null, Last sets Eof and the
    // bookmark is empty.
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("ID"))->IsNull());
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.GetBookmark().isEmpty());
}

TEST_F(OracleDataSetBrowse, FilterExpressionAndEventSelectRecords)
{
    createNumbered(QStringLiteral("ds_filter"), 50);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_filter order by id"));
    ds.SetFilter(QStringLiteral("QTY = 3"));
    ds.SetFiltered(true);
    ds.Open();
    // QTY = 3 over 50 rows keeps IDs 3, 13, 23, 33 and 43. RecNo counts within that view, so the
    // last record, ID 43, is number 5.
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    ds.Last();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 43);
    EXPECT_EQ(ds.RecNo(), 5);

    // A new filter on an open filtered dataset applies at once and moves to its first match; only
    // ID 9 has QTY above 7 and the name "name 9".
    ds.SetFilter(QStringLiteral("(QTY > 7) and (UPPER(NAME) = 'NAME 9')"));
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 9);

    // A text that does not parse keeps the filter in force.
    EXPECT_FALSE(messageOf([&] { ds.SetFilter(QStringLiteral("QTY = = 1")); }).isEmpty());
    EXPECT_EQ(ds.RecordCount(), 1);

    // The event and the expression must both accept. QTY >= 8 keeps 8, 9, 18, 19 and so on up to
    // 48 and 49, and the event keeps only those above 40.
    ds.OnFilterRecord = [](TDataSet *sender, bool &accept) {
        accept = sender->FieldByName(QStringLiteral("ID"))->AsInteger() > 40;
    };
    ds.SetFilter(QStringLiteral("QTY >= 8"));
    EXPECT_EQ(ds.RecordCount(), 2); // 48, 49
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 48);

    // With both the event and the filter removed, all 50 rows return and the cursor goes back to
    // the first.
    ds.OnFilterRecord = nullptr;
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 50);
    EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(OracleDataSetBrowse, FilterWhileFetchingOnDemandAndCaseOptions)
{
    createNumbered(QStringLiteral("ds_filter2"), 40);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_filter2 order by id"));
    ds.SetQueryAllRecords(false);
    // With a read buffer of 5, the filter runs over rows as they are fetched.
    ds.SetReadBuffer(5);
    ds.SetFilter(QStringLiteral("NAME = 'NAME 2*'"));
    // Case-insensitive and with a trailing asterisk, the filter matches "name 2" and "name 20" to
    // "name 29", 11 records. Clearing the options later makes the uppercase text match none of the
    // lowercase names.
    ds.SetFilterOptions(foCaseInsensitive);
    ds.SetFiltered(true);
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 20);
    ds.Last();
    EXPECT_EQ(ds.RecordCount(), 11);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 29);
    ds.SetFilterOptions(0);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(OracleDataSetBrowse, FilterNamingAnUnknownFieldFailsWhenRead)
{
    createNumbered(QStringLiteral("ds_filter3"), 3);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_filter3"));
    // The unknown field is only reported when Open reads records, and the failed Open leaves the
    // dataset inactive.
    ds.SetFilter(QStringLiteral("NOPE = 1"));
    ds.SetFiltered(true);
    EXPECT_EQ(
        messageOf([&] { ds.Open(); }), QStringLiteral("OracleDataSet1: Field 'NOPE' not found"));
    EXPECT_FALSE(ds.Active());
}

TEST_F(OracleDataSetBrowse, LocateWithPartialAndCaseInsensitiveKeys)
{
    createTable(QStringLiteral("ds_locate"),
        QStringLiteral("id number(9), name varchar2(30), city varchar2(20), born date"));
    exec(QStringLiteral("insert into ds_locate values (1, 'Smith', 'Oslo', "
                        "to_date('2001-02-03 10:00:00', 'YYYY-MM-DD HH24:MI:SS'))"));
    exec(QStringLiteral("insert into ds_locate values (2, 'Smithers', 'Bergen', null)"));
    exec(QStringLiteral("insert into ds_locate values (3, 'Jones', 'Oslo', "
                        "to_date('2001-02-04', 'YYYY-MM-DD'))"));
    exec(QStringLiteral("insert into ds_locate values (4, 'jones', null, null)"));
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_locate order by id"));
    ds.Open();
    auto id = [&] { return ds.FieldByName(QStringLiteral("ID"))->AsInteger(); };

    // One Locate call: semicolon-separated field names, one value or an array with one value per
    // field, the options, and the ID expected to be found, or 0 when Locate must fail.
    struct Case {
        const char *fields;
        Variant values;
        TLocateOptions options;
        int found; // 0: not found
    };
    // "Smi" fails without loPartialKey, while "Smithe" finds Smithers with it. A null value
    // matches a null column, and "4" matches the number 4. An empty text matches the null city of
    // ID 4, and a date with no time matches ID 3's midnight value.
    const Case cases[] = {
        { "NAME", QStringLiteral("Jones"), 0, 3 },
        { "NAME", QStringLiteral("JONES"), 0, 0 },
        { "NAME", QStringLiteral("JONES"), loCaseInsensitive, 3 },
        { "NAME", QStringLiteral("Smi"), 0, 0 },
        { "NAME", QStringLiteral("Smithe"), loPartialKey, 2 },
        { "NAME", QStringLiteral("sMIth"), loPartialKey | loCaseInsensitive, 1 },
        { "NAME;CITY", Variant(VariantArray { QStringLiteral("jones"), Variant::Null() }), 0, 4 },
        { "CITY;NAME", Variant(VariantArray { QStringLiteral("oslo"), QStringLiteral("j") }),
            loPartialKey | loCaseInsensitive, 3 },
        { "ID", 2, 0, 2 },
        { "ID", QStringLiteral("4"), 0, 4 },
        { "CITY", QStringLiteral(""), 0, 4 },
        { "BORN", Variant::FromDateTime(QDateToDateTime(QDate(2001, 2, 4))), 0, 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        SCOPED_TRACE(c.found);
        ds.First();
        ds.Next(); // Locate searches from the first record whatever the position
        const bool found = ds.Locate(QLatin1String(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.found != 0);
        // A failed Locate leaves the cursor where it was, on ID 2 after the Next.
        EXPECT_EQ(id(), c.found ? c.found : 2);
    }
    // Lookup returns the named result field of the first match; with no match the Variant is
    // unassigned.
    EXPECT_EQ(ds.Lookup(QStringLiteral("NAME"), QStringLiteral("Smithers"), QStringLiteral("CITY"))
                  .AsString(),
        QStringLiteral("Bergen"));
    EXPECT_TRUE(ds.Lookup(QStringLiteral("NAME"), QStringLiteral("Nobody"), QStringLiteral("CITY"))
                    .IsUnassigned());
    // Two field names with a single value fail with a count mismatch.
    EXPECT_EQ(messageOf([&] { ds.Locate(QStringLiteral("NAME;CITY"), QStringLiteral("x"), 0); }),
        QStringLiteral("OracleDataSet1.SearchRecord: number of fields and values do not match"));
}

TEST_F(OracleDataSetBrowse, SearchRecordDirectionsAndOptions)
{
    createNumbered(QStringLiteral("ds_search"), 30);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_search order by id"));
    ds.SetQueryAllRecords(false);
    ds.SetReadBuffer(4);
    ds.Open();
    auto id = [&] { return ds.FieldByName(QStringLiteral("ID"))->AsInteger(); };
    // Forward from the current record fetches as it goes.
    EXPECT_TRUE(ds.SearchRecord(QStringLiteral("QTY"), 7, srFromCurrent | srForward));
    EXPECT_EQ(id(), 7);
    // Without srFromCurrent, a forward search starts after the current record, so from ID 7 the
    // next QTY 7 is 17. srFromEnd then finds 27, the last of 7, 17 and 27, and srBackward from
    // there finds 17.
    EXPECT_TRUE(ds.SearchRecord(QStringLiteral("QTY"), 7, srForward));
    EXPECT_EQ(id(), 17);
    EXPECT_TRUE(ds.SearchRecord(QStringLiteral("QTY"), 7, srFromEnd));
    EXPECT_EQ(id(), 27);
    EXPECT_TRUE(ds.SearchRecord(QStringLiteral("QTY"), 7, srBackward));
    EXPECT_EQ(id(), 17);
    // "NAME 2?" matches "name 20" to "name 29" ignoring case, so a match exists, but srDontMove
    // keeps the cursor on ID 17.
    EXPECT_TRUE(ds.SearchRecord(QStringLiteral("NAME"), QStringLiteral("NAME 2?"),
        srFromBeginning | srWildcards | srIgnoreCase | srDontMove));
    EXPECT_EQ(id(), 17);
    // No QTY is 11, so the search fails and the cursor stays put.
    EXPECT_FALSE(ds.SearchRecord(QStringLiteral("QTY"), 11, srFromBeginning));
    EXPECT_EQ(id(), 17);
    // Each pair sets conflicting directions or starting points, which SearchRecord rejects.
    for (int invalid : { srForward | srFromEnd, srFromBeginning | srBackward,
             srForward | srBackward, srFromCurrent | srFromEnd }) {
        SCOPED_TRACE(invalid);
        EXPECT_EQ(messageOf([&] { ds.SearchRecord(QStringLiteral("QTY"), 1, invalid); }),
            QStringLiteral("OracleDataSet1.SearchRecord options invalid"));
    }
}

TEST_F(OracleDataSetBrowse, BlobValuesAndStreams)
{
    createTable(QStringLiteral("ds_blob"), QStringLiteral("id number(9), data long raw"));
    {
        // The rows go in through a plain query with a long-raw bind, so row 1 holds three bytes
        // and row 2 holds a null.
        TOracleQuery insert;
        insert.SetSession(session.get());
        insert.SQL().SetText(QStringLiteral("insert into ds_blob values (:id, :data)"));
        insert.DeclareVariable(QStringLiteral("id"), SQLT_INT);
        insert.DeclareVariable(QStringLiteral("data"), SQLT_LBI);
        insert.SetVariable(QStringLiteral("id"), 1);
        insert.SetVariable(QStringLiteral("data"), QByteArray("\x01\x02\x03", 3));
        insert.Execute();
        insert.SetVariable(QStringLiteral("id"), 2);
        insert.SetVariable(QStringLiteral("data"), Variant::Null());
        insert.Execute();
    }
    TOracleDataSet &ds = newDataSet(QStringLiteral("select id, data from ds_blob order by id"));
    int applied = 0;
    // The check at edit start and the lock before the post (lmCheckImmediate) come here too.
    QString actions;
    // The hook records each action letter and marks every action done; only 'U' counts as an
    // applied update.
    ds.OnApplyRecord = [&](TOracleDataSet *, QChar action, bool &done, QString &) {
        actions += action;
        if (action == QLatin1Char('U'))
            ++applied;
        done = true;
    };
    ds.Open();
    auto *data = dynamic_cast<TBlobField *>(ds.FieldByName(QStringLiteral("DATA")));
    ASSERT_NE(data, nullptr);
    // A long raw column comes back as a blob field.
    EXPECT_EQ(data->DataType(), ftBlob);
    EXPECT_EQ(data->AsBytes(), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(data->BlobSize(), 3);
    // Opening a write stream outside edit or insert mode fails.
    EXPECT_EQ(messageOf([&] { ds.CreateBlobStream(data, bmWrite); }),
        QStringLiteral("OracleDataSet1: Dataset not in edit or insert mode"));
    ds.Next();
    EXPECT_TRUE(data->IsNull());
    {
        // Reading a null blob gives an empty stream that returns 0 bytes.
        auto stream = ds.CreateBlobStream(data, bmRead);
        char byte = 0;
        EXPECT_EQ(stream->Size(), 0);
        EXPECT_EQ(stream->Read(&byte, 1), 0);
    }

    ds.Edit();
    {
        auto stream = ds.CreateBlobStream(data, bmReadWrite);
        // Writing 3 bytes after seeking to offset 5 grows the blob to 5 + 3 = 8 bytes.
        stream->Seek(5, soBeginning);
        EXPECT_EQ(stream->Write("abc", 3), 3);
        EXPECT_EQ(stream->Size(), 8);
    }
    // The gap before the written bytes holds zeros, never stray memory.
    EXPECT_EQ(data->AsBytes(), QByteArray("\0\0\0\0\0abc", 8));
    ds.Post();
    EXPECT_EQ(applied, 1);
    // The post went through the hook as C, then L, then U.
    EXPECT_EQ(actions, QStringLiteral("CLU"));
    EXPECT_EQ(data->AsBytes(), QByteArray("\0\0\0\0\0abc", 8));
    // Moving away and back shows both rows as stored: row 1 is unchanged and row 2 holds the
    // posted bytes.
    ds.First();
    EXPECT_EQ(data->AsBytes(), QByteArray("\x01\x02\x03", 3));
    ds.Next();
    EXPECT_EQ(data->AsBytes(), QByteArray("\0\0\0\0\0abc", 8));
}

TEST_F(OracleDataSetBrowse, EditingKeepsOldValuesUntilPosted)
{
    createNumbered(QStringLiteral("ds_edit"), 3);
    // The rowid is selected along with the columns, and the dataset must report that it can be
    // modified.
    TOracleDataSet &ds = newDataSet(QStringLiteral("select rowid, t.* from ds_edit t order by id"));
    ds.OnApplyRecord = [](TOracleDataSet *, QChar, bool &done, QString &) { done = true; };
    ds.Open();
    ASSERT_TRUE(ds.CanModify());
    TField *name = ds.FieldByName(QStringLiteral("NAME"));
    ds.Edit();
    name->SetAsString(QStringLiteral("changed"));
    EXPECT_EQ(name->AsString(), QStringLiteral("changed"));
    // OldValue keeps the value from edit start while the field changes.
    EXPECT_EQ(name->OldValue().AsString(), QStringLiteral("name 1"));
    // Setting an empty text makes the field null.
    name->SetAsString(QString());
    EXPECT_TRUE(name->IsNull()); // an empty text is null
    name->SetAsString(QStringLiteral("changed"));
    ds.Post();
    // After the post, the posted value becomes the old value.
    EXPECT_EQ(name->OldValue().AsString(), QStringLiteral("changed"));
    ds.Next();
    ds.Prior();
    EXPECT_EQ(name->AsString(), QStringLiteral("changed"));
    ds.Edit();
    name->SetAsString(QStringLiteral("dropped"));
    // Cancel drops the unposted change and restores the posted "changed".
    ds.Cancel();
    EXPECT_EQ(name->AsString(), QStringLiteral("changed"));
    // Read-only turns off modification even though the query allowed it.
    ds.SetReadOnly(true);
    EXPECT_FALSE(ds.CanModify());
}

TEST_F(OracleDataSetBrowse, DuplicateFilteredRecordIsReportedNotFatal)
{
    createNumbered(QStringLiteral("ds_dup"), 2);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_dup"));
    ds.Open();
    TRecordDataList *store = ds.RecordStore();
    char *record = store->FullRecord(0);
    // Adding the same record to the filtered list a second time raises an error naming its full
    // index, and the list keeps one entry.
    store->AddFiltered(record, true);
    EXPECT_EQ(messageOf([&] { store->AddFiltered(record, false); }),
        QStringLiteral("BUG: Duplicate record in filtered list (0)"));
    EXPECT_EQ(store->FilteredCount(), 1);
    m_expectedFailures = 1;
}

TEST_F(OracleDataSetBrowse, FilteredStorePositions)
{
    createNumbered(QStringLiteral("ds_pos"), 6);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_pos order by id"));
    ds.SetFilter(QStringLiteral("QTY > 3"));
    ds.SetFiltered(true);
    ds.Open();
    TRecordDataList *store = ds.RecordStore();
    // With QTY > 3 over 6 rows, the store holds all 6, but its view holds only IDs 4, 5 and 6, at
    // full indexes 3, 4 and 5.
    EXPECT_EQ(store->Count(), 6);
    EXPECT_EQ(store->RecordCount(), 3);
    EXPECT_EQ(store->FilteredToFull(0), 3);
    EXPECT_EQ(store->FilteredToFull(2), 5);
    // One past the last filtered index maps to the full count, 6.
    EXPECT_EQ(store->FilteredToFull(3), 6);
    EXPECT_EQ(store->FullToFiltered(4), 1);
    // A full index outside the view maps to -1.
    EXPECT_EQ(store->FullToFiltered(1), -1);
    // A record that is not filtered in joins before the next filtered one.
    store->AddFiltered(store->FullRecord(1), false);
    // Full index 1 now comes first in the view and pushes full index 3 to filtered position 1.
    EXPECT_EQ(store->FullToFiltered(1), 0);
    EXPECT_EQ(store->FilteredToFull(1), 3);
}

TEST_F(OracleDataSetBrowse, DeletingFromTheStoreKeepsTheViewsInStep)
{
    createNumbered(QStringLiteral("ds_del"), 5);
    TOracleDataSet &ds = newDataSet(QStringLiteral("select * from ds_del order by id"));
    ds.Open();
    TRecordDataList *store = ds.RecordStore();
    // The record pointers are taken before deleting so their indexes can be checked afterwards.
    char *second = store->FullRecord(1);
    char *fourth = store->FullRecord(3);
    store->AddFiltered(fourth, true);
    // Not in the filtered list: only the full list loses it.
    store->DeleteRecord(1, true);
    EXPECT_EQ(store->Count(), 4);
    EXPECT_EQ(store->FilteredCount(), 1);
    // The deleted record is gone, and the fourth record moved down from index 3 to 2.
    EXPECT_EQ(store->IndexOfRecord(second), -1);
    EXPECT_EQ(store->IndexOfRecord(fourth), 2);
    // The record now at full index 2 is also in the filtered list, so both counts drop.
    store->DeleteRecord(2, true);
    EXPECT_EQ(store->Count(), 3);
    EXPECT_EQ(store->FilteredCount(), 0);
    // Slots stay allocated until the store is cleared.
    EXPECT_EQ(store->Block(0).Used, 5);
    store->ClearFiltered();
}

} // namespace
} // namespace qd::test
