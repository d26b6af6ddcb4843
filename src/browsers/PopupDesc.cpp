/*
 * Builds the popup-describe tool window: three header panels, then one row of three draggable
 * cells per column, placed at fixed pixel positions inside a scroll area, after which the window
 * is sized and placed beside the caret. The cells are stored row by row, three per row, in
 * m_cells, so a cell's position in that list gives its row. RowCell asks the window for the row's
 * drag data through DragDataOf.
 */
#include "browsers/PopupDesc.h"

#include "classlib/StringList.h"
#include "shell/HtmlHelp.h"
#include "shell/WindowServices.h"
#include "worksheet/DragColumn.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qd {

namespace {

constexpr int HeaderTop = 0;
constexpr int HeaderHeight = 20;
struct HeaderColumn {
    const char *name, *caption;
    int left, width;
};
// Left edges and widths are in pixels; the last column ends at 260 + 100 = 360, which sets the
// content width.
constexpr HeaderColumn headers[] = {
    { "pnlColHeader", "Column Names", 10, 150 },
    { "pnlNullHeader", "Not Null?", 160, 100 },
    { "pnlTypeHeader", "Type", 260, 100 },
};

QStringList copyOf(const TStringList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list[i];
    return out;
}

// A raised panel with its caption at the left.
class Panel : public QLabel {
public:
    Panel(const QString &caption, QWidget *parent)
        : QLabel(caption, parent)
    {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setIndent(3);
    }
};

// A cell of a column row: a mouse drag from it carries the row's column name.
class RowCell : public Panel {
public:
    RowCell(const QString &caption, QWidget *parent, const TPopupDesc *popup)
        : Panel(caption, parent)
        , m_popup(popup)
    {
        setCursor(Qt::DragCopyCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressAt = event->position().toPoint();
        Panel::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A drag starts only while the left button is held and once the pointer has moved at least
        // the platform's drag distance from the press point.
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_pressAt).manhattanLength()
                < QApplication::startDragDistance())
            return;
        QMimeData *data = m_popup->DragDataOf(this);
        if (!data)
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        // The drag takes ownership of the mime data, and exec returns once the drop has ended.
        drag->exec(Qt::CopyAction);
    }

private:
    const TPopupDesc *m_popup;
    QPoint m_pressAt;
};

} // namespace

QWidget *TPopupDesc::ToolWindowParent(QWidget *owner)
{
    if (MainWindowInterface *main = mainWindow())
        if (QWidget *widget = main->MainWidget())
            return widget;
    // Without a main widget the popup belongs to the owner's top-level window; with no owner it
    // has no parent, so the window is top-level.
    return owner ? owner->window() : nullptr;
}

void TPopupDesc::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // WA_DeleteOnClose, set in the constructor, makes close() delete the window.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

TPopupDesc::TPopupDesc(QWidget *owner, const TStringList &columnNames, const TStringList &notNulls,
    const TStringList &types, const QString &objectName, const QString &owner_,
    const QPoint &position, int lineHeight)
    // A tool window of the program's main window: above the program's own windows, not above
    // other applications'.
    : QWidget(
        ToolWindowParent(owner), Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_columnNames(copyOf(columnNames))
    , m_notNulls(copyOf(notNulls))
    , m_types(copyOf(types))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("PopupDesc"));
    SetHelpKeyword(this, QStringLiteral("popup_describe_window_m"));
    setWindowTitle(QStringLiteral("Popup Describe of ") + owner_ + u'.' + objectName);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollRows"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pnlRows"));
    for (const HeaderColumn &h : headers) {
        auto *panel = new Panel(QLatin1String(h.caption), content);
        panel->setObjectName(QLatin1String(h.name));
        panel->setGeometry(h.left, HeaderTop, h.width, HeaderHeight);
    }

    m_rowTop = HeaderTop + HeaderHeight;
    // The lists are parallel; a shorter one leaves its cells empty rather than failing.
    for (int i = 0; i < m_columnNames.size(); ++i) {
        const QString texts[] = { m_columnNames[i], m_notNulls.value(i), m_types.value(i) };
        int c = 0;
        for (const HeaderColumn &h : headers) {
            auto *cell = new RowCell(texts[c++], content, this);
            cell->setGeometry(h.left, m_rowTop + 1, h.width, HeaderHeight);
            m_cells.append(cell);
        }
        // Each row sits one pixel below the previous one, a stride of 21: with 10 columns the last
        // row ends at 20 + 10 × 21 = 230.
        m_rowTop = m_rowTop + 1 + HeaderHeight;
    }
    const HeaderColumn &last = headers[std::size(headers) - 1];
    content->resize(last.left + last.width, m_rowTop);
    m_scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // Sized and placed against the screen under the caret.
    QScreen *screen = QGuiApplication::screenAt(position);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, sizing and placing use a 1024 × 768 area at the origin.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int halfHeight = area.height() / 2, halfWidth = area.width() / 2;
    int width = last.left + last.width + 15;
    int height = m_rowTop + 35;
    // A list taller than half the screen is cut to half the screen's height and gets a vertical
    // scroll bar, with 20 more pixels of width for it: 360 + 35 = 395 instead of 375.
    if (halfHeight <= height) {
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        height = halfHeight;
        width = last.left + last.width + 35;
    }
    resize(width, height);
    // The window goes right of the caret when the caret is left of the screen's middle, else left
    // of it: on a 1920-wide screen a caret at x 1500 gives 1500 − 375 − 5 = 1120.
    const int x
        = area.left() + halfWidth > position.x() ? position.x() + 5 : position.x() - width - 5;
    // The window goes below the caret's line when the caret is in the upper half, else above the
    // caret by the window's own height.
    const int y = area.top() + halfHeight > position.y() ? position.y() + lineHeight + 5
                                                         : position.y() - height - 5;
    move(x, y);
    show();
}

QMimeData *TPopupDesc::DragData(int row) const
{
    return TDragColumn(m_columnNames.value(row)).ToMimeData();
}

QMimeData *TPopupDesc::DragDataOf(const QWidget *cell) const
{
    const qsizetype index = m_cells.indexOf(const_cast<QWidget *>(cell));
    // With three cells per row, cell 7 belongs to row 2.
    return index < 0 ? nullptr : DragData(static_cast<int>(index / 3));
}

QWidget *TPopupDesc::Cell(int row, int column) const
{
    // Row 2, column 1 is cell 7; an index out of range gives null through value().
    return m_cells.value(row * 3 + column);
}

} // namespace qd
