// The passwords the SQL history keeps out of its records, and the text it keeps as the user ran
// it.
#include "script/PasswordMasking.h"
#include "history/DbfTable.h"
#include "history/SQLHistoryOperations.h"
#include "script/StatementClassifier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>

using namespace qd;

namespace {

quint32 littleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int k = size - 1; k >= 0; --k)
        value = (value << 8) | quint8(bytes.at(at + k));
    return value;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The script of every record of the history pair in dir, read from the files' bytes: the memo
// reference of each record (the last 10 bytes, a block number in blanks) and the value at that
// block of the memo file (FF FF 08 00, its length + 8, the text).
QList<QByteArray> storedScripts(const QString &dir)
{
    const QByteArray table = readBytes(QDir(dir).filePath(QStringLiteral("SQLHistory.dbf")));
    const QByteArray memo = readBytes(QDir(dir).filePath(QStringLiteral("SQLHistory.dbt")));
    QList<QByteArray> scripts;
    if (table.size() < 32)
        return scripts;
    const quint32 count = littleEndian(table, 4, 4);
    const quint32 headerLength = littleEndian(table, 8, 2);
    const quint32 recordLength = littleEndian(table, 10, 2);
    for (quint32 r = 0; r < count; ++r) {
        const QByteArray record = table.mid(headerLength + r * recordLength, recordLength);
        const qsizetype block = record.right(10).trimmed().toLongLong();
        const qsizetype at = block * 512;
        if (block <= 0 || memo.mid(at, 4) != QByteArray("\xFF\xFF\x08\x00", 4)) {
            scripts.append(QByteArray("<no memo value>"));
            continue;
        }
        scripts.append(memo.mid(at + 8, littleEndian(memo, at + 4, 4) - 8));
    }
    return scripts;
}

} // namespace

// What a run puts into the history, as the files hold it afterwards: the secrets are gone and
// every other byte of the script is the one the user ran. Logon strings count only in CONNECT,
// "@" and START commands, which the splitter finds for a statement as a whole; the words CONNECT
// BY and START WITH inside a query are no commands.
TEST(PasswordMasking, HistoryFilesHoldTheScriptWithoutItsSecrets)
{
    struct Case {
        const char *text;
        const char *stored; // null: the text itself
    };
    const Case cases[] = {
        // Kept byte for byte.
        { "select level from dual\nconnect by level <= 100/10;", nullptr },
        { "select ename from emp\nstart with sal/12 > 100\nconnect by prior empno = mgr;",
            nullptr },
        { "select empno from emp\nstart with hiredate > to_date('1980/01/01', 'yyyy/mm/dd')\n"
          "connect by prior empno = mgr;",
            nullptr },
        { "select regexp_substr('a/b/c', '[^/]+', 1, level) from dual\n"
          "connect by regexp_substr('a/b/c', '[^/]+', 1, level) is not null;",
            nullptr },
        { "select 'create user x identified by ' as ddl from dual;\nselect 3 from dual;", nullptr },
        { "begin\n  execute immediate 'alter user U1 identified by ' || p;\nend;\n/\n"
          "select 4 from dual;",
            nullptr },
        { "begin\n  execute immediate 'alter user u identified by \"' || p || '\"';\n"
          "  execute immediate 'alter user v identified by ' || dbms_assert.enquote_name(q);\n"
          "end;\n/",
            nullptr },
        { "select *\n  from emp\n start with mgr is null\r\n connect by prior empno = mgr\r\n/\r\n",
            nullptr },
        { "create user u identified by :pw;\ncreate user v identified by &pw;", nullptr },
        { "-- run as a/b@c\nrem start x y/z\nselect 1 from dual;", nullptr },
        { "select a/b from t;\n@report.sql\nstart report", nullptr },
        // Secrets masked, the rest kept.
        { "grant connect to U1, U2 identified by P1, P2;",
            "grant connect to U1, U2 identified by ********, ********;" },
        { "alter user scott identified /*c*/ by pw;",
            "alter user scott identified /*c*/ by ********;" },
        { "alter user scott identified -- new one\n  by pw;",
            "alter user scott identified -- new one\n  by ********;" },
        { "begin\n  execute immediate 'alter user u identified by ' || 'pw';\nend;\n/",
            "begin\n  execute immediate 'alter user u identified by ' || '********';\nend;\n/" },
        { "begin\n  execute immediate q'[alter user u identified by pw]';\nend;\n/",
            "begin\n  execute immediate q'[alter user u identified by ********]';\nend;\n/" },
        { "begin execute immediate 'begin execute immediate ''alter user u identified by pw''; "
          "end;'; end;",
            "begin execute immediate 'begin execute immediate ''alter user u identified by "
            "********''; end;'; end;" },
        { "create user \"Joe\" identified by \"Pa ss\" quota 1m on users;",
            "create user \"Joe\" identified by ******** quota 1m on users;" },
        { "alter user u identified by p\xc3\xa4ssw\xc3\xb6rd;",
            "alter user u identified by ********;" },
        { "connect scott/tiger@demo\nselect level from dual\nconnect by level <= 100/10;",
            "connect scott/********@demo\nselect level from dual\nconnect by level <= 100/10;" },
        { "select 1 from dual\nconnect by level < 3;\nconn a/b\r\n@@sub.sql x/y@z\r\nstart s u/v",
            "select 1 from dual\nconnect by level < 3;\nconn a/********\r\n@@sub.sql "
            "x/********@z\r\nstart s u/********" },
        { "select 'it''s' from dual;\nalter user u identified by pw;",
            "select 'it''s' from dual;\nalter user u identified by ********;" },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TDbfTable table;
    table.SetFilePath(dir.path());
    table.Open();
    for (const Case &c : cases)
        AddSQLHistory(table, QStringLiteral("DEMO"), QStringLiteral("DEMO"),
            MaskLogonPasswords(QString::fromUtf8(c.text)), QDate(2026, 12, 15));
    table.Close();
    const QList<QByteArray> stored = storedScripts(dir.path());
    ASSERT_EQ(stored.size(), qsizetype(std::size(cases)));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stored.at(qsizetype(k)).toStdString(), std::string(c.stored ? c.stored : c.text));
    }
}

// The password of each logon string is hidden; everything else is kept as it was.
TEST(PasswordMasking, MaskLogonPasswordsHidesEveryPasswordAndNothingElse)
{
    struct Case {
        const char *text;
        const char *masked;
    };
    const Case cases[] = {
        { "connect demo/secret@demo", "connect demo/********@demo" },
        { "  CONN scott/tiger", "  CONN scott/********" },
        { "Connect sys/\"pa ss@x\"@db as sysdba", "Connect sys/********@db as sysdba" },
        { "connect demo@demo", "connect demo@demo" },
        { "connect demo/@demo", "connect demo/@demo" },
        { "connect", "connect" },
        { "@setup.sql hr/hr@demo 10", "@setup.sql hr/********@demo 10" },
        { "@@nested a/b c/d@e", "@@nested a/******** c/********@e" },
        { "start run.sql x/y", "start run.sql x/********" },
        { "select 'connect a/b' from dual;", "select 'connect a/b' from dual;" },
        { "connected/x", "connected/x" },
        { "select 1 from dual;\r\nconnect a/b@c\r\n/",
            "select 1 from dual;\r\nconnect a/********@c\r\n/" },
        { "", "" },
        // Every abbreviation the runner takes as CONNECT.
        { "conne DEMO/secret@DEMO", "conne DEMO/********@DEMO" },
        { "connec DEMO/secret@DEMO;", "connec DEMO/********@DEMO;" },
        { "conn\tscott/tiger;", "conn\tscott/********;" },
        // Blanks around "/" and "@", and several logon strings on one line.
        { "connect demo / secret @ demo", "connect demo / ******** @ demo" },
        { "conn a/p1@db b/p2@db", "conn a/********@db b/********@db" },
        { "conn a/p1 b / p2", "conn a/******** b / ********" },
        // A single-quoted logon string is one value, blanks and all.
        { "connect 'demo/se cret@demo'", "connect 'demo/********@demo'" },
        // A connect descriptor keeps its "/"; a quoted user name may hold one.
        { "connect demo/pw@host:1521/orcl", "connect demo/********@host:1521/orcl" },
        { "connect \"a/b\"/pw@\"my db\"", "connect \"a/b\"/********@\"my db\"" },
        { "connect / as sysdba", "connect / as sysdba" },
        { "connect u/as", "connect u/********" },
        // A command continued with "-", blank lines in between passed over.
        { "connect demo/ -\n\n   secret@demo\nselect 1/2 from dual;",
            "connect demo/ -\n\n   ********@demo\nselect 1/2 from dual;" },
        { "connect demo -\n  /secret", "connect demo -\n  /********" },
        // Behind comments closed on the line; a comment's lines are not commands.
        { "/* again */ conn a/b@c", "/* again */ conn a/********@c" },
        { "/* one\nconn x/y\n */ conn a/b@c", "/* one\nconn x/y\n */ conn a/********@c" },
        { "@ setup.sql a/b@c", "@ setup.sql a/********@c" },
        // Words the runner does not take as CONNECT keep their text.
        { "con a/b", "con a/b" },
        { "connects a/b", "connects a/b" },
        { "-- connect a/b", "-- connect a/b" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            MaskLogonPasswords(QString::fromUtf8(c.text)).toStdString(), std::string(c.masked));
    }
}

// The lines masked as CONNECT are those the statement classifier takes as one, so the two
// cannot drift apart.
TEST(PasswordMasking, MaskedCommandWordsAreTheClassifiersConnectWords)
{
    for (const char *word :
        { "C", "CO", "CON", "CONN", "CONNE", "CONNEC", "CONNECT", "CONNECTS", "conNec", "CONNX" }) {
        SCOPED_TRACE(word);
        const QString command = QString::fromLatin1(word);
        const QStringView view(command);
        const bool connect = ClassifyWords(&view, 1) == skConnect;
        const QString masked = MaskLogonPasswords(command + QStringLiteral(" u/pw@db"));
        EXPECT_EQ(masked == command + QStringLiteral(" u/********@db"), connect)
            << masked.toStdString();
        EXPECT_EQ(masked == command + QStringLiteral(" u/pw@db"), !connect);
    }
}

// The secret of every IDENTIFIED BY clause, wherever the statement breaks its lines, and the
// old one of REPLACE; nothing that only looks like the clause.
TEST(PasswordMasking, MaskLogonPasswordsHidesIdentifiedBySecrets)
{
    struct Case {
        const char *text;
        const char *masked;
    };
    const Case cases[] = {
        { "alter user scott identified by tiger;", "alter user scott identified by ********;" },
        { "CREATE USER app IDENTIFIED BY \"Pa ss\" DEFAULT TABLESPACE users;",
            "CREATE USER app IDENTIFIED BY ******** DEFAULT TABLESPACE users;" },
        { "create database link l connect to u identified by pw using 'db';",
            "create database link l connect to u identified by ******** using 'db';" },
        { "alter user x\n  Identified\r\n  By\n  s3cret\n/",
            "alter user x\n  Identified\r\n  By\n  ********\n/" },
        { "alter user x identified by new1 replace old1;",
            "alter user x identified by ******** replace ********;" },
        { "alter user x identified by values 'S:AB12';",
            "alter user x identified by values ********;" },
        { "create role r identified by\"pw\";", "create role r identified by********;" },
        { "begin execute immediate 'alter user x identified by pw'; end;",
            "begin execute immediate 'alter user x identified by ********'; end;" },
        { "create user a identified by p1;\ncreate user b identified by p2;",
            "create user a identified by ********;\ncreate user b identified by ********;" },
        // Not the clause.
        { "alter user x identified externally;", "alter user x identified externally;" },
        { "select unidentified by from t;", "select unidentified by from t;" },
        { "select identified_by from t;", "select identified_by from t;" },
        { "alter user x identified by", "alter user x identified by" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            MaskLogonPasswords(QString::fromUtf8(c.text)).toStdString(), std::string(c.masked));
    }
}
