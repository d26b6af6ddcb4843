// The record navigator over a dataset of the stand-in: which buttons are enabled where, moving,
// deleting after the question, and errors shown rather than thrown.
#include "dbcontrols/DBNavigator.h"

#include "classlib/DataSource.h"
#include "classlib/Field.h"
#include "common/ScriptedScreensTest.h"
#include "common/StandinSession.h"
#include "oracle_data/OracleDataSet.h"

#include <QToolButton>

#include <memory>

namespace qd::test {
namespace {

// Each test gets a DEMO logon and a dataset wired to the navigator through a data source;
// questions, messages and error boxes land in the inherited script lists.
class DBNavigatorTest : public ScriptedScreensTest {
protected:
    void SetUp() override
    {
        ScriptedScreensTest::SetUp();
        session = LogOnDemo();
        dataSet = std::make_unique<TOracleDataSet>();
        dataSet->SetSession(session.get());
        source.SetDataSet(dataSet.get());
        navigator.SetDataSource(&source);
    }
    // The navigator and source are unhooked before the dataset is destroyed because, as members,
    // they outlive TearDown and would otherwise keep pointing at the deleted dataset.
    void TearDown() override
    {
        navigator.SetDataSource(nullptr);
        source.SetDataSet(nullptr);
        dataSet.reset();
        LogOffQuietly(session);
        ScriptedScreensTest::TearDown();
    }

    void open(const QString &sql, bool readOnly)
    {
        dataSet->SetReadOnly(readOnly);
        dataSet->SetSQLText(sql);
        dataSet->Open();
    }

    // One character per button in TNavigateBtn order, '1' when enabled, so "001111100" reads: on
    // the first record only next, last, insert, delete and edit are usable.
    QString enabled() const
    {
        QString states;
        for (int i = 0; i < NavigateBtnCount; ++i)
            states += navigator.Button(TNavigateBtn(i))->isEnabled() ? u'1' : u'0';
        return states;
    }

    std::unique_ptr<TOracleSession> session;
    std::unique_ptr<TOracleDataSet> dataSet;
    TDataSource source;
    TDBNavigator navigator;
};

TEST_F(DBNavigatorTest, ButtonsFollowTheDataSet)
{
    // Order: first, prior, next, last, insert, delete, edit, post, cancel.
    EXPECT_EQ(enabled(), QStringLiteral("000000000"));
    open(QStringLiteral("select rowid, dept.* from dept order by deptno"), false);
    EXPECT_EQ(enabled(), QStringLiteral("001111100"));
    navigator.BtnClick(nbNext);
    EXPECT_EQ(dataSet->RecNo(), 2);
    EXPECT_EQ(enabled(), QStringLiteral("111111100"));
    navigator.BtnClick(nbLast);
    // At the last record, next and last turn off while first and prior stay on.
    EXPECT_EQ(enabled(), QStringLiteral("110011100"));
    navigator.BtnClick(nbEdit);
    // Editing turns edit itself off and post and cancel on, while moving stays possible.
    EXPECT_EQ(enabled(), QStringLiteral("110011011"));
    navigator.BtnClick(nbCancel);
    EXPECT_EQ(dataSet->State(), dsBrowse);
    navigator.BtnClick(nbFirst);
    EXPECT_EQ(dataSet->RecNo(), 1);

    dataSet->Close();
    // Opened read-only and without rowid, only next and last are enabled; insert, delete and edit
    // stay off.
    open(QStringLiteral("select * from dept"), true);
    EXPECT_EQ(enabled(), QStringLiteral("001100000"));
    dataSet->Close();
    EXPECT_EQ(enabled(), QStringLiteral("000000000"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DBNavigatorTest, DeleteAsksFirstAndFailuresAreShown)
{
    open(QStringLiteral("select rowid, salgrade.* from salgrade order by grade"), false);
    // The delete question gets the scripted Cancel, so the record stays and the count is still
    // three.
    answers = { mrCancel };
    navigator.BtnClick(nbDelete);
    EXPECT_EQ(questions, QStringList { QStringLiteral("Delete record?") });
    EXPECT_EQ(dataSet->RecordCount(), 3);
    // With Ok the delete goes through, leaving two of the three rows.
    answers = { mrOk };
    navigator.BtnClick(nbDelete);
    EXPECT_EQ(dataSet->RecordCount(), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

    // A post the dataset refuses (a name is required) is told, not thrown, and the edit stays.
    dataSet->Close();
    open(QStringLiteral("select rowid, dept.* from dept order by deptno"), false);
    navigator.BtnClick(nbEdit);
    ASSERT_EQ(dataSet->State(), dsEdit) << messages.join(u'|').toStdString();
    // Clearing DNAME makes the post fail; the failure reaches messages through a screen hook
    // rather than escaping BtnClick.
    dataSet->FieldByName(QStringLiteral("DNAME"))->Clear();
    navigator.BtnClick(nbPost);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("DNAME"))) << messages[0].toStdString();
    EXPECT_EQ(dataSet->State(), dsEdit);
    EXPECT_TRUE(navigator.Button(nbPost)->isEnabled());
    navigator.BtnClick(nbCancel);
    EXPECT_EQ(dataSet->State(), dsBrowse);
}

} // namespace
} // namespace qd::test
