/*
 * Tests how an Oracle dataset turns object-typed columns into fields. Each scalar attribute gets
 * its own field, named by its dotted path. The object column itself appears only as a field-info
 * node whose children are those attributes. The fixture builds two object types and two tables
 * holding present, null and partly null objects. It opens them with locking off and drains the
 * statement trace, so each test can compare exactly what a Post sends. Each test then checks the
 * row from a second session, and further tests cover server errors, locking checks, refresh,
 * filtering and query by example on attributes.
 */
#include "DataSetTestFixture.h"
#include "EditBackTestSupport.h"

#include "oracle/OracleCI.h"

#include <gtest/gtest.h>

namespace qd {
namespace {

// Object columns of the stand-in: OBJ_PT (x number(2), y number), OBJ_BOX (label, corner
// OBJ_PT); OBJ_SHAPES (id, p OBJ_PT) and OBJ_BOXES (id, b OBJ_BOX).
class OracleDataSetObjects : public test::DataSetFixture {
protected:
    // Tables are dropped before their types are replaced, because Oracle refuses to replace a type
    // that a table still uses. Errors on drop are ignored since the tables may not exist yet. The
    // commit makes the rows visible to the separate sessions opened by serverShape and the other
    // readers.
    void SetUp() override
    {
        DataSetFixture::SetUp();
        // Stops the test unless the hooks report complete, because every comparison of sent
        // statements reads their trace.
        ASSERT_TRUE(test::StandinHooks::get().complete());
        execIgnoringErrors(QStringLiteral("drop table OBJ_SHAPES"));
        execIgnoringErrors(QStringLiteral("drop table OBJ_BOXES"));
        exec(QStringLiteral("create or replace type OBJ_PT as object (x number(2), y number)"));
        exec(QStringLiteral(
            "create or replace type OBJ_BOX as object (label varchar2(10), corner OBJ_PT)"));
        createTable(QStringLiteral("OBJ_SHAPES"), QStringLiteral("id number(4), p OBJ_PT"));
        createTable(QStringLiteral("OBJ_BOXES"), QStringLiteral("id number(4), b OBJ_BOX"));
        exec(QStringLiteral("insert into OBJ_SHAPES values (1, OBJ_PT(1, 2))"));
        // Rows 2 and 3 give the two kinds of null that the tests tell apart: a null object, and a
        // present object with a null attribute.
        exec(QStringLiteral("insert into OBJ_SHAPES values (2, null)"));
        exec(QStringLiteral("insert into OBJ_SHAPES values (3, OBJ_PT(null, 5))"));
        exec(QStringLiteral("insert into OBJ_BOXES values (1, OBJ_BOX('a', OBJ_PT(3, 4)))"));
        exec(QStringLiteral("insert into OBJ_BOXES values (2, OBJ_BOX('b', null))"));
        exec(QStringLiteral("insert into OBJ_BOXES values (3, null)"));
        session->Commit();
    }

    // Taking the trace empties it, so each call returns only what was sent since the previous
    // call.
    QStringList sent() { return test::StandinHooks::get().takeTrace(session->ServiceContext()); }

    // lmNone keeps lock or check statements out of the trace. The trailing sent() throws away the
    // open's own statements, so a test's first sent() sees only its Post. The default query
    // selects rowid, which the generated updates bind as :zeb__rowid.
    TOracleDataSet &openShapes(
        const QString &sql = QStringLiteral("select s.rowid, s.* from OBJ_SHAPES s order by id"))
    {
        TOracleDataSet &ds = newDataSet(sql);
        ds.SetLockingMode(lmNone);
        ds.Open();
        sent();
        return ds;
    }

    // Same preparation as openShapes for OBJ_BOXES, where the nested object adds a second level of
    // attributes.
    TOracleDataSet &openBoxes()
    {
        TOracleDataSet &ds
            = newDataSet(QStringLiteral("select b.rowid, b.* from OBJ_BOXES b order by id"));
        ds.SetLockingMode(lmNone);
        ds.Open();
        sent();
        return ds;
    }

    // Lists field names in dataset order. Object columns show up only through their attribute
    // fields, and the selected rowid gets no field, so OBJ_SHAPES gives ID, P.X, P.Y.
    static QStringList fieldNames(TDataSet &ds)
    {
        QStringList names;
        for (int i = 0; i < ds.Fields().Count(); ++i)
            names.append(ds.Fields()[i]->FieldName());
        return names;
    }

    // Each record's fields as text, "null" for a null field, joined by "|".
    static QStringList rows(TDataSet &ds)
    {
        QStringList result;
        // Leaves the cursor at Eof, so callers that need a particular record must locate it again.
        ds.First();
        while (!ds.Eof()) {
            QStringList values;
            for (int i = 0; i < ds.Fields().Count(); ++i) {
                TField *field = ds.Fields()[i];
                values.append(field->IsNull() ? QStringLiteral("null") : field->AsString());
            }
            result.append(values.join(u'|'));
            ds.Next();
        }
        return result;
    }

    // The server's attributes of one row, read on a session of their own.
    QString serverShape(int id)
    {
        // The reader session sees only what has reached the server. nvl turns null attributes into
        // "null", and the last part tells a null object from a present one. Row 2 gives
        // "null,null,no object" and row 3 gives "null,5,object".
        auto reader = test::LogOnDemo();
        return test::ScalarText(*reader,
            QStringLiteral("select nvl(to_char(s.p.x), 'null') || ',' || nvl(to_char(s.p.y), "
                           "'null') || ',' || case when s.p is null then 'no object' else "
                           "'object' end from OBJ_SHAPES s where id = %1")
                .arg(id));
    }

    // Scans from the first record until ID matches, leaving that record current for Edit. On no
    // match it returns false with the dataset at Eof.
    bool locate(TDataSet &ds, int id)
    {
        ds.First();
        while (!ds.Eof()) {
            if (ds.FieldByName(QStringLiteral("ID"))->AsInteger() == id)
                return true;
            ds.Next();
        }
        return false;
    }
};

} // namespace

TEST_F(OracleDataSetObjects, FlatObjectColumnOpensAsAttributeFieldsNamedByPath)
{
    TOracleDataSet &ds = openShapes();
    EXPECT_EQ(fieldNames(ds), QStringList({ "ID", "P.X", "P.Y" }));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("P.Y"))->DataType(), ftFloat);
    // A null object has null attributes; a null attribute of a present object stays null.
    EXPECT_EQ(rows(ds), QStringList({ "1|1|2", "2|null|null", "3|null|5" }));

    // The object column P stays in the field info as an SQLT_NTY node with its schema-qualified
    // type name but no TField. Each child records its attribute name, its index within the type,
    // the owning column and its index, and a back pointer. Each child is bound to the visible
    // field of the same name.
    const TOracleFieldInfoList &infos = ds.FieldInfo();
    TOracleFieldInfo *column = infos.FindByName(QStringLiteral("P"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->DataType, SQLT_NTY);
    EXPECT_EQ(column->TypeName, QStringLiteral("DEMO.OBJ_PT"));
    EXPECT_EQ(column->Field, nullptr);
    ASSERT_EQ(column->ChildCount(), 2);
    struct Expected {
        const char *name;
        const char *attribute;
        int index;
    };
    const Expected expected[] = { { "P.X", "X", 0 }, { "P.Y", "Y", 1 } };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        TOracleFieldInfo *child = column->Child(i);
        EXPECT_EQ(child->Name, QLatin1String(expected[i].name));
        EXPECT_EQ(child->FieldKind, TOracleFieldInfo::kfAttribute);
        EXPECT_EQ(child->Attribute, QLatin1String(expected[i].attribute));
        EXPECT_EQ(child->AttributeIndex, expected[i].index);
        EXPECT_EQ(child->Column, QStringLiteral("P"));
        EXPECT_EQ(child->ColumnIndex, column->ColumnIndex);
        EXPECT_EQ(child->Parent, column);
        EXPECT_EQ(child->Field, ds.FieldByName(child->Name));
    }
}

TEST_F(OracleDataSetObjects, NestedObjectRecursesWithItsOwnAttributes)
{
    TOracleDataSet &ds = openBoxes();
    EXPECT_EQ(fieldNames(ds), QStringList({ "ID", "B.LABEL", "B.CORNER.X", "B.CORNER.Y" }));
    // A null embedded object, and a null outer object, give null attributes.
    EXPECT_EQ(rows(ds), QStringList({ "1|a|3|4", "2|b|null|null", "3|null|null|null" }));

    // B.CORNER is itself an attribute node of object type with no field. Its children's Attribute
    // is the path below the top column (CORNER.X), while Name also includes the column.
    TOracleFieldInfo *box = ds.FieldInfo().FindByName(QStringLiteral("B"));
    TOracleFieldInfo *corner = ds.FieldInfo().FindByName(QStringLiteral("B.CORNER"));
    ASSERT_TRUE(box && corner);
    ASSERT_EQ(box->ChildCount(), 2);
    EXPECT_EQ(box->Child(1), corner);
    EXPECT_EQ(corner->FieldKind, TOracleFieldInfo::kfAttribute);
    EXPECT_EQ(corner->DataType, SQLT_NTY);
    EXPECT_EQ(corner->Field, nullptr);
    ASSERT_EQ(corner->ChildCount(), 2);
    EXPECT_EQ(corner->Child(0)->Name, QStringLiteral("B.CORNER.X"));
    EXPECT_EQ(corner->Child(0)->Attribute, QStringLiteral("CORNER.X"));
    EXPECT_EQ(corner->Child(0)->Parent, corner);
}

TEST_F(OracleDataSetObjects, InsertWritesTheWholeConstructorAndLeavesANullObjectOut)
{
    TOracleDataSet &ds = openShapes();
    // Only P.X is set, so the constructor binds X and writes a literal null for Y. The expected
    // binds follow field-info order: ID :v1, P :v2, P.X :v3, P.Y :v4. That is why X is :v3 and :v2
    // is never sent.
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
    ds.FieldByName(QStringLiteral("P.X"))->SetAsInteger(7);
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList({ "savepoint ZEB__LOCKPOINT",
            "insert into OBJ_SHAPES t\n  (t.ID, t.P)\nvalues\n  (:v1, DEMO.OBJ_PT(:v3, null))\n"
            "returning rowid into :zeb__rowid" }));
    // A savepoint precedes each write. The other session sees the object present with Y null.
    EXPECT_EQ(serverShape(4), QStringLiteral("7,null,object"));

    // Without an attribute value the object is null and the column is left out.
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(5);
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList({ "savepoint ZEB__LOCKPOINT",
            "insert into OBJ_SHAPES t\n  (t.ID)\nvalues\n  (:v1)\n"
            "returning rowid into :zeb__rowid" }));
    EXPECT_EQ(serverShape(5), QStringLiteral("null,null,no object"));

    // NullObjectIsEmpty writes an object of null attributes instead.
    session->Preferences().SetNullObjectIsEmpty(true);
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(6);
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList({ "savepoint ZEB__LOCKPOINT",
            "insert into OBJ_SHAPES t\n  (t.ID, t.P)\nvalues\n  (:v1, DEMO.OBJ_PT(null, null))\n"
            "returning rowid into :zeb__rowid" }));
    EXPECT_EQ(serverShape(6), QStringLiteral("null,null,object"));
}

TEST_F(OracleDataSetObjects, UpdateSetsChangedAttributesOrWritesANullObjectWhole)
{
    TOracleDataSet &ds = openShapes();
    struct Case {
        int id;
        const char *field;
        QVariant value; // invalid: cleared
        const char *set;
        const char *server;
    };
    // Cases run in order on the rows the previous cases left. The rules they show: a present
    // object gets per-attribute sets; a null object is written as a whole constructor; clearing
    // the last non-null attribute writes the whole object as null. Cases 3 and 4 both use row 2,
    // first creating its object and then nulling it again.
    const Case cases[] = {
        // One attribute of a present object is set on its own.
        { 1, "P.Y", 9, "set t.P.Y = :v4", "1,9,object" },
        // An attribute that was null, beside another that is not: still one attribute.
        { 3, "P.X", 6, "set t.P.X = :v3", "6,5,object" },
        // A null object gets its constructor.
        { 2, "P.X", 8, "set t.P = DEMO.OBJ_PT(:v3, null)", "8,null,object" },
        // Clearing the last attribute makes the object null.
        { 2, "P.X", QVariant(), "set t.P = null", "null,null,no object" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(locate(ds, c.id));
        ds.Edit();
        TField *field = ds.FieldByName(QString::fromLatin1(c.field));
        if (c.value.isValid())
            field->SetAsInteger(c.value.toInt());
        else
            field->Clear();
        ds.Post();
        EXPECT_EQ(sent(),
            QStringList({ "savepoint ZEB__LOCKPOINT",
                QStringLiteral("update OBJ_SHAPES t\n") + QLatin1String(c.set)
                    + QStringLiteral("\nwhere rowid = :zeb__rowid\nreturning rowid into "
                                     ":zeb__rowid") }));
        EXPECT_EQ(serverShape(c.id), QLatin1String(c.server));
    }
    // Two attributes and a plain column changed together.
    ASSERT_TRUE(locate(ds, 1));
    ds.Edit();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(11);
    ds.FieldByName(QStringLiteral("P.X"))->SetAsInteger(12);
    ds.FieldByName(QStringLiteral("P.Y"))->SetAsInteger(13);
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList({ "savepoint ZEB__LOCKPOINT",
            "update OBJ_SHAPES t\nset t.ID = :v1, t.P.X = :v3, t.P.Y = :v4\n"
            "where rowid = :zeb__rowid\nreturning rowid into :zeb__rowid" }));
    EXPECT_EQ(serverShape(11), QStringLiteral("12,13,object"));
}

TEST_F(OracleDataSetObjects, NestedUpdatesFollowTheSameRulesAtEachLevel)
{
    TOracleDataSet &ds = openBoxes();
    const auto corner = [this]() {
        auto reader = test::LogOnDemo();
        return test::ScalarText(*reader,
            QStringLiteral("select nvl(to_char(b.b.corner.x), 'null') || ',' || b.b.label from "
                           "OBJ_BOXES b where id = 2"));
    };
    // Row 2 has label 'b' and a null corner. Setting CORNER.X writes a constructor for the inner
    // object only, and the LABEL attribute stays untouched.
    ASSERT_TRUE(locate(ds, 2));
    ds.Edit();
    ds.FieldByName(QStringLiteral("B.CORNER.X"))->SetAsInteger(7);
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList({ "savepoint ZEB__LOCKPOINT",
            "update OBJ_BOXES t\nset t.B.CORNER = DEMO.OBJ_PT(:v5, null)\n"
            "where rowid = :zeb__rowid\nreturning rowid into :zeb__rowid" }));
    EXPECT_EQ(corner(), QStringLiteral("7,b"));

    // The corner now exists, so both changes become attribute sets, listed in field-info order
    // (LABEL :v3 before CORNER.X :v5).
    ds.Edit();
    ds.FieldByName(QStringLiteral("B.CORNER.X"))->SetAsInteger(8);
    ds.FieldByName(QStringLiteral("B.LABEL"))->SetAsString(QStringLiteral("c"));
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList({ "savepoint ZEB__LOCKPOINT",
            "update OBJ_BOXES t\nset t.B.LABEL = :v3, t.B.CORNER.X = :v5\n"
            "where rowid = :zeb__rowid\nreturning rowid into :zeb__rowid" }));
    EXPECT_EQ(corner(), QStringLiteral("8,c"));
}

// An attribute the dataset has no field for (RAW) is not known, so not taken for null: an edit
// writes only what changed and the server keeps the hidden value, whether the other
// attributes were null (the object is then written whole, passing the row's own value on), set
// or cleared; a new object has no hidden value to keep.
TEST_F(OracleDataSetObjects, AttributeWithoutAFieldKeepsTheServersValue)
{
    // The raw attribute gets no dataset field, as the fieldNames assertion below shows, so only
    // TITLE can be edited.
    execIgnoringErrors(QStringLiteral("drop table OBJ_TAGS"));
    exec(QStringLiteral(
        "create or replace type OBJ_TAG as object (title varchar2(10), tag raw(2))"));
    createTable(QStringLiteral("OBJ_TAGS"), QStringLiteral("id number(4), p OBJ_TAG"));
    exec(QStringLiteral("insert into OBJ_TAGS values (1, OBJ_TAG(null, '0A0B'))"));
    exec(QStringLiteral("insert into OBJ_TAGS values (2, OBJ_TAG('t0', '0C0D'))"));
    exec(QStringLiteral("insert into OBJ_TAGS values (3, null)"));
    session->Commit();
    TOracleDataSet &ds
        = openShapes(QStringLiteral("select s.rowid, s.* from OBJ_TAGS s order by id"));
    ASSERT_EQ(fieldNames(ds), QStringList({ "ID", "P.TITLE" }));
    const auto server = [this](int id) {
        auto reader = test::LogOnDemo();
        return test::ScalarText(*reader,
            QStringLiteral("select nvl(s.p.title, 'null') || ',' || nvl(rawtohex(s.p.tag), "
                           "'null') || ',' || case when s.p is null then 'no object' else "
                           "'object' end from OBJ_TAGS s where id = %1")
                .arg(id));
    };
    struct Case {
        int id;
        const char *title; // null: cleared
        const char *set;
        const char *server;
    };
    // Row 1 has a null title beside a hidden tag, so setting the title writes the object whole. It
    // passes t.P.TAG through, and 0A0B survives. Row 3's object is null, so t.P.TAG yields null
    // there. Clearing a title never nulls the object, because the tag is not known to be null.
    const Case cases[] = {
        { 1, "t1", "set t.P = DEMO.OBJ_TAG(:v3, t.P.TAG)", "t1,0A0B,object" },
        { 2, nullptr, "set t.P.TITLE = null", "null,0C0D,object" },
        { 3, "t3", "set t.P = DEMO.OBJ_TAG(:v3, t.P.TAG)", "t3,null,object" },
        { 1, nullptr, "set t.P.TITLE = null", "null,0A0B,object" },
        { 2, "t2", "set t.P = DEMO.OBJ_TAG(:v3, t.P.TAG)", "t2,0C0D,object" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(locate(ds, c.id));
        ds.Edit();
        TField *title = ds.FieldByName(QStringLiteral("P.TITLE"));
        if (c.title)
            title->SetAsString(QLatin1String(c.title));
        else
            title->Clear();
        ds.Post();
        EXPECT_EQ(sent(),
            QStringList({ "savepoint ZEB__LOCKPOINT",
                QStringLiteral("update OBJ_TAGS t\n") + QLatin1String(c.set)
                    + QStringLiteral("\nwhere rowid = :zeb__rowid\nreturning rowid into "
                                     ":zeb__rowid") }));
        EXPECT_EQ(server(c.id), QLatin1String(c.server));
    }
    // A new row has no server value to pass on, so the constructor writes null for the tag.
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
    ds.FieldByName(QStringLiteral("P.TITLE"))->SetAsString(QStringLiteral("new"));
    ds.Post();
    EXPECT_EQ(sent(),
        QStringList({ "savepoint ZEB__LOCKPOINT",
            "insert into OBJ_TAGS t\n  (t.ID, t.P)\nvalues\n  (:v1, DEMO.OBJ_TAG(:v3, null))\n"
            "returning rowid into :zeb__rowid" }));
    EXPECT_EQ(server(4), QStringLiteral("new,null,object"));
}

TEST_F(OracleDataSetObjects, RefusedAttributeValueRaisesTheServersErrorAndKeepsTheEdit)
{
    TOracleDataSet &ds = openShapes();
    ASSERT_TRUE(locate(ds, 1));
    ds.Edit();
    // x is NUMBER(2).
    ds.FieldByName(QStringLiteral("P.X"))->SetAsInteger(100);
    // 100 does not fit NUMBER(2), so the server raises ORA-01438. The dataset stays in edit with
    // the typed value, and the server row is unchanged, so the user can correct the value and post
    // again.
    const QString message = messageOf([&] { ds.Post(); });
    EXPECT_TRUE(message.contains(QStringLiteral("ORA-01438"))) << message.toStdString();
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("P.X"))->AsInteger(), 100);
    EXPECT_EQ(serverShape(1), QStringLiteral("1,2,object"));
    ds.Cancel();

    // The same value in a new object's constructor.
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(9);
    ds.FieldByName(QStringLiteral("P.Y"))->SetAsInteger(1);
    // -100 is out of range too. This checks that the error also comes through a constructor bind,
    // and that the dataset stays in insert state.
    ds.FieldByName(QStringLiteral("P.X"))->SetAsInteger(-100);
    EXPECT_TRUE(messageOf([&] { ds.Post(); }).contains(QStringLiteral("ORA-01438")));
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
}

TEST_F(OracleDataSetObjects, CheckAndRefreshCompareAndReadTheAttributes)
{
    TOracleDataSet &ds
        = newDataSet(QStringLiteral("select s.rowid, s.* from OBJ_SHAPES s order by id"));
    // lmCheckImmediate makes Edit compare the current record with the server before the edit
    // starts.
    ds.SetLockingMode(lmCheckImmediate);
    ds.Open();
    ASSERT_TRUE(locate(ds, 1));
    // Unchanged on the server: the edit starts.
    ds.Edit();
    ds.Cancel();

    auto writer = test::LogOnDemo();
    // Another session changes only attribute Y. Edit must then detect the change through the
    // attribute, refuse, and leave the dataset in browse.
    test::RunSql(*writer, QStringLiteral("update OBJ_SHAPES s set s.p.y = 20 where id = 1"));
    writer->Commit();
    EXPECT_TRUE(messageOf([&] {
        ds.Edit();
    }).contains(QStringLiteral("Record has been changed by another user")));
    EXPECT_EQ(ds.State(), dsBrowse);

    // A refresh before the edit reads the attribute the other session wrote.
    ds.SetRefreshOptions(roBeforeEdit);
    ds.Edit();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("P.Y"))->AsInteger(), 20);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("P.X"))->AsInteger(), 1);
    ds.Cancel();
    test::LogOffQuietly(writer);
}

TEST_F(OracleDataSetObjects, FilterOnAnAttribute)
{
    TOracleDataSet &ds = openShapes();
    // Bracketed dotted names address attribute fields in a filter. Row 1 (Y = 2) fails and row 2's
    // null Y does not pass, leaving only row 3.
    ds.SetFilter(QStringLiteral("[P.Y] > 3"));
    ds.SetFiltered(true);
    EXPECT_EQ(ids(ds), QStringList({ "3" }));
}

// Criteria typed into an attribute's field select rows by that attribute, with or without an
// alias on the table, as they do for a plain column.
TEST_F(OracleDataSetObjects, QueryByExampleOnAnAttribute)
{
    struct Case {
        const char *sql;
        const char *field;
        const char *criterion;
        QStringList expected;
    };
    // Operators are allowed, so ">= 2" and "NULL" are read as criteria, not literal text. "NULL"
    // on P.X matches both the null object (row 2) and the null attribute (row 3). The last case's
    // query has neither alias nor rowid.
    const Case cases[] = {
        { "select s.rowid, s.* from OBJ_SHAPES s order by id", "P.Y", ">= 2", { "1", "3" } },
        { "select s.rowid, s.* from OBJ_SHAPES s order by id", "P.Y", "5", { "3" } },
        { "select s.rowid, s.* from OBJ_SHAPES s order by id", "P.X", "NULL", { "2", "3" } },
        { "select * from OBJ_SHAPES order by id", "P.X", "1", { "1" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " / " + c.field + " " + c.criterion);
        TOracleDataSet &ds = openShapes(QString::fromUtf8(c.sql));
        ds.QBEDefinition().SetAllowOperators(true);
        ds.SetCountAllRecords(true);
        ds.SetQBEMode(true);
        ASSERT_TRUE(ds.QBEMode());
        TField *field = ds.FieldByName(QString::fromUtf8(c.field));
        ASSERT_NE(field, nullptr);
        field->SetText(QString::fromUtf8(c.criterion));
        EXPECT_EQ(field->Text(), QString::fromUtf8(c.criterion));
        // Counting the hits applies the criteria, as the window's Execute Query does.
        EXPECT_EQ(ds.RecordCount(), c.expected.size());
        ds.SetQBEMode(false);
        EXPECT_EQ(ids(ds), c.expected);
        ds.Close();
    }
}

} // namespace qd
