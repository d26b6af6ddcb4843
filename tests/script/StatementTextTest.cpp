/*
 * Tests for the statement text helpers: finding bind or substitution markers with
 * FindVariableRefs, reading the created object's name from a parsed statement's words, mapping
 * create kinds to object type names, and cutting out the statement under the caret. Each helper is
 * called on text split into lines with toStringList, and what it returns is compared with
 * QStringList values. FindVariableRefs is checked through variableRefs, and GetCreatedObjectName
 * through createdName, which parses the text first.
 */
#include "ScriptTestSupport.h"

#include "oracle/QStringPrinter.h"
#include "script/StatementText.h"

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

// The list is seeded with "left over" before the call, and no expected result contains it, so
// FindVariableRefs must replace the list rather than add to it.
QStringList variableRefs(const QString &text, bool ignoreQuotes = false, bool dotEndsName = false,
    int startLine = 0, const QString &marker = QStringLiteral(":"))
{
    TStringList names;
    names.Add(QStringLiteral("left over"));
    FindVariableRefs(marker, ignoreQuotes, dotEndsName, names, startLine, toStringList(text));
    return toQStringList(names);
}

TEST(FindVariableRefs, NamesOutsideLiterals)
{
    EXPECT_EQ(variableRefs(QStringLiteral("where a = :x and b = ':y'")), QStringList({ "X" }));
    // With ignoreQuotes set, the marker inside ':y' is also taken, giving X and Y.
    EXPECT_EQ(
        variableRefs(QStringLiteral("where a = :x and b = ':y'"), true), QStringList({ "X", "Y" }));
    // A literal open on an earlier line still hides the marker.
    EXPECT_EQ(variableRefs(QStringLiteral("select 'a\n:b' , :c from dual")), QStringList({ "C" }));
    // The doubled quote in 'it''s' keeps the literal open past it, and it closes before :v, so
    // only V is found.
    EXPECT_EQ(variableRefs(QStringLiteral("select 'it''s', :v from dual")), QStringList({ "V" }));
}

TEST(FindVariableRefs, NameEnds)
{
    EXPECT_EQ(variableRefs(QStringLiteral(":new.col")), QStringList({ "NEW.COL" }));
    // With dotEndsName the dot ends the name, so ":new.col" gives NEW instead of NEW.COL.
    EXPECT_EQ(variableRefs(QStringLiteral(":new.col"), false, true), QStringList({ "NEW" }));
    EXPECT_EQ(variableRefs(QStringLiteral("x := :a+:b-:c*:d/:e=:f;:g%:h|:i,:j)(:k\t:l\":m")),
        QStringList({ "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M" }));
    // Comparison signs end names as the operators in the line before do: "<", ">=" and "!=" each
    // stop the name just before them.
    EXPECT_EQ(variableRefs(QStringLiteral("where :lo<3 and :hi>=4 and :n!=5")),
        QStringList({ "LO", "HI", "N" }));
    // Repeats are listed again; ":=" gives no name.
    EXPECT_EQ(variableRefs(QStringLiteral("begin :v := :v + 1; end;")), QStringList({ "V", "V" }));
}

TEST(FindVariableRefs, FromStartLineWithItsOwnMarker)
{
    const QString text
        = QStringLiteral("select '&a' from dual\nwhere b = &b and c = '&c'\nand &&d = 1");
    EXPECT_EQ(variableRefs(text, false, false, 1, QStringLiteral("&")), QStringList({ "B", "&D" }));
    // With marker "&&", only the doubled form counts, so just D is found.
    EXPECT_EQ(variableRefs(text, false, false, 0, QStringLiteral("&&")), QStringList({ "D" }));
    // Empty text with startLine 5 past its end lists nothing and throws nothing.
    EXPECT_EQ(variableRefs(QString(), false, false, 5), QStringList());
    // Text without the marker from startLine on lists nothing, and drops what was listed before.
    EXPECT_EQ(variableRefs(QStringLiteral("where a = :x\nand b = 'y'")), QStringList({ "X" }));
    EXPECT_EQ(
        variableRefs(QStringLiteral("where a = :x\nand b = 'y'"), false, false, 1), QStringList());
    EXPECT_EQ(variableRefs(QStringLiteral("select 'a', \"b\" from dual")), QStringList());
    // A marker only on the last line is still found, past the literals of the lines before.
    EXPECT_EQ(
        variableRefs(QStringLiteral("select 'a'\nfrom dual\nwhere x = :z")), QStringList({ "Z" }));
}

// Parses the text and takes the words of the first statement; a statement with a closing "/" line
// such as a package body is still one statement.
QString createdName(const char *statement)
{
    TStringList lines = toStringList(QString::fromUtf8(statement));
    TKXScript script;
    script.Parse(lines, kpmAll, 0, 5);
    script.First();
    const QString name = GetCreatedObjectName(script.CurrentStatement().Words());
    script.Clear();
    return name;
}

TEST(GetCreatedObjectName, NameWithoutOwnerOrParameters)
{
    EXPECT_EQ(
        createdName("CREATE OR REPLACE PACKAGE BODY scott.pkg as\nend;\n/"), QStringLiteral("PKG"));
    EXPECT_EQ(createdName("create type body t as\nend;\n/"), QStringLiteral("T"));
    // The parameter list "(a NUMBER)" is not part of the returned name.
    EXPECT_EQ(
        createdName("create procedure p(a NUMBER) is begin null; end;\n/"), QStringLiteral("P"));
    EXPECT_EQ(createdName("create or replace force view v as select 1 x from dual;"),
        QStringLiteral("V"));
    EXPECT_EQ(createdName("create force view v2 as select 1 x from dual;"), QStringLiteral("V2"));
    // The expectations here show that FORCE and EDITIONABLE before the object type are skipped.
    EXPECT_EQ(createdName("create or replace library lib as '/x.so';"), QStringLiteral("LIB"));
    EXPECT_EQ(
        createdName(
            "create or replace editionable function s.f return number is\nbegin return 1; end;\n/"),
        QStringLiteral("F"));
    // A table and a select give an empty name, so only the object kinds checked here yield one.
    EXPECT_EQ(createdName("create table t (a number);"), QString());
    EXPECT_EQ(createdName("select 1 from dual;"), QString());
    // The name word itself may be missing.
    EXPECT_EQ(createdName("create or replace package"), QString());
}

TEST(GetKindObjectType, CreateKindsOnly)
{
    const std::pair<TKXStatementKind, const char *> types[] = {
        { skCreateProcedure, "PROCEDURE" },
        { skCreateFunction, "FUNCTION" },
        { skCreateTrigger, "TRIGGER" },
        { skCreatePackage, "PACKAGE" },
        { skCreatePackageBody, "PACKAGE BODY" },
        { skCreateType, "TYPE" },
        { skCreateTypeBody, "TYPE BODY" },
        { skCreateView, "VIEW" },
        { skSelect, "" },
        { skOtherSQL, "" },
        { skNone, "" },
    };
    // The kind is streamed as a number, so a failing row names its enum value.
    for (const auto &[kind, type] : types)
        EXPECT_EQ(GetKindObjectType(kind), QString::fromUtf8(type)) << int(kind);
}

TEST(GetStatementAtCaret, LinesOfTheStatementUnderTheCaret)
{
    const TStringList text
        = toStringList(QStringLiteral("select 1 from dual;\n\nselect 2\n  from dual;\n-- end"));
    TStringList lines;
    GetStatementAtCaret(text, lines, 3, 5);
    EXPECT_EQ(toQStringList(lines), QStringList({ "select 2", "  from dual" }));
    // The text itself is not changed.
    EXPECT_EQ(text[3], QStringLiteral("  from dual;"));

    lines = toStringList(QStringLiteral("kept"));
    GetStatementAtCaret(text, lines, 1, 5);
    EXPECT_EQ(toQStringList(lines), QStringList({ "kept" }));
    GetStatementAtCaret(text, lines, 4, 5);
    EXPECT_EQ(toQStringList(lines), QStringList({ "kept" }));
}

} // namespace
