/*
 * Checks the SQL that the edit-statement builders produce for updates, inserts, deletes, lock,
 * check and refresh selects, and rowid lookups. Each built statement is compared with a fixed
 * golden text and with the ordered names of its bind variables. Helpers describe a record of O.T
 * or O.S as EditColumn lists, identify rows by rowid, and name the updating table in the options.
 * expectGolden joins the statement lines with newlines and requires that nothingToSend stays
 * false. SameEditValue is tested separately for the tolerances that decide whether a column
 * changed. The fixture tests at the end execute built statements on a live session and check the
 * traced text that was actually sent.
 */
#include "oracle_data/EditStatement.h"
#include "EditBackTestSupport.h"
#include "oracle_data/EditValueComparison.h"
#include "oracle_data/UpdatingTable.h"

#include "classlib/Exception.h"
#include "oracle/OracleCI.h"

#include <gtest/gtest.h>

namespace qd {
namespace {

// The record of "select T.rowid, T.* from O.T": field-info entry 0 is the ROWID, then ID
// (number), NAME (varchar2(20)) and NOTE (clob).
QList<EditColumn> recordOfT(const Variant &id, const Variant &oldName, const Variant &newName,
    const Variant &oldNote = Variant::Null(), const Variant &newNote = Variant::Null())
{
    // ID has the same old and new value, so it never counts as changed. The second member is the
    // field-info index, which the golden texts turn into the variable name (index 2 becomes :v2).
    EditColumn idColumn { QStringLiteral("ID"), 1, SQLT_INT, true, id, id, 0, {}, false, false, {},
        false, {}, {} };
    // NAME carries size 20, matching the varchar2(20) column.
    EditColumn name { QStringLiteral("NAME"), 2, SQLT_STR, true, oldName, newName, 20, {}, false,
        false, {}, false, {}, {} };
    EditColumn note { QStringLiteral("NOTE"), 3, SQLT_CLOB, true, oldNote, newNote, 0, {}, false,
        false, {}, false, {}, {} };
    // Column order follows the field-info order, and the inserted column lists keep that order.
    return { idColumn, name, note };
}

// Every old value is null, which makes this an insert record. recordOfT would put id on both
// sides, so ID's new value is set afterwards. For example, newRecordOfT(1, "n", null) gives ID
// null→1, NAME null→"n" and NOTE null→null.
QList<EditColumn> newRecordOfT(const Variant &id, const Variant &name, const Variant &note)
{
    QList<EditColumn> columns
        = recordOfT(Variant::Null(), Variant::Null(), name, Variant::Null(), note);
    columns[0].newValue = id;
    return columns;
}

// Only rowId is set, so the builders select the row with "rowid = :zeb__rowid". The Errors test
// passes blanks here to show that a blank rowid counts as none.
EditRowIdentity byRowId(const QString &rowId = QStringLiteral("AAAAAAAAAAAAAAAAAB"))
{
    EditRowIdentity row;
    row.rowId = rowId;
    return row;
}

// The remaining options keep their defaults. UpdateTexts shows that these defaults give the
// RETURNING form, because turning oci8Mode off removes that form.
EditStatementOptions optionsFor(const QString &table = QStringLiteral("O.T"))
{
    EditStatementOptions options;
    options.updatingTable = table;
    return options;
}

// Lines are joined with LF. A CR LF inside an expected text therefore comes from within a single
// line the builder produced.
QString text(const EditStatement &statement)
{
    return statement.lines.join(u'\n');
}

// One golden comparison: a label for SCOPED_TRACE, the built statement, its full expected text,
// and its variable names.
struct GoldenCase {
    const char *what;
    EditStatement statement;
    const char *expected;
    QStringList variables; // names in declaration order
};

// The comparison goes through std::string so that gtest prints both texts readably on a mismatch.
// Variable names are compared in declaration order, which puts :zeb__rowid after the column
// variables.
void expectGolden(const QList<GoldenCase> &cases)
{
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.statement.nothingToSend);
        EXPECT_EQ(text(c.statement).toStdString(), std::string(c.expected));
        QStringList names;
        for (const EditBindVariable &v : c.statement.variables)
            names.append(v.name);
        EXPECT_EQ(names, c.variables);
    }
}

TEST(EditStatement, UpdateTexts)
{
    // With oci8Mode off, no statement gets a RETURNING clause.
    EditStatementOptions older = optionsFor();
    older.oci8Mode = false;
    // With temporaryLobs on, a CLOB is bound directly instead of being filled through a returned
    // locator.
    EditStatementOptions temporary = optionsFor();
    temporary.temporaryLobs = true;
    // The row is identified by ID and CODE instead of by rowid.
    EditRowIdentity keys;
    keys.uniqueFieldsSet = true;
    // The two identities differ only in CODE's value. The golden texts show that an empty value is
    // written as "is null", while X1 is bound as :zeb__key2.
    keys.keys = { { QStringLiteral("ID"), SQLT_INT, 7, false },
        { QStringLiteral("CODE"), SQLT_STR, QString(), true } };
    EditRowIdentity keysWithValues = keys;
    keysWithValues.keys[1].value = QStringLiteral("X1");

    // Only NAME differs and NOTE is null on both sides, so NAME is the only column in the SET
    // list.
    const auto nameChanged = recordOfT(7, QStringLiteral("old"), QStringLiteral("new"));
    // NOTE also changes from "a" to "b", which brings in the CLOB handling: either empty_clob()
    // plus a returned locator, or a directly bound temporary LOB.
    const auto noteChanged = recordOfT(
        7, QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("b"));

    // The "cleared column" case shows that a value of only blanks is written as a literal null
    // with no bind variable. The unique-field cases show that no RETURNING line is added when the
    // row is found by key.
    expectGolden({
        { "one changed column, row address returned",
            BuildUpdateStatement(nameChanged, byRowId(), optionsFor()),
            "update O.T\n"
            "set NAME = :v2\n"
            "where rowid = :zeb__rowid\n"
            "returning rowid into :zeb__rowid",
            { "v2", "zeb__rowid" } },
        { "older call mode: no returning", BuildUpdateStatement(nameChanged, byRowId(), older),
            "update O.T\nset NAME = :v2\nwhere rowid = :zeb__rowid", { "v2", "zeb__rowid" } },
        { "a CLOB is written through the returned locator",
            BuildUpdateStatement(noteChanged, byRowId(), optionsFor()),
            "update O.T\n"
            "set NAME = :v2, NOTE = empty_clob()\n"
            "where rowid = :zeb__rowid\n"
            "returning NOTE, rowid into :v3, :zeb__rowid",
            { "v2", "v3", "zeb__rowid" } },
        { "temporary LOBs bind the value", BuildUpdateStatement(noteChanged, byRowId(), temporary),
            "update O.T\n"
            "set NAME = :v2, NOTE = :v3\n"
            "where rowid = :zeb__rowid\n"
            "returning rowid into :zeb__rowid",
            { "v2", "v3", "zeb__rowid" } },
        { "a cleared column becomes null",
            BuildUpdateStatement(
                recordOfT(7, QStringLiteral("old"), QStringLiteral("   ")), byRowId(), older),
            "update O.T\nset NAME = null\nwhere rowid = :zeb__rowid", { "zeb__rowid" } },
        { "unique fields, one of them null: one line, no returning",
            BuildUpdateStatement(nameChanged, keys, optionsFor()),
            "update O.T\nset NAME = :v2\nwhere ID = :zeb__key1\r\nand CODE is null",
            { "v2", "zeb__key1" } },
        { "unique fields with values",
            BuildUpdateStatement(nameChanged, keysWithValues, optionsFor()),
            "update O.T\nset NAME = :v2\nwhere ID = :zeb__key1\r\nand CODE = :zeb__key2",
            { "v2", "zeb__key1", "zeb__key2" } },
    });
}

// The record of "select T.rowid, T.* from O.S": ID, then the object column P of type O.PT
// (X number, NOTE clob, C O.XY (A number, B number)): entries 2 P, 3 P.X, 4 P.NOTE, 5 P.C,
// 6 P.C.A, 7 P.C.B. Values are given old and new per scalar attribute: X, NOTE, A, B.
QList<EditColumn> recordOfS(const QList<Variant> &oldValues, const QList<Variant> &newValues)
{
    // Builds one scalar attribute of object column P. `at` picks the position in the old and new
    // value lists (X 0, NOTE 1, A 2, B 3), and `index` is the field-info entry. For example,
    // scalar("C.B", 7, SQLT_INT, 3) reads the fourth value and is bound as :v7.
    auto scalar = [&](const char *path, int index, int type, int at) {
        EditColumn c { QStringLiteral("P"), index, type, true, oldValues.at(at), newValues.at(at),
            0, {}, false, false, {}, false, {}, {} };
        // The path is relative to P and dotted for nested objects; the update texts use it as
        // t.P.X or t.P.C.B.
        c.attributePath = QString::fromLatin1(path);
        return c;
    };
    // The embedded object has no values of its own. Whether it counts as null or present is
    // decided by its attributes A and B.
    EditColumn corner { QStringLiteral("P"), 5, SQLT_NTY, true, {}, {}, 0, {}, false, false, {},
        false, {}, {} };
    corner.attributePath = QStringLiteral("C");
    corner.isObject = true;
    corner.typeName = QStringLiteral("O.XY");
    corner.attributes = { scalar("C.A", 6, SQLT_INT, 2), scalar("C.B", 7, SQLT_INT, 3) };
    // isObject and typeName make the builder write a constructor such as O.PT(...) instead of a
    // single bound value.
    EditColumn p { QStringLiteral("P"), 2, SQLT_NTY, true, {}, {}, 0, {}, false, false, {}, false,
        {}, {} };
    p.isObject = true;
    p.typeName = QStringLiteral("O.PT");
    // The attribute order X, NOTE, C is the order of the constructor arguments in the golden
    // texts.
    p.attributes
        = { scalar("X", 3, SQLT_INT, 0), scalar("NOTE", 4, SQLT_CLOB, 1), std::move(corner) };
    // ID is 1 on both sides, so any change lies inside P.
    EditColumn id { QStringLiteral("ID"), 1, SQLT_INT, true, 1, 1, 0, {}, false, false, {}, false,
        {}, {} };
    return { id, p };
}

TEST(EditStatement, ObjectColumnTexts)
{
    const Variant n = Variant::Null();
    EditStatementOptions options = optionsFor(QStringLiteral("O.S"));
    // oci8Mode is off here, so none of the object texts end with RETURNING.
    options.objectColumns = true;
    options.oci8Mode = false;
    EditStatementOptions emptyObjects = options;
    // With these two flags, a null object becomes a constructor with empty parts and a null CLOB
    // becomes empty_clob().
    emptyObjects.nullObjectIsEmpty = true;
    emptyObjects.nullLobIsEmpty = true;
    // recordOfS gives ID the old value 1. Setting it to null turns the record into a new one for
    // the insert cases.
    auto newRecord = [&](const QList<Variant> &values) {
        QList<EditColumn> columns = recordOfS({ n, n, n, n }, values);
        columns[0].oldValue = n;
        return columns;
    };

    expectGolden({
        { "insert: the whole constructor, embedded objects too",
            BuildInsertStatement(
                newRecord({ 1, QStringLiteral("text"), n, 4 }), byRowId(), options),
            "insert into O.S t\n  (t.ID, t.P)\nvalues\n"
            "  (:v1, O.PT(:v3, :v4, O.XY(null, :v7)))",
            { "v1", "v3", "v4", "v7" } },
        { "insert: an all-null embedded object is null",
            BuildInsertStatement(newRecord({ 1, n, n, n }), byRowId(), options),
            "insert into O.S t\n  (t.ID, t.P)\nvalues\n  (:v1, O.PT(:v3, null, null))",
            { "v1", "v3" } },
        { "insert: a null object is left out",
            BuildInsertStatement(newRecord({ n, n, n, n }), byRowId(), options),
            "insert into O.S t\n  (t.ID)\nvalues\n  (:v1)", { "v1" } },
        { "insert: a null object with NullObjectIsEmpty (and empty LOBs)",
            BuildInsertStatement(newRecord({ n, n, n, n }), byRowId(), emptyObjects),
            "insert into O.S t\n  (t.ID, t.P)\nvalues\n"
            "  (:v1, O.PT(null, empty_clob(), O.XY(null, null)))",
            { "v1" } },
        { "update: one attribute of a present object",
            BuildUpdateStatement(recordOfS({ 1, n, 3, 4 }, { 2, n, 3, 4 }), byRowId(), options),
            "update O.S t\nset t.P.X = :v3\nwhere rowid = :zeb__rowid", { "v3", "zeb__rowid" } },
        { "update: an attribute of a present embedded object",
            BuildUpdateStatement(recordOfS({ 1, n, 3, 4 }, { 1, n, 3, 5 }), byRowId(), options),
            "update O.S t\nset t.P.C.B = :v7\nwhere rowid = :zeb__rowid", { "v7", "zeb__rowid" } },
        { "update: an embedded object that was null is written whole",
            BuildUpdateStatement(recordOfS({ 1, n, n, n }, { 1, n, n, 5 }), byRowId(), options),
            "update O.S t\nset t.P.C = O.XY(null, :v7)\nwhere rowid = :zeb__rowid",
            { "v7", "zeb__rowid" } },
        { "update: an embedded object cleared becomes null",
            BuildUpdateStatement(recordOfS({ 1, n, 3, n }, { 1, n, n, n }), byRowId(), options),
            "update O.S t\nset t.P.C = null\nwhere rowid = :zeb__rowid", { "zeb__rowid" } },
        { "update: a null object is written whole, a LOB attribute as a long value",
            BuildUpdateStatement(
                recordOfS({ n, n, n, n }, { n, QStringLiteral("x"), n, n }), byRowId(), options),
            "update O.S t\nset t.P = O.PT(null, :v4, null)\nwhere rowid = :zeb__rowid",
            { "v4", "zeb__rowid" } },
        { "update: a cleared object with NullObjectIsEmpty",
            BuildUpdateStatement(
                recordOfS({ 1, n, n, n }, { n, n, n, n }), byRowId(), emptyObjects),
            "update O.S t\nset t.P = O.PT(null, empty_clob(), O.XY(null, null))\n"
            "where rowid = :zeb__rowid",
            { "zeb__rowid" } },
    });
    // The LOB attribute travels as a long value, not through a locator.
    const EditStatement lob = BuildUpdateStatement(
        recordOfS({ n, n, n, n }, { n, QStringLiteral("x"), n, n }), byRowId(), options);
    // ASSERT stops the test before a null result from Variable would be dereferenced on the next
    // line.
    ASSERT_NE(lob.Variable(QStringLiteral("v4")), nullptr);
    // An object's LOB attribute is bound as a long value, so no locator entry is queued.
    EXPECT_EQ(lob.Variable(QStringLiteral("v4"))->type, SQLT_LNG);
    EXPECT_TRUE(lob.lobWrites.isEmpty());
    // Nothing changed in the object: nothing to send.
    EXPECT_TRUE(BuildUpdateStatement(recordOfS({ 1, n, 3, 4 }, { 1, n, 3, 4 }), byRowId(), options)
                    .nothingToSend);
}

TEST(EditStatement, LobColumnsAreQueuedForTheirLocators)
{
    // Neither kind of LOB variable gets a value set: the dataset binds a locator to it.
    const auto noteChanged = recordOfT(
        7, QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("a"), QStringLiteral("b"));
    // The loop runs the same change once with returned locators and once with temporary LOBs.
    EditStatementOptions temporary = optionsFor();
    temporary.temporaryLobs = true;
    // NAME stays "old", so NOTE is the only change. Both modes must queue exactly one write for
    // entry 3.
    for (const bool useTemporary : { false, true }) {
        SCOPED_TRACE(useTemporary ? "temporary" : "returned");
        const EditStatement update
            = BuildUpdateStatement(noteChanged, byRowId(), useTemporary ? temporary : optionsFor());
        // The size is asserted first because the checks that follow index element 0.
        ASSERT_EQ(update.lobWrites.size(), 1);
        EXPECT_EQ(update.lobWrites[0].index, 3);
        EXPECT_EQ(update.lobWrites[0].variable, QStringLiteral("v3"));
        EXPECT_EQ(update.lobWrites[0].type, SQLT_CLOB);
        // The queued write records which LOB mode built it.
        EXPECT_EQ(update.lobWrites[0].temporary, useTemporary);
        // The pointer is asserted first so the dereference on the next line cannot fail.
        ASSERT_TRUE(update.Variable(QStringLiteral("v3")));
        EXPECT_TRUE(update.Variable(QStringLiteral("v3"))->boundLocator);
        // Only the LOB variable expects a locator; the row address is bound as an ordinary value.
        EXPECT_FALSE(update.Variable(QStringLiteral("zeb__rowid"))->boundLocator);
    }
    // A LOB that became null needs no locator.
    const EditStatement cleared
        = BuildUpdateStatement(recordOfT(7, QStringLiteral("n"), QStringLiteral("n"),
                                   QStringLiteral("a"), Variant::Null()),
            byRowId(), temporary);
    // NOTE changes from "a" to null, so it is written without a locator and nothing is queued,
    // even with temporary LOBs.
    EXPECT_TRUE(cleared.lobWrites.isEmpty());
}

TEST(EditStatement, InsertTexts)
{
    // With this option, a null CLOB in a new record is inserted as empty_clob() instead of being
    // left out.
    EditStatementOptions lobIsEmpty = optionsFor();
    lobIsEmpty.nullLobIsEmpty = true;
    auto fromSequence = newRecordOfT(Variant::Null(), QStringLiteral("n"), Variant::Null());
    // The null ID takes this text verbatim in the VALUES list and gets no variable, so :v1 is
    // absent.
    fromSequence[0].defaultText = QStringLiteral("S_ID.nextval");
    auto xml = newRecordOfT(1, Variant::Null(), QStringLiteral("<a/>"));
    // The XML flag wraps NOTE's value in sys.xmltype.createxml(:v3). NOTE is then neither an
    // empty_clob() nor a RETURNING target.
    xml[2].isXml = true;
    auto computed = newRecordOfT(1, QStringLiteral("n"), Variant::Null());
    // NAME has a value but is not a data field, so it is left out of the insert. The appended TAG
    // column (index 4, size 5) is bound as :v4.
    computed[1].dataField = false;
    computed.append(EditColumn { QStringLiteral("TAG"), 4, SQLT_STR, true, Variant::Null(),
        QStringLiteral("t"), 5, {}, false, false, {}, false, {}, {} });

    // The first case leaves NOTE out because it is null, so the server's column default applies.
    expectGolden({
        { "null columns are left out for the server's defaults",
            BuildInsertStatement(
                newRecordOfT(1, QStringLiteral("n"), Variant::Null()), byRowId(), optionsFor()),
            "insert into O.T\n"
            "  (ID, NAME)\n"
            "values\n"
            "  (:v1, :v2)\n"
            "returning rowid into :zeb__rowid",
            { "v1", "v2", "zeb__rowid" } },
        { "a CLOB value: empty_clob() and its locator before the row address",
            BuildInsertStatement(newRecordOfT(1, QStringLiteral("n"), QStringLiteral("text")),
                byRowId(), optionsFor()),
            "insert into O.T\n"
            "  (ID, NAME, NOTE)\n"
            "values\n"
            "  (:v1, :v2, empty_clob())\n"
            "returning NOTE, rowid into :v3, :zeb__rowid",
            { "v1", "v2", "v3", "zeb__rowid" } },
        { "NullLOBIsEmpty writes an empty LOB for a null CLOB",
            BuildInsertStatement(
                newRecordOfT(1, Variant::Null(), Variant::Null()), byRowId(), lobIsEmpty),
            "insert into O.T\n"
            "  (ID, NOTE)\n"
            "values\n"
            "  (:v1, empty_clob())\n"
            "returning rowid into :zeb__rowid",
            { "v1", "zeb__rowid" } },
        { "a server-side sequence fills the null key",
            BuildInsertStatement(fromSequence, byRowId(), optionsFor()),
            "insert into O.T\n"
            "  (ID, NAME)\n"
            "values\n"
            "  (S_ID.nextval, :v2)\n"
            "returning rowid into :zeb__rowid",
            { "v2", "zeb__rowid" } },
        { "an XMLTYPE column", BuildInsertStatement(xml, byRowId(), optionsFor()),
            "insert into O.T\n"
            "  (ID, NOTE)\n"
            "values\n"
            "  (:v1, sys.xmltype.createxml(:v3))\n"
            "returning rowid into :zeb__rowid",
            { "v1", "v3", "zeb__rowid" } },
        { "calculated fields are never written",
            BuildInsertStatement(computed, byRowId(), optionsFor()),
            "insert into O.T\n"
            "  (ID, TAG)\n"
            "values\n"
            "  (:v1, :v4)\n"
            "returning rowid into :zeb__rowid",
            { "v1", "v4", "zeb__rowid" } },
    });
}

TEST(EditStatement, DeleteLockCheckAndRefreshTexts)
{
    // A lock by rowid on a named table produces the short "select * ... for update nowait" form.
    RecordSelectRequest lock;
    lock.lock = true;
    lock.rowId = QStringLiteral("AAAAAAAAAAAAAAAAAB");
    lock.updatingTable = QStringLiteral("O.T");
    // The check is the same request without the lock, so it has no FOR UPDATE clause.
    RecordSelectRequest check = lock;
    check.lock = false;

    // Refresh of all fields through the dataset's own query, which names no alias.
    const QString sqlT = QStringLiteral("select T.rowid, T.* from O.T");
    // The query has no alias. The golden texts show that the row reference then becomes the table
    // name, giving "O.T.rowid".
    const QString tableT = UpdatingTableNameOf(sqlT, QString(), false);
    RecordSelectRequest refreshT = check;
    refreshT.allFields = true;
    refreshT.sql = sqlT;
    refreshT.rowReference = RowReference(UpdatingTableAliasOf(sqlT, tableT), tableT);
    // The first data field names the column locked in "for update of O.T.ID".
    refreshT.firstDataField = QStringLiteral("ID");
    RecordSelectRequest lockT = refreshT;
    lockT.lock = true;

    // With an alias, a condition, an ORDER BY that the statement drops, and dataset variables.
    const QString sqlE
        = QStringLiteral("select e.rowid, e.* from emp e where e.deptno = :dept order by e.ename");
    // Here the alias e becomes the upper-case reference E. The query's own condition is wrapped in
    // parentheses and joined to the rowid test, and the ORDER BY is not carried over.
    RecordSelectRequest lockE = lockT;
    lockE.sql = sqlE;
    lockE.rowReference
        = RowReference(UpdatingTableAliasOf(sqlE, QStringLiteral("EMP")), QStringLiteral("EMP"));
    lockE.firstDataField = QStringLiteral("EMPNO");
    // Only variables that appear in the text are declared. ":DEPT" is declared without its colon
    // as DEPT, and UNUSED is not declared at all.
    lockE.dataSetVariables = { { QStringLiteral(":DEPT"), SQLT_INT, 10, false },
        { QStringLiteral("UNUSED"), SQLT_STR, QStringLiteral("x"), false } };

    // The text after the END_REFRESH marker, including the original HAVING condition, is dropped.
    // The row test is attached with "having" and the row reference "emp".
    RecordSelectRequest grouped = refreshT;
    grouped.sql
        = QStringLiteral("select deptno, count(*) n from emp group by deptno /* END_REFRESH */ "
                         "having count(*) > 1");
    // The row reference is given directly as a name here instead of being derived with
    // RowReference.
    grouped.rowReference = QStringLiteral("emp");

    // The delete and both plain selects bind only the row address.
    expectGolden({
        { "delete", BuildDeleteStatement(byRowId(), QStringLiteral("O.T")),
            "delete from O.T\nwhere rowid = :zeb__rowid", { "zeb__rowid" } },
        { "lock", BuildRecordSelect(lock),
            "select * from O.T where rowid = :zeb__rowid\nfor update nowait", { "zeb__rowid" } },
        { "check", BuildRecordSelect(check), "select * from O.T where rowid = :zeb__rowid",
            { "zeb__rowid" } },
        { "refresh all fields without alias names the table", BuildRecordSelect(refreshT),
            "select T.rowid, T.* from O.T\nwhere O.T.rowid = :zeb__rowid", { "zeb__rowid" } },
        { "lock all fields without alias names the table", BuildRecordSelect(lockT),
            "select T.rowid, T.* from O.T\nwhere O.T.rowid = :zeb__rowid\n"
            "for update of O.T.ID nowait",
            { "zeb__rowid" } },
        { "lock all fields with alias and condition", BuildRecordSelect(lockE),
            "select e.rowid, e.* from emp e\n"
            "where (e.deptno = :dept)\r\nand\r\n(E.rowid = :zeb__rowid)\n"
            "for update of E.EMPNO nowait",
            { "zeb__rowid", "DEPT" } },
        { "a grouping query's marker ends what is re-read", BuildRecordSelect(grouped),
            "select deptno, count(*) n from emp group by deptno\nhaving emp.rowid = :zeb__rowid",
            { "zeb__rowid" } },
    });
}

TEST(EditStatement, NothingToSend)
{
    // An untouched edit (trailing blanks and half a second do not count as changes).
    auto unchanged = recordOfT(7, QStringLiteral("same"), QStringLiteral("same  "));
    // 86400 is the number of seconds in a day, so 0.5 / 86400 shifts the date value by half a
    // second. The EditValueComparison cases show this is still the same DATE.
    unchanged.append(
        EditColumn { QStringLiteral("HIRED"), 4, SQLT_DAT, true, Variant::FromDateTime(45000.5),
            Variant::FromDateTime(45000.5 + 0.5 / 86400), 0, {}, false, false, {}, false, {}, {} });
    // With nothing changed, the statement has neither lines nor variables, so the caller has
    // nothing to execute.
    const EditStatement update = BuildUpdateStatement(unchanged, byRowId(), optionsFor());
    EXPECT_TRUE(update.nothingToSend);
    EXPECT_TRUE(update.lines.isEmpty());
    EXPECT_TRUE(update.variables.isEmpty());

    // A new record whose values are all null or blank is no row to store, even with a default
    // text or an empty-LOB preference.
    EditStatementOptions lobIsEmpty = optionsFor();
    lobIsEmpty.nullLobIsEmpty = true;
    // ID is null with a default text, NAME is blanks only and NOTE is an empty byte array. None of
    // these, even with nullLobIsEmpty, makes the record worth inserting.
    auto blank = newRecordOfT(Variant::Null(), QStringLiteral("   "), QByteArray());
    blank[0].defaultText = QStringLiteral("S_ID.nextval");
    const EditStatement insert = BuildInsertStatement(blank, byRowId(), lobIsEmpty);
    EXPECT_TRUE(insert.nothingToSend);
    EXPECT_TRUE(insert.lines.isEmpty());
}

TEST(EditStatement, Errors)
{
    // Each case builds its own request inside a std::function so that the throw happens inside the
    // try below.
    struct {
        const char *what;
        std::function<void()> build;
        QString message;
    } const cases[] = {
        { "delete without rowid",
            [] { BuildDeleteStatement(byRowId(QStringLiteral("  ")), QStringLiteral("T")); },
            QStringLiteral("A delete cannot be performed without a rowid.\r\nProvide a rowid in "
                           "the query or handle this action in the OnApplyRecord event") },
        { "lock without rowid",
            [] {
                // The request names a table but has no rowid.
                RecordSelectRequest r;
                r.updatingTable = QStringLiteral("T");
                BuildRecordSelect(r);
            },
            QStringLiteral("A lock, refresh or check cannot be performed without a rowid.\r\n"
                           "Provide a rowid in the query or handle this action in the "
                           "OnApplyRecord event") },
        { "locking all fields without a data field",
            [] {
                // The query selects only the rowid, so no column is left to lock with "for update
                // of". componentName is used as the prefix of the message.
                RecordSelectRequest r;
                r.lock = true;
                r.allFields = true;
                r.rowId = QStringLiteral("AAAAAAAAAAAAAAAAAB");
                r.sql = QStringLiteral("select t.rowid from t");
                r.rowReference = QStringLiteral("t");
                r.componentName = QStringLiteral("OracleDataSet1");
                BuildRecordSelect(r);
            },
            QStringLiteral("OracleDataSet1: No data fields") },
        { "UniqueFields naming no field",
            [] {
                // uniqueFieldsSet is true but keys is empty, which the update builder refuses.
                EditRowIdentity row;
                row.uniqueFieldsSet = true;
                BuildUpdateStatement(
                    recordOfT(1, QStringLiteral("a"), QStringLiteral("b")), row, optionsFor());
            },
            QStringLiteral("No UniqueFields are present in dataset") },
    };
    // Each builder error is caught as the base Exception, and its text is compared exactly,
    // including the CR LF pair.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.build();
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(EditStatement, RowIdLookupAndLockPointTexts)
{
    // DNAME is null, so it is written as "is null" and not bound. The one variable keeps the key's
    // own name, DEPTNO.
    const EditStatement lookup
        = BuildRowIdLookup({ { QStringLiteral("DEPTNO"), SQLT_INT, 10, false },
                               { QStringLiteral("DNAME"), SQLT_STR, QString(), true } },
            QStringLiteral("DEPT"));
    EXPECT_EQ(text(lookup),
        QStringLiteral("select rowid from DEPT where\nDEPTNO = :DEPTNO\nand DNAME is null"));
    ASSERT_EQ(lookup.variables.size(), 1);
    EXPECT_EQ(lookup.variables[0].value, Variant(10));
    // A collection expression that binds :no itself: the key NO takes a name of its own.
    const EditStatement collectionLookup
        = BuildRowIdLookup({ { QStringLiteral("NO"), SQLT_INT, 3, false },
                               { QStringLiteral("NAME"), SQLT_STR, QStringLiteral("x"), false } },
            QStringLiteral("table(select m.lines from orders m where m.no = :no)"));
    // The table expression already binds :no, so the key NO is renamed :zeb__key1, while NAME
    // keeps :NAME.
    EXPECT_EQ(text(collectionLookup),
        QStringLiteral("select rowid from table(select m.lines from orders m where m.no = :no) "
                       "where\nNO = :zeb__key1\nand NAME = :NAME"));
    ASSERT_EQ(collectionLookup.variables.size(), 2);
    EXPECT_EQ(collectionLookup.variables[0].name, QStringLiteral("zeb__key1"));
    EXPECT_EQ(collectionLookup.variables[0].value, Variant(3));
    // Locks are taken after this savepoint, and rolling back to it releases them without ending
    // the whole transaction.
    EXPECT_EQ(SetLockPointStatement(), QStringLiteral("savepoint ZEB__LOCKPOINT"));
    EXPECT_EQ(
        RollbackToLockPointStatement(), QStringLiteral("rollback to savepoint ZEB__LOCKPOINT"));
}

TEST(EditValueComparison, ValuesCompareAsTheServerStoresThem)
{
    // A DateTime value counts in days, so 45000.25 is a quarter of the way through a day. The
    // offsets below divide seconds by 86400.
    const double day = 45000.25;
    struct {
        const char *what;
        int type;
        Variant record;
        Variant server;
        // A non-zero size cuts the server's text to that length before comparing, so "abcdef" at
        // size 3 matches "abc".
        int size;
        bool same;
    } const cases[] = {
        { "both null", SQLT_STR, Variant::Null(), Variant::Null(), 0, true },
        { "empty text is null", SQLT_STR, QString(), Variant::Null(), 0, true },
        { "null against a value", SQLT_INT, Variant::Null(), 0, 0, false },
        { "trailing blanks", SQLT_STR, QStringLiteral("abc"), QStringLiteral("abc   "), 0, true },
        { "server text cut to the field", SQLT_STR, QStringLiteral("abc"), QStringLiteral("abcdef"),
            3, true },
        { "different text", SQLT_STR, QStringLiteral("abc"), QStringLiteral("abd"), 0, false },
        { "float within 1e-10", SQLT_FLT, 1.0 + 1e-12, 1.0, 0, true },
        { "float beyond 1e-10", SQLT_FLT, 1.0 + 1e-8, 1.0, 0, false },
        { "float against zero", SQLT_FLT, 1e-11, 0.0, 0, true },
        { "date half a second apart", SQLT_DAT, Variant::FromDateTime(day),
            Variant::FromDateTime(day + 0.5 / 86400), 0, true },
        { "date a second and a half apart", SQLT_DAT, Variant::FromDateTime(day),
            Variant::FromDateTime(day + 1.5 / 86400), 0, false },
        { "timestamp half a millisecond apart", SQLT_TIMESTAMP, Variant::FromDateTime(day),
            Variant::FromDateTime(day + 0.0005 / 86400), 0, true },
        { "timestamp two milliseconds apart", SQLT_TIMESTAMP, Variant::FromDateTime(day),
            Variant::FromDateTime(day + 0.002 / 86400), 0, false },
        { "blob bytes", SQLT_BLOB, QByteArray("ab\0c", 4), QByteArray("ab\0d", 4), 0, false },
        { "same long raw", SQLT_LBI, QByteArray("xy"), QByteArray("xy"), 0, true },
        { "integer", SQLT_INT, 3, 3, 0, true },
        { "unreadable value", SQLT_FLT, QStringLiteral("abc"), 1.0, 0, false },
    };
    // The tolerances shown are: floats within 1e-10, including against zero; dates within a second
    // (half a second is the same, one and a half is not); timestamps within a millisecond. Text
    // that cannot be read as a float compares as different instead of throwing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameEditValue(c.type, c.record, c.server, c.size), c.same);
    }
}

// The statements run for real on the stand-in, as the dataset will run them.
class EditStatementOnServer : public test::StandinSessionFixture {
protected:
    void SetUp() override
    {
        StandinSessionFixture::SetUp();
        // Errors are ignored so the setup works whether or not the table is left from an earlier
        // run.
        runIgnoringErrors(QStringLiteral("drop table EB_T"));
        // No LOB column: the query layer does not read LOB columns yet.
        run(QStringLiteral("create table EB_T (id number(6) primary key, name varchar2(20))"));
        // The commit makes row 1 visible to the second session in the lock test.
        run(QStringLiteral("insert into EB_T (id, name) values (1, 'one')"));
        session->Commit();
        // The rowid is read from the server so the built statements address the real row.
        rowId = scalar(QStringLiteral("select rowid from EB_T where id = 1"));
        options = optionsFor(QStringLiteral("EB_T"));
        options.temporaryLobs = true;
    }

    // The same query object runs several statements in turn. Clearing both its text and its
    // variables keeps anything from the previous statement out of the next run. The lines are
    // added before the variables are declared, and execution comes last.
    void execute(const EditStatement &statement, TOracleQuery &query)
    {
        query.Clear();
        query.DeleteVariables();
        statement.AddLinesTo(query);
        statement.DeclareOn(query);
        query.Execute();
    }

    QString rowId;
    EditStatementOptions options;
};

TEST_F(EditStatementOnServer, UpdateInsertAndDeleteRunAndReturnTheRowAddress)
{
    // Without complete hooks the statements cannot run, so the test stops here.
    ASSERT_TRUE(test::StandinHooks::get().complete());
    TOracleQuery dml;
    dml.SetSession(session.get());
    // The trace is emptied so the checks at the end see only this test's texts.
    clearTrace();

    // The stand-in cannot yet bind one name both into the WHERE clause and as a RETURNING
    // target, so the update runs in its older-call form (no RETURNING line).
    EditStatementOptions older = options;
    older.oci8Mode = false;
    // mid(0, 2) keeps ID and NAME and drops NOTE, because EB_T has no LOB column.
    const EditStatement update
        = BuildUpdateStatement(recordOfT(1, QStringLiteral("one"), QStringLiteral("uno")).mid(0, 2),
            byRowId(rowId), older);
    execute(update, dml);
    EXPECT_EQ(dml.RowsProcessed(), 1);

    // This insert uses the default call mode, so the new row's address comes back in :zeb__rowid.
    const EditStatement insert = BuildInsertStatement(
        newRecordOfT(2, QStringLiteral("two"), Variant::Null()).mid(0, 2), byRowId(), options);
    execute(insert, dml);
    const QString newRowId = dml.GetVariable(QStringLiteral("zeb__rowid")).AsString();
    EXPECT_EQ(newRowId, scalar(QStringLiteral("select rowid from EB_T where id = 2")));

    // Row 1 is deleted through the rowid read at setup, even after the update.
    execute(BuildDeleteStatement(byRowId(rowId), QStringLiteral("EB_T")), dml);
    EXPECT_EQ(dml.RowsProcessed(), 1);
    session->Commit();
    // Row 1 was renamed and then deleted, and row 2 was inserted, so exactly one row named "two"
    // is left.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) || ':' || max(name) from EB_T")),
        QStringLiteral("1:two"));

    const QStringList texts = trace();
    // Traced texts are compared without CR characters and surrounding whitespace, so only the
    // statement's own lines decide the match.
    auto sent = [&](const EditStatement &s) {
        for (const QString &t : texts)
            if (QString(t).remove(u'\r').trimmed() == text(s))
                return true;
        return false;
    };
    EXPECT_TRUE(sent(update)) << texts.join(QStringLiteral("\n--\n")).toStdString();
    EXPECT_TRUE(sent(insert)) << texts.join(QStringLiteral("\n--\n")).toStdString();
}

TEST_F(EditStatementOnServer, LockHeldByAnotherSessionFailsWithOra54)
{
    RecordSelectRequest lock;
    lock.lock = true;
    lock.rowId = rowId;
    lock.updatingTable = QStringLiteral("EB_T");
    const EditStatement statement = BuildRecordSelect(lock);

    TOracleQuery mine;
    mine.SetSession(session.get());
    // The savepoint is taken before the lock so that the rollback below releases exactly that
    // lock.
    run(SetLockPointStatement());
    execute(statement, mine);
    EXPECT_FALSE(mine.Eof());

    // The second session's FOR UPDATE NOWAIT meets the held lock and fails with Oracle error 54
    // instead of waiting.
    other = newSession();
    TOracleQuery theirs;
    theirs.SetSession(other.get());
    try {
        execute(statement, theirs);
        ADD_FAILURE() << "the row was not locked";
    } catch (const EOracleError &e) {
        EXPECT_EQ(e.ErrorCode(), 54);
    }

    // Rolling back to the lock point releases the row.
    run(RollbackToLockPointStatement());
    // After the rollback to the savepoint, the other session can lock the row; rolling it back
    // frees the row again.
    execute(statement, theirs);
    EXPECT_FALSE(theirs.Eof());
    other->Rollback();
}

TEST_F(EditStatementOnServer, RefreshOfAllFieldsReadsTheRowThroughTheDataSetQuery)
{
    const QString sql = QStringLiteral("select T.rowid, T.* from EB_T T where T.id > :low");
    RecordSelectRequest refresh;
    refresh.allFields = true;
    refresh.lock = true;
    refresh.rowId = rowId;
    refresh.sql = sql;
    refresh.rowReference
        = RowReference(UpdatingTableAliasOf(sql, QStringLiteral("EB_T")), QStringLiteral("EB_T"));
    refresh.firstDataField = QStringLiteral("ID");
    // The query's :low is bound to 0, so "T.id > :low" still keeps row 1.
    refresh.dataSetVariables = { { QStringLiteral("low"), SQLT_INT, 0, false } };
    TOracleQuery q;
    q.SetSession(session.get());
    execute(BuildRecordSelect(refresh), q);
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("one"));
    // The refresh also locked the row, and the rollback releases it before the next run.
    session->Rollback();

    // Without an alias the statement names the table instead of producing ".rowid".
    const QString bare = QStringLiteral("select rowid, id, name from EB_T");
    refresh.sql = bare;
    // The query has no alias, so the reference falls back to EB_T. Column 0 is the rowid, which
    // makes column 1 the id.
    refresh.rowReference
        = RowReference(UpdatingTableAliasOf(bare, QStringLiteral("EB_T")), QStringLiteral("EB_T"));
    execute(BuildRecordSelect(refresh), q);
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsInteger(1), 1);
    session->Rollback();

    // A row deleted elsewhere gives no row back.
    run(QStringLiteral("delete from EB_T"));
    session->Commit();
    execute(BuildRecordSelect(refresh), q);
    EXPECT_TRUE(q.Eof());
}

TEST_F(EditStatementOnServer, RowIdLookupFindsOneRecordByItsKey)
{
    TOracleQuery q;
    q.SetSession(session.get());
    EXPECT_EQ(
        DetermineRowId(q, { { QStringLiteral("ID"), SQLT_INT, 1, false } }, QStringLiteral("EB_T")),
        rowId);
    // An empty key list yields an empty rowid instead of an error.
    EXPECT_EQ(DetermineRowId(q, {}, QStringLiteral("EB_T")), QString());
    // Both new rows have a null NAME, so the "NAME is null" lookup below matches two rows.
    run(QStringLiteral("insert into EB_T (id) values (2)"));
    run(QStringLiteral("insert into EB_T (id) values (3)"));
    struct {
        QList<EditKeyField> keys;
        const char *message;
    } const cases[] = {
        { { { QStringLiteral("ID"), SQLT_INT, 99, false } },
            "Error determining ROWID: no record found" },
        { { { QStringLiteral("NAME"), SQLT_STR, QString(), true } },
            "Error determining ROWID: more than one record found" },
    };
    // Each lookup must throw; a missing row and a repeated row give different messages.
    for (const auto &c : cases) {
        try {
            DetermineRowId(q, c.keys, QStringLiteral("EB_T"));
            ADD_FAILURE() << c.message;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
    // The rollback removes the two uncommitted rows.
    session->Rollback();
}

} // namespace
} // namespace qd
