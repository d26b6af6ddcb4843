#pragma once

#include <QString>

namespace qd {

// Modal message boxes with one OK button, shown through the screen services (so tests answer
// them and a worker thread waits for the GUI thread to show them).
void ShowErrorMessage(const QString &text);
void ShowWarningMessage(const QString &text);
void ShowInfoMessage(const QString &text);

// "Error accessing file <fileName>" and, on the next line, the text for errorCode
// (FileErrorText), as an error box.
void ShowFileError(int errorCode, const QString &fileName);

// The short input/output message for a system error number (errno): "Invalid filename." for a
// name that leads nowhere, "Access denied.", "Disk is full.", else "An I/O error (<code>) has
// occurred.". IOErrorText gives the text, ShowIOErrorMessage shows it as an error box.
QString IOErrorText(int errorCode);
void ShowIOErrorMessage(int errorCode);

} // namespace qd
