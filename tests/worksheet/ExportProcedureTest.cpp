// The PL/SQL export procedure generator: golden files of its formats, quotes in the names it
// pastes into literals, and the generated text compiling on the stand-in.
//
// After a deliberate change of the generated text, regenerate the golden files with
//   QD_UPDATE_GOLDEN=1 build/tests/test_worksheet --gtest_filter='ExportProcedure*'
// and review the difference before committing it.

#include "worksheet/ExportProcedure.h"
#include "common/StandinSession.h"
#include "oracle/ScreenServices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

// The select list mixes a NUMBER(5), a NUMBER(7,2), an expression without precision, a quoted
// alias holding an apostrophe, a DATE and a CLOB; the table's price column is left out here, and
// only WidthsOfFixedColumns selects it.
const QStringList kQuery = {
    QStringLiteral("select id, amount, id * 2 as twice, name as \"it's\", hired, notes"),
    QStringLiteral("  from export_proc_t"),
};

// Each test gets its own temporary directory, a fresh session and a newly created export_proc_t,
// so the generator describes the same columns every time; messages gathers what the generator
// reports to the user.
class ExportProcedureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        session = LogOnDemo();
        CreateFreshTable(*session, QStringLiteral("export_proc_t"),
            QStringLiteral("id number(5), amount number(7,2), name varchar2(20), hired date, "
                           "notes clob, price number"));
        ScreenServices hooks;
        // The hook captures this fixture, which is why TearDown removes it before the session
        // goes.
        hooks.message = [this](TMessageKind, const QString &message) { messages.append(message); };
        InstallScreenServices(hooks);
    }
    void TearDown() override
    {
        ResetScreenServices();
        LogOffQuietly(session);
    }

    // The generated file's lines, the date line made fixed.
    QStringList generate(quint8 format, bool withHeader, const QStringList &query = kQuery,
        const QString &dirName = QStringLiteral("EXP_DIR"),
        const QString &fileName = QStringLiteral("emp's.txt"))
    {
        // Every call writes the same proc.sql and overwrites the last one, so the lines are read
        // back before the next call.
        const QString out = dir.filePath(QStringLiteral("proc.sql"));
        // EXPECT rather than ASSERT: gtest's fatal assertions return from the enclosing function,
        // so they only fit functions returning void.
        EXPECT_TRUE(GenerateExportProcedure(query, format, withHeader, QStringLiteral(","), out,
            fileName, dirName, QStringLiteral("EXP_T"), *session));
        QFile file(out);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // A text ending in a line end splits into one element more. For example, "a\nb\n" gives
        // "a", "b" and "", and removeLast drops the empty one after the check.
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        EXPECT_TRUE(lines.last().isEmpty()); // the last line ends too
        lines.removeLast();
        // The generation time changes on every run, so its line is made fixed for the golden
        // comparison.
        for (QString &line : lines)
            if (line.startsWith(QStringLiteral("-- Generated on ")))
                line = QStringLiteral("-- Generated on <date> at <time>");
        return lines;
    }

    static void expectGolden(const QString &name, const QStringList &lines)
    {
        // generate dropped the final line end, so one is put back to compare with the whole file.
        const QString actual = lines.join(u'\n') + u'\n';
        const QString path
            = QDir(testsSourceDirectory() + QStringLiteral("/worksheet/golden")).filePath(name);
        // With QD_UPDATE_GOLDEN set, the actual text is written first and committed as a whole by
        // QSaveFile. The comparison below then reads it back, so an updating run passes once the
        // file is written.
        if (qEnvironmentVariableIsSet("QD_UPDATE_GOLDEN")) {
            QSaveFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(actual.toUtf8());
            ASSERT_TRUE(out.commit());
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(actual, QString::fromUtf8(file.readAll())) << name.toStdString();
    }

    QTemporaryDir dir;
    std::unique_ptr<TOracleSession> session;
    QStringList messages;
};

} // namespace

TEST_F(ExportProcedureTest, EveryFormatMatchesItsGoldenFile)
{
    struct Case {
        quint8 format;
        bool header;
        const char *golden;
    };
    // Five runs over four format numbers, each compared with its own golden file; the first two
    // differ only in the header line.
    const Case cases[] = {
        { 0, true, "export-proc-csv.sql" },
        { 0, false, "export-proc-csv-noheader.sql" },
        { 1, true, "export-proc-fixed.sql" },
        { 2, true, "export-proc-tab.sql" },
        { 3, false, "export-proc-pipe-noheader.sql" },
    };
    for (const Case &c : cases)
        expectGolden(QLatin1String(c.golden), generate(c.format, c.header));
    // None of the five runs may report anything to the user.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(ExportProcedureTest, WithoutHeaderThereIsNoHeadingBlock)
{
    // Without a header, the heading block is left out and the file's description line says so.
    const QStringList lines = generate(0, false);
    EXPECT_FALSE(lines.contains(QStringLiteral("  /* Create headings */")));
    EXPECT_TRUE(lines.contains(QStringLiteral("-- File format is comma separated, field values "
                                              "enclosed in quotes, with no header line.")));
}

TEST_F(ExportProcedureTest, WidthsOfFixedColumns)
{
    // Numbers are padded on the left, and text and dates on the right, each heading to its
    // column's width: NUMBER(5) gives 6, NUMBER(7,2) gives 9, the expression without precision 23,
    // VARCHAR2(20) 20 and the DATE 21.
    const QStringList lines = generate(1, true,
        { QStringLiteral(
            "select id, amount, price, id * 2 as twice, name, hired, notes from export_proc_t") });
    const QString text = lines.join(u'\n');
    EXPECT_TRUE(text.contains(QStringLiteral("lpad('ID',6,' ')"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("lpad('AMOUNT',9,' ')")));
    EXPECT_TRUE(text.contains(QStringLiteral("lpad('TWICE',23,' ')")));
    EXPECT_TRUE(text.contains(QStringLiteral("rpad('NAME',20,' ')")));
    EXPECT_TRUE(text.contains(QStringLiteral("rpad('HIRED',21,' ')")));
    // The CLOB is in neither the heading nor the data lines.
    EXPECT_FALSE(text.contains(QStringLiteral("NOTES")));
}

TEST_F(ExportProcedureTest, QuotesInPastedNamesAreDoubled)
{
    // The directory and file names go into PL/SQL literals, and the alias it's goes into the
    // heading, each with its quote doubled.
    const QStringList lines
        = generate(0, true, kQuery, QStringLiteral("O'DIR"), QStringLiteral("a'b.txt"));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "  dirName  varchar2(200) := 'O''DIR'; -- for storing the output directory")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "  fileName varchar2(200) := 'a''b.txt'; -- for storing the output filename")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  UTL_FILE.PUT(fhandle, ',\"it''s\"');")));
}

TEST_F(ExportProcedureTest, TheGeneratedTextCompilesOnTheServer)
{
    // The file ends in a "/" line, which is checked and removed because the remaining lines are
    // sent to the server as a single statement. Every format creates the procedure EXP_T, so the
    // dictionary checks after each create look at that format's result.
    for (quint8 format = 0; format < 4; ++format) {
        QStringList lines = generate(format, true);
        ASSERT_EQ(lines.last(), QStringLiteral("/"));
        lines.removeLast();
        TOracleQuery create;
        create.SetSession(session.get());
        for (const QString &line : lines)
            create.SQL().Add(line);
        ASSERT_NO_THROW(create.Execute()) << int(format);
        EXPECT_EQ(ScalarText(*session,
                      QStringLiteral("select count(*) from user_errors where name = 'EXP_T'")),
            QStringLiteral("0"))
            << int(format);
        EXPECT_EQ(
            ScalarText(*session,
                QStringLiteral("select status from user_objects where object_name = 'EXP_T'")),
            QStringLiteral("VALID"))
            << int(format);
    }
}

TEST_F(ExportProcedureTest, AnUnwritableFileIsReportedAndGivesFalse)
{
    // The missing subdirectories keep the output file from being opened. The call gives false,
    // reports exactly one message naming the path and leaves no file.
    const QString out = dir.filePath(QStringLiteral("missing/dir/proc.sql"));
    EXPECT_FALSE(GenerateExportProcedure(kQuery, 0, true, QString(), out, QStringLiteral("f"),
        QStringLiteral("D"), QStringLiteral("P"), *session));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Error accessing file ") + out + u'\n'))
        << messages.first().toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ExportProcedureTest, ABadQueryFailsBeforeTheFileIsWritten)
{
    const QString out = dir.filePath(QStringLiteral("never.sql"));
    // The query fails on the server, and the exception leaves the generator before any output file
    // exists.
    EXPECT_THROW(GenerateExportProcedure({ QStringLiteral("select * from no_such_table") }, 0, true,
                     QString(), out, QStringLiteral("f"), QStringLiteral("D"), QStringLiteral("P"),
                     *session),
        EOracleError);
    EXPECT_FALSE(QFile::exists(out));
}

// An object column is exported as its attributes, nested ones too, each headed by its path and
// read through it from the cursor record; the ROWID, the CLOB and the columns around them keep
// their own places and widths, and the procedure compiles.
TEST_F(ExportProcedureTest, ObjectColumnsAreExportedByTheirAttributesPaths)
{
    // The table is dropped first, with its error ignored when it does not exist, since the types
    // it uses are replaced next. ep_box nests ep_pt, which gives two levels of attribute paths.
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table export_shapes_t"));
    RunSql(*session,
        QStringLiteral("create or replace type ep_pt as object (x number(3), y number(3))"));
    RunSql(*session,
        QStringLiteral(
            "create or replace type ep_box as object (label varchar2(8), corner ep_pt)"));
    RunSql(*session,
        QStringLiteral("create table export_shapes_t (id number(4), p ep_pt, b ep_box, notes "
                       "clob, name varchar2(10))"));
    const QStringList query = { QStringLiteral("select s.rowid, s.* from export_shapes_t s") };
    const QStringList lines = generate(1, true, query);
    const auto between = [&lines](const QString &first, const QString &last) {
        const qsizetype from = lines.indexOf(first);
        const qsizetype to = lines.indexOf(last, from + 1);
        return from < 0 || to < 0 ? QStringList() : lines.mid(from + 1, to - from - 1);
    };
    const QStringList headings = between(QStringLiteral("  /* Create headings */"),
        QStringLiteral("  UTL_FILE.PUT_LINE(fhandle, '');"));
    ASSERT_FALSE(headings.isEmpty());
    // Only the start of the ROWID heading is pinned; its width is left open.
    EXPECT_TRUE(
        headings.first().startsWith(QStringLiteral("  UTL_FILE.PUT(fhandle, rpad('ROWID',")))
        << headings.first().toStdString();
    // After the ROWID, every heading keeps its own width: NUMBER(4) gives 5, each NUMBER(3)
    // attribute 4, and the VARCHAR2 columns their lengths. NOTES, the CLOB, has no line.
    EXPECT_EQ(headings.mid(1),
        QStringList({
            QStringLiteral("  UTL_FILE.PUT(fhandle, lpad('ID',5,' '));"),
            QStringLiteral("  UTL_FILE.PUT(fhandle, lpad('P.X',4,' '));"),
            QStringLiteral("  UTL_FILE.PUT(fhandle, lpad('P.Y',4,' '));"),
            QStringLiteral("  UTL_FILE.PUT(fhandle, rpad('B.LABEL',8,' '));"),
            QStringLiteral("  UTL_FILE.PUT(fhandle, lpad('B.CORNER.X',4,' '));"),
            QStringLiteral("  UTL_FILE.PUT(fhandle, lpad('B.CORNER.Y',4,' '));"),
            QStringLiteral("  UTL_FILE.PUT(fhandle, rpad('NAME',10,' '));"),
        }));
    const QStringList data = between(QStringLiteral("  FOR rec_exp IN cur_exp LOOP"),
        QStringLiteral("    UTL_FILE.PUT_LINE(fhandle, '');"));
    ASSERT_FALSE(data.isEmpty());
    // mid(1) skips the loop's first line, which is the ROWID's. Numbers pass through to_char and
    // nvl, text through nvl only, so a null is written as blanks of the column's width.
    EXPECT_EQ(data.mid(1),
        QStringList({
            QStringLiteral("    UTL_FILE.PUT(fhandle, lpad(nvl(to_char(rec_exp.ID),' '),5,' '));"),
            QStringLiteral("    UTL_FILE.PUT(fhandle, lpad(nvl(to_char(rec_exp.P.X),' '),4,' '));"),
            QStringLiteral("    UTL_FILE.PUT(fhandle, lpad(nvl(to_char(rec_exp.P.Y),' '),4,' '));"),
            QStringLiteral("    UTL_FILE.PUT(fhandle, rpad(nvl(rec_exp.B.LABEL,' '),8,' '));"),
            QStringLiteral(
                "    UTL_FILE.PUT(fhandle, lpad(nvl(to_char(rec_exp.B.CORNER.X),' '),4,' '));"),
            QStringLiteral(
                "    UTL_FILE.PUT(fhandle, lpad(nvl(to_char(rec_exp.B.CORNER.Y),' '),4,' '));"),
            QStringLiteral("    UTL_FILE.PUT(fhandle, rpad(nvl(rec_exp.NAME,' '),10,' '));"),
        }));
    // The attributes' paths compile (the ROWID column's name is no concern of this test).
    const QStringList compiled = { QStringLiteral("select s.* from export_shapes_t s") };
    // This check uses a select without the ROWID and looks only at user_errors for EXP_T after
    // each format.
    for (quint8 format = 0; format < 4; ++format) {
        QStringList text = generate(format, true, compiled);
        ASSERT_EQ(text.last(), QStringLiteral("/"));
        text.removeLast();
        TOracleQuery create;
        create.SetSession(session.get());
        for (const QString &line : text)
            create.SQL().Add(line);
        ASSERT_NO_THROW(create.Execute()) << int(format);
        EXPECT_EQ(ScalarText(*session,
                      QStringLiteral("select count(*) from user_errors where name = 'EXP_T'")),
            QStringLiteral("0"))
            << int(format);
    }
    // The table is dropped again; the two types stay in the schema.
    RunSqlIgnoringErrors(*session, QStringLiteral("drop table export_shapes_t"));
}
