/*
 * Remembers the PDF file chosen last in this session and offers it in print dialogs when a printer
 * that prints to PDF has no file yet. execWithLastFile presets that file, remembers a newly
 * accepted one and takes the preset back on cancel; the public routines decide when the print
 * dialog is needed.
 */
#include "editor/PrintTarget.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace qd {

namespace {

QString &lastPrintFile()
{
    // This function-local static is created on first use, and only execWithLastFile changes it.
    static QString file;
    return file;
}

// The dialog shows the printer's file: the one chosen last, while the printer has none (set
// before the dialog is made, which reads it). GUI thread only, as every dialog.
int execWithLastFile(QPrinter *printer, QWidget *parent, const QString &title)
{
    const bool preset = PrinterNeedsFile(*printer) && !lastPrintFile().isEmpty();
    if (preset)
        printer->setOutputFileName(lastPrintFile());
    QPrintDialog dialog(printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    const int result = dialog.exec();
    if (result == QDialog::Accepted && printer->outputFormat() == QPrinter::PdfFormat
        && !printer->outputFileName().isEmpty())
        lastPrintFile() = printer->outputFileName();
    else if (result != QDialog::Accepted && preset)
        printer->setOutputFileName(QString());
    return result;
}

} // namespace

QString LastPrintFile()
{
    return lastPrintFile();
}

bool PrinterNeedsFile(const QPrinter &printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
}

bool PrinterSetupDialog(QPrinter *printer, QWidget *parent)
{
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        return execWithLastFile(printer, parent, QStringLiteral("Page Setup")) == QDialog::Accepted;
    }
    QPageSetupDialog dialog(printer, parent);
    dialog.setObjectName(QStringLiteral("PageSetupDialog"));
    return dialog.exec() == QDialog::Accepted;
}

bool ChoosePrintTarget(QPrinter *printer, QWidget *parent)
{
    if (!PrinterNeedsFile(*printer))
        return true;
    // Acceptance alone is not enough: the printer must also have a file name afterwards.
    return execWithLastFile(printer, parent, QString()) == QDialog::Accepted
        && !PrinterNeedsFile(*printer);
}

} // namespace qd
