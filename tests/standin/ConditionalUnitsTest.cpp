// Stored units with conditional compilation, sent by a client as one statement: quotes inside
// comments and literals before a $IF are read as what they are.
#include "StandinClient.h"

#include <gtest/gtest.h>

using namespace qd::test::standin;

TEST(ConditionalUnits, QuotesInCommentsAndLiteralsBeforeADirectiveDoNotHideIt)
{
    Connection db;
    ASSERT_EQ(db.logon("DEMO", "DEMO"), SUCCESS) << db.errorText();
    // A quote sits before a $IF inside a line comment, then inside a block comment, then in a
    // literal. The last literal holds a doubled quote and "--", and another literal holds '$IF'.
    const char *const units[] = {
        "CREATE OR REPLACE PROCEDURE QX_CC1 IS\nBEGIN\n  -- don't do this\n"
        "  $IF DBMS_DB_VERSION.VERSION >= 12 $THEN\n    NULL;\n  $END\nEND;",
        "CREATE OR REPLACE PROCEDURE QX_CC2 IS\n  /* it's the header's */\n  v VARCHAR2(20);\n"
        "BEGIN\n  $IF DBMS_DB_VERSION.VERSION >= 12 $THEN v := 'new'; $ELSE v := 'old'; $END\n"
        "END;",
        "CREATE OR REPLACE PROCEDURE QX_CC3 IS\n  v VARCHAR2(20) := 'it''s -- no comment';\n"
        "BEGIN\n  $IF $$PLSQL_DEBUG $THEN v := '$IF'; $END\n  NULL;\nEND;",
    };
    for (const char *unit : units) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(db.run(unit), SUCCESS) << db.errorText();
    }
    // The underscore in LIKE matches one character, so only QX_CC1 to QX_CC3 match, and each must
    // compile as VALID.
    EXPECT_EQ(fetchRows(db,
                  "SELECT OBJECT_NAME, STATUS FROM USER_OBJECTS WHERE OBJECT_NAME LIKE 'QX_CC_'"
                  " ORDER BY OBJECT_NAME"),
        (TextRows { { "QX_CC1", "VALID" }, { "QX_CC2", "VALID" }, { "QX_CC3", "VALID" } }));
    // Calling all three shows that each compiled body runs.
    EXPECT_EQ(db.run("BEGIN QX_CC1; QX_CC2; QX_CC3; END;"), SUCCESS) << db.errorText();
    // Drops are not checked. Failed EXPECTs do not stop the test, so the drops still run.
    for (const char *name : { "QX_CC1", "QX_CC2", "QX_CC3" })
        db.run(std::string("DROP PROCEDURE ") + name);
}
