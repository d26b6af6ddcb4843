// Listings and hints of stored code, triggers, types and sequences, compared with golden files,
// the source texts, and the dispatch of these kinds through the entry points.
#include "DescribeTestSupport.h"

#include "browsers/OracleDescribe.h"
#include "oracle/OracleError.h"

using namespace qd;
using namespace qd::test;

namespace {

// LONG_PROC's line count: a header, "x number;", "begin", 996 assignments for i = 4 to 999, and
// "end;" add up to 1000.
constexpr int LongUnitLines = 1000;
// The loops below stop at the first length that reaches 102400, so each text ends a little over
// it. Every character is ASCII, so characters and bytes agree.
constexpr int LongTextBytes = 100 * 1024;

// Text of a view whose query is at least LongTextBytes long: one long IN list.
QString longViewQuery()
{
    // Built the same way on every call, so a test can rebuild it to compare with what the server
    // returns.
    QString query = QStringLiteral("select x from bare where x in (0");
    for (int i = 1; query.size() < LongTextBytes; ++i)
        query += QStringLiteral(", ") + QString::number(i);
    return query + u')';
}

// A trigger body of at least LongTextBytes: one assignment per line.
QString longTriggerBody()
{
    // The body ends with "end;\n", which lets LongTextsArriveWhole compare it with the source
    // lines joined by "\n" plus one final newline.
    QString body = QStringLiteral("begin\n");
    for (int i = 0; body.size() < LongTextBytes; ++i)
        body += QStringLiteral("  :new.x := ") + QString::number(i) + QStringLiteral(";\n");
    return body + QStringLiteral("end;\n");
}

} // namespace

// Fixture code in DEMO:
//   NO_ARGS          a procedure without arguments;
//   ANSWER           a function without arguments returning NUMBER;
//   P                a standalone procedure with one argument X, beside PKG.P;
//   PKG              P overloaded (first without arguments, then P_ID2 and P_NAME) and F;
//   EMPTY_PKG        a package without routines;
//   LONG_PROC        a procedure of LongUnitLines lines;
//   BIG_V, BIG_TRG   a view and a trigger whose texts are LongTextBytes long;
//   BARE_TRG         a statement trigger without WHEN clause or column list;
//   WHEN_TRG         a row trigger with a WHEN clause;
//   POINT_T          an object type with three attributes; NO_ATTRS_T a type without any;
//   QDSI_ARGUMENTS   RECS.PUT_REC (a record argument of two fields, then a NUMBER) and
//                    RECS.PUT_OBJ (an argument of object type DEMO.POINT_T);
// in "Dev": the quoted mixed-case package "Pkg" with the routine "Run".
class DescribeCode : public DescribeFixture {
protected:
    void SetUp() override
    {
        DescribeFixture::SetUp();
        // If the base fixture failed to set up, there is no session to build code on.
        if (HasFatalFailure())
            return;
        // The flag is set only after buildCode returns, so if building throws, the next test tries
        // again.
        static bool built = false;
        if (!built) {
            buildCode();
            built = true;
        }
        // Drops the statements traced while setting up, so a test's own take() sees only what the
        // test itself sent.
        trace.take(*session);
    }

    static void buildCode(TOracleSession &demo)
    {
        run(demo, QStringLiteral("create procedure no_args is begin null; end;"));
        run(demo, QStringLiteral("create function answer return number is begin return 42; end;"));
        run(demo, QStringLiteral("create procedure p(x number) is begin null; end;"));
        run(demo,
            QStringLiteral("create package pkg is\n"
                           "  procedure p;\n"
                           "  procedure p(p_id2 number, p_name varchar2);\n"
                           "  function f(p_in date) return varchar2;\n"
                           "end pkg;"));
        // The package has a variable but no routines, which is the empty case of PackageListings.
        run(demo, QStringLiteral("create package empty_pkg is\n  limit_value number;\nend;"));
        QString longProc = QStringLiteral("create procedure long_proc is\n  x number;\nbegin\n");
        for (int i = 4; i < LongUnitLines; ++i)
            longProc += QStringLiteral("  x := ") + QString::number(i) + QStringLiteral(";\n");
        run(demo, longProc + QStringLiteral("end;"));
        run(demo, QStringLiteral("create view big_v as ") + longViewQuery());
        run(demo,
            QStringLiteral("create trigger big_trg before insert on bare for each row\n")
                + longTriggerBody());
        run(demo,
            QStringLiteral("create trigger bare_trg after delete on bare\n"
                           "begin\n  null;\nend;"));
        run(demo,
            QStringLiteral("create trigger when_trg before update on bare for each row\n"
                           "when (new.x > 0)\n"
                           "begin\n  :new.x := :new.x + 1;\nend;"));
        run(demo,
            QStringLiteral(
                "create type point_t as object (x number, y number, label varchar2(20))"));
        // NO_ATTRS_T and RECS are not created by DDL; they exist here only as rows of
        // qdsi_objects.
        run(demo, QStringLiteral("insert into qdsi_objects values ('NO_ATTRS_T', 'TYPE')"));
        run(demo, QStringLiteral("insert into qdsi_objects values ('RECS', 'PACKAGE')"));
        run(demo,
            QStringLiteral("create table qdsi_arguments (owner varchar2(128), "
                           "object_name varchar2(128), package_name varchar2(128), "
                           "overload varchar2(40), argument_name varchar2(128), position number, "
                           "sequence number, data_level number, data_type varchar2(30), "
                           "data_length number, data_precision number, in_out varchar2(9), "
                           "type_owner varchar2(128), type_name varchar2(128))"));
        // The columns follow qdsi_arguments: object, package, overload, argument, position,
        // sequence, data level, and so on. PUT_REC's record P_REC sits at level 0, with its fields
        // ID and NAME at level 1, and P_FLAG at level 0 again as position 2. This nesting gives
        // the hint "PUT_REC(P_REC PL/SQL RECORD[ ID,  NAME], P_FLAG);".
        const char *const rows[] = {
            "'PUT_REC', 'RECS', null, 'P_REC', 1, 1, 0, 'PL/SQL RECORD', null, null, 'IN', "
            "null, null",
            "'PUT_REC', 'RECS', null, 'ID', 1, 2, 1, 'NUMBER', 22, 9, 'IN', null, null",
            "'PUT_REC', 'RECS', null, 'NAME', 2, 3, 1, 'VARCHAR2', 30, null, 'IN', null, null",
            "'PUT_REC', 'RECS', null, 'P_FLAG', 2, 4, 0, 'NUMBER', 22, null, 'IN', null, null",
            "'PUT_OBJ', 'RECS', null, 'P_POINT', 1, 1, 0, 'OBJECT', null, null, 'IN/OUT', "
            "'DEMO', 'POINT_T'",
        };
        // Every row is given owner 'DEMO' in front.
        for (const char *row : rows)
            run(demo,
                QStringLiteral("insert into qdsi_arguments values ('DEMO', ") + QLatin1String(row)
                    + u')');
        // Committed so the rows stay in place for every later test in the run.
        demo.Commit();

        // The quoted user "Dev" keeps its mixed case. Its own qdsi tables have fewer columns than
        // DEMO's: no overload, lengths or type owner.
        const auto dev = logOn(QStringLiteral("\"Dev\""), QStringLiteral("dev"));
        run(*dev,
            QStringLiteral("create table qdsi_objects (object_name varchar2(128), "
                           "object_type varchar2(23))"));
        run(*dev, QStringLiteral("insert into qdsi_objects values ('Pkg', 'PACKAGE')"));
        run(*dev,
            QStringLiteral("create table qdsi_arguments (owner varchar2(128), "
                           "object_name varchar2(128), package_name varchar2(128), "
                           "argument_name varchar2(128), position number, sequence number, "
                           "data_level number, data_type varchar2(30), in_out varchar2(9))"));
        run(*dev,
            QStringLiteral("insert into qdsi_arguments values "
                           "('Dev', 'Run', 'Pkg', 'N', 1, 1, 0, 'NUMBER', 'IN')"));
        dev->Commit();
        // The Dev session is only needed to build its objects; every test describes through the
        // DEMO session.
        dev->LogOff();
    }

    void buildCode() { buildCode(*session); }

    static QString demo() { return QStringLiteral("DEMO"); }
};

// The prefilled "cleared first" line and the "replaced" hint check that DescribeProcedure
// overwrites both outputs. NO_SUCH_PROC still gets the hint "NO_SUCH_PROC();".
TEST_F(DescribeCode, ProcedureListingsAndHints)
{
    struct Case {
        const char *golden, *name, *package, *hint;
    } const cases[] = {
        { "procedure-no-args.txt", "NO_ARGS", "", "NO_ARGS();" },
        { "function-no-args.txt", "ANSWER", "", "ANSWER() RETURNS NUMBER;" },
        { "procedure-overloaded.txt", "P", "PKG", "P();\nP(P_ID2, P_NAME);" },
        { "procedure-record-argument.txt", "PUT_REC", "RECS",
            "PUT_REC(P_REC PL/SQL RECORD[ ID,  NAME], P_FLAG);" },
        { "procedure-object-argument.txt", "PUT_OBJ", "RECS", "PUT_OBJ(P_POINT);" },
        { "procedure-missing.txt", "NO_SUCH_PROC", "", "NO_SUCH_PROC();" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        TStringList lines;
        lines.Add(QStringLiteral("cleared first"));
        QString hint = QStringLiteral("replaced");
        DescribeProcedure(
            *session, demo(), QLatin1String(c.name), QLatin1String(c.package), lines, hint);
        EXPECT_EQ(hint, QString::fromUtf8(c.hint));
        expectGolden(QLatin1String(c.golden), linesOf(lines));
    }
}

TEST_F(DescribeCode, ArgumentNamesEndingInDigitsKeepThem)
{
    TStringList lines;
    QString hint;
    DescribeProcedure(*session, demo(), QStringLiteral("P"), QStringLiteral("PKG"), lines, hint);
    const QStringList text = linesOf(lines);
    // The argument row keeps the trailing digit of P_ID2; 27 blanks follow it before the NUMBER
    // type column and the IN direction.
    EXPECT_TRUE(text.contains(QStringLiteral(" P_ID2") + QString(27, u' ')
        + QStringLiteral(" NUMBER                           IN    ")))
        << text.join(u'\n').toStdString();
}

TEST_F(DescribeCode, StandaloneAndPackagedRoutinesOfOneNameStayApart)
{
    TStringList lines;
    QString hint;
    DescribeProcedure(*session, demo(), QStringLiteral("P"), QString(), lines, hint);
    // Without a package, P is the standalone procedure with argument X.
    EXPECT_EQ(hint, QStringLiteral("P(X);"));
    DescribeProcedure(*session, demo(), QStringLiteral("P"), QStringLiteral("PKG"), lines, hint);
    EXPECT_FALSE(hint.contains(u'X')) << hint.toStdString();
    // The packaged P has two overloads, so its hint has two lines and one newline, and neither
    // mentions X.
    EXPECT_EQ(hint.count(u'\n'), 1);

    // Through the entry points: a packaged routine named after its package, and the
    // standalone one by its own name.
    bool isQuery = true;
    QString owner, object, sub, link;
    // "pkg.p" resolves to the package, so the listing is PKG's and has no " X " argument row.
    EXPECT_EQ(GetObjectDescription(*session, QStringLiteral("pkg.p"), false, true, lines, isQuery,
                  owner, object, sub, link),
        ooPackage);
    EXPECT_FALSE(isQuery);
    EXPECT_FALSE(linesOf(lines).join(u'\n').contains(QStringLiteral(" X ")));
    lines.Clear();
    // Resolution fills outputs that callers pass empty.
    owner.clear(), object.clear(), sub.clear(), link.clear();
    // A lone "p" resolves to the standalone procedure; its first argument row is the fifth line,
    // lines[4].
    EXPECT_EQ(GetObjectDescription(*session, QStringLiteral("p"), true, true, lines, isQuery, owner,
                  object, sub, link),
        ooProcedure);
    EXPECT_FALSE(isQuery);
    ASSERT_GE(lines.Count(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("PROCEDURE P"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral(" X ")));
}

TEST_F(DescribeCode, PackageListings)
{
    struct Case {
        const char *golden, *owner, *package;
    } const cases[] = {
        { "package-pkg.txt", "DEMO", "PKG" },
        { "package-empty.txt", "DEMO", "EMPTY_PKG" },
        { "package-quoted.txt", "Dev", "Pkg" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        TStringList lines;
        lines.Add(QStringLiteral("cleared first"));
        DescribePackage(*session, QLatin1String(c.owner), QLatin1String(c.package), lines);
        expectGolden(QLatin1String(c.golden), linesOf(lines));
    }
}

TEST_F(DescribeCode, QuotedMixedCasePackageIsDescribedThroughItsTypedName)
{
    TStringList lines;
    bool isQuery = false;
    QString owner, object, sub, link;
    EXPECT_EQ(GetObjectDescription(*session, QStringLiteral("\"Dev\".\"Pkg\""), false, true, lines,
                  isQuery, owner, object, sub, link),
        ooPackage);
    ASSERT_GE(lines.Count(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("PACKAGE \"Dev\".\"Pkg\""));
    EXPECT_EQ(lines[2], QStringLiteral("PROCEDURE Run"));
    // Owner and name reach the server exactly as resolved.
    const QString sent = trace.take(*session).join(u'\n');
    // No "upper(:" in what was sent means owner and name were bound as given, so "Dev" and "Pkg"
    // keep their case.
    EXPECT_FALSE(sent.contains(QStringLiteral("upper(:")));
}

TEST_F(DescribeCode, TriggerTypeAndSequenceListings)
{
    struct Case {
        const char *golden;
        // A std::function lets describers with different parameters share one table; the
        // sequence's hint is taken locally and dropped.
        std::function<void(TOracleSession &, TStringList &)> describe;
    } const cases[] = {
        { "trigger-bare.txt",
            [](TOracleSession &s, TStringList &l) {
                DescribeTrigger(s, demo(), QStringLiteral("BARE_TRG"), l);
            } },
        { "trigger-missing.txt",
            [](TOracleSession &s, TStringList &l) {
                DescribeTrigger(s, demo(), QStringLiteral("NO_SUCH_TRG"), l);
            } },
        { "type-point.txt",
            [](TOracleSession &s, TStringList &l) {
                DescribeType(s, demo(), QStringLiteral("POINT_T"), l);
            } },
        { "type-no-attributes.txt",
            [](TOracleSession &s, TStringList &l) {
                DescribeType(s, demo(), QStringLiteral("NO_ATTRS_T"), l);
            } },
        { "sequence-emp.txt",
            [](TOracleSession &s, TStringList &l) {
                QString hint;
                DescribeSequence(s, demo(), QStringLiteral("EMP_SEQ"), l, hint);
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        TStringList lines;
        lines.Add(QStringLiteral("cleared first"));
        c.describe(*session, lines);
        expectGolden(QLatin1String(c.golden), linesOf(lines));
    }
}

TEST_F(DescribeCode, TriggerWithoutWhenOrColumnsShowsBareLabels)
{
    TStringList lines;
    DescribeTrigger(*session, demo(), QStringLiteral("BARE_TRG"), lines);
    // Each label is padded to 18 characters, e.g. "Fire On Columns:" (16) plus two blanks. Without
    // columns or a WHEN clause, nothing follows the label.
    ASSERT_EQ(lines.Count(), 8);
    EXPECT_EQ(lines[2], QStringLiteral("Base Table:       \"DEMO\".\"BARE\""));
    EXPECT_EQ(lines[5], QStringLiteral("Fire On Columns:  "));
    EXPECT_EQ(lines[6], QStringLiteral("When:             "));
    TStringList type;
    DescribeType(*session, demo(), QStringLiteral("NO_ATTRS_T"), type);
    EXPECT_EQ(linesOf(type),
        QStringList({ QStringLiteral("TYPE \"DEMO\".\"NO_ATTRS_T\""), QString(),
            QStringLiteral("No Attributes") }));
}

TEST_F(DescribeCode, SequenceHintIsItsLastNumberAndAMissingOneLeavesTheHint)
{
    TStringList lines;
    QString hint = QStringLiteral("before");
    DescribeSequence(*session, demo(), QStringLiteral("EMP_SEQ"), lines, hint);
    ASSERT_EQ(lines.Count(), 8);
    // The hint is the value shown after the "Last Value:" label.
    EXPECT_EQ(lines[1], QStringLiteral("Last Value:    ") + hint);
    EXPECT_FALSE(hint.isEmpty());
    EXPECT_NE(hint, QStringLiteral("before"));

    QString kept = QStringLiteral("before");
    DescribeSequence(*session, demo(), QStringLiteral("NO_SUCH_SEQ"), lines, kept);
    // A missing sequence empties the listing but leaves the hint as it was.
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(kept, QStringLiteral("before"));

    QString nodeHint = QStringLiteral("old");
    GetObjectHint(
        *session, demo(), QStringLiteral("EMP_SEQ"), QString(), ooSequence, osoNone, nodeHint);
    // The node hint of a sequence is the same value DescribeSequence gave.
    EXPECT_EQ(nodeHint, hint);
}

TEST_F(DescribeCode, NodeHintsOfCodeAndAttributes)
{
    struct Case {
        const char *name, *sub;
        quint8 kind, subKind;
        const char *hint;
    } const cases[] = {
        { "PKG", "P", ooPackage, osoSubProcedure, "P();\nP(P_ID2, P_NAME);" },
        { "ANSWER", "", ooFunction, osoNone, "ANSWER() RETURNS NUMBER;" },
        { "NO_ARGS", "", ooProcedure, osoNone, "NO_ARGS();" },
        { "POINT_T", "LABEL", ooType, osoAttribute, "VARCHAR2 (20)" },
        { "PKG", "", ooPackage, osoNone, "" },
        { "BARE_TRG", "", ooTrigger, osoNone, "" },
    };
    // Each hint starts as "stale" to show it is overwritten; the package without a sub-object and
    // the trigger replace it with an empty string.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString hint = QStringLiteral("stale");
        GetObjectHint(
            *session, demo(), QLatin1String(c.name), QLatin1String(c.sub), c.kind, c.subKind, hint);
        EXPECT_EQ(hint, QString::fromUtf8(c.hint));
    }
    // A built-in of STANDARD, with its overloads.
    QString nvl;
    GetObjectHint(
        *session, QStringLiteral("SYS"), QStringLiteral("NVL"), QString(), ooBuiltin, osoNone, nvl);
    // Two newlines mean NVL's hint lists three overloads.
    EXPECT_EQ(nvl.count(u'\n'), 2) << nvl.toStdString();
    EXPECT_TRUE(nvl.startsWith(QStringLiteral("NVL(B1, B2) RETURNS "))) << nvl.toStdString();
}

TEST_F(DescribeCode, AttributeHintLetsErrorsPass)
{
    QString hint = QStringLiteral("stale");
    GetAttributeHint(*session, demo(), QStringLiteral("POINT_T"), QStringLiteral("NO_SUCH"), hint);
    // An attribute that does not exist clears the hint without throwing.
    EXPECT_TRUE(hint.isEmpty());
    session->LogOff();
    // After the session is logged off, only GetAttributeHint lets the error out.
    EXPECT_ANY_THROW(
        GetAttributeHint(*session, demo(), QStringLiteral("POINT_T"), QStringLiteral("X"), hint));
    // The other describers stay silent on the same failure.
    TStringList lines;
    QString procHint;
    EXPECT_NO_THROW(
        DescribeProcedure(*session, demo(), QStringLiteral("NO_ARGS"), QString(), lines, procHint));
    EXPECT_NO_THROW(DescribeTrigger(*session, demo(), QStringLiteral("BARE_TRG"), lines));
    // The listing stays empty after the silent failures.
    EXPECT_EQ(lines.Count(), 0);
}

TEST_F(DescribeCode, StoredSourceKeepsEveryLineInOrder)
{
    TStringList lines;
    lines.Add(QStringLiteral("cleared first"));
    GetStoredSource(
        *session, demo(), QStringLiteral("LONG_PROC"), QStringLiteral("PROCEDURE"), lines);
    ASSERT_EQ(lines.Count(), LongUnitLines);
    EXPECT_EQ(lines[0], QStringLiteral("procedure long_proc is"));
    EXPECT_EQ(lines[1], QStringLiteral("  x number;"));
    // Line i of the procedure text sits at index i - 1, so index 3 holds "x := 4;".
    for (int i = 4; i < LongUnitLines; ++i)
        ASSERT_EQ(lines[i - 1], QStringLiteral("  x := ") + QString::number(i) + u';') << i;
    EXPECT_EQ(lines[LongUnitLines - 1], QStringLiteral("end;"));

    GetStoredSource(*session, demo(), QStringLiteral("PKG"), QStringLiteral("PACKAGE"), lines);
    // PKG's spec as created has five lines.
    EXPECT_EQ(lines.Count(), 5);
    GetStoredSource(*session, demo(), QStringLiteral("PKG"), QStringLiteral("PROCEDURE"), lines);
    // The type must match: PKG asked for as a PROCEDURE returns nothing.
    EXPECT_EQ(lines.Count(), 0);
}

TEST_F(DescribeCode, LongTextsArriveWhole)
{
    TStringList lines;
    GetViewSource(*session, demo(), QStringLiteral("BIG_V"), lines);
    // Trimmed, so a trailing line break or blank does not matter; every one of the over 100 KiB of
    // the query must arrive.
    EXPECT_EQ(lines.Text().trimmed(), longViewQuery());

    GetTriggerSource(*session, demo(), QStringLiteral("BIG_TRG"), lines);
    ASSERT_GT(lines.Count(), 2);
    EXPECT_EQ(lines[0],
        QStringLiteral("CREATE OR REPLACE TRIGGER big_trg before insert on bare for each row"));
    // The lines after the header, joined with "\n" plus one final newline, must give back the body
    // exactly.
    EXPECT_EQ(linesOf(lines).mid(1).join(u'\n') + u'\n', longTriggerBody());

    GetViewSource(*session, demo(), QStringLiteral("NO_SUCH_VIEW"), lines);
    EXPECT_EQ(lines.Count(), 0);
}

// The trigger's source is a statement that makes the same trigger again: run as it stands
// after the trigger was dropped, the dictionary shows what it showed before.
TEST_F(DescribeCode, TriggerSourceRunsAndMakesTheTriggerAgain)
{
    struct Case {
        const char *name;
        const char *head;
        const char *when;
    } const cases[] = {
        { "BARE_TRG", "CREATE OR REPLACE TRIGGER bare_trg after delete on bare", nullptr },
        { "WHEN_TRG", "CREATE OR REPLACE TRIGGER when_trg before update on bare for each row",
            "WHEN (new.x > 0)" },
    };
    // Returns every column of the trigger's all_triggers row as text, or an empty list when there
    // is no such trigger. Carriage returns are removed so a CRLF and an LF body compare equal.
    auto dictionaryRow = [this](const QString &name) {
        TOracleQuery q;
        q.SetSession(session.get());
        q.SQL().SetText(QStringLiteral(
            "select trigger_type, triggering_event, table_name, when_clause, description, "
            "trigger_body, status from all_triggers where owner = 'DEMO' and trigger_name = :n"));
        q.DeclareVariable(QStringLiteral("n"), SQLT_STR);
        q.SetVariable(QStringLiteral("n"), name);
        q.Execute();
        QStringList row;
        if (!q.Eof())
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.FieldAsString(i).remove(u'\r');
        return row;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QLatin1String(c.name);
        TStringList lines;
        GetTriggerSource(*session, demo(), name, lines);
        ASSERT_GT(lines.Count(), 2);
        EXPECT_EQ(lines[0], QLatin1String(c.head));
        // The second line is the WHEN clause when there is one, otherwise the body's "begin".
        EXPECT_EQ(lines[1], c.when ? QLatin1String(c.when) : QStringLiteral("begin"));
        const QStringList before = dictionaryRow(name);
        ASSERT_FALSE(before.isEmpty());
        run(*session, QStringLiteral("drop trigger ") + name);
        ASSERT_TRUE(dictionaryRow(name).isEmpty());
        // As a worksheet runs it: the whole text as one statement.
        EXPECT_NO_THROW(run(*session, lines.Text()));
        // The remade trigger must match the dictionary row taken before the drop, column for
        // column.
        EXPECT_EQ(dictionaryRow(name), before);
    }
    // The trigger made again still works: its WHEN clause picks the rows it changes.
    run(*session, QStringLiteral("insert into bare values (1)"));
    // Runs the update and returns max(x) as text, so the trigger's effect on the single row can be
    // read.
    auto valueAfter = [this](const char *update) {
        run(*session, QLatin1String(update));
        TOracleQuery q;
        q.SetSession(session.get());
        q.SQL().SetText(QStringLiteral("select max(x) from bare"));
        q.Execute();
        return q.FieldAsString(0);
    };
    // 5 passes WHEN (new.x > 0), and the trigger adds 1, giving 6. -5 fails the condition and
    // stays -5.
    EXPECT_EQ(valueAfter("update bare set x = 5"), QStringLiteral("6"));
    EXPECT_EQ(valueAfter("update bare set x = -5"), QStringLiteral("-5"));
    // Undoes the insert and both updates; the DDL before them is already committed.
    session->Rollback();
}

// The methods of an object type are listed under the type's own heading.
TEST_F(DescribeCode, TypeMethodsAreHeadedAsTheType)
{
    TStringList lines;
    lines.Add(QStringLiteral("cleared first"));
    DescribeTypeMethods(*session, demo(), QStringLiteral("POINT_T"), lines);
    ASSERT_GE(lines.Count(), 3);
    // The methods listing opens with the type's heading and a blank line, in the same form as a
    // package's heading below.
    EXPECT_EQ(lines[0], QStringLiteral("TYPE \"DEMO\".\"POINT_T\""));
    EXPECT_EQ(lines[1], QString());
    TStringList package;
    DescribePackage(*session, demo(), QStringLiteral("PKG"), package);
    ASSERT_GT(package.Count(), 0);
    EXPECT_EQ(package[0], QStringLiteral("PACKAGE \"DEMO\".\"PKG\""));
}

// The attribute table's Name column is as wide as its longest name, not the dictionary's 128.
TEST_F(DescribeCode, TypeAttributeNamesTakeTheWidthOfTheLongest)
{
    TStringList lines;
    DescribeType(*session, demo(), QStringLiteral("POINT_T"), lines);
    // Heading and blank line, the column header and its dashes, then one row for each of the three
    // attributes.
    ASSERT_EQ(lines.Count(), 2 + 2 + 3);
    // " LABEL" is the longest name: the Type column starts after it and one blank.
    EXPECT_EQ(lines[2].indexOf(QStringLiteral("Type")), 1 + 5 + 1);
    EXPECT_EQ(lines[3], QStringLiteral(" ----- ") + QString(30, u'-'));
    EXPECT_EQ(lines[6].left(7), QStringLiteral(" LABEL "));
}

TEST_F(DescribeCode, MaterializedViewQueryArrivesWhole)
{
    const QString query = longViewQuery();
    {
        // The query is longer than a text literal of SQL may be (ORA-01704): it goes as a bind.
        TOracleQuery insert;
        insert.SetSession(session.get());
        insert.SQL().SetText(
            QStringLiteral("insert into qdsi_mviews values ('BIG_MV', 'BARE', :q)"));
        // A long bind carries the text, which a SQL literal of this length could not.
        insert.DeclareVariable(QStringLiteral("q"), SQLT_LNG);
        insert.SetVariable(QStringLiteral("q"), query);
        insert.Execute();
    }
    session->Commit();
    TStringList lines;
    GetMViewQuery(*session, demo(), QStringLiteral("BIG_MV"), lines);
    // The row is removed after reading, so later tests do not find BIG_MV.
    run(*session, QStringLiteral("delete from qdsi_mviews where name = 'BIG_MV'"));
    session->Commit();
    // Trimmed, the materialized view's query must equal the whole text inserted.
    EXPECT_EQ(lines.Text().trimmed(), query);
}

TEST_F(DescribeCode, EntryPointDescribesEveryCodeKind)
{
    struct Case {
        const char *name;
        quint8 kind;
        const char *firstLine;
    } const cases[] = {
        { "pkg", ooPackage, "PACKAGE \"DEMO\".\"PKG\"" },
        { "no_args", ooProcedure, "PROCEDURE NO_ARGS" },
        { "answer", ooFunction, "FUNCTION ANSWER RETURNS NUMBER" },
        { "bare_trg", ooTrigger, "Trigger Name:     BARE_TRG" },
        { "point_t", ooType, "TYPE \"DEMO\".\"POINT_T\"" },
        { "emp_seq", ooSequence, "Sequence Name: EMP_SEQ" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TStringList lines;
        bool isQuery = true;
        QString owner, object, sub, link;
        // Lower-case names resolve through the entry point to each kind; none of them is a query,
        // and each listing's first line identifies the kind.
        EXPECT_EQ(GetObjectDescription(*session, QLatin1String(c.name), true, true, lines, isQuery,
                      owner, object, sub, link),
            c.kind);
        EXPECT_FALSE(isQuery);
        ASSERT_GT(lines.Count(), 0);
        EXPECT_EQ(lines[0], QLatin1String(c.firstLine));
    }
}

TEST_F(DescribeCode, StatementsBindNamesAsResolved)
{
    TStringList lines;
    QString hint;
    DescribeProcedure(*session, demo(), QStringLiteral("P"), QStringLiteral("PKG"), lines, hint);
    DescribeProcedure(*session, demo(), QStringLiteral("P"), QString(), lines, hint);
    DescribePackage(*session, demo(), QStringLiteral("PKG"), lines);
    GetStoredSource(*session, demo(), QStringLiteral("PKG"), QStringLiteral("PACKAGE"), lines);
    GetViewSource(*session, demo(), QStringLiteral("BIG_V"), lines);
    GetMViewQuery(*session, demo(), QStringLiteral("DEPT_SUMMARY"), lines);
    GetTriggerSource(*session, demo(), QStringLiteral("BARE_TRG"), lines);
    DescribeTrigger(*session, demo(), QStringLiteral("BARE_TRG"), lines);
    DescribeType(*session, demo(), QStringLiteral("POINT_T"), lines);
    GetAttributeHint(*session, demo(), QStringLiteral("POINT_T"), QStringLiteral("X"), hint);
    DescribeSequence(*session, demo(), QStringLiteral("EMP_SEQ"), lines, hint);
    // SetUp emptied the trace, so this holds only the statements of the calls above, in order,
    // compared with the golden file.
    QStringList sent = trace.take(*session);
    expectGolden(QStringLiteral("statements-code.sql"), sent);
}
