// The popup description window's rows, size and placement beside the caret, its drag payload,
// and the popup describe of each kind of object against the stand-in.
#include "DescribeTestSupport.h"

#include "browsers/OracleDescribe.h"
#include "browsers/PopupDesc.h"
#include "classlib/StringList.h"
#include "editor/CodeEditor.h"
#include "worksheet/DragColumn.h"
#include "worksheet/MemoDisplay.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qd;
using namespace qd::test;

namespace {

// Builds a TStringList from C strings, keeping their order.
TStringList listOf(std::initializer_list<const char *> items)
{
    TStringList list;
    for (const char *item : items)
        list.Add(QLatin1String(item));
    return list;
}

// A popup of count columns named C0, C1, ... at the given caret position.
std::unique_ptr<TPopupDesc> popupOf(int count, QPoint caret, int lineHeight = 16)
{
    // Odd-indexed columns are marked "Y" in the null list and even ones are blank, so row 1 is the
    // first that shows "Y".
    TStringList names, notNulls, types;
    for (int i = 0; i < count; ++i) {
        names.Add(QStringLiteral("C") + QString::number(i));
        notNulls.Add(i % 2 ? QStringLiteral("Y") : QString());
        types.Add(QStringLiteral("NUMBER"));
    }
    auto popup = std::make_unique<TPopupDesc>(nullptr, names, notNulls, types,
        QStringLiteral("EMP"), QStringLiteral("DEMO"), caret, lineHeight);
    // The unique_ptr owns the popup, so closing it must not also delete it.
    popup->setAttribute(Qt::WA_DeleteOnClose, false);
    return popup;
}

// The primary screen's available geometry is the frame that the flip and size rules are measured
// against.
QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST(PopupDesc, ThreeColumnsGiveTheDesignedSizeBelowAndRightOfAnUpperLeftCaret)
{
    const QRect area = screenArea();
    // A caret 100 by 80 pixels inside the upper-left corner leaves room below and to the right, so
    // nothing flips.
    const QPoint caret = area.topLeft() + QPoint(100, 80);
    const auto popup = popupOf(3, caret, 16);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Popup Describe of DEMO.EMP"));
    // A 20-pixel header, then three rows of 20 pixels, each 1 pixel below the one before.
    EXPECT_EQ(popup->RowTop(), 20 + 3 * 21);
    // For three rows, RowTop is 20 + 63 = 83, and the height is 83 + 35 = 118.
    EXPECT_EQ(popup->size(), QSize(375, popup->RowTop() + 35));
    EXPECT_EQ(popup->height(), 118);
    // Placed 5 pixels right of the caret and one line height plus 5 pixels below it, so the
    // caret's own line stays visible.
    EXPECT_EQ(popup->pos(), caret + QPoint(5, 16 + 5));
    // Above the program's windows only, as a tool window of them.
    EXPECT_FALSE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(popup->windowFlags() & Qt::WindowType_Mask, Qt::Tool);

    // Each row lies under its header panel, with the header's left and width.
    const char *const headers[] = { "pnlColHeader", "pnlNullHeader", "pnlTypeHeader" };
    for (int column = 0; column < 3; ++column) {
        const auto *header = popup->findChild<QLabel *>(QLatin1String(headers[column]));
        ASSERT_TRUE(header);
        for (int row = 0; row < 3; ++row) {
            const QWidget *cell = popup->Cell(row, column);
            ASSERT_TRUE(cell);
            // Row r starts at 21 + r * 21 (21, 42, 63), one pixel below the 20-pixel header or the
            // row before it.
            EXPECT_EQ(cell->geometry(), QRect(header->x(), 21 + row * 21, header->width(), 20));
        }
    }
    // Row 1 has the odd index, so its null cell reads "Y"; row 2's name cell is C2.
    EXPECT_EQ(static_cast<QLabel *>(popup->Cell(1, 1))->text(), QStringLiteral("Y"));
    EXPECT_EQ(static_cast<QLabel *>(popup->Cell(2, 0))->text(), QStringLiteral("C2"));
}

TEST(PopupDesc, IsAToolWindowOfTheProgramThatEscapeCloses)
{
    // The popup belongs to the owner's top window (the main window in the program): above the
    // program's windows only, not above every application's.
    QWidget top;
    auto *owner = new QWidget(&top);
    TStringList names, notNulls, types;
    names.Add(QStringLiteral("EMPNO"));
    notNulls.Add(QStringLiteral("Y"));
    types.Add(QStringLiteral("NUMBER(4)"));
    QPointer<TPopupDesc> popup = new TPopupDesc(owner, names, notNulls, types,
        QStringLiteral("EMP"), QStringLiteral("DEMO"), QPoint(40, 40), 16);
    ASSERT_TRUE(popup->isWindow());
    EXPECT_EQ(popup->parentWidget(), &top);
    EXPECT_EQ(popup->windowType(), Qt::Tool);
    EXPECT_FALSE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(popup->isVisible());
    // An ordinary key leaves the popup open.
    QTest::keyClick(popup.data(), Qt::Key_A);
    EXPECT_TRUE(popup->isVisible());
    QTest::keyClick(popup.data(), Qt::Key_Escape);
    // Escape may leave the popup hidden but not yet deleted, so either state passes here.
    EXPECT_TRUE(!popup || !popup->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull()); // it frees itself when closed
}

TEST(PopupDesc, FlipsAboveAndLeftOfACaretInTheLowerRightQuarter)
{
    const QRect area = screenArea();
    const QPoint caret = area.bottomRight() - QPoint(50, 40);
    const auto popup = popupOf(3, caret, 16);
    // In the lower-right quarter the popup's bottom-right corner sits 5 pixels up and left of the
    // caret: caret - (380, 123). Flipping upward ignores the line height.
    EXPECT_EQ(popup->pos(), caret - QPoint(375 + 5, 118 + 5));

    // Lower left: only the vertical flip; upper right: only the horizontal one.
    const QPoint lowerLeft(area.left() + 20, area.bottom() - 40);
    EXPECT_EQ(popupOf(3, lowerLeft)->pos(), QPoint(lowerLeft.x() + 5, lowerLeft.y() - 118 - 5));
    const QPoint upperRight(area.right() - 20, area.top() + 30);
    // Only x flips here; y stays one line height plus 5 below the caret (16 + 5 = 21).
    EXPECT_EQ(popupOf(3, upperRight)->pos(), QPoint(upperRight.x() - 375 - 5, upperRight.y() + 21));
}

TEST(PopupDesc, TallListsScrollInHalfTheScreen)
{
    // The height is capped at half the available height; two rows more than half / 21 overflow it.
    // For half = 540: rows = 25 + 2 = 27, and 20 + 27 * 21 = 587 > 540.
    const int half = screenArea().height() / 2;
    const int rows = half / 21 + 2;
    const auto popup = popupOf(rows, screenArea().topLeft());
    EXPECT_EQ(popup->RowCount(), rows);
    EXPECT_EQ(popup->size(), QSize(260 + 100 + 35, half));
    const auto *scroll = popup->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The scrolled content keeps the full row height, so the scroll bar reaches every row.
    EXPECT_EQ(scroll->widget()->height(), popup->RowTop());

    // One row short of the limit still fits without a scroll bar.
    const int fitting = (half - 35 - 20) / 21 - 1;
    const auto small = popupOf(fitting, screenArea().topLeft());
    EXPECT_EQ(small->height(), small->RowTop() + 35);
    EXPECT_LT(small->height(), half);
}

TEST(PopupDesc, EveryCellOfARowDragsTheColumnName)
{
    const auto popup = popupOf(3, screenArea().topLeft());
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        // The caller owns the returned mime data; any cell of row 1 yields column C1.
        std::unique_ptr<QMimeData> data(popup->DragDataOf(popup->Cell(1, column)));
        ASSERT_TRUE(data);
        TDragColumn drag;
        ASSERT_TRUE(drag.FromMimeData(data.get()));
        EXPECT_EQ(drag.ColumnName, QStringLiteral("C1"));
    }
    // A widget that is not a cell yields no drag data.
    EXPECT_EQ(popup->DragDataOf(popup.get()), nullptr);
    // The window keeps copies: the caller's lists may go at once.
    TStringList names = listOf({ "A" }), notNulls = listOf({ "" }), types = listOf({ "DATE" });
    auto own = std::make_unique<TPopupDesc>(nullptr, names, notNulls, types, QStringLiteral("T"),
        QStringLiteral("O"), QPoint(0, 0), 10);
    own->setAttribute(Qt::WA_DeleteOnClose, false);
    names.Clear();
    // DragData takes a row index; the cleared names list does not affect it.
    std::unique_ptr<QMimeData> data(own->DragData(0));
    TDragColumn drag;
    ASSERT_TRUE(drag.FromMimeData(data.get()));
    EXPECT_EQ(drag.ColumnName, QStringLiteral("A"));
}

// ---- Against the stand-in ----------------------------------------------------------------------

class PopupDescribe : public DescribeFixture {
protected:
    // DescribeObject leaves top-level popups and text windows that the test does not own; deleting
    // them before the session logs off keeps them out of later tests.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TPopupDesc *>(w) || qobject_cast<TMemoDisplay *>(w))
                delete w;
        DescribeFixture::TearDown();
    }

    // Collects the open top-level widgets of type Window, so a test can count what DescribeObject
    // opened.
    template <class Window> static QList<Window *> windows()
    {
        QList<Window *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<Window *>(w))
                found.append(window);
        return found;
    }
};

TEST_F(PopupDescribe, TableOpensTheColumnWindowAndFocusesTheGivenWindow)
{
    QWidget focus;
    focus.show();
    // The lower-case name "emp" is found as DEMO.EMP in the session's own schema.
    DescribeObject(*session, nullptr, QStringLiteral("emp"), QPoint(40, 40), 14, &focus);
    const auto popups = windows<TPopupDesc>();
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0]->windowTitle(), QStringLiteral("Popup Describe of DEMO.EMP"));
    // EMP has eight columns, and the first row holds EMPNO.
    EXPECT_EQ(popups[0]->RowCount(), 8);
    EXPECT_EQ(static_cast<QLabel *>(popups[0]->Cell(0, 0))->text(), QStringLiteral("EMPNO"));
    // Describing a table opens only the column popup, never a text window.
    EXPECT_TRUE(windows<TMemoDisplay>().isEmpty());
}

TEST_F(PopupDescribe, CodeTriggersAndSequencesOpenATextWindowInTheFixedFont)
{
    struct Case {
        const char *name, *caption, *firstLine;
    } const cases[] = {
        { "emp_api", "Stored PL/SQL Description", "PACKAGE \"DEMO\".\"EMP_API\"" },
        { "emp_api.headcount", "Stored PL/SQL Description", "FUNCTION HEADCOUNT RETURNS NUMBER" },
        { "emp_biu", "Trigger Description", "Trigger Name:     EMP_BIU" },
        { "emp_seq", "Sequence Description", "Sequence Name: EMP_SEQ" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case deletes its window at the end, so the next case again expects exactly one.
        DescribeObject(*session, nullptr, QLatin1String(c.name), QPoint(), 10, nullptr);
        const auto memos = windows<TMemoDisplay>();
        ASSERT_EQ(memos.size(), 1);
        EXPECT_EQ(memos[0]->windowTitle(), QLatin1String(c.caption));
        // A dotted name such as emp_api.headcount describes one function of a package.
        EXPECT_TRUE(memos[0]->memDisplay()->Text().startsWith(QLatin1String(c.firstLine)));
        EXPECT_EQ(memos[0]->memDisplay()->font().family(),
            QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        delete memos[0];
    }
    // Unknown and unsupported names show nothing.
    DescribeObject(*session, nullptr, QStringLiteral("no_such_thing"), QPoint(), 10, nullptr);
    DescribeObject(*session, nullptr, QStringLiteral("pk_emp"), QPoint(), 10, nullptr);
    EXPECT_TRUE(windows<TMemoDisplay>().isEmpty());
    EXPECT_TRUE(windows<TPopupDesc>().isEmpty());
}
