/*
 * Checks TKXVars, a table of named variables that each hold a kind and a Variant value. Names are
 * upper-cased when stored, so every lookup ignores case. SetVar adds a name or overwrites it,
 * while SetValue and SetKind only change an entry that already exists. Entries keep the order in
 * which their names were first added. Reads of an absent name give kind 0 and an Unassigned
 * Variant, and Assign replaces the whole table with an independent copy.
 */
#include "script/KXVars.h"

#include <gtest/gtest.h>

using namespace qd;

TEST(KXVars, NamesAreCaseInsensitiveAndStoredUpperCase)
{
    TKXVars vars;
    vars.SetVar(QStringLiteral("x"), kvkSubstitution, Variant(QStringLiteral("v")));
    EXPECT_TRUE(vars.Exists(QStringLiteral("X")));
    EXPECT_EQ(vars.GetValue(QStringLiteral("X")).AsString(), QStringLiteral("v"));
    EXPECT_EQ(vars.GetKind(QStringLiteral("x")), kvkSubstitution);
    ASSERT_EQ(vars.Count(), 1);
    // Entry returns the stored name, which is the upper-cased form of the name passed in: "x" is
    // kept as "X".
    EXPECT_EQ(vars.Entry(0).Name, QStringLiteral("X"));
}

TEST(KXVars, SetVarOfExistingNameChangesInPlace)
{
    TKXVars vars;
    vars.SetVar(QStringLiteral("a"), kvkBindChar, Variant(QStringLiteral("1")));
    vars.SetVar(QStringLiteral("b"), kvkBindChar, Variant(QStringLiteral("2")));
    // "A" matches the existing "a" entry, so kind and value are replaced in place and nothing is
    // appended; the entry keeps position 0.
    vars.SetVar(QStringLiteral("A"), kvkBindNumber, Variant(7.5));
    EXPECT_EQ(vars.Count(), 2);
    EXPECT_EQ(vars.Entry(0).Name, QStringLiteral("A"));
    EXPECT_EQ(vars.GetKind(QStringLiteral("a")), kvkBindNumber);
    EXPECT_DOUBLE_EQ(vars.GetValue(QStringLiteral("a")).AsFloat(), 7.5);
}

TEST(KXVars, AbsentNamesAreNotAddedByReadsOrSetters)
{
    TKXVars vars;
    EXPECT_FALSE(vars.Exists(QStringLiteral("NONE")));
    EXPECT_EQ(vars.GetKind(QStringLiteral("NONE")), 0);
    EXPECT_EQ(vars.GetValue(QStringLiteral("NONE")).Kind(), VariantKind::Unassigned);
    // On a name that is not in the table, SetValue and SetKind do nothing and create no entry.
    vars.SetValue(QStringLiteral("none"), Variant(QStringLiteral("x")));
    vars.SetKind(QStringLiteral("none"), kvkBindChar);
    EXPECT_EQ(vars.Count(), 0);
    EXPECT_FALSE(vars.Exists(QStringLiteral("none")));
}

TEST(KXVars, SetValueAndSetKindChangeOnlyTheirField)
{
    TKXVars vars;
    vars.SetVar(QStringLiteral("n"), kvkBindNumber, Variant(1.0));
    vars.SetValue(QStringLiteral("N"), Variant(2.0));
    EXPECT_EQ(vars.GetKind(QStringLiteral("n")), kvkBindNumber);
    EXPECT_DOUBLE_EQ(vars.GetValue(QStringLiteral("n")).AsFloat(), 2.0);
    vars.SetKind(QStringLiteral("N"), kvkBindChar);
    EXPECT_EQ(vars.GetKind(QStringLiteral("n")), kvkBindChar);
    EXPECT_DOUBLE_EQ(vars.GetValue(QStringLiteral("n")).AsFloat(), 2.0);
    // Null is a value of its own, distinct from the Unassigned value that reads of absent names
    // return.
    vars.SetValue(QStringLiteral("n"), Variant::Null());
    EXPECT_EQ(vars.GetValue(QStringLiteral("n")).Kind(), VariantKind::Null);
}

// A script may define far more variables than a small fixed table would hold: none is lost.
TEST(KXVars, TwoHundredDistinctNamesAreAllKept)
{
    TKXVars vars;
    // The names v0 to v199 hold the values 0, 3, ..., 597; Entry(i) must be the i-th name added,
    // so insertion order holds across the whole table.
    for (int i = 0; i < 200; ++i)
        vars.SetVar(QStringLiteral("v%1").arg(i), kvkSubstitution, Variant(QString::number(i * 3)));
    ASSERT_EQ(vars.Count(), 200);
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("V%1").arg(i);
        ASSERT_TRUE(vars.Exists(name)) << name.toStdString();
        EXPECT_EQ(vars.GetValue(name).AsString(), QString::number(i * 3));
        EXPECT_EQ(vars.Entry(i).Name, name);
    }
    // Overwriting an existing name, here the last one, leaves the count at 200.
    vars.SetVar(QStringLiteral("v199"), kvkSubstitution, Variant(QStringLiteral("last")));
    EXPECT_EQ(vars.Count(), 200);
    EXPECT_EQ(vars.GetValue(QStringLiteral("V199")).AsString(), QStringLiteral("last"));
}

TEST(KXVars, AssignCopiesIndependentValues)
{
    TKXVars source;
    source.SetVar(QStringLiteral("a"), kvkBindChar, Variant(QStringLiteral("one")));
    source.SetVar(QStringLiteral("b"), kvkBindNumber, Variant(2.0));
    TKXVars copy;
    copy.SetVar(QStringLiteral("old"), kvkSubstitution, Variant(QStringLiteral("gone")));
    // Assign drops the copy's own "OLD" entry before taking the two entries of the source.
    copy.Assign(source);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_FALSE(copy.Exists(QStringLiteral("OLD")));
    EXPECT_EQ(copy.GetValue(QStringLiteral("A")).AsString(), QStringLiteral("one"));

    // Changes of value, kind and membership in the copy after Assign must not reach the source.
    copy.SetValue(QStringLiteral("a"), Variant(QStringLiteral("changed")));
    copy.SetKind(QStringLiteral("b"), kvkBindChar);
    copy.SetVar(QStringLiteral("c"), kvkSubstitution, Variant(QStringLiteral("new")));
    EXPECT_EQ(source.GetValue(QStringLiteral("A")).AsString(), QStringLiteral("one"));
    EXPECT_EQ(source.GetKind(QStringLiteral("B")), kvkBindNumber);
    EXPECT_FALSE(source.Exists(QStringLiteral("C")));

    copy.Assign(copy); // self-assignment keeps the table
    EXPECT_EQ(copy.Count(), 3);
}
