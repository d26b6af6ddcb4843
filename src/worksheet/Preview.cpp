/*
 * Shows a list of pre-rendered page pictures in a dialog. Each picture is painted, scaled, onto a
 * white paper widget with a black drop shadow, inside a grey scroll area. The page buttons change
 * which picture the paper points at. Zooming and resizing recompute the paper's pixel size from
 * the page size and a percentage, then place the paper, the shadows and the canvas. The dialog
 * ends with PrintResult or CloseResult through done(). ShowPage and ApplyZoom both return early
 * when their value is unchanged, and ApplyZoom does nothing while m_pageIndex is negative.
 */
#include "worksheet/Preview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qd {

namespace {

// This is the white margin around the page inside the paper widget; the paper's size is the scaled
// page plus twice this.
constexpr int kPaperBorder = 8; // white around the page, each side
// This is the thickness of the black shadow frames, and their offset from the paper's right and
// bottom edges.
constexpr int kShadow = 8;
// ZoomBy keeps the percentage within 20..400 in steps of 10; the fit modes only keep a minimum of
// 1, so they can go below 20.
constexpr int kMinZoom = 20;
constexpr int kMaxZoom = 400;
constexpr int kZoomStep = 10;

} // namespace

// The white paper with the page stretched inside it.
class TfmPreview::PaperWidget : public QWidget {
public:
    using QWidget::QWidget;
    // Points into the dialog's own m_pages list; it is null until ShowPage picks a page.
    const QPicture *page = nullptr;
    QSize pageSize;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // Only the white paper is drawn while no page is set or the page size is empty, which also
        // keeps the scale below from dividing by zero.
        if (!page || pageSize.isEmpty())
            return;
        const QRect inner
            = rect().adjusted(kPaperBorder, kPaperBorder, -kPaperBorder, -kPaperBorder);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(inner);
        painter.translate(inner.topLeft());
        // The page units are scaled to the inner rectangle separately in each direction; for
        // example, a 600x800 page in a 300x400 inner rectangle gives 0.5 both ways. The clip keeps
        // drawing out of the white border.
        painter.scale(
            double(inner.width()) / pageSize.width(), double(inner.height()) / pageSize.height());
        painter.drawPicture(0, 0, *page);
    }
};

// The page size is the unit the pictures were drawn in, and the paper's size at 100 percent.
TfmPreview::TfmPreview(const QList<QPicture> &pages, QSize pageSize, QWidget *parent)
    : QDialog(parent)
    , m_pages(pages)
    , m_pageSize(pageSize)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("fmPreview"));
    setWindowTitle(QStringLiteral("Print preview"));
    auto *layout = new QVBoxLayout(this);
    // Two rows of buttons, so that every caption shows whole at the default size: paging with
    // the two closing buttons at its right end, then the zoom buttons.
    auto *pageRow = new QHBoxLayout;
    auto *zoomRow = new QHBoxLayout;
    // Creates one button on a row; autoDefault is off, so Enter does not press whichever button
    // has focus.
    auto button = [this](QHBoxLayout *row, const char *name, const char *caption, auto &&slot) {
        auto *b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
    };
    button(pageRow, "btnFirst", "First Page", [this] { ShowPage(0); });
    button(pageRow, "btnPrevious", "Previous Page", [this] { MovePage(-1); });
    button(pageRow, "btnNext", "Next Page", [this] { MovePage(1); });
    button(pageRow, "btnLast", "Last Page", [this] { ShowPage(int(m_pages.size()) - 1); });
    pageRow->addStretch();
    // Print and Close end the dialog with different results, which the caller's exec() returns.
    button(pageRow, "btnPrint", "Print", [this] { done(PrintResult); });
    button(pageRow, "btnClose", "Close Preview Window", [this] { done(CloseResult); });
    button(zoomRow, "btnFitWindow", "Fit in Window", [this] { FitInWindow(); });
    button(zoomRow, "btnFitWidth", "Fit Width", [this] { FitWidth(); });
    button(zoomRow, "btnZoomOut", "Zoom Out", [this] { ZoomBy(-1); });
    button(zoomRow, "btnZoomIn", "Zoom In", [this] { ZoomBy(1); });
    zoomRow->addStretch();
    layout->addLayout(pageRow);
    layout->addLayout(zoomRow);

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->setBackgroundRole(QPalette::Dark);
    QPalette grey = m_scrollBox->palette();
    grey.setColor(QPalette::Dark, Qt::gray);
    m_scrollBox->setPalette(grey);
    // The scroll area does not resize its widget: ApplyZoom sizes the canvas itself, so the scroll
    // bars follow the zoomed paper.
    m_scrollBox->setWidgetResizable(false);
    m_canvas = new QWidget;
    m_canvas->setAutoFillBackground(false);
    m_shadowRight = new QFrame(m_canvas);
    m_shadowBottom = new QFrame(m_canvas);
    // The shadows are plain frames filled black through their Window role; ApplyZoom positions
    // them.
    for (QFrame *shadow : { m_shadowRight, m_shadowBottom }) {
        shadow->setAutoFillBackground(true);
        QPalette p = shadow->palette();
        p.setColor(QPalette::Window, Qt::black);
        shadow->setPalette(p);
    }
    m_paper = new PaperWidget(m_canvas);
    m_paper->setObjectName(QStringLiteral("Paper"));
    m_paper->pageSize = m_pageSize;
    m_scrollBox->setWidget(m_canvas);
    layout->addWidget(m_scrollBox, 1);
    resize(QSize(800, 600).expandedTo(minimumSizeHint()));
    // The form starts at 100 percent without a page; the first page is then shown.
    m_zoom = 0;
    ShowPage(0);
    ApplyZoom(100);
}

QWidget *TfmPreview::Paper() const
{
    return m_paper;
}

void TfmPreview::ShowPage(int index)
{
    if (m_pages.isEmpty())
        return;
    // Requests out of range are clamped, so Previous on the first page or Next on the last stays
    // put; with 3 pages, index 5 becomes 2.
    index = std::clamp(index, 0, int(m_pages.size()) - 1);
    if (index == m_pageIndex)
        return;
    m_pageIndex = index;
    m_paper->page = &m_pages.at(index);
    m_paper->update();
}

// tag is -1 or +1, from the Previous and Next buttons.
void TfmPreview::MovePage(int tag)
{
    ShowPage(m_pageIndex + tag);
}

void TfmPreview::ApplyZoom(int zoom)
{
    // When no page is shown or the page size is empty, it returns here and m_zoom stays as it was.
    if (zoom == m_zoom || m_pageIndex < 0 || m_pageSize.isEmpty())
        return;
    m_zoom = zoom;
    // For example, a page 600 pixels wide at 150 percent gives 900 + 16 = 916 pixels of paper.
    const int paperWidth = m_pageSize.width() * zoom / 100 + 2 * kPaperBorder;
    const int paperHeight = m_pageSize.height() * zoom / 100 + 2 * kPaperBorder;
    // Both scroll positions go back to 0 before the viewport is measured and the paper is placed.
    m_scrollBox->horizontalScrollBar()->setValue(0);
    m_scrollBox->verticalScrollBar()->setValue(0);
    const QSize client = m_scrollBox->viewport()->size();
    // Centred where it fits, else at the origin.
    const int left = paperWidth + kShadow < client.width() ? (client.width() - paperWidth) / 2 : 0;
    const int top
        = paperHeight + kShadow < client.height() ? (client.height() - paperHeight) / 2 : 0;
    // Each shadow starts kShadow pixels down or right of the paper's corner, just outside its
    // right or bottom edge.
    m_paper->setGeometry(left, top, paperWidth, paperHeight);
    m_shadowRight->setGeometry(left + paperWidth, top + kShadow, kShadow, paperHeight);
    m_shadowBottom->setGeometry(left + kShadow, top + paperHeight, paperWidth, kShadow);
    // The canvas is at least the viewport's size, so a small paper sits centred on grey; a larger
    // one makes the canvas cover the paper and its shadow, which can then be scrolled.
    m_canvas->resize(std::max(client.width(), left + paperWidth + kShadow),
        std::max(client.height(), top + paperHeight + kShadow));
    m_paper->update();
}

// tag is +1 or -1: three Zoom In presses from 100 give 130. Past 400 or below 20 the value is
// clamped, and ApplyZoom then ignores it as unchanged.
void TfmPreview::ZoomBy(int tag)
{
    ApplyZoom(std::clamp(m_zoom + tag * kZoomStep, kMinZoom, kMaxZoom));
}

// Fits the whole paper, border included, into the viewport less 10 by 20 pixels, keeping its
// aspect ratio, and turns the fitted width back into a percentage. For example, a 600x800 page
// with 490x380 of room gives a 616x816 paper, scaled to 286x380, so the zoom is (286-16)*100/600 =
// 45.
void TfmPreview::FitInWindow()
{
    if (m_pageSize.isEmpty())
        return;
    const QSize client = m_scrollBox->viewport()->size();
    const QSize room(client.width() - 10, client.height() - 20);
    const QSize paper(
        m_pageSize.width() + 2 * kPaperBorder, m_pageSize.height() + 2 * kPaperBorder);
    const QSize fitted = paper.scaled(room, Qt::KeepAspectRatio);
    ApplyZoom(std::max(1, (fitted.width() - 2 * kPaperBorder) * 100 / m_pageSize.width()));
}

// Only the viewport's width counts: 800 pixels with a 600 pixel page gives (800-16)*100/600 = 130
// percent, and the height may then need scrolling.
void TfmPreview::FitWidth()
{
    if (m_pageSize.isEmpty())
        return;
    const int client = m_scrollBox->viewport()->width();
    ApplyZoom(std::max(1, (client - 2 * kPaperBorder) * 100 / m_pageSize.width()));
}

void TfmPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The current zoom again, for the new client area.
    const int zoom = m_zoom;
    // Clearing m_zoom gets past ApplyZoom's check for an unchanged value, so the paper is centred
    // again in the new viewport.
    m_zoom = 0;
    ApplyZoom(zoom);
}

} // namespace qd
