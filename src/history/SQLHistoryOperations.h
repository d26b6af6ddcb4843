#pragma once

#include <QDate>
#include <QString>

#include <functional>

namespace qd {

class DbfHistoryFiles;
class TDbfTable;

// The box shown when the history pair in directory cannot be opened or is found damaged: it
// names the pair, the fault (which names the file it is in) and where the files are, and says
// that they are kept as they are.
QString SQLHistoryOpenErrorMessage(const QString &directory, const QString &fault);

// Appends a record dated today with the user name, the database and the script text, and
// returns to the record that was current. Does nothing while the table is closed.
void AddSQLHistory(TDbfTable &table, const QString &userName, const QString &instance,
    const QString &sqlText, const QDate &today);

// Drops every record dated before today - keepDays (a record without a date too) and every
// deleted record by packing the table with only the others. Nothing happens for keepDays of 0
// (or less) or a closed table; the files are not rewritten when there is nothing to drop.
// Returns the number of live records dropped.
int PurgeSQLHistory(TDbfTable &table, int keepDays, const QDate &today);

// Whether a purge by age keeps the record (DbfHistoryFiles's index): for the table's packs.
std::function<bool(quint32 index)> SQLHistoryKeeps(
    DbfHistoryFiles &files, int keepDays, const QDate &today);

} // namespace qd
