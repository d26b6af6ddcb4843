// The FTP logon form over the saved accounts, the simple connect form, the overwrite question
// and the banner.
#include "tools/ftp/FtpConnectForm.h"
#include "tools/ftp/FtpSmallForms.h"

#include "common/ScriptedScreensTest.h"
#include "ftp/Ftp.h"
#include "ftp/ScriptedFtpServer.h"
#include "shell/AccountList.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace qd {
namespace {

// Returns an empty array when the file cannot be opened, so a missing account file shows up as
// empty bytes, which the security test rejects before it compares anything.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Top-level captions with their children, "top: a, b".
QStringList TreeText(const QTreeWidget *tree)
{
    // Builds one string per top-level item, for example "FILES.EXAMPLE: joe, ann". A group with no
    // children still gives "caption: ", so an empty group changes the comparison.
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = tree->topLevelItem(i);
        QStringList children;
        for (int c = 0; c < top->childCount(); ++c)
            children << top->child(c)->text(0);
        rows << top->text(0) + QStringLiteral(": ") + children.join(QStringLiteral(", "));
    }
    return rows;
}

// Returns the first top-level item whose caption matches, or nullptr. The tests call members on
// the result without checking, so a caption that is not there crashes the test instead of failing
// it.
QTreeWidgetItem *TopNamed(QTreeWidget *tree, const QString &caption)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == caption)
            return tree->topLevelItem(i);
    return nullptr;
}

// Each test gets a fresh account list with one ORA account and three FTP accounts. Two FTP
// accounts share FILES.EXAMPLE, and one user, joe, appears on two servers, so grouping by location
// and grouping by user give different trees.
class FtpConnectFormTest : public test::ScriptedScreensTest {
protected:
    // Names the forms look up are answered here, never by the network.
    test::TableResolver resolver;
    TAccountList accounts;
    TMFtp ftp;
    QString accountFile;
    // The form reads this through the hook set in Form() when it closes, so a test can change it
    // before building the form.
    bool security = false;

    void SetUp() override
    {
        ScriptedScreensTest::SetUp();
        // The reread in the security test uses the same key; the file can only be loaded back with
        // it.
        accounts.SetKey(QStringLiteral("secret"));
        accounts.AddAccount(QStringLiteral("ORA"), QStringLiteral("scott"), QStringLiteral("tiger"),
            QStringLiteral("DEMO"), QStringLiteral("N"));
        accounts.AddAccount(QStringLiteral("FTP"), QStringLiteral("joe"), QStringLiteral("pw1"),
            QStringLiteral("FILES.EXAMPLE"), QStringLiteral("P"));
        accounts.AddAccount(QStringLiteral("FTP"), QStringLiteral("ann"), QStringLiteral("pw2"),
            QStringLiteral("FILES.EXAMPLE"), QStringLiteral("A"));
        accounts.AddAccount(QStringLiteral("FTP"), QStringLiteral("joe"), QStringLiteral("pw3"),
            QStringLiteral("MIRROR.EXAMPLE"), QStringLiteral(" "));
        // Kept in the program directory. The form is given this same path, so a save on close
        // writes over the file saved here.
        accountFile = QDir(test::programDirectory()).filePath(QStringLiteral("accounts.dat"));
        // Written afresh: a save keeps what the file already holds.
        QFile::remove(accountFile);
        accounts.SaveAccounts(accountFile);
        ftp.Retries = 0;
        ftp.Cache = false;
        ftp.SetNoopInterval(0);
    }

    // The hook captures this, so the form sees the fixture's current security flag rather than a
    // copy. It is set before Setup so it is already in place when Setup runs.
    std::unique_ptr<TfrmFTPConnect> Form()
    {
        auto form = std::make_unique<TfrmFTPConnect>();
        form->SecurityActive = [this] { return security; };
        form->Setup(&ftp, &accounts, accountFile);
        return form;
    }
};

TEST_F(FtpConnectFormTest, AccountsGroupByLocationOrUserAndKeepExpandedGroups)
{
    auto form = Form();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("FTP Logon"));
    EXPECT_TRUE(form->rbByLocation->isChecked());
    EXPECT_TRUE(form->rbActive->isChecked()); // the component is not passive
    EXPECT_EQ(TreeText(form->tvwPrevLogon),
        (QStringList { "FILES.EXAMPLE: joe, ann", "MIRROR.EXAMPLE: joe" }));
    // Expands a location group so the test can check whether that state survives a change of
    // grouping.
    TopNamed(form->tvwPrevLogon, QStringLiteral("FILES.EXAMPLE"))->setExpanded(true);

    form->rbByUsername->setChecked(true);
    EXPECT_EQ(TreeText(form->tvwPrevLogon),
        (QStringList { "joe: FILES.EXAMPLE, MIRROR.EXAMPLE", "ann: FILES.EXAMPLE" }));
    TopNamed(form->tvwPrevLogon, QStringLiteral("joe"))->setExpanded(true);

    // Back by location: "FILES.EXAMPLE" was expanded before, but only "joe" was open when the
    // grouping changed, and no location has that caption.
    form->rbByLocation->setChecked(true);
    EXPECT_FALSE(TopNamed(form->tvwPrevLogon, QStringLiteral("FILES.EXAMPLE"))->isExpanded());
    // FillTree rebuilds the tree in the same grouping. The group open before the rebuild stays
    // open, and the other stays closed.
    TopNamed(form->tvwPrevLogon, QStringLiteral("MIRROR.EXAMPLE"))->setExpanded(true);
    form->FillTree();
    EXPECT_TRUE(TopNamed(form->tvwPrevLogon, QStringLiteral("MIRROR.EXAMPLE"))->isExpanded());
    EXPECT_FALSE(TopNamed(form->tvwPrevLogon, QStringLiteral("FILES.EXAMPLE"))->isExpanded());
}

TEST_F(FtpConnectFormTest, SelectingAnAccountShowsItAndItsMode)
{
    auto form = Form();
    QTreeWidgetItem *files = TopNamed(form->tvwPrevLogon, QStringLiteral("FILES.EXAMPLE"));
    // Picking joe on FILES.EXAMPLE fills the three fields. It also sets the mode radios from the
    // account's letter: "P" gives passive, and "A" (the next child) gives active.
    form->tvwPrevLogon->setCurrentItem(files->child(0));
    EXPECT_EQ(form->edt_username->text(), QStringLiteral("joe"));
    EXPECT_EQ(form->edt_password->text(), QStringLiteral("pw1"));
    EXPECT_EQ(form->edt_Server->text(), QStringLiteral("FILES.EXAMPLE"));
    EXPECT_TRUE(form->rbPassive->isChecked());
    EXPECT_TRUE(form->btn_prevLogon->isEnabled());
    EXPECT_TRUE(form->btn_newLogon->isEnabled());
    form->tvwPrevLogon->setCurrentItem(files->child(1));
    EXPECT_TRUE(form->rbActive->isChecked());
    form->tvwPrevLogon->setCurrentItem(
        TopNamed(form->tvwPrevLogon, QStringLiteral("MIRROR.EXAMPLE"))->child(0));
    EXPECT_TRUE(form->rbActive->isChecked()); // a blank letter is not passive
}

TEST_F(FtpConnectFormTest, DeleteAsksForAnAccountAndDoesNothingForAGroup)
{
    auto form = Form();
    QTreeWidgetItem *files = TopNamed(form->tvwPrevLogon, QStringLiteral("FILES.EXAMPLE"));
    // A group item is selected, so the delete asks nothing and removes nothing.
    form->tvwPrevLogon->setCurrentItem(files);
    form->btnPrevDeleteClick();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(accounts.GetCount(QStringLiteral("FTP")), 3);

    form->tvwPrevLogon->setCurrentItem(files->child(1)); // ann
    // Answers are used in order, one per question; cancel leaves all three FTP accounts.
    answers = { mrCancel };
    form->btnPrevDeleteClick();
    EXPECT_EQ(accounts.GetCount(QStringLiteral("FTP")), 3);
    answers = { mrOk };
    form->tvwPrevLogon->setCurrentItem(
        TopNamed(form->tvwPrevLogon, QStringLiteral("FILES.EXAMPLE"))->child(1));
    form->btnPrevDeleteClick();
    // Exactly two questions were asked, one for each account delete; the group delete added none.
    EXPECT_EQ(questions,
        (QStringList {
            "Delete the current FTP Account entry?", "Delete the current FTP Account entry?" }));
    EXPECT_EQ(TreeText(form->tvwPrevLogon),
        (QStringList { "FILES.EXAMPLE: joe", "MIRROR.EXAMPLE: joe" }));

    answers = { mrOk };
    // Clear removes every FTP account, both from the list and from the tree, but leaves accounts
    // of other groups.
    form->btnPrevClearClick();
    EXPECT_EQ(questions.last(), QStringLiteral("Clear the FTP Account List?"));
    EXPECT_EQ(accounts.GetCount(QStringLiteral("FTP")), 0);
    EXPECT_EQ(form->tvwPrevLogon->topLevelItemCount(), 0);
    EXPECT_EQ(accounts.GetCount(QStringLiteral("ORA")), 1); // other groups stay
}

TEST_F(FtpConnectFormTest, TheAccountFileIsWrittenOnCloseOnlyUnderSecurity)
{
    // The file written in SetUp is the baseline a close without security must leave untouched.
    const QByteArray before = FileBytes(accountFile);
    ASSERT_FALSE(before.isEmpty());
    {
        auto form = Form();
        answers = { mrOk };
        // The clear empties the FTP accounts in the shared in-memory list. Closing without
        // security must not write that to disk.
        form->btnPrevClearClick();
        form->reject();
    }
    EXPECT_EQ(FileBytes(accountFile), before);

    security = true;
    // This form shares the list emptied above, so with security on, the close writes zero FTP
    // accounts while keeping the ORA one.
    auto form = Form();
    form->reject();
    TAccountList reread;
    reread.SetKey(QStringLiteral("secret"));
    reread.LoadAccounts(accountFile);
    EXPECT_EQ(reread.GetCount(QStringLiteral("FTP")), 0);
    EXPECT_EQ(reread.GetCount(QStringLiteral("ORA")), 1);
}

TEST_F(FtpConnectFormTest, NewLogonConnectsAndSavesTheAccount)
{
    test::ScriptedFtpServer server;
    auto form = Form();
    form->show();
    EXPECT_FALSE(form->chkDoNotSave->isChecked());
    EXPECT_EQ(form->edt_username->maxLength(), 60);
    EXPECT_EQ(form->edt_password->maxLength(), 60);
    // Seventy typed characters are cut to the 60-character limit.
    QTest::keyClicks(form->edt_username, QString(70, u'u'));
    EXPECT_EQ(form->edt_username->text().size(), 60);
    form->edt_username->setText(QStringLiteral("joe"));
    // A username alone is not enough; the button needs a password and a server too.
    EXPECT_FALSE(form->btn_newLogon->isEnabled());
    form->edt_password->setText(QStringLiteral("pw"));
    // The server's port comes with its name, and the saved account keeps it.
    const QString serverText = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    form->edt_Server->setText(serverText);
    EXPECT_TRUE(form->btn_newLogon->isEnabled());
    form->rbPassive->setChecked(true);
    form->btn_newLogon->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(ftp.Passive);
    EXPECT_EQ(ftp.Server(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ftp.Port(), server.Port());
    // The logon runs on after the dialog closes, so the test waits up to a minute for the server
    // to receive the USER command.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return server.Commands.contains(QStringLiteral("USER joe")); }, 60000));
    // The saved account keeps the full server text with its port, and its mode letter is "P" from
    // the passive radio.
    const int index
        = accounts.FindAccount(QStringLiteral("FTP"), QStringLiteral("joe"), serverText, true);
    ASSERT_GE(index, 0);
    TAccountRec rec;
    accounts.GetAccount(QStringLiteral("FTP"), index, rec);
    EXPECT_EQ(rec.Password, QStringLiteral("pw"));
    EXPECT_EQ(rec.Mode, QStringLiteral("P"));
}

TEST_F(FtpConnectFormTest, ASavedAccountLogsOnAndDoNotSaveKeepsTheList)
{
    test::ScriptedFtpServer server;
    const QString serverText = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    accounts.AddAccount(QStringLiteral("FTP"), QStringLiteral("kim"), QStringLiteral("pw4"),
        serverText, QStringLiteral("A"));
    auto form = Form();
    // A group is no account to log on with.
    form->tvwPrevLogon->setCurrentItem(TopNamed(form->tvwPrevLogon, serverText));
    // With a group selected the logon does nothing, and the dialog result stays 0.
    form->btn_prevLogonClick();
    EXPECT_EQ(form->result(), 0);
    form->tvwPrevLogon->setCurrentItem(TopNamed(form->tvwPrevLogon, serverText)->child(0));
    form->btn_prevLogonClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(ftp.Username, QStringLiteral("kim"));
    EXPECT_EQ(ftp.Password, QStringLiteral("pw4"));
    EXPECT_EQ(ftp.Port(), server.Port());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return server.Commands.contains(QStringLiteral("PASS pw4")); }, 60000));

    // A second form on the same list checks that "do not save" leaves the FTP account count
    // unchanged.
    auto second = Form();
    second->chkDoNotSave->setChecked(true);
    second->edt_username->setText(QStringLiteral("new"));
    second->edt_password->setText(QStringLiteral("x"));
    second->edt_Server->setText(QStringLiteral("other.example"));
    const int before = accounts.GetCount(QStringLiteral("FTP"));
    second->btn_newLogonClick();
    EXPECT_EQ(accounts.GetCount(QStringLiteral("FTP")), before);
}

TEST_F(FtpConnectFormTest, AServerTextWithABadPortIsSaidAndStartsNothing)
{
    // The cases are a zero port, a port above 65535, a port that is not a number, an unclosed
    // bracket and an empty port. Each must give exactly one message that quotes the text, save no
    // account, and leave no lookup or socket open.
    for (const char *text : { "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:x", "[::1", "host:" }) {
        SCOPED_TRACE(text);
        messages.clear();
        auto form = Form();
        form->edt_username->setText(QStringLiteral("joe"));
        form->edt_password->setText(QStringLiteral("pw"));
        form->edt_Server->setText(QString::fromLatin1(text));
        const int before = accounts.GetCount(QStringLiteral("FTP"));
        form->btn_newLogonClick();
        EXPECT_NE(form->result(), QDialog::Accepted);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains(QString::fromLatin1(text)));
        EXPECT_EQ(accounts.GetCount(QStringLiteral("FTP")), before);
        EXPECT_FALSE(ftp.LookupPending());
        EXPECT_EQ(ftp.Socket(), -1);
    }
}

TEST(FtpSmallFormsTest, SimpleConnectNeedsAServer)
{
    test::ScriptedFtpServer server;
    TMFtp ftp;
    ftp.Retries = 0;
    ftp.SetNoopInterval(0);
    ftp.Username = QStringLiteral("joe");
    ftp.Passive = true;
    // The form takes its username and passive mode from the component, as the next checks show.
    TfrmFTPConnectSimple form(nullptr, &ftp);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Connect to ..."));
    EXPECT_EQ(form.edtUsername->text(), QStringLiteral("joe"));
    EXPECT_TRUE(form.rbPassive->isChecked());
    EXPECT_FALSE(form.btnConnect->isEnabled());
    // A server of spaces counts as empty, so connect stays disabled.
    form.edtServer->setText(QStringLiteral("   "));
    EXPECT_FALSE(form.btnConnect->isEnabled());
    // Spaces around the server text are accepted, and its port still reaches the component.
    form.edtServer->setText(QStringLiteral(" 127.0.0.1:%1 ").arg(server.Port()));
    form.edtPassword->setText(QStringLiteral("pw"));
    form.rbActive->setChecked(true);
    ASSERT_TRUE(form.btnConnect->isEnabled());
    form.btnConnect->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ftp.Port(), server.Port());
    // Choosing the active radio before connecting clears the component's passive flag.
    EXPECT_FALSE(ftp.Passive);
    EXPECT_EQ(ftp.Password, QStringLiteral("pw"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return server.Commands.contains(QStringLiteral("USER joe")); }, 60000));
}

TEST(FtpSmallFormsTest, ConfirmAnswersByItsButtons)
{
    // Each button maps to a modal result: resume to retry, overwrite to ok, and both cancel and
    // Escape to cancel.
    const struct {
        const char *button;
        int result;
    } cases[] = { { "resume", mrRetry }, { "overwrite", mrOk }, { "cancel", mrCancel },
        { "escape", mrCancel } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        TfrmFTPConfirm form;
        form.lblQuestion->setText(QStringLiteral("Overwrite local file <b>a</b>?"));
        // The label is plain text, so the markup in the question is shown as written, not
        // rendered.
        EXPECT_EQ(form.lblQuestion->textFormat(), Qt::PlainText);
        // The single shot fires inside exec's own event loop, after the dialog is running, so the
        // click or key press ends that loop with its result.
        QTimer::singleShot(0, &form, [&] {
            const QString which = QLatin1String(c.button);
            if (which == QLatin1String("resume"))
                form.btnResume->click();
            else if (which == QLatin1String("overwrite"))
                form.btnOverwrite->click();
            else if (which == QLatin1String("cancel"))
                form.btnCancel->click();
            else
                QTest::keyClick(&form, Qt::Key_Escape);
        });
        EXPECT_EQ(form.exec(), c.result);
    }
}

TEST(FtpSmallFormsTest, TheBannerShowsTheReplyAsTextAndFreesItself)
{
    QPointer<TfrmFTPBanner> banner = new TfrmFTPBanner(
        nullptr, { QStringLiteral("220-Welcome <b>all</b>"), QStringLiteral("220 ready") });
    banner->show();
    EXPECT_EQ(banner->windowTitle(), QStringLiteral("FTP Banner"));
    // The reply lines are joined with newlines, and the markup in them stays literal text.
    EXPECT_EQ(banner->Banner->toPlainText(), QStringLiteral("220-Welcome <b>all</b>\n220 ready"));
    EXPECT_TRUE(banner->Banner->isReadOnly());
    banner->btnClose->click();
    // Closing only schedules the delete. Sending the deferred-delete events runs it, and the
    // QPointer then becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(banner.isNull());
}

} // namespace
} // namespace qd
