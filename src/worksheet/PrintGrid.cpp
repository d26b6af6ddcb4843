/*
 * Lays out a grid view's visible columns and its dataset's rows as pages, either as preview
 * pictures or for a printer or PDF file. The page size is measured in screen pixels from the
 * printer's printable area. Columns are placed from left to right into strips, each as wide as the
 * printable width, and rows are grouped into blocks that fill a page's height. buildPages walks
 * the dataset block by block and gives one page per strip of each block through the start and end
 * callbacks it is passed, then restores the cursor. Print builds the preview pages first, shows
 * them, and on the Print answer runs PrintPages, which measures and lays out again for the real
 * device.
 */
#include "worksheet/PrintGrid.h"

#include "classlib/DataSet.h"
#include "classlib/DataSetModel.h"
#include "classlib/DataSource.h"
#include "classlib/Exception.h"
#include "classlib/Field.h"
#include "classlib/TextFile.h"
#include "editor/PrintTarget.h"
#include "shell/MessageBoxes.h"
#include "worksheet/Preview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QTableView>

#include <algorithm>

namespace qd {

namespace {

// The height of this text's bounding box, plus 2, sets the row and title heights.
const QString kMeasureText = QStringLiteral("Some Text");

// A font sized in pixels of the layout, so that pages keep their proportions on any device.
QFont layoutFont(QFont font, int screenDpi)
{
    // A font sized in points is converted to pixels at the screen's dpi, at least 1; for example,
    // 9 points at 96 dpi gives 12 pixels. A font already sized in pixels is kept as it is.
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * screenDpi / 72.0)));
    return font;
}

bool isNumeric(TField *field)
{
    if (!field)
        return true;
    const TFieldType type = field->DataType();
    // Only these integer, float, currency and BCD types are right-aligned in the printout; every
    // other type is left-aligned.
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc
        || type == ftLargeint || type == ftFloat || type == ftCurrency || type == ftBCD;
}

int screenDpi()
{
    // The layout is in pixels at the primary screen's logical dpi, or at 96 dpi when there is no
    // screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return qRound(screen->logicalDotsPerInch());
    return 96;
}

} // namespace

TGridPrint::TGridPrint(QPrinter *printer)
    : m_printer(printer)
{
    // When the caller passes no printer, a high-resolution printer is created and kept in
    // m_ownPrinter.
    if (!m_printer) {
        m_ownPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer = m_ownPrinter.get();
    }
}

TGridPrint::~TGridPrint() = default;

TDataSet *TGridPrint::activeDataSet() const
{
    // The dataset is reached through the grid's DataSetModel and its data source; any missing
    // link, or a closed dataset, gives null.
    auto *model = m_grid ? qobject_cast<DataSetModel *>(m_grid->model()) : nullptr;
    TDataSource *source = model ? model->DataSource() : nullptr;
    TDataSet *dataSet = source ? source->DataSet() : nullptr;
    return dataSet && dataSet->Active() ? dataSet : nullptr;
}

void TGridPrint::measurePage()
{
    // The printable area in printer pixels, turned into screen pixels.
    const int printerDpiX = m_printer->logicalDpiX();
    const int printerDpiY = m_printer->logicalDpiY();
    const QRect printable = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
    // A printer that reports no resolution or an empty printable area raises an exception before
    // any division.
    if (printerDpiX <= 0 || printerDpiY <= 0 || printable.width() <= 0 || printable.height() <= 0)
        throw Exception(QStringLiteral("Printer not valid."));
    const int dpi = screenDpi();
    // For example, 4800 printable pixels at 600 dpi with a 96 dpi screen give a layout page 768
    // pixels wide; qint64 keeps the product from overflowing.
    m_pageWidth = int(qint64(printable.width()) * dpi / printerDpiX);
    m_pageHeight = int(qint64(printable.height()) * dpi / printerDpiY);
}

void TGridPrint::layoutColumns()
{
    m_columns.clear();
    const int dpi = screenDpi();
    QHeaderView *header = m_grid->horizontalHeader();
    const QFont cellFont = layoutFont(m_grid->font(), dpi);
    const QFont titleFont = layoutFont(header->font(), dpi);
    const QColor cellColor = m_grid->palette().color(QPalette::Base);
    const QColor titleColor = header->palette().color(QPalette::Button);
    // Row and title heights: the tallest font's "Some Text" and 2.
    m_rowHeight = QFontMetrics(cellFont).boundingRect(kMeasureText).height() + 2;
    m_titleHeight = QFontMetrics(titleFont).boundingRect(kMeasureText).height() + 2;

    TDataSet *dataSet = activeDataSet();
    QList<TField *> fields;
    // Only visible fields are listed, and the header's logical index is used as an index into this
    // list; sections beyond it are skipped below.
    for (TField *field : dataSet->Fields())
        if (field->Visible())
            fields.append(field);

    // The printable span runs from Margin to the page width less Margin.
    const int printableRight = m_pageWidth - Margin;
    int left = Margin;
    int strip = 0;
    bool stripEmpty = true;
    // A column goes on the current strip if it fits; otherwise it opens a new strip at the left
    // margin, unless it is the first column on its strip. For example, with Margin 10 and a page
    // 300 wide, widths 150 and 120 fill strip 0 (10..160, 160..280), and a further 50 would end at
    // 330, so it starts strip 1 at 10.
    auto place = [&](Column column, int width) {
        // A column wider than the printable width is cut to it.
        width = std::min(width, printableRight - Margin);
        if (left + width > printableRight && !stripEmpty) {
            ++strip;
            left = Margin;
            column.StartsStrip = true;
        } else {
            // StartsStrip is true only for the first column on a strip; paintCell gives that
            // column a left border.
            column.StartsStrip = stripEmpty;
        }
        column.Left = left;
        column.Right = left + width;
        column.Strip = strip;
        left += width;
        stripEmpty = false;
        m_columns.append(column);
    };
    // When row numbers are on, their column comes first, RowNumberWidth wide, and its texts are
    // the running row number.
    if (m_rowNumbers) {
        Column numbers;
        numbers.Font = cellFont;
        numbers.Color = cellColor;
        numbers.TitleFont = titleFont;
        numbers.TitleColor = titleColor;
        numbers.TitleCaption = QStringLiteral(" ") + QChar(0xB9);
        numbers.Alignment = Qt::AlignLeft;
        numbers.TitleAlignment = Qt::AlignLeft;
        place(numbers, RowNumberWidth);
    }
    // Columns follow the header's visual order, so moved columns print where they appear on
    // screen; hidden sections are left out.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || logical >= fields.size())
            continue;
        Column column;
        column.Field = fields.at(logical);
        column.Font = cellFont;
        column.Color = cellColor;
        column.TitleFont = titleFont;
        column.TitleColor = titleColor;
        column.TitleCaption = m_grid->model()->headerData(logical, Qt::Horizontal).toString();
        column.Alignment = isNumeric(column.Field) ? Qt::AlignRight : Qt::AlignLeft;
        column.TitleAlignment = Qt::AlignLeft;
        // The column's width on screen, in screen pixels, becomes its printed width before any
        // cut.
        place(column, m_grid->columnWidth(logical));
    }
}

void TGridPrint::paintCell(QPainter &painter, const Column &column, int top, int height,
    const QString &text, const QFont &font, const QColor &color, Qt::Alignment alignment,
    bool title)
{
    Q_UNUSED(title);
    const QRect cell(column.Left, top, column.Right - column.Left, height);
    painter.fillRect(cell, color);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The text is cut from its end until it fits.
    QFontMetrics metrics(font);
    // The text must fit in the cell's width less 3 pixels; in a 50 pixel cell it may measure at
    // most 47.
    const int room = std::max(0, cell.width() - 3);
    QString shown = text;
    while (!shown.isEmpty() && metrics.horizontalAdvance(shown) > room)
        shown.chop(1);
    QRect textRect = cell;
    // Right-aligned text keeps 1 pixel clear of the right edge, and left-aligned text starts 2
    // pixels in; centred text uses the whole cell.
    if (alignment & Qt::AlignRight)
        textRect.adjust(0, 0, -1, 0);
    else if (!(alignment & Qt::AlignHCenter))
        textRect.adjust(2, 0, 0, 0);
    painter.drawText(textRect, int(alignment) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // Borders: right and bottom, and a left one where a strip begins.
    painter.drawLine(cell.topRight(), cell.bottomRight());
    painter.drawLine(cell.bottomLeft(), cell.bottomRight());
    painter.drawLine(cell.topLeft(), cell.topRight());
    // Only a strip's first column draws its left edge; the other columns rely on the right border
    // of the column before them.
    if (column.StartsStrip)
        painter.drawLine(cell.topLeft(), cell.bottomLeft());
}

// Walks the dataset from its first row in blocks of rowsPerBlock rows; each block gives one page
// per strip, numbered on from 1, so page n belongs to block (n-1)/strips + 1. Only pages from
// firstPage to lastPage (lastPage 0 sets no end) go through startPage and endPage, and maxBlocks 0
// sets no block limit. Returns false when the user cancels in the progress dialog, and true
// otherwise, also when there are no columns.
bool TGridPrint::buildPages(int maxBlocks, int firstPage, int lastPage,
    const std::function<QPainter &()> &startPage, const std::function<void()> &endPage,
    const QString &doing)
{
    TDataSet *dataSet = activeDataSet();
    // For example, a page 1000 high with Margin 20, a title 20 high and rows 16 high holds
    // (1000-40-20)/16 = 58 rows per block.
    const int rowsPerBlock
        = std::max(1, (m_pageHeight - 2 * Margin - m_titleHeight) / std::max(1, m_rowHeight));
    const int strips = m_columns.isEmpty() ? 0 : m_columns.last().Strip + 1;
    if (strips == 0)
        return true;
    // With m_disableGrid set, the dataset's controls stay disabled during the walk, and Restore
    // enables them again.
    if (m_disableGrid)
        dataSet->DisableControls();
    const TBookmark bookmark = dataSet->GetBookmark();
    m_building = true;
    // Restore runs on every way out, exceptions and cancel included: it clears m_building, moves
    // the cursor back to the saved bookmark if that is still valid, and enables the controls
    // again. Its own errors are caught, so the destructor does not throw.
    struct Restore {
        TGridPrint *self;
        TDataSet *dataSet;
        TBookmark bookmark;
        bool enable;
        ~Restore()
        {
            self->m_building = false;
            try {
                if (!bookmark.isEmpty() && dataSet->BookmarkValid(bookmark))
                    dataSet->GotoBookmark(bookmark);
            } catch (...) {
            }
            try {
                if (enable)
                    dataSet->EnableControls();
            } catch (...) {
            }
        }
    } restore { this, dataSet, bookmark, m_disableGrid };

    // The rows the job reads: up to the last page's block, or all of them.
    int lastBlock = 0;
    // For example, lastPage 7 with 3 strips gives lastBlock 3, since pages 7 to 9 come from block
    // 3.
    if (lastPage > 0)
        lastBlock = (lastPage + strips - 1) / strips;
    if (maxBlocks > 0)
        lastBlock = lastBlock > 0 ? std::min(lastBlock, maxBlocks) : maxBlocks;
    const int known = dataSet->RecordCount();
    // rowsToRead only sets the progress range: with a block limit it is the smaller of the known
    // row count and the limit times the rows per block, else the known row count.
    const int rowsToRead
        = lastBlock > 0 ? (known > 0 ? std::min(known, lastBlock * rowsPerBlock) : 0) : known;

    // Slices of about a twentieth of a second, between which the event loop runs: the program
    // keeps painting and answering while a long grid is laid out. Until the progress dialog is
    // up (modal, so the user reaches nothing else), what the user types or clicks waits.
    QElapsedTimer clock;
    clock.start();
    qint64 sliceStart = 0;
    std::unique_ptr<QProgressDialog> progress;
    int rowNumber = 0;
    int page = 0;
    // Called after every row and every page, and returns at once within a 50 ms slice. After
    // m_progressDelay ms from the start, a modal progress dialog is created. Only once it is up is
    // user input processed, and its Cancel makes this return false, which stops buildPages.
    auto keepGoing = [&]() -> bool {
        const qint64 now = clock.elapsed();
        if (now - sliceStart < 50)
            return true;
        if (!progress && now >= m_progressDelay) {
            progress = std::make_unique<QProgressDialog>(m_grid ? m_grid->window() : nullptr);
            progress->setObjectName(QStringLiteral("GridPrintProgress"));
            progress->setWindowTitle(m_printJobTitle);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            progress->setMinimumDuration(0);
            progress->setRange(0, std::max(0, rowsToRead));
            progress->show();
        }
        if (progress) {
            progress->setLabelText(
                QStringLiteral("%1 page %2, row %3").arg(doing).arg(page).arg(rowNumber));
            if (rowsToRead > 0)
                progress->setValue(std::min(rowNumber, rowsToRead));
            QCoreApplication::processEvents();
        } else {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // The slice starts again after the events are handled, so the time spent on them does not
        // count toward the next 50 ms.
        sliceStart = clock.elapsed();
        return !(progress && progress->wasCanceled());
    };

    // Rows are always read from the first record, wherever the cursor was before.
    dataSet->First();
    int blocks = 0;
    // The walk stops at the dataset's end, at the block limit, or once the last requested page is
    // done.
    while (!dataSet->Eof() && (maxBlocks == 0 || blocks < maxBlocks)
        && (lastPage == 0 || page < lastPage)) {
        // A block whose pages are all before the range is passed over without reading its
        // texts.
        const bool wanted = page + strips >= firstPage;
        QList<QStringList> rows;
        int inBlock = 0;
        while (!dataSet->Eof() && inBlock < rowsPerBlock) {
            ++rowNumber;
            ++inBlock;
            // For example, with 3 strips and firstPage 7, block 2 begins with page at 3, and 3 + 3
            // >= 7 is false, so its texts are skipped; block 3 begins at 6 and is read.
            if (wanted) {
                QStringList texts;
                for (const Column &column : m_columns)
                    texts.append(
                        column.Field ? column.Field->DisplayText() : QString::number(rowNumber));
                rows.append(texts);
            }
            dataSet->Next();
            // A cancel returns at once; Restore still puts the cursor back.
            if (!keepGoing())
                return false;
        }
        ++blocks;
        for (int strip = 0; strip < strips; ++strip) {
            ++page;
            // Pages before the range are counted but not painted; past lastPage the strip loop
            // stops, and the outer loop's condition ends the walk.
            if (page < firstPage)
                continue;
            if (lastPage > 0 && page > lastPage)
                break;
            QPainter &painter = startPage();
            for (int i = 0; i < m_columns.size(); ++i) {
                const Column &column = m_columns.at(i);
                if (column.Strip != strip)
                    continue;
                // Every page repeats the title row at Margin, with the block's rows below it, for
                // each column on this strip.
                paintCell(painter, column, Margin, m_titleHeight, column.TitleCaption,
                    column.TitleFont, column.TitleColor, column.TitleAlignment, true);
                int top = Margin + m_titleHeight;
                for (const QStringList &texts : rows) {
                    // texts.at(i) matches column i, because each row's list was built over
                    // m_columns in the same order.
                    paintCell(painter, column, top, m_rowHeight, texts.at(i), column.Font,
                        column.Color, column.Alignment, false);
                    top += m_rowHeight;
                }
            }
            endPage();
            if (!keepGoing())
                return false;
        }
    }
    return true;
}

// Refuses to start while a build is running, since buildPages runs the event loop. Renders pages
// from page 1 into pictures in m_pages, at most m_previewPages blocks (0 sets no limit); a cancel
// leaves m_pages empty and returns false.
bool TGridPrint::BuildPreviewPages()
{
    if (m_building)
        return false;
    m_pages.clear();
    if (!activeDataSet()) {
        ShowInfoMessage(QStringLiteral("Grid not active"));
        return false;
    }
    measurePage();
    layoutColumns();
    // Each preview page is a picture of the layout page size, at scale 1.
    QPicture picture;
    QPainter painter;
    const bool built = buildPages(
        m_previewPages, 1, 0,
        [&]() -> QPainter & {
            // A fresh picture is made for each page; its bounding rectangle fixes it to the layout
            // page size, which the preview scales from.
            picture = QPicture();
            picture.setBoundingRect(QRect(0, 0, m_pageWidth, m_pageHeight));
            painter.begin(&picture);
            return painter;
        },
        [&] {
            painter.end();
            // The picture is stored only after end(), so its recorded commands are complete.
            m_pages.append(picture);
        },
        QStringLiteral("Preparing"));
    if (!built)
        m_pages.clear();
    return built;
}

// Prints the range set in the printer's settings, measuring the page again and asking for a file
// first when there is no printer. Returns false while a build is running, for an inactive grid, a
// declined target, a cancel or an empty range; device failures raise exceptions.
bool TGridPrint::PrintPages()
{
    if (m_building)
        return false;
    if (!activeDataSet()) {
        ShowInfoMessage(QStringLiteral("Grid not active"));
        return false;
    }
    measurePage();
    m_printer->setDocName(m_printJobTitle);
    // No printer installed: the pages go to a PDF file, named before anything is painted. A
    // file named in the dialog is for this print: the next one asks again, starting on it.
    bool fileAsked = false;
    // ChooseTarget, when set, replaces the standard target dialog; a printer that still needs a
    // file afterwards counts as declined.
    if (PrinterNeedsFile(*m_printer)) {
        const bool chosen
            = ChooseTarget ? ChooseTarget(*m_printer) : ChoosePrintTarget(m_printer, m_grid);
        if (!chosen || PrinterNeedsFile(*m_printer))
            return false;
        fileAsked = true;
        // The dialog may have changed the paper.
        measurePage();
    }
    // ForgetFile runs on every return and every exception after this point.
    struct ForgetFile {
        QPrinter *printer;
        bool asked;
        ~ForgetFile()
        {
            if (asked)
                printer->setOutputFileName(QString());
        }
    } forgetFile { m_printer, fileAsked };
    layoutColumns();

    int firstPage = 1;
    int lastPage = 0;
    // Only a page range with a positive start limits the print, and the end is raised to at least
    // the start, so pages 3 to 1 become 3 to 3; otherwise lastPage stays 0 and everything prints.
    if (m_printer->printRange() == QPrinter::PageRange && m_printer->fromPage() > 0) {
        firstPage = m_printer->fromPage();
        lastPage = std::max(firstPage, m_printer->toPage());
    }

    // A PDF is written through an atomic file: a cancelled or failed print leaves no part of a
    // file behind, and an older file of that name stays whole.
    QPagedPaintDevice *device = m_printer;
    std::unique_ptr<TAtomicFile> file;
    std::unique_ptr<QPdfWriter> pdf;
    const QString fileName = m_printer->outputFileName();
    // The PDF writer takes the printer's resolution and page layout, so the scale computed below
    // holds for it too.
    if (m_printer->outputFormat() == QPrinter::PdfFormat) {
        file = std::make_unique<TAtomicFile>(fileName);
        if (!file->open(QIODevice::WriteOnly))
            throw Exception(
                QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file->errorString()));
        pdf = std::make_unique<QPdfWriter>(file.get());
        pdf->setResolution(m_printer->resolution());
        pdf->setPageLayout(m_printer->pageLayout());
        pdf->setTitle(m_printJobTitle);
        pdf->setCreator(m_printer->creator());
        device = pdf.get();
    }
    const QRect printable = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
    // The scale takes layout pixels to device pixels: a printable width of 4800 over a layout page
    // 768 wide gives 6.25.
    const double scaleX = double(printable.width()) / m_pageWidth;
    const double scaleY = double(printable.height()) / m_pageHeight;
    QPainter painter;
    int printed = 0;
    // The pages are painted on the printer itself, the layout scaled to its page. The job
    // begins with its first page, so that a range past the grid's end starts none.
    const bool done = buildPages(
        0, firstPage, lastPage,
        [&]() -> QPainter & {
            // The painter begins only on the first page, so a range that yields no page never
            // starts a job; later pages call newPage().
            if (printed == 0) {
                if (!painter.begin(device))
                    throw Exception(QStringLiteral("Printer not valid."));
            } else {
                device->newPage();
            }
            ++printed;
            // save() and scale() here pair with restore() in the end callback, so the scaling does
            // not build up from page to page.
            painter.save();
            painter.scale(scaleX, scaleY);
            return painter;
        },
        [&] { painter.restore(); }, QStringLiteral("Printing"));
    // The job is ended if any page was begun, also after a cancel.
    if (painter.isActive())
        painter.end();
    // On a cancel or when nothing was printed, an atomic PDF is discarded and a printer job that
    // had begun is aborted. When buildPages finished but printed no page, the range starts past
    // the grid's last page.
    if (!done || printed == 0) {
        if (file)
            file->Cancel();
        else if (printed > 0)
            m_printer->abort();
        if (done)
            ShowInfoMessage(QStringLiteral("There is no page %1 to print.").arg(firstPage));
        return false;
    }
    // Commit is the only step that replaces the target file; if it fails, an exception carries the
    // file's failure text.
    if (file && !file->Commit())
        throw Exception(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file->Failure()));
    return true;
}

// The preview pages are built first, and a failed or cancelled build returns false. ShowPreview,
// when set, replaces the preview dialog. Only the Print answer prints; any other answer returns
// true.
bool TGridPrint::Print()
{
    if (!BuildPreviewPages())
        return false;
    int answer = 0;
    if (ShowPreview) {
        answer = ShowPreview(*this);
    } else {
        // The preview takes its own list of the page pictures, together with the layout page size.
        auto *preview = new TfmPreview(m_pages, QSize(m_pageWidth, m_pageHeight), m_grid);
        preview->setWindowTitle(m_printJobTitle);
        answer = preview->exec();
    }
    if (answer == TfmPreview::PrintResult)
        return PrintPages();
    return true;
}

} // namespace qd
