#include "editor/PrintTarget.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace qd {

bool PrinterNeedsFile(const QPrinter &printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
}

bool PrinterSetupDialog(QPrinter *printer, QWidget *parent)
{
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        QPrintDialog dialog(printer, parent);
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        dialog.setWindowTitle(QStringLiteral("Page Setup"));
        return dialog.exec() == QDialog::Accepted;
    }
    QPageSetupDialog dialog(printer, parent);
    dialog.setObjectName(QStringLiteral("PageSetupDialog"));
    return dialog.exec() == QDialog::Accepted;
}

bool ChoosePrintTarget(QPrinter *printer, QWidget *parent)
{
    if (!PrinterNeedsFile(*printer))
        return true;
    QPrintDialog dialog(printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    return dialog.exec() == QDialog::Accepted && !PrinterNeedsFile(*printer);
}

} // namespace qd
