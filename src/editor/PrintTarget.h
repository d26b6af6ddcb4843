#pragma once

// Where a print goes when the machine has no printer: Qt then prints to a PDF file, which the
// user names in the print dialog. One routine for every window that prints.

#include <QString>

class QPrinter;
class QWidget;

namespace qd {

// True when printer has nowhere to go yet: no printer installed (a PDF printer) and no file
// named.
bool PrinterNeedsFile(const QPrinter &printer);

// Page Setup with no printer installed: the print dialog, which offers the PDF file and its
// page setup; else the page setup dialog. True when the user confirmed.
bool PrinterSetupDialog(QPrinter *printer, QWidget *parent);

// Before a print: when the printer needs a file the print dialog asks for one, starting on the
// file last chosen in this session. False when the user cancelled (nothing is to be printed
// then, and the printer still needs a file).
bool ChoosePrintTarget(QPrinter *printer, QWidget *parent);

// The PDF file last chosen in a print dialog in this session (empty before the first).
QString LastPrintFile();

} // namespace qd
