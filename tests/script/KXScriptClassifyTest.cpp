/*
 * Tests the statement classifier and the word collector that feeds it. ClassifyStatement maps the
 * first upper-case words of a statement to a TKXStatementKind. A parameterised table runs it once
 * per word list, and a separate test checks that the table reaches every kind except skReserved9.
 * GetStatementWords gathers up to a given count of upper-cased words across lines and reports
 * where they start. It stops at a word that ends the statement, blanks a start column in the
 * caller's line, and passes over edition words after CREATE.
 */
#include "ScriptTestSupport.h"

#include "oracle/QStringPrinter.h"
#include "script/StatementClassifier.h"

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

// One table row: the words as the collector would hand them over, and the kind they must give.
struct ClassifyCase {
    // Abbreviations such as EXECU, DESCRI or SHO ERR sit beside their full forms, so the rows pin
    // which shortened spellings are accepted and which, like EXE or REMARK, fall to skCommand.
    const char *words; // blank-separated, upper case as collected
    TKXStatementKind kind;
};

// Lets gtest show a failing row as its words and the kind's number.
void PrintTo(const ClassifyCase &c, std::ostream *os)
{
    *os << '"' << c.words << "\" -> " << int(c.kind);
}

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> { };

TEST_P(ClassifyTable, KindOfTheFirstWords)
{
    // Splitting with SkipEmptyParts turns the "" row into an empty list, which must classify as
    // skNone.
    TStringList words;
    for (const QString &word : QString::fromUtf8(GetParam().words).split(u' ', Qt::SkipEmptyParts))
        words.Add(word);
    // Both sides are cast to int, so a mismatch prints as two numbers.
    EXPECT_EQ(int(ClassifyStatement(words)), int(GetParam().kind));
}

// Every kind the classifier gives, and the forms that decide between neighbours.
const ClassifyCase classifyCases[] = {
    { "", skNone },
    { "WHENEVER SQLERROR EXIT", skCommand },
    { "SELECT * FROM DUAL", skSelect },
    { "WITH A AS (SELECT", skSelect },
    { "(SELECT 1 FROM DUAL)", skSelect },
    { "UPDATE T", skUpdate },
    { "INSERT INTO", skInsert },
    { "DELETE FROM", skDelete },
    { "MERGE INTO", skMerge },
    { "EXEC P", skExecute },
    { "EXECU P", skExecute },
    { "EXECUT P", skExecute },
    { "EXECUTE P", skExecute },
    { "EXE P", skCommand },
    { "ALTER SESSION", skOtherSQL },
    { "ANALYZE TABLE", skOtherSQL },
    { "AUDIT ALL", skOtherSQL },
    { "COMMENT ON", skOtherSQL },
    { "CREATE TABLE T", skOtherSQL },
    { "CREATE INDEX I ON T(A)", skOtherSQL },
    { "DROP TABLE T", skOtherSQL },
    { "GRANT SELECT", skOtherSQL },
    { "NOAUDIT ALL", skOtherSQL },
    { "RENAME A TO B", skOtherSQL },
    { "REVOKE ALL", skOtherSQL },
    { "TRUNCATE TABLE T", skOtherSQL },
    { "EXPLAIN PLAN FOR", skOtherSQL },
    { "LOCK TABLE T", skOtherSQL },
    { "COMMIT", skOtherSQL },
    { "ROLLBACK", skOtherSQL },
    { "SAVEPOINT A", skOtherSQL },
    { "SET TRANSACTION READ ONLY", skOtherSQL },
    { "SET ROLE ALL", skOtherSQL },
    { "SET SERVEROUTPUT ON", skCommand },
    { "SET", skCommand },
    { "BEGIN", skPLSQLBlock },
    { "DECLARE", skPLSQLBlock },
    { "DESC EMP", skDescribe },
    { "DESCR EMP", skDescribe },
    { "DESCRI EMP", skDescribe },
    { "DESCRIB EMP", skDescribe },
    { "DESCRIBE EMP", skDescribe },
    { "@SCRIPT", skRunScript },
    { "@ SCRIPT", skRunScript },
    { "@@SUB", skRunScriptRelative },
    { "@@ SUB", skRunScriptRelative },
    { "START SCRIPT", skStartScript },
    { "STARTUP", skCommand },
    { "SPOOL OUT", skSpool },
    { "/", skRunBuffer },
    { "CREATE PROCEDURE P", skCreateProcedure },
    { "CREATE OR REPLACE PROCEDURE P", skCreateProcedure },
    { "CREATE FUNCTION F", skCreateFunction },
    { "CREATE OR REPLACE FUNCTION F", skCreateFunction },
    { "CREATE TRIGGER T", skCreateTrigger },
    { "CREATE OR REPLACE TRIGGER T", skCreateTrigger },
    { "CREATE PACKAGE P", skCreatePackage },
    { "CREATE OR REPLACE PACKAGE P", skCreatePackage },
    { "CREATE PACKAGE BODY P", skCreatePackageBody },
    { "CREATE OR REPLACE PACKAGE BODY P", skCreatePackageBody },
    { "CREATE TYPE T", skCreateType },
    { "CREATE OR REPLACE TYPE T", skCreateType },
    { "CREATE TYPE BODY T", skCreateTypeBody },
    { "CREATE OR REPLACE TYPE BODY T", skCreateTypeBody },
    { "CREATE VIEW V", skCreateView },
    { "CREATE FORCE VIEW V", skCreateView },
    { "CREATE OR REPLACE VIEW V", skCreateView },
    { "CREATE OR REPLACE FORCE VIEW V", skCreateView },
    { "--COMMENT", skLineComment },
    { "-- COMMENT", skLineComment },
    { "/*", skBlockComment },
    { "/*COMMENT*/", skBlockComment },
    { "SHOW ERRORS", skShowErrors },
    { "SHO ERR", skShowErrors },
    { "SHOW ERRO", skShowErrors },
    { "SHOW ERROR", skShowErrors },
    { "SHOW USER", skCommand },
    { "SHOW", skCommand },
    { "REM NOTE", skRemark },
    { "REMARK NOTE", skCommand },
    { "PROMPT HELLO", skPrompt },
    { "VARIABLE V NUMBER", skVariable },
    { "ACC X", skAccept },
    { "ACCEPT X", skAccept },
    { "DEF X", skDefine },
    { "DEFINE X", skDefine },
    { "CONN U/P", skConnect },
    { "CONNECT U/P", skConnect },
};

// Runs KindOfTheFirstWords once for each row of classifyCases.
INSTANTIATE_TEST_SUITE_P(KXScript, ClassifyTable, ::testing::ValuesIn(classifyCases));

TEST(KXScriptClassify, EveryKindButTheReservedOneIsProduced)
{
    // One flag per kind, indexed by the enum's value. KXStatementKindCount bounds the range.
    std::vector<bool> seen(KXStatementKindCount, false);
    for (const ClassifyCase &c : classifyCases)
        seen[c.kind] = true;
    // A kind must appear in the table exactly when it is not skReserved9. Adding a kind without a
    // row, or a row for the reserved kind, fails here.
    for (int kind = 0; kind < KXStatementKindCount; ++kind)
        EXPECT_EQ(seen[kind], kind != skReserved9) << "kind " << kind;
}

TEST(KXScriptWords, CollectsSixUpperCaseWordsAcrossLines)
{
    // The text opens with an empty line and mixes tabs, blank lines and a non-ASCII letter, which
    // upper-casing must reach too.
    TStringList lines
        = toStringList(QStringLiteral("\n  create or\treplace\n\npackage body äx.y as"));
    TStringList words;
    int offset = -1;
    QList<int> wordLines;
    GetStatementWords(lines, 6, 0, 0, words, offset, &wordLines);
    EXPECT_EQ(toQStringList(words),
        QStringList({ "CREATE", "OR", "REPLACE", "PACKAGE", "BODY", "äX.Y" }));
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(wordLines, QList<int>({ 1, 1, 1, 3, 3, 3 }));
}

TEST(KXScriptWords, SemicolonRules)
{
    // Here the first word keeps both its semicolons and collection goes on to X, unlike the later
    // cases, where a word ending in ";" stops it.
    TStringList lines = toStringList(QStringLiteral("a;b; x"));
    TStringList words;
    // words and offset are reused by every call below. Each expectation holds only that call's
    // words, so the collector must replace the list, not append to it.
    int offset = 0;
    GetStatementWords(lines, 6, 0, 0, words, offset);
    EXPECT_EQ(toQStringList(words), QStringList({ "A;B;", "X" }));

    // A word that ends the statement ends the collection: the next statement's words stay out.
    lines = toStringList(
        QStringLiteral("create sequence s;\ncreate view v as select 1 x from dual;"));
    // The ";" after S is dropped from the word, and nothing from the second line is collected.
    GetStatementWords(lines, 6, 0, 0, words, offset);
    EXPECT_EQ(toQStringList(words), QStringList({ "CREATE", "SEQUENCE", "S" }));

    lines = toStringList(QStringLiteral("commit\n;\nselect"));
    GetStatementWords(lines, 6, 0, 0, words, offset);
    // A ";" alone on the next line ends COMMIT and shows up as an empty word; the SELECT after it
    // is not reached.
    EXPECT_EQ(toQStringList(words), QStringList({ "COMMIT", "" }));

    lines = toStringList(QStringLiteral("begin null; end\n/\nselect"));
    GetStatementWords(lines, 6, 0, 0, words, offset);
    // In a block the ";" after NULL also ends collection, so END and the "/" line are never read.
    EXPECT_EQ(toQStringList(words), QStringList({ "BEGIN", "NULL" }));
}

TEST(KXScriptWords, StartColumnBlanksTheLineInPlace)
{
    TStringList lines = toStringList(QStringLiteral("/* c */select x"));
    TStringList words;
    int offset = 0;
    GetStatementWords(lines, 6, 0, 7, words, offset);
    EXPECT_EQ(lines[0], QStringLiteral("       select x"));
    EXPECT_EQ(toQStringList(words), QStringList({ "SELECT", "X" }));
}

TEST(KXScriptWords, EditionWordsArePassedOverAfterCreate)
{
    TStringList lines
        = toStringList(QStringLiteral("create or replace noneditionable type body t as"));
    TStringList words;
    int offset = 0;
    // NONEDITIONABLE is dropped, so the six words still reach the name T and classify as a type
    // body.
    GetStatementWords(lines, 6, 0, 0, words, offset);
    EXPECT_EQ(
        toQStringList(words), QStringList({ "CREATE", "OR", "REPLACE", "TYPE", "BODY", "T" }));
    EXPECT_EQ(ClassifyStatement(words), skCreateTypeBody);
}

} // namespace
