#pragma once

#include <QString>

class QWidget;

namespace qd {

// The extension a name filter stands for: "sql" for "SQL files (*.sql)", empty for one that
// names no single extension ("All files (*)").
QString FilterExtension(const QString &nameFilter);

// Asks for a file name to save to, starting at fileName. filters are name filters separated by
// ";;". A name typed without an extension gets the one of the filter chosen, as users of other
// programs expect. Empty when the user cancelled.
QString GetSaveFileName(
    QWidget *parent, const QString &caption, const QString &fileName, const QString &filters);

} // namespace qd
