// The wizard editor's text pane: a SQL editor that reads and writes its text as lines.
#include "tools/wizard/WizardTextEditor.h"

#include "editor/SQLEditor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qd;

TEST(WizardTextEditorTest, IsASQLEditorWithItsCommands)
{
    WizardTextEditor pane;
    TSQLEditor *editor = pane.memo();
    ASSERT_NE(qobject_cast<TSQLEditor *>(editor), nullptr);
    pane.addKeywords({ QStringLiteral("SELECT"), QStringLiteral("FROM") });
    EXPECT_GE(editor->SQLHighlighter().Keywords().IndexOf(QStringLiteral("FROM")), 0);

    QSignalSpy changed(&pane, &WizardTextEditor::textChanged);
    pane.setLines({ QStringLiteral("select 1"), QStringLiteral("from dual") });
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(editor->CanUndo());

    // Comment and uncomment act on whole lines, as one change each.
    editor->SelectAll();
    editor->CommentSelection();
    EXPECT_EQ(
        pane.lines(), QStringList({ QStringLiteral("--select 1"), QStringLiteral("--from dual") }));
    EXPECT_GE(changed.count(), 1);
    editor->Undo();
    EXPECT_EQ(
        pane.lines(), QStringList({ QStringLiteral("select 1"), QStringLiteral("from dual") }));

    // Go to Line counts the lines that lines() returns.
    EXPECT_TRUE(editor->GotoParagraphs());
    ASSERT_TRUE(editor->GotoPosition(QStringLiteral("2:6")));
    EXPECT_EQ(editor->GetCaretParagraph(), 1);
    EXPECT_EQ(editor->GetSelStart() - editor->ParagraphStart(1), 5);
    EXPECT_TRUE(editor->FindText(QStringLiteral("dual"), true, false, true, false));
}
