// The text window of long values and descriptions, and the describe column's drag payload.
#include "worksheet/MemoDisplay.h"
#include "editor/CodeEditor.h"
#include "worksheet/DragColumn.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace qd;

// Checks that TMemoDisplay opens visible with its caption and full text in a read-only, unwrapped
// editor, and that its OK button leads to the window deleting itself. Checks that any casing of
// "fixed" picks the system fixed font at 9 points, while any other name leaves the editor on the
// window's font. Round-trips a column name through TDragColumn's MIME payload and checks that
// foreign or null payloads are refused.
TEST(MemoDisplay, ShowsTheWholeTextReadOnlyUnderItsCaption)
{
    QString text;
    // 2000 lines plus a last one with no newline, so the comparison also shows that no line break
    // is added at the end or lost.
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("line ") + QString::number(i) + QStringLiteral(" of a long value\n");
    text += QStringLiteral("last");
    QPointer<TMemoDisplay> display
        = new TMemoDisplay(nullptr, QStringLiteral("CLOB Display"), text, QStringLiteral("Arial"));
    ASSERT_TRUE(display);
    EXPECT_TRUE(display->isVisible());
    EXPECT_EQ(display->windowTitle(), QStringLiteral("CLOB Display"));
    EXPECT_EQ(display->size(), QSize(540, 349));
    // The editor gives its text back with CR LF between the lines.
    EXPECT_EQ(
        display->memDisplay()->Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n")), text);
    EXPECT_TRUE(display->memDisplay()->ReadOnly());
    EXPECT_FALSE(display->memDisplay()->WordWrap());

    // OK closes the window, which frees itself.
    auto *ok = display->findChild<QPushButton *>(QStringLiteral("btnOK"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    ok->click();
    // Closing only schedules the deletion; flushing the DeferredDelete events runs it so the
    // QPointer can be seen to go null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(display.isNull());
}

TEST(MemoDisplay, FixedInAnyCaseSelectsTheFixedFont)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const char *name : { "FIXED", "fixed", "Fixed" }) {
        SCOPED_TRACE(name);
        std::unique_ptr<TMemoDisplay> display(new TMemoDisplay(
            nullptr, QStringLiteral("Memo Display"), QStringLiteral("x"), QLatin1String(name)));
        // Delete-on-close is switched off because the unique_ptr deletes the window at the end of
        // each pass.
        display->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(display->memDisplay()->font().family(), fixed.family());
        EXPECT_EQ(display->memDisplay()->font().pointSize(), 9);
    }
    // "FIXEDSYS" shows that the whole name must match, not a prefix; an empty name also falls back
    // to the window's font.
    for (const char *name : { "Courier New", "", "FIXEDSYS" }) {
        SCOPED_TRACE(name);
        std::unique_ptr<TMemoDisplay> display(new TMemoDisplay(
            nullptr, QStringLiteral("Memo Display"), QStringLiteral("x"), QLatin1String(name)));
        display->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(display->memDisplay()->font(), display->font());
    }
}

TEST(DragColumn, CarriesTheColumnNameUnderItsOwnType)
{
    std::unique_ptr<QMimeData> data(TDragColumn(QStringLiteral("\"Mixed Name\"")).ToMimeData());
    EXPECT_FALSE(data->hasText()); // only the worksheet's editor takes it
    TDragColumn read(QStringLiteral("unchanged"));
    ASSERT_TRUE(read.FromMimeData(data.get()));
    EXPECT_EQ(read.ColumnName, QStringLiteral("\"Mixed Name\""));

    QMimeData other;
    other.setText(QStringLiteral("ENAME"));
    TDragColumn kept(QStringLiteral("unchanged"));
    // A payload without the column type, or none at all, returns false and leaves ColumnName as it
    // was.
    EXPECT_FALSE(kept.FromMimeData(&other));
    EXPECT_FALSE(kept.FromMimeData(nullptr));
    EXPECT_EQ(kept.ColumnName, QStringLiteral("unchanged"));
}
