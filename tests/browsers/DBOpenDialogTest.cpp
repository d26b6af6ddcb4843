// The object picker against the stand-in's DEMO database: its layout, OK, Cancel and double
// clicks, and what Selected holds afterwards.

#include "browsers/DBOpenDialog.h"
#include "browsers/DBNavTreeView.h"
#include "common/ScriptedScreensTest.h"
#include "oracle/OracleError.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace qd::test {
namespace {

// Fixture for the object picker: SetUp gives it a DEMO logon and an object mask, and each test
// drives one or more Execute calls through the execute helper.
class ObjectPickerTest : public ScriptedScreensTest {
protected:
    void SetUp() override
    {
        ScriptedScreensTest::SetUp();
        picker.SetUsername(QStringLiteral("DEMO"));
        picker.SetPassword(QStringLiteral("DEMO"));
        picker.SetInstance(QStringLiteral("DEMO"));
        // The mask ORs the table and package bits, and the tests look for objects only under the
        // Tables and Packages folders.
        picker.SetObjects(OracleObjectBit(ooTable) | OracleObjectBit(ooPackage));
    }

    // Runs Execute; once the dialog shows with its tree read, act runs on it (once).
    bool execute(const std::function<void(TDBOpenDialogForm &form)> &act)
    {
        bool acted = false;
        // The timer starts before Execute, so its checks run while Execute is still showing the
        // dialog, and act can press buttons from inside that call.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TDBOpenDialogForm *form = picker.Form();
            // Waits until the form exists and is visible, no tree reads are running, and at least
            // one top-level node exists. The acted flag stops act from running again on later
            // ticks.
            if (acted || !form || !form->isVisible() || form->dnOpen()->RunningReads() > 0
                || form->dnOpen()->topLevelItemCount() == 0)
                return;
            acted = true;
            act(*form);
        });
        poll.start();
        const bool result = picker.Execute();
        // Fails the test if the dialog closed before the tree was ever ready for act.
        EXPECT_TRUE(acted);
        return result;
    }

    // Walks the path one level at a time, matching column 0 text and taking the first match. For
    // example, {"DEMO", "Tables", "EMP"} goes from the top-level DEMO to its Tables child, then to
    // EMP. A missing step or an empty path returns nullptr.
    static QTreeWidgetItem *find(TDBNavTreeView *tree, const QStringList &path)
    {
        QTreeWidgetItem *node = nullptr;
        for (const QString &text : path) {
            QTreeWidgetItem *next = nullptr;
            const int count = node ? node->childCount() : tree->topLevelItemCount();
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem *candidate = node ? node->child(i) : tree->topLevelItem(i);
                if (candidate->text(0) == text)
                    next = candidate;
            }
            if (!next)
                return nullptr;
            node = next;
        }
        return node;
    }

    static void doubleClick(TDBNavTreeView *tree, QTreeWidgetItem *node)
    {
        // Scrolling first keeps the item's rect inside the viewport, so the centre point lands on
        // the item.
        tree->scrollToItem(node);
        const QPoint at = tree->visualItemRect(node).center();
        // A single click first makes the item current, then the double click acts on it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    TDBOpenDialog picker;
};

TEST_F(ObjectPickerTest, OkOnATableGivesItsKindOwnerAndName)
{
    const bool chosen = execute([](TDBOpenDialogForm &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Open"));
        EXPECT_EQ(form.size(), QSize(316, 300));
        EXPECT_EQ(form.pnlLeft()->width(), 226);
        EXPECT_EQ(form.btnOK()->text(), QStringLiteral("OK"));
        EXPECT_EQ(form.btnCancel()->text(), QStringLiteral("Cancel"));
        EXPECT_FALSE(form.dnOpen()->ShowSubItems());
        EXPECT_FALSE(form.dnOpen()->AutoConnect());
        QTreeWidgetItem *emp = find(form.dnOpen(), { "DEMO", "Tables", "EMP" });
        ASSERT_NE(emp, nullptr);
        form.dnOpen()->setCurrentItem(emp);
        form.btnOK()->click();
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(picker.Selected().ObjectType, ooTable);
    EXPECT_EQ(picker.Selected().ObjectOwner, QStringLiteral("DEMO"));
    EXPECT_EQ(picker.Selected().ObjectName, QStringLiteral("EMP"));
    // Form is null once Execute has returned.
    EXPECT_EQ(picker.Form(), nullptr);
    // The fixture's messages list stays empty, so the picker reported nothing during the run.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ObjectPickerTest, CancelAndAnOkWithoutAnObjectKeepSelected)
{
    // This first run stores EMP_API as Selected, and the later runs must leave it unchanged.
    ASSERT_TRUE(execute([](TDBOpenDialogForm &form) {
        form.dnOpen()->setCurrentItem(find(form.dnOpen(), { "DEMO", "Packages", "EMP_API" }));
        form.btnOK()->click();
    }));
    ASSERT_EQ(picker.Selected().ObjectName, QStringLiteral("EMP_API"));

    EXPECT_FALSE(execute([](TDBOpenDialogForm &form) {
        form.dnOpen()->setCurrentItem(find(form.dnOpen(), { "DEMO", "Tables", "DEPT" }));
        form.btnCancel()->click();
    }));
    EXPECT_FALSE(execute([](TDBOpenDialogForm &form) {
        form.dnOpen()->setCurrentItem(find(form.dnOpen(), { "DEMO", "Tables", "DEPT" }));
        // reject closes the dialog the same way Cancel does, and Execute returns false.
        form.reject();
    }));
    // OK on an owner names no object.
    EXPECT_FALSE(execute([](TDBOpenDialogForm &form) {
        form.dnOpen()->setCurrentItem(find(form.dnOpen(), { "DEMO" }));
        form.btnOK()->click();
    }));
    EXPECT_EQ(picker.Selected().ObjectName, QStringLiteral("EMP_API"));
    EXPECT_EQ(picker.Selected().ObjectType, ooPackage);
}

TEST_F(ObjectPickerTest, ADoubleClickClosesOnlyOnAnObject)
{
    const bool chosen = execute([](TDBOpenDialogForm &form) {
        TDBNavTreeView *tree = form.dnOpen();
        for (const QStringList &path :
            { QStringList { "DEMO" }, QStringList { "DEMO", "Tables" } }) {
            QTreeWidgetItem *node = find(tree, path);
            ASSERT_NE(node, nullptr);
            doubleClick(tree, node);
            // The path is streamed so that a failure names the node that closed the dialog.
            EXPECT_TRUE(form.isVisible()) << path.join(u'/').toStdString();
        }
        QTreeWidgetItem *tables = find(tree, { "DEMO", "Tables" });
        // The double clicks above may have left the folder collapsed, so it is expanded before
        // DEPT's row is clicked.
        tables->setExpanded(true);
        doubleClick(tree, find(tree, { "DEMO", "Tables", "DEPT" }));
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(picker.Selected().ObjectName, QStringLiteral("DEPT"));
    EXPECT_EQ(picker.Selected().ObjectType, ooTable);
}

TEST_F(ObjectPickerTest, AFailedLogonRaisesBeforeTheDialogShows)
{
    picker.SetPassword(QStringLiteral("wrong"));
    // The logon fails inside Execute, so no form is created and Selected keeps its empty name.
    EXPECT_THROW(picker.Execute(), EOracleError);
    EXPECT_EQ(picker.Form(), nullptr);
    EXPECT_TRUE(picker.Selected().ObjectName.isEmpty());
}

} // namespace
} // namespace qd::test
