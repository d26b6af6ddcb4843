#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPicture>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QTableView;

namespace qd {

class TDataSet;
class TField;

// Prints the rows of a data grid as a table, page by page, with an optional row-number column,
// after showing the pages in the print preview. The layout is made in screen pixels on a page of
// the printer's printable size: columns as wide as in the grid, strips of columns side by side
// when the grid is wider than the page, blocks of rows as many as fit below the titles. Each
// block prints once per strip, strips left to right; row numbers run on across the pages. The
// grid's current row is the same afterwards.
// Pages are built on the GUI thread in slices between which the event loop runs; a job that
// takes a while shows a progress dialog whose Cancel ends it (a cancelled print leaves no file
// behind). A print covers the page range the printer names (the print dialog's "Pages from").
class TGridPrint {
public:
    struct Column {
        Qt::Alignment Alignment = Qt::AlignLeft;
        QFont Font;
        QColor Color = Qt::white;
        QFont TitleFont;
        Qt::Alignment TitleAlignment = Qt::AlignLeft;
        QColor TitleColor;
        QString TitleCaption;
        TField *Field = nullptr; // null for the row-number column
        int Left = 0;
        int Right = 0;
        int Strip = 0;
        bool StartsStrip = false;
    };

    explicit TGridPrint(QPrinter *printer = nullptr);
    ~TGridPrint();
    TGridPrint(const TGridPrint &) = delete;
    TGridPrint &operator=(const TGridPrint &) = delete;

    QTableView *DBGrid() const { return m_grid; }
    void SetDBGrid(QTableView *grid) { m_grid = grid; }
    bool RowNumbers() const { return m_rowNumbers; }
    void SetRowNumbers(bool on) { m_rowNumbers = on; }
    int PreviewPages() const { return m_previewPages; }
    void SetPreviewPages(int blocks) { m_previewPages = blocks < 0 ? 0 : blocks; }
    bool DisableGrid() const { return m_disableGrid; }
    void SetDisableGrid(bool on) { m_disableGrid = on; }
    const QString &PrintJobTitle() const { return m_printJobTitle; }
    void SetPrintJobTitle(const QString &title) { m_printJobTitle = title; }
    int PagesCount() const { return int(m_pages.size()); }
    const QList<QPicture> &PagesList() const { return m_pages; }
    const QList<Column> &Columns() const { return m_columns; }
    QSize PageSize() const { return { m_pageWidth, m_pageHeight }; }
    QPrinter *Printer() const { return m_printer; }

    // The preview, then (when the user asks) the print. True when the grid could be previewed;
    // "Grid not active" for a grid without an open dataset; "Printer not valid." when the
    // printer gives no page size. With no printer installed the print goes to a PDF file the
    // user names first.
    bool Print();
    // The two steps alone: pages for the preview (PreviewPages blocks at most), and the grid on
    // the printer: every page, or the printer's page range. False when the grid is not active,
    // the user cancelled, or the range names no page of the grid (which is told).
    bool BuildPreviewPages();
    bool PrintPages();
    // True while pages are being built (a second print then does nothing).
    bool Building() const { return m_building; }
    // How long a job runs before its progress dialog shows, in milliseconds.
    int ProgressDelay() const { return m_progressDelay; }
    void SetProgressDelay(int ms) { m_progressDelay = std::max(0, ms); }
    // How the preview is shown: returns 1 to print, 2 to close. Tests replace it.
    std::function<int(TGridPrint &print)> ShowPreview;
    // Where a print goes when no printer is installed: asks for the PDF file (the print
    // dialog); false when the user cancelled. Tests replace it.
    std::function<bool(QPrinter &printer)> ChooseTarget;

    static constexpr int Margin = 10;
    static constexpr int RowNumberWidth = 30;

private:
    TDataSet *activeDataSet() const;
    void measurePage();
    void layoutColumns();
    // Lays out blocks of rows: for each block, one page per strip, painted between startPage
    // and endPage. Pages are counted from 1 across blocks and strips; only firstPage to
    // lastPage (0: to the end) are painted. False when the user cancelled.
    bool buildPages(int maxBlocks, int firstPage, int lastPage,
        const std::function<QPainter &()> &startPage, const std::function<void()> &endPage,
        const QString &doing);
    void paintCell(QPainter &painter, const Column &column, int top, int height,
        const QString &text, const QFont &font, const QColor &color, Qt::Alignment alignment,
        bool title);

    QPrinter *m_printer;
    std::unique_ptr<QPrinter> m_ownPrinter;
    QTableView *m_grid = nullptr;
    bool m_rowNumbers = true;
    int m_previewPages = 0;
    bool m_disableGrid = true;
    QString m_printJobTitle = QStringLiteral("Data Grid");
    QList<QPicture> m_pages;
    QList<Column> m_columns;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    int m_titleHeight = 0;
    int m_rowHeight = 0;
    int m_progressDelay = 500;
    bool m_building = false;
};

} // namespace qd
