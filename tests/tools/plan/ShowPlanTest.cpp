// The explain-plan window: what it shows for a statement, a plan and a cost.

#include "tools/plan/ShowPlan.h"
#include "editor/CodeMemo.h"
#include "editor/CodeMemoViews.h"
#include "editor/SQLEditor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace qd;

TEST(ShowPlanTest, ShowsTheStatementThePlanAndTheCost)
{
    // QPointer goes null once the window is deleted, which lets the end of the test check that
    // closing frees it.
    QPointer<TShowPlan> window
        = new TShowPlan(nullptr, { QStringLiteral("select *"), QStringLiteral("  from emp") },
            { QStringLiteral(" Order Execution Plan"), QStringLiteral(" ----- --------------") },
            QStringLiteral("3"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Explain Plan - [cost: 3]"));
    // The label puts two spaces after "Cost:", while the title uses "cost: " with one.
    EXPECT_EQ(window->CostLabel()->text(), QStringLiteral("Cost:  3"));
    EXPECT_EQ(window->SQLMemo()->Lines().Count(), 2);
    EXPECT_EQ(window->PlanMemo()->Lines().Get(1), QStringLiteral(" ----- --------------"));
    EXPECT_TRUE(window->SQLMemo()->ReadOnly());
    EXPECT_TRUE(window->PlanMemo()->ReadOnly());
    EXPECT_EQ(window->HelpKeyword(), QStringLiteral("explain_plan_output_window"));
    // Closing frees it.
    window->close();
    // Without an event loop, deleteLater on close runs only when the deferred deletions are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(ShowPlanTest, AnEmptyCostIsUnavailableAndWindowsStandAlone)
{
    // An empty cost string is shown as "unavailable", both in the title and in the label.
    auto *first = new TShowPlan(nullptr, {}, {}, QString());
    auto *second = new TShowPlan(nullptr, {}, {}, QStringLiteral("7"));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Explain Plan - [cost: unavailable]"));
    EXPECT_EQ(first->CostLabel()->text(), QStringLiteral("Cost:  unavailable"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Explain Plan - [cost: 7]"));
    // Both windows have no parent, so deleting one leaves the other visible.
    delete first;
    EXPECT_TRUE(second->isVisible());
    delete second;
}

// The statement pane is a SQL editor like every SQL pane of the program: SQL colours, and its
// find and go-to-line commands on the read-only text.
TEST(ShowPlanTest, TheStatementPaneIsASQLEditor)
{
    QPointer<TShowPlan> window = new TShowPlan(nullptr,
        { QStringLiteral("select ename -- who"), QStringLiteral("  from emp"),
            QStringLiteral(" where sal > 1000") },
        {}, QStringLiteral("3"));
    TSQLEditor *sql = window->SQLMemo();
    ASSERT_NE(qobject_cast<TSQLEditor *>(sql), nullptr);
    EXPECT_GE(sql->SQLHighlighter().Keywords().IndexOf(QStringLiteral("SELECT")), 0);
    EXPECT_TRUE(sql->ReadOnly());
    EXPECT_TRUE(sql->GotoParagraphs());
    ASSERT_TRUE(sql->GotoPosition(QStringLiteral("3:2")));
    EXPECT_EQ(sql->GetCaretParagraph(), 2);
    sql->SetSelStart(0);
    // With these flags, searching for "EMP" selects the "emp" of the second line.
    EXPECT_TRUE(sql->FindText(QStringLiteral("EMP"), true, false, true, false));
    EXPECT_EQ(sql->CodeDocument::GetSelText(), QStringLiteral("emp"));
    // Read-only: the comment command changes nothing.
    sql->CommentSelection();
    EXPECT_EQ(sql->Lines().Get(1), QStringLiteral("  from emp"));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}
