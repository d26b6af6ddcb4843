// The older cursor calls through the public C interface: logon data area and cursor data areas
// in the product's own declaration of their layout, select, insert with binds, commit and
// rollback, describe, LONG reads in parts, message texts without a session, and the switch of
// one connection between the two interfaces.
#include "StandinClient.h"

#include "common/TestSupport.h"
#include "oracle/OracleCI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace qd::test::standin;
using Area = qd::cda_def;

namespace {

// Resolves an exported function by name and casts it to the pointer type F. A missing export is
// recorded as a test failure, and the null pointer is still returned.
template <class F> F exported(const char *name)
{
    auto *p = reinterpret_cast<F>(symbol(name));
    EXPECT_NE(p, nullptr) << "missing export " << name;
    return p;
}

// The older calls with their published signatures.
struct Oci7 {
    using uchar = unsigned char;
    // Each member's default initializer resolves its own export, with decltype of the member
    // giving the pointer type. Each signature is therefore written only once.
    sword (*olog)(Area *, uchar *, text *, sword, text *, sword, text *, sword, ub4)
        = exported<decltype(olog)>("olog");
    sword (*orlon)(Area *, uchar *, text *, sword, text *, sword, sword)
        = exported<decltype(orlon)>("orlon");
    sword (*ologof)(Area *) = exported<decltype(ologof)>("ologof");
    sword (*ocom)(Area *) = exported<decltype(ocom)>("ocom");
    sword (*orol)(Area *) = exported<decltype(orol)>("orol");
    sword (*ocon)(Area *) = exported<decltype(ocon)>("ocon");
    sword (*ocof)(Area *) = exported<decltype(ocof)>("ocof");
    sword (*obreak)(Area *) = exported<decltype(obreak)>("obreak");
    sword (*oerhms)(Area *, sb2, text *, sword) = exported<decltype(oerhms)>("oerhms");
    sword (*oopen)(Area *, Area *, text *, sword, sword, text *, sword)
        = exported<decltype(oopen)>("oopen");
    sword (*oparse)(Area *, text *, sb4, sword, ub4) = exported<decltype(oparse)>("oparse");
    sword (*obndra)(Area *, text *, sword, uchar *, sword, sword, sword, sb2 *, ub2 *, ub2 *, ub4,
        ub4 *, text *, sword, sword)
        = exported<decltype(obndra)>("obndra");
    sword (*oexn)(Area *, sword, sword) = exported<decltype(oexn)>("oexn");
    sword (*oexec)(Area *) = exported<decltype(oexec)>("oexec");
    sword (*oexfet)(Area *, ub4, sword, sword) = exported<decltype(oexfet)>("oexfet");
    sword (*ofen)(Area *, sword) = exported<decltype(ofen)>("ofen");
    sword (*odescr)(Area *, sword, sb4 *, sb2 *, signed char *, sb4 *, sb4 *, sb2 *, sb2 *, sb2 *)
        = exported<decltype(odescr)>("odescr");
    sword (*odefin)(
        Area *, sword, uchar *, sword, sword, sword, sb2 *, text *, sword, sword, ub2 *, ub2 *)
        = exported<decltype(odefin)>("odefin");
    sword (*oflng)(Area *, sword, uchar *, sb4, sword, ub4 *, sb4)
        = exported<decltype(oflng)>("oflng");
    sword (*oclose)(Area *) = exported<decltype(oclose)>("oclose");
    sword (*opinit)(ub4) = exported<decltype(opinit)>("opinit");
    // These two members differ from their export names, which carry the OCI prefix.
    sword (*SvcCtxToLda)(void *, void *, Area *)
        = exported<decltype(SvcCtxToLda)>("OCISvcCtxToLda");
    sword (*LdaToSvcCtx)(void **, void *, Area *)
        = exported<decltype(LdaToSvcCtx)>("OCILdaToSvcCtx");
};

// The function-local static resolves every export once, on the first call, and all tests share the
// result.
const Oci7 &oci7()
{
    static const Oci7 calls;
    return calls;
}

// The older signatures take non-const text pointers, so string literals are passed through this
// cast.
text *t(const char *s)
{
    return reinterpret_cast<text *>(const_cast<char *>(s));
}

// One older-interface logon with its host data area.
struct OldLogon {
    Area lda {};
    // The host data area is zeroed and sized by qd::HDA_SIZE. olog receives it together with the
    // logon data area.
    unsigned char hda[qd::HDA_SIZE] {};
    sword logon(const char *connect)
    {
        // A length of -1 marks a null-terminated string. The whole user/password@database goes in
        // the first string, so the password and connect arguments are null.
        return oci7().olog(&lda, hda, t(connect), -1, nullptr, -1, nullptr, -1, 0);
    }
    // Logs off unconditionally, even when logon failed or the test already logged off; the result
    // is ignored.
    ~OldLogon() { oci7().ologof(&lda); }
};

// One cursor data area opened on a logon.
struct OldCursor {
    // A failed open is reported through cda.rc as a test failure, but the object is still built.
    explicit OldCursor(Area &lda)
    {
        EXPECT_EQ(oci7().oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1), 0) << cda.rc;
    }
    ~OldCursor() { oci7().oclose(&cda); }
    sword parse(const char *sql, bool deferred = true)
    {
        // A deferred parse (flag 1) postpones the statement's checking to a later call. Passing
        // false parses at once, which DDL and the parse-error test need.
        return oci7().oparse(&cda, t(sql), -1, deferred ? 1 : 0, 2);
    }
    sword bind(const char *name, void *value, sword size, sword type, sb2 *ind = nullptr)
    {
        // Binds by name with a -1 scale and no length, return-code or array arguments. size is the
        // width of one element, which oexn also uses as the step between array rows.
        return oci7().obndra(&cda, t(name), -1, static_cast<unsigned char *>(value), size, type, -1,
            ind, nullptr, nullptr, 0, nullptr, nullptr, -1, -1);
    }
    sword define(int pos, void *buf, sword size, sword type, sb2 *ind = nullptr,
        ub2 *rlen = nullptr, ub2 *rcode = nullptr)
    {
        // ind, rlen and rcode are optional per-column outputs; rlen receives the returned length
        // and rcode the column's return code.
        return oci7().odefin(&cda, pos, static_cast<unsigned char *>(buf), size, type, -1, ind,
            nullptr, -1, -1, rlen, rcode);
    }
    Area cda {};
};

class OlderCalls : public ::testing::Test {
protected:
    // The logon's return value shows only success or failure, so a failure prints lda.rc, which
    // holds the actual error code.
    void SetUp() override { ASSERT_EQ(db.logon("DEMO/DEMO@DEMO"), 0) << db.lda.rc; }
    OldLogon db;
};

// Counts rows over a separate connection through the newer interface, so only committed rows are
// visible. This is how the tests tell a commit from a rollback. The result stays -1 if nothing is
// fetched.
int countRows(const char *sql)
{
    Connection other;
    EXPECT_EQ(other.logon("DEMO", "DEMO"), SUCCESS);
    Cursor c(other, sql);
    int32_t n = -1;
    void *def = nullptr;
    api().DefineByPos(c.stmt, &def, c.err, 1, &n, 4, SQLT_INT, nullptr, nullptr, nullptr, DEFAULT);
    // execute(1) runs the query and fetches its single row into n through the define above.
    EXPECT_EQ(c.execute(1), SUCCESS) << c.errorText();
    return n;
}

} // namespace

TEST(OlderCallsLayout, AreasHaveThePublicSixtyFourBitLayout)
{
    // The product reads these fields at these places; the stand-in must write them there.
    EXPECT_EQ(sizeof(Area), 64u);
    // Each offset is where the product's compiled code reads that field, so any shift in the
    // declared layout fails here.
    EXPECT_EQ(offsetof(Area, v2_rc), 0u);
    EXPECT_EQ(offsetof(Area, ft), 2u);
    EXPECT_EQ(offsetof(Area, rpc), 4u);
    EXPECT_EQ(offsetof(Area, peo), 8u);
    EXPECT_EQ(offsetof(Area, fc), 10u);
    EXPECT_EQ(offsetof(Area, rc), 12u);
    EXPECT_EQ(offsetof(Area, wrn), 14u);
    EXPECT_EQ(offsetof(Area, rcsp), 48u);
}

TEST_F(OlderCalls, SelectDescribesDefinesAndFetchesInArrays)
{
    OldCursor c(db.lda);
    // A deferred parse is enough here, because describing the statement forces the parse.
    ASSERT_EQ(c.parse("select empno, ename from emp order by empno"), 0) << c.cda.rc;
    EXPECT_EQ(c.cda.ft, 4); // SELECT

    // Describe until the call reports the position past the last column.
    std::vector<std::string> names;
    std::vector<sb2> types;
    // Positions are described from 1 upward until odescr fails. A failure with rc 1007, "variable
    // not in select list", marks the end, which is position 3 for this two-column select.
    for (int pos = 1;; ++pos) {
        // nameLength is in/out: it passes the buffer's capacity of 30 and returns the name's
        // actual length.
        sb4 size = 0, nameLength = 30, displaySize = 0;
        sb2 type = 0, precision = 0, scale = 0, nullOk = 0;
        signed char name[31] = {};
        if (oci7().odescr(&c.cda, pos, &size, &type, name, &nameLength, &displaySize, &precision,
                &scale, &nullOk)
            != 0) {
            EXPECT_EQ(c.cda.rc, 1007);
            break;
        }
        // The name is built from the returned length because the buffer is not guaranteed to be
        // terminated.
        names.emplace_back(reinterpret_cast<char *>(name), static_cast<size_t>(nameLength));
        types.push_back(type);
    }
    EXPECT_EQ(names, (std::vector<std::string> { "EMPNO", "ENAME" }));
    // 2 and 1 are the internal type codes of NUMBER and VARCHAR2.
    EXPECT_EQ(types, (std::vector<sb2> { 2, 1 }));

    // Each define receives a three-row array. Each ename slot holds 10 characters plus the
    // terminator SQLT_STR writes.
    int32_t empno[3] = {};
    char ename[3][11] = {};
    ASSERT_EQ(c.define(1, empno, 4, SQLT_INT), 0) << c.cda.rc;
    ASSERT_EQ(c.define(2, ename, 11, SQLT_STR), 0) << c.cda.rc;
    // oexfet executes and fetches the first three rows in one call.
    ASSERT_EQ(oci7().oexfet(&c.cda, 3, 0, 0), 0) << c.cda.rc;
    EXPECT_EQ(c.cda.rpc, 3u);
    EXPECT_EQ(empno[0], 101);
    EXPECT_STREQ(ename[2], "MORETTI");
    // The same buffers are overwritten with rows 4 to 6, while rpc keeps counting from the first
    // fetch.
    ASSERT_EQ(oci7().ofen(&c.cda, 3), 0) << c.cda.rc;
    EXPECT_EQ(c.cda.rpc, 6u); // rows processed count every row fetched so far
    EXPECT_EQ(empno[0], 104);
    // Only two rows remain. The call reports 1403 yet still delivers them, so rpc reaches 8 and
    // ename[1] holds the eighth row.
    EXPECT_NE(oci7().ofen(&c.cda, 3), 0);
    EXPECT_EQ(c.cda.rc, 1403);
    EXPECT_EQ(c.cda.rpc, 8u);
    EXPECT_STREQ(ename[1], "ANDERSEN");
}

TEST_F(OlderCalls, InsertWithBindsCommitsAndRollsBack)
{
    OldCursor c(db.lda);
    // Data definition runs at an immediate parse.
    ASSERT_EQ(c.parse("create table old_notes (id number(4), note varchar2(20))", false), 0)
        << c.cda.rc;
    ASSERT_EQ(c.parse("insert into old_notes (id, note) values (:id, :note)"), 0) << c.cda.rc;
    EXPECT_EQ(c.cda.ft, 3); // INSERT
    // Each note slot is 8 bytes, so "second" fits with its terminator.
    int32_t ids[2] = { 1, 2 };
    char notes[2][8] = { "first", "second" };
    ASSERT_EQ(c.bind(":id", ids, 4, SQLT_INT), 0) << c.cda.rc;
    ASSERT_EQ(c.bind(":note", notes, 8, SQLT_STR), 0) << c.cda.rc;
    // With a count of 2 from offset 0, the insert runs once for each array element.
    ASSERT_EQ(oci7().oexn(&c.cda, 2, 0), 0) << c.cda.rc;
    EXPECT_EQ(c.cda.rpc, 2u);
    // Committing through the logon data area makes both rows visible to countRows' other
    // connection.
    ASSERT_EQ(oci7().ocom(&db.lda), 0) << db.lda.rc;
    EXPECT_EQ(countRows("select count(*) from old_notes"), 2);

    // The bound array is reused: element 0 becomes 3, and a count of 1 inserts only that element.
    ids[0] = 3;
    ASSERT_EQ(oci7().oexn(&c.cda, 1, 0), 0) << c.cda.rc;
    // Rolling back drops the uncommitted third row, so the count stays at 2.
    ASSERT_EQ(oci7().orol(&db.lda), 0) << db.lda.rc;
    EXPECT_EQ(countRows("select count(*) from old_notes"), 2);

    // With auto-commit on, each execute commits by itself.
    ASSERT_EQ(oci7().ocon(&db.lda), 0);
    // Row 3 is inserted again and is visible to the other connection without ocom, so the count is
    // 3. ocof then turns auto-commit off again.
    ASSERT_EQ(oci7().oexn(&c.cda, 1, 0), 0) << c.cda.rc;
    EXPECT_EQ(countRows("select count(*) from old_notes"), 3);
    ASSERT_EQ(oci7().ocof(&db.lda), 0);
}

TEST_F(OlderCalls, ErrorsLandInTheAreas)
{
    OldCursor c(db.lda);
    // An immediate parse reports the error and where the text went wrong.
    EXPECT_NE(c.parse("select ename frm emp", false), 0);
    EXPECT_NE(c.cda.rc, 0);
    // v2_rc holds the negative of rc.
    EXPECT_EQ(c.cda.v2_rc, -static_cast<int>(c.cda.rc));
    // peo is the offset in the SQL text where the parse failed, so a bad keyword gives a positive
    // offset.
    EXPECT_GT(c.cda.peo, 0);
    // A missing bind, a fetch before execute and an unknown variable.
    ASSERT_EQ(c.parse("select ename from emp where empno = :e"), 0);
    // Executing with :e never bound fails with 1008.
    EXPECT_NE(oci7().oexec(&c.cda), 0);
    EXPECT_EQ(c.cda.rc, 1008);
    int32_t e = 101;
    // A bind to a name the statement does not contain fails with 1036.
    EXPECT_NE(c.bind(":nothere", &e, 4, SQLT_INT), 0);
    EXPECT_EQ(c.cda.rc, 1036);
    // Fetching on a cursor whose execute never succeeded fails with 1002.
    EXPECT_NE(oci7().ofen(&c.cda, 1), 0);
    EXPECT_EQ(c.cda.rc, 1002);
    // A cursor area that was never opened, a logon area that is not logged on.
    Area stray {};
    // A zeroed area that oopen never touched is reported as 1001.
    EXPECT_NE(oci7().ofen(&stray, 1), 0);
    EXPECT_EQ(stray.rc, 1001);
    Area loggedOff {};
    // A zeroed logon area is not logged on, so ocom reports 1012.
    EXPECT_NE(oci7().ocom(&loggedOff), 0);
    EXPECT_EQ(loggedOff.rc, 1012);
}

TEST_F(OlderCalls, MissingTextAndRoomlessStringDefineAreRefused)
{
    OldCursor c(db.lda);
    // A null SQL text is refused with 21560 even though a length of 20 is given.
    EXPECT_NE(oci7().oparse(&c.cda, nullptr, 20, 1, 2), 0);
    EXPECT_EQ(c.cda.rc, 21560);

    ASSERT_EQ(c.parse("select ename from emp where empno = 7839"), 0) << c.cda.rc;
    char buffer[8];
    // The buffer is filled with '#' so any write by a refused define would show.
    std::memset(buffer, '#', sizeof buffer);
    // Type 5 with size 0 leaves no room for the terminator.
    EXPECT_NE(c.define(1, buffer, 0, 5), 0); // a string with no room for its terminator
    EXPECT_EQ(c.cda.rc, 21560);
    // The fetch's result is ignored. What matters is that the refused define left the buffer
    // untouched.
    oci7().oexfet(&c.cda, 1, 0, 0);
    EXPECT_EQ(buffer[0], '#');
}

TEST_F(OlderCalls, TruncatedValueSetsTheWarningByteAndReturnCode)
{
    OldCursor c(db.lda);
    ASSERT_EQ(c.parse("select ename from emp where empno = 101"), 0);
    char name[4] = {};
    sb2 ind = 0;
    ub2 rcode = 0;
    // The 4-byte SQLT_STR buffer holds three characters and the terminator, so a longer name is
    // cut to "HAL".
    ASSERT_EQ(c.define(1, name, 4, SQLT_STR, &ind, nullptr, &rcode), 0);
    // Truncation is a warning: oexfet still returns 0, while rc, wrn and the column's rcode all
    // record 1406.
    EXPECT_EQ(oci7().oexfet(&c.cda, 1, 0, 0), 0);
    EXPECT_EQ(c.cda.rc, 1406);
    EXPECT_EQ(c.cda.wrn & 0x03, 0x03); // a warning, and it is a truncation
    EXPECT_EQ(c.cda.wrn & 0x20, 0);
    EXPECT_EQ(rcode, 1406);
    EXPECT_STREQ(name, "HAL");
}

TEST_F(OlderCalls, LongColumnIsReadInPartsWithOflng)
{
    OldCursor c(db.lda);
    ASSERT_EQ(c.parse("create table old_longs (id number, body long)", false), 0) << c.cda.rc;
    // The body cycles through a to z, so a misplaced or missing piece changes the rebuilt text.
    std::string body(10000, ' ');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(c.parse("insert into old_longs values (1, :b)"), 0);
    // Type 8 binds all 10000 bytes as one LONG value.
    ASSERT_EQ(c.bind(":b", body.data(), static_cast<sword>(body.size()), 8), 0) << c.cda.rc;
    ASSERT_EQ(oci7().oexec(&c.cda), 0) << c.cda.rc;

    ASSERT_EQ(c.parse("select body from old_longs"), 0);
    std::string first(4096, '\0');
    ub2 length = 0;
    sb2 ind = 0;
    // The define takes only the first 4096 bytes; length receives how many arrived.
    ASSERT_EQ(c.define(1, first.data(), 4096, 8, &ind, &length), 0);
    oci7().oexfet(&c.cda, 1, 0, 0);
    // Whether a value cut to fit the define counts as truncation is left open, so either 0 or 1406
    // passes.
    ASSERT_TRUE(c.cda.rc == 0 || c.cda.rc == 1406) << c.cda.rc;
    ASSERT_EQ(length, 4096); // the buffer was filled: the rest comes through oflng
    // rpc is saved to show that oflng reads more of the same row without counting another row.
    const ub4 rows = c.cda.rpc;
    std::string rest(8000, '\0');
    ub4 got = 0;
    // oflng reads the LONG starting at byte offset 4096 into the 8000-byte buffer. got receives
    // 10000 - 4096 = 5904.
    ASSERT_EQ(oci7().oflng(
                  &c.cda, 1, reinterpret_cast<unsigned char *>(rest.data()), 8000, 8, &got, 4096),
        0)
        << c.cda.rc;
    EXPECT_EQ(got, 10000u - 4096u);
    // The first 4096 bytes plus the 5904 read by oflng must rebuild the original body exactly.
    EXPECT_EQ(first + rest.substr(0, got), body);
    EXPECT_EQ(c.cda.rpc, rows);
    // Past the end nothing more arrives.
    EXPECT_EQ(oci7().oflng(
                  &c.cda, 1, reinterpret_cast<unsigned char *>(rest.data()), 8000, 8, &got, 20000),
        0);
    // Offset 20000 lies past the 10000-byte value, so the call succeeds with nothing copied.
    EXPECT_EQ(got, 0u);
}

TEST(OlderCallsLogon, ConnectStringForms)
{
    struct Case {
        const char *connect;
        int rc;
    } cases[] = {
        { "DEMO/DEMO@DEMO", 0 },
        { "demo/demo", 0 }, // the default database
        { "SYSTEM/MANAGER@DEMO as sysdba", 0 },
        { "DEMO/DEMO@DEMO as sysdba", 1031 }, // the users file does not let DEMO
        { "DEMO/wrong@DEMO", 1017 },
        { "DEMO/DEMO@NOWHERE", 12154 },
    };
    // Each case uses a fresh logon, logged off by its destructor. olog returns only 0 or -1, and
    // the specific error is in lda.rc.
    for (const Case &c : cases) {
        OldLogon l;
        EXPECT_EQ(l.logon(c.connect), c.rc == 0 ? 0 : -1) << c.connect;
        EXPECT_EQ(l.lda.rc, c.rc) << c.connect;
    }
    // orlon with user and password apart.
    OldLogon l;
    unsigned char hda[qd::HDA_SIZE] = {};
    // Both orlon calls share one local host data area and the same logon area. The first, with
    // DEMO@DEMO as the user, fails with -1.
    EXPECT_EQ(oci7().orlon(&l.lda, hda, t("DEMO@DEMO"), -1, t("DEMO"), -1, 0), -1);
    EXPECT_EQ(oci7().orlon(&l.lda, hda, t("DEMO"), -1, t("DEMO"), -1, 0), 0) << l.lda.rc;
    EXPECT_EQ(oci7().opinit(0), 0);
    // The first logoff succeeds. The second finds nothing logged on and sets 1012, and the
    // destructor calls ologof a third time.
    EXPECT_EQ(oci7().ologof(&l.lda), 0);
    EXPECT_NE(oci7().ologof(&l.lda), 0);
    EXPECT_EQ(l.lda.rc, 1012);
}

TEST(OlderCallsMessages, TextsWithoutASession)
{
    struct Case {
        int code;
        const char *text;
    } cases[] = {
        { 1, "ORA-00001: unique constraint (.) violated" },
        { 2290, "ORA-02290: check constraint (.) violated" },
        { 2291, "ORA-02291: integrity constraint (.) violated - parent key not found" },
        { 2292, "ORA-02292: integrity constraint (.) violated - child record found" },
        { 1403, "ORA-01403: no data found" },
        { 1007, "ORA-01007: variable not in select list" },
        { 22920, "ORA-22920: row containing the LOB value is not locked" },
    };
    for (const Case &c : cases) {
        char buffer[2001] = {};
        Area scratch {};
        // The same message must come back through a zeroed scratch area and through a null area,
        // so no session is involved.
        EXPECT_GT(oci7().oerhms(&scratch, static_cast<sb2>(c.code), t(buffer), 2001), 0);
        EXPECT_STREQ(buffer, c.text);
        // The buffer is cleared so the second call cannot pass on text left by the first.
        std::memset(buffer, 0, sizeof buffer);
        oci7().oerhms(nullptr, static_cast<sb2>(c.code), t(buffer), 2001);
        EXPECT_STREQ(buffer, c.text);
    }
    // A short buffer gets a cut, terminated text.
    char small[10];
    // Ten bytes hold "ORA-01403" (nine characters) and its terminator, so the text is cut right
    // after the code.
    oci7().oerhms(nullptr, 1403, t(small), sizeof small);
    EXPECT_STREQ(small, "ORA-01403");
}

namespace {

// Writes a config file in the program directory that defines alias OLD7, with its banner and user
// SCOTT, and points QD_STANDIN_CONFIG at it. TearDown unsets the variable and leaves the file.
class OlderCallsOverService : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = qd::test::programDirectory().toStdString();
        m_path = dir + "/old7.ini";
        std::ofstream out(m_path);
        out << "[alias OLD7]\n"
               "directory = old7-db\n"
               "banner = Oracle7 Server Release 7.3.4.0.0 - Production\n"
               "demo = yes\n"
               "[user SCOTT@OLD7]\npassword = tiger\n";
        // The file is closed before the environment points at it, so a logon reads it complete.
        out.close();
        setenv("QD_STANDIN_CONFIG", m_path.c_str(), 1);
    }
    void TearDown() override { unsetenv("QD_STANDIN_CONFIG"); }
    std::string m_path;
};

} // namespace

TEST_F(OlderCallsOverService, ModeChangeThereAndBackOnOneConnection)
{
    Connection c;
    ASSERT_EQ(c.logon("SCOTT", "tiger", "OLD7"), SUCCESS) << c.errorText();
    char banner[501] = {};
    // The banner comes from the alias's config entry.
    ASSERT_EQ(api().ServerVersion(c.srv, c.err, t(banner), sizeof banner, HTYPE_SERVER), SUCCESS);
    EXPECT_NE(std::string(banner).find("Oracle7 Server Release 7.3.4.0.0"), std::string::npos);

    // The older calls take over the connection: they see its uncommitted change.
    ASSERT_EQ(c.run("create table moves (n number)"), SUCCESS) << c.errorText();
    ASSERT_EQ(c.run("insert into moves values (1)"), SUCCESS) << c.errorText();
    Area lda {};
    // Converts the service context into a logon data area for the older calls. The inner block
    // closes the cursor before the area is converted back.
    ASSERT_EQ(oci7().SvcCtxToLda(c.svc, c.err, &lda), SUCCESS);
    {
        OldCursor cursor(lda);
        ASSERT_EQ(cursor.parse("select count(*) from moves"), 0);
        int32_t n = 0;
        cursor.define(1, &n, 4, SQLT_INT);
        ASSERT_EQ(oci7().oexfet(&cursor.cda, 1, 0, 0), 0) << cursor.cda.rc;
        // The older calls see the uncommitted row from the newer interface, so both interfaces
        // share one session.
        EXPECT_EQ(n, 1);
        // The banner the server reports in this mode.
        ASSERT_EQ(cursor.parse("select * from v$version"), 0);
        char text[100] = {};
        cursor.define(1, text, sizeof text, SQLT_STR);
        ASSERT_EQ(oci7().oexfet(&cursor.cda, 1, 0, 0), 0) << cursor.cda.rc;
        // rfind with position 0 checks that the text starts with the banner.
        EXPECT_EQ(std::string(text).rfind("Oracle7 Server Release 7.3.4.0.0", 0), 0u) << text;
        ASSERT_EQ(cursor.parse("insert into moves values (2)"), 0);
        // A second uncommitted row is added, this time through the older calls.
        ASSERT_EQ(oci7().oexec(&cursor.cda), 0) << cursor.cda.rc;
    }
    // And back: the same service context, the transaction still open.
    void *back = nullptr;
    ASSERT_EQ(oci7().LdaToSvcCtx(&back, c.err, &lda), SUCCESS);
    // Converting back returns the original service context pointer.
    EXPECT_EQ(back, c.svc);
    EXPECT_NE(oci7().ocom(&lda), 0); // the area no longer stands for the connection
    EXPECT_EQ(lda.rc, 1012);
    // One rollback undoes both inserts from both interfaces, so the count at the end is 0. The
    // table remains, because CREATE TABLE is DDL.
    ASSERT_EQ(c.rollback(), SUCCESS);
    Cursor count(c, "select count(*) from moves");
    int32_t n = -1;
    void *def = nullptr;
    api().DefineByPos(
        count.stmt, &def, count.err, 1, &n, 4, SQLT_INT, nullptr, nullptr, nullptr, DEFAULT);
    ASSERT_EQ(count.execute(1), SUCCESS) << count.errorText();
    EXPECT_EQ(n, 0);
}
