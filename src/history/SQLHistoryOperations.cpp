#include "SQLHistoryOperations.h"

#include "DbfTable.h"

#include "classlib/DateTimeUtils.h"
#include "classlib/Field.h"

#include <QDir>

namespace qd {

QString SQLHistoryOpenErrorMessage(const QString &directory, const QString &fault)
{
    // Neither the security settings nor a new installation mends a damaged or unreadable pair:
    // the user is told what is wrong with which file, and that nothing of it was touched.
    return QStringLiteral("Error opening the SQL History files: SQLHistory.dbf, SQLHistory.dbt\n\n"
                          "%1\n\n"
                          "The files in \"%2\" are kept as they are; this run records no SQL "
                          "history.")
        .arg(fault, QDir::toNativeSeparators(directory));
}

void AddSQLHistory(TDbfTable &table, const QString &userName, const QString &instance,
    const QString &sqlText, const QDate &today)
{
    if (!table.Active())
        return;
    table.CheckBrowseMode();
    const TBookmark previous = table.GetBookmark();
    table.Append();
    try {
        table.FieldByName(QStringLiteral("RUNDATE"))->SetAsDateTime(QDateToDateTime(today));
        table.FieldByName(QStringLiteral("USERNAME"))->SetAsString(userName);
        table.FieldByName(QStringLiteral("INSTANCE"))->SetAsString(instance);
        table.FieldByName(QStringLiteral("SQL"))->SetAsString(sqlText);
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    if (!previous.isEmpty() && table.BookmarkValid(previous))
        table.GotoBookmark(previous);
}

std::function<bool(quint32)> SQLHistoryKeeps(
    DbfHistoryFiles &files, int keepDays, const QDate &today)
{
    const QDate keepFrom = today.addDays(-keepDays);
    return [&files, keepFrom](quint32 index) {
        const QDate runDate = files.runDate(index);
        return runDate.isValid() && runDate >= keepFrom;
    };
}

int PurgeSQLHistory(TDbfTable &table, int keepDays, const QDate &today)
{
    if (keepDays <= 0 || !table.Active())
        return 0;
    table.CheckBrowseMode();
    DbfHistoryFiles &files = table.Files();
    // Every record is checked before anything is written, so a damaged pair is left as it is.
    files.checkAll();
    const auto keeps = SQLHistoryKeeps(files, keepDays, today);
    // The dates come from what the check kept of each record, so no record is read again.
    int dropped = 0;
    for (quint32 i = 0; i < files.recordCount(); ++i)
        if (!files.isDeleted(i) && !keeps(i))
            ++dropped;
    // Deleted records left from before count as something to drop too.
    if (dropped > 0 || files.recordCount() > files.liveCount()) {
        table.BeginPack(keeps);
        while (!table.PackMore(files.recordCount())) { }
    }
    return dropped;
}

} // namespace qd
