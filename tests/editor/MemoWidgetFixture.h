#pragma once

// A shown, focused code memo that draws at once, for tests that drive it with real key and mouse
// events under the offscreen platform.

#include "editor/CodeMemo.h"

#include <QApplication>
#include <QFont>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qd::test {

class MemoWidgetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        memo = std::make_unique<TCodeMemo>();
        memo->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        memo->SetUpdateMode(umImmediate);
        memo->resize(400, 200);
        memo->show();
        QApplication::setActiveWindow(memo.get());
        memo->setFocus();
    }

    // Replaces the text with no undo history of doing so; the caret ends at position 0.
    void setText(const QString &text)
    {
        memo->SetTextBuf(text);
        memo->ClearUndo();
        memo->SetSelStart(0);
    }

    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(memo.get(), Qt::Key(k), mods);
    }

    std::unique_ptr<TCodeMemo> memo;
};

} // namespace qd::test
