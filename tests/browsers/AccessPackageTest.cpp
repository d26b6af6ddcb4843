// The table-access package generator against the stand-in's dictionary: the text of spec and
// body compared with golden files (regenerate with QD_UPDATE_GOLDEN=1 build/tests/test_browsers
// --gtest_filter='AccessPackage*'), each package compiled on the server and its members run.
#include "DescribeTestSupport.h"

#include "browsers/AccessPackageGenerator.h"
#include "common/StandinSession.h"
#include "oracle/OracleCI.h"
#include "oracle/OracleError.h"
#include "oracle/ScreenServices.h"

#include <QLocale>

namespace qd::test {
namespace {

// Every GenerateAccessPackage call in this file gets this fixed moment. The stamp line it writes
// is therefore predictable, and stamped() can find it and blank it out before comparing with the
// golden files.
const QDateTime kStamp(QDate(2026, 3, 14), QTime(9, 26, 53));

class AccessPackage : public DescribeFixture {
protected:
    void SetUp() override
    {
        DescribeFixture::SetUp();
        ScreenServices hooks;
        // The generator's messages are collected here instead of shown, so tests can assert on
        // what it reports; TearDown removes the hook before the fixture, which the lambda
        // captures, is destroyed.
        hooks.message = [this](TMessageKind, const QString &text) { messages.append(text); };
        InstallScreenServices(hooks);
        // The two tables are made only for the first test that runs; later fixtures in the same
        // process find the flag set and reuse them.
        static bool made = false;
        if (!made) {
            made = true;
            run(*session,
                QStringLiteral("create table ap_all_keys (region varchar2(4), "
                               "code number(3), primary key (region, code))"));
            // The table name is 25 characters and the column name 29. "access_" plus 25 characters
            // is 32, and "p_" plus 29 is 31, so both must be cut to fit 30.
            run(*session,
                QStringLiteral("create table ap_table_name_of_25_chars (id number(6) primary "
                               "key, a_column_name_of_29_character varchar2(30) not null, "
                               "note varchar2(40))"));
        }
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp: the message hook points into this fixture and must be
        // gone before the base fixture ends the session.
        ResetScreenServices();
        DescribeFixture::TearDown();
    }

    // The generator's lines with the time stamp line made independent of the test's locale.
    static QStringList stamped(const TStringList &list)
    {
        // The expected stamp line uses the default locale's short date and long time. If the
        // generator formats the stamp any other way, the line is left untouched and the golden
        // comparison shows it.
        const QLocale locale;
        const QString stampLine = QStringLiteral("-- Generated on ")
            + locale.toString(kStamp.date(), QLocale::ShortFormat) + QStringLiteral(" at ")
            + locale.toString(kStamp.time(), QLocale::LongFormat);
        QStringList lines = linesOf(list);
        for (QString &line : lines)
            if (line == stampLine)
                line = QStringLiteral("-- Generated on <date> at <time>");
        return lines;
    }

    // Creates spec and body on the server; the package must have no errors.
    void compile(const TStringList &spec, const TStringList &body, const QString &package)
    {
        // The spec is sent before the body, since a package body cannot be created without its
        // spec. Each unit must end in a lone "/" line, which is dropped because it is a script
        // terminator, not part of the statement.
        for (const TStringList *unit : { &spec, &body }) {
            QStringList lines = linesOf(*unit);
            ASSERT_EQ(lines.last(), QStringLiteral("/"));
            lines.removeLast();
            run(*session, lines.join(u'\n'));
        }
        // The server stores unquoted names upper-cased, so "access_emp" is looked up as
        // 'ACCESS_EMP'. A count of 0 means neither spec nor body has compile errors.
        EXPECT_EQ(ScalarText(*session,
                      QStringLiteral("select count(*) from user_errors where name = '")
                          + package.toUpper() + u'\''),
            QStringLiteral("0"));
    }

    // Runs an anonymous block whose :n is an integer bind and returns what the block left in it.
    // Each extra value is bound as a string and left to the server to convert.
    int callNumber(const QString &block, const QList<std::pair<QString, QVariant>> &values = {})
    {
        TOracleQuery q;
        q.SetSession(session.get());
        q.SQL().SetText(block);
        q.DeclareVariable(QStringLiteral("n"), SQLT_INT);
        for (const auto &[name, value] : values) {
            q.DeclareVariable(name, SQLT_STR);
            q.SetVariable(name, value.toString());
        }
        q.Execute();
        return q.GetVariable(QStringLiteral("n")).toInt();
    }

    QStringList messages;
};

TEST_F(AccessPackage, SpecAndBodyMatchTheirGoldenFilesAndCompile)
{
    struct Case {
        const char *object, *golden, *package;
    };
    const Case cases[] = {
        { "emp", "access-emp", "access_emp" },
        // a composite key declared against the column order: conditions in column order
        { "demo.order_lines", "access-order-lines", "access_order_lines" },
        // every column a key: SEL selects a constant and passes nothing back; MERGE only inserts
        { "ap_all_keys", "access-all-keys", "access_ap_all_keys" },
        // a 25-character name gives a 30-character package, a 29-character column a
        // 30-character parameter; the cursor name is cut to 30 characters too
        { "ap_table_name_of_25_chars", "access-long-names", "access_ap_table_name_of_25_cha" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        TStringList spec, body;
        // The stamp is fixed, so two runs give the same text, and the golden files only need the
        // locale-dependent line replaced.
        GenerateAccessPackage(*session, QLatin1String(c.object), spec, body, kStamp);
        ASSERT_GT(spec.Count(), 0);
        EXPECT_EQ(spec[0],
            QStringLiteral("CREATE OR REPLACE PACKAGE ") + QLatin1String(c.package)
                + QStringLiteral(" AS"));
        // Each case has two golden files, e.g. "access-emp-header.txt" for the spec and
        // "access-emp-body.txt" for the body.
        expectGolden(QLatin1String(c.golden) + QStringLiteral("-header.txt"), stamped(spec));
        expectGolden(QLatin1String(c.golden) + QStringLiteral("-body.txt"), stamped(body));
        for (const TStringList *unit : { &spec, &body })
            for (int i = 0; i < unit->Count(); ++i) {
                const QString &line = (*unit)[i];
                // The name after each keyword is its text up to the first "(" and then the first
                // blank, so "FUNCTION fn_ins_emp(p_empno ..." yields "fn_ins_emp". Every such name
                // must stay within 30 characters.
                for (const char *word : { "FUNCTION ", "PROCEDURE ", "CURSOR " }) {
                    const int at = line.indexOf(QLatin1String(word));
                    if (at < 0)
                        continue;
                    const QString name
                        = line.mid(at + int(strlen(word))).section(u'(', 0, 0).section(u' ', 0, 0);
                    EXPECT_LE(name.size(), 30) << line.toStdString();
                }
            }
        // Compiling proves the generated text is valid; any message raised while generating fails
        // the case below.
        compile(spec, body, QLatin1String(c.package));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    }
}

TEST_F(AccessPackage, GeneratedMembersChangeRowsAndReturnTheirCounts)
{
    TStringList spec, body;
    GenerateAccessPackage(*session, QStringLiteral("EMP"), spec, body, kStamp);
    compile(spec, body, QStringLiteral("access_emp"));
    // The count is read before the COMMIT, which would reset it to 0.
    EXPECT_EQ(callNumber(QStringLiteral("begin :n := access_emp.fn_ins_emp(p_empno => 9001, "
                                        "p_ename => :ename); end;"),
                  { { QStringLiteral("ename"), QStringLiteral("NEWHIRE") } }),
        1);
    // Only p_empno and p_ename were passed, and the row still went in with the name given.
    EXPECT_EQ(ScalarText(*session, QStringLiteral("select ename from emp where empno = 9001")),
        QStringLiteral("NEWHIRE"));
    // No row has key 9999, so the update touches nothing and returns 0 rather than failing.
    EXPECT_EQ(callNumber(QStringLiteral("begin :n := access_emp.fn_upd_emp(p_empno => 9999, "
                                        "p_ename => 'NOBODY'); end;")),
        0);
    EXPECT_EQ(callNumber(QStringLiteral("begin :n := access_emp.fn_upd_emp(p_empno => 9001, "
                                        "p_ename => 'RENAMED', p_sal => 1234); end;")),
        1);
    EXPECT_EQ(callNumber(QStringLiteral("begin :n := access_emp.fn_mrg_emp(p_empno => 9001, "
                                        "p_ename => 'MERGED'); end;")),
        1);
    // MERGE was called without p_sal, and sal is null afterwards, replacing the 1234 the update
    // set; "-" is what nvl shows for that null.
    EXPECT_EQ(ScalarText(*session,
                  QStringLiteral("select ename || '/' || nvl(to_char(sal), "
                                 "'-') from emp where empno = 9001")),
        QStringLiteral("MERGED/-"));
    EXPECT_EQ(callNumber(QStringLiteral("begin :n := access_emp.fn_del_emp(9001); end;")), 1);
    // The second delete finds no row and returns 0.
    EXPECT_EQ(callNumber(QStringLiteral("begin :n := access_emp.fn_del_emp(9001); end;")), 0);
    // SEL passes the other columns back.
    TOracleQuery sel;
    sel.SetSession(session.get());
    sel.SQL().SetText(QStringLiteral("begin access_emp.sel_emp(101, :ename, :job, :mgr, "
                                     ":hiredate, :sal, :comm, :deptno); end;"));
    // Every out-bind is declared as a string, so numbers and dates come back as text; deptno, for
    // example, arrives as "10".
    for (const char *name : { "ename", "job", "mgr", "hiredate", "sal", "comm", "deptno" })
        sel.DeclareVariable(QLatin1String(name), SQLT_STR);
    sel.Execute();
    EXPECT_EQ(sel.GetVariable(QStringLiteral("ename")).toString(), QStringLiteral("HALVORSEN"));
    EXPECT_EQ(sel.GetVariable(QStringLiteral("deptno")).toString(), QStringLiteral("10"));
}

TEST_F(AccessPackage, ObjectsWithoutKeyOrColumnsAreRefused)
{
    TStringList spec, body;
    // The prefilled line shows that a refused object leaves the spec as it was.
    spec.Add(QStringLiteral("kept"));
    GenerateAccessPackage(*session, QStringLiteral("EMP_DEPT"), spec, body, kStamp);
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("Cannot encapsulate an object with no primary key.") });
    EXPECT_EQ(linesOf(spec), QStringList { QStringLiteral("kept") });
    EXPECT_EQ(body.Count(), 0);
    messages.clear();
    // BARE, like EMP_DEPT, has no primary key and gets the same refusal.
    GenerateAccessPackage(*session, QStringLiteral("BARE"), spec, body, kStamp);
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("Cannot encapsulate an object with no primary key.") });
    // What is no table says nothing and generates nothing.
    messages.clear();
    GenerateAccessPackage(*session, QStringLiteral("NO_SUCH_TABLE"), spec, body, kStamp);
    // An index name is treated like a missing table: no message, and the lists are not touched.
    GenerateAccessPackage(*session, QStringLiteral("EMP_DEPTNO_IX"), spec, body, kStamp);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(linesOf(spec), QStringList { QStringLiteral("kept") });
}

TEST_F(AccessPackage, AFailingDictionaryLeavesBothListsEmpty)
{
    TStringList spec, body;
    // Both lists are prefilled so the test can show they are emptied, not just left unfilled.
    spec.Add(QStringLiteral("old spec"));
    body.Add(QStringLiteral("old body"));
    const StandinHooks &hooks = StandinHooks::get();
    ASSERT_TRUE(hooks.complete());
    // After the connection is lost, the dictionary queries the generator runs fail.
    hooks.loseConnection(hooks.ServiceOf(*session));
    GenerateAccessPackage(*session, QStringLiteral("EMP"), spec, body, kStamp);
    // The failure empties both lists and raises no message.
    EXPECT_EQ(spec.Count(), 0);
    EXPECT_EQ(body.Count(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace qd::test
