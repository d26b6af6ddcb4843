/*
 * Holds a folder listing as nine parallel text columns plus a list of parsed date stamps, and
 * every method that adds, clears, copies, swaps or reorders rows changes the columns and the
 * stamps together so their lengths match. Count is read from the stamps, so a stamp list out of
 * step with the columns would misreport the rows. Add parses the date text once into a stamp, and
 * SetField and ClearColumn keep that stamp in line with the date column. Sort works out one key
 * per row, orders an index vector with a stable sort, then rebuilds each column and the stamps in
 * that order.
 */
#include "ftp/FtpFileInfoList.h"

#include "ftp/FtpUtils.h"

#include <QMimeDatabase>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace qd {

QString FileTypeName(const QString &fileName)
{
    // Built once on the first call and reused by every later lookup, since type names are asked
    // for once per row when sorting by type.
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(fileName);
    // A name with no matching type falls back to the generic binary type, so every name still gets
    // some type name.
    const QMimeType type = types.isEmpty()
        ? database.mimeTypeForName(QStringLiteral("application/octet-stream"))
        : types.first();
    return type.comment().left(TMFtpFileInfoList::MaxTypeNameLength);
}

void TMFtpFileInfoList::Add(const QString &Name, const QString &Attrib, const QString &DateTime,
    const QString &Size, const QString &SymbolLink, const QString &Owner, const QString &Group,
    const QString &Description)
{
    // The file type column starts empty; only a date sort writes keys into it.
    m_columns[colFileType].append(QString());
    m_columns[colAttrib].append(Attrib);
    m_columns[colDateTime].append(DateTime);
    m_columns[colSize].append(Size);
    m_columns[colSymbolLink].append(SymbolLink);
    m_columns[colDescription].append(Description);
    m_columns[colName].append(Name);
    m_columns[colOwner].append(Owner);
    m_columns[colGroup].append(Group);
    // The date text is parsed here once, so Stamp and the date sort never parse it again.
    m_stamps.append(ListingDateTime(DateTime));
}

void TMFtpFileInfoList::AddInfo(const MFtpFileInfo &info)
{
    Add(info.Name, info.Attrib, info.DateTime, info.Size, info.SymbolLink, info.Owner, info.Group,
        info.Description);
}

void TMFtpFileInfoList::Clear()
{
    for (QStringList &column : m_columns)
        column.clear();
    m_stamps.clear();
}

void TMFtpFileInfoList::CopyFrom(const TMFtpFileInfoList &source)
{
    // Copying onto itself would blank its own sort key column, so that case leaves the list
    // untouched.
    if (&source == this)
        return;
    // The sort key column starts empty in a copy, as in any added row.
    m_columns = source.m_columns;
    m_columns[colFileType] = QStringList(source.Count(), QString());
    m_stamps = source.m_stamps;
}

void TMFtpFileInfoList::GetInfo(int index, MFtpFileInfo &info) const
{
    if (!validRow(index))
        return;
    info.Attrib = m_columns[colAttrib][index];
    info.DateTime = m_columns[colDateTime][index];
    info.Description = m_columns[colDescription][index];
    info.Name = m_columns[colName][index];
    info.Size = m_columns[colSize][index];
    info.SymbolLink = m_columns[colSymbolLink][index];
    info.Owner = m_columns[colOwner][index];
    info.Group = m_columns[colGroup][index];
}

void TMFtpFileInfoList::SetField(int row, int column, const QString &text)
{
    if (!validRow(row) || column < 0 || column >= ColumnCount)
        return;
    m_columns[column][row] = text;
    if (column == colDateTime)
        m_stamps[row] = ListingDateTime(text);
}

void TMFtpFileInfoList::ClearColumn(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    for (QString &text : m_columns[column])
        text.clear();
    // Clearing the dates also invalidates every stamp, so a later date sort puts these rows before
    // all valid ones when ascending.
    if (column == colDateTime)
        std::fill(m_stamps.begin(), m_stamps.end(), QDateTime());
}

void TMFtpFileInfoList::Exchange(int i, int j)
{
    if (!validRow(i) || !validRow(j) || i == j)
        return;
    for (QStringList &column : m_columns)
        column.swapItemsAt(i, j);
    // The stamps are swapped with the columns so each row keeps its own moment.
    m_stamps.swapItemsAt(i, j);
}

int TMFtpFileInfoList::IndexOf(const QString &name) const
{
    return int(m_columns[colName].indexOf(name));
}

QString TMFtpFileInfoList::Field(int row, int column) const
{
    if (!validRow(row) || column < 0 || column >= ColumnCount)
        return {};
    return m_columns[column][row];
}

QString TMFtpFileInfoList::TypeName(int row) const
{
    return validRow(row) ? FileTypeName(m_columns[colName][row]) : QString();
}

QDateTime TMFtpFileInfoList::Stamp(int row) const
{
    return validRow(row) ? m_stamps[row] : QDateTime();
}

qint64 TMFtpFileInfoList::SizeValue(const QString &size)
{
    bool ok = false;
    const qint64 value = size.trimmed().toLongLong(&ok);
    // Example: " 1024 " gives 1024, while "1,024" fails to parse and "-5" is negative, so both
    // give -1.
    return ok && value >= 0 ? value : -1;
}

void TMFtpFileInfoList::Sort(int key, bool Ascending)
{
    const int count = Count();
    // Out-of-range keys and lists of one row or none return before anything is touched, including
    // the date key column.
    if (count <= 1 || key == sortNone || key < sortAttrib || key > sortTypeName)
        return;

    if (key == sortDate) {
        // The sort key column shows the date in an order that text comparison keeps.
        for (int row = 0; row < count; ++row) {
            const QDateTime &stamp = m_stamps[row];
            // Each part has a fixed width, so text order matches time order; an invalid stamp
            // leaves the key empty.
            m_columns[colFileType][row]
                = stamp.isValid() ? stamp.toString(QStringLiteral("yyyyMMddHHmm")) : QString();
        }
    }

    // Keys worked out once per row, not once per comparison.
    std::vector<qint64> numbers;
    QStringList texts;
    switch (key) {
    case sortSize:
        numbers.reserve(size_t(count));
        // Sizes that are not numbers become -1 and so sort first in ascending order.
        for (const QString &size : std::as_const(m_columns[colSize]))
            numbers.push_back(SizeValue(size));
        break;
    // The date sort compares the stamps directly and needs no precomputed keys.
    case sortDate:
        break;
    case sortTypeName:
        for (int row = 0; row < count; ++row)
            texts.append(TypeName(row));
        break;
    default: {
        const int column = key == sortAttrib ? colAttrib
            : key == sortDescription         ? colDescription
            : key == sortName                ? colName
            : key == sortOwner               ? colOwner
                                             : colGroup;
        texts = m_columns[column];
        break;
    }
    }
    // For text keys, texts holds count entries and count is above one here, so textKeys is always
    // set when compare reaches its default branch.
    std::optional<NoCaseSortKeys> textKeys;
    if (!texts.isEmpty())
        textKeys.emplace(texts);

    auto compare = [&](int a, int b) -> int {
        switch (key) {
        case sortSize:
            return numbers[size_t(a)] < numbers[size_t(b)] ? -1
                : numbers[size_t(a)] > numbers[size_t(b)]  ? 1
                                                           : 0;
        case sortDate: {
            const QDateTime &x = std::as_const(m_stamps)[a];
            const QDateTime &y = std::as_const(m_stamps)[b];
            // Two invalid stamps compare equal; an invalid one orders before a valid one.
            if (!x.isValid() || !y.isValid())
                return int(x.isValid()) - int(y.isValid());
            return x < y ? -1 : y < x ? 1 : 0;
        }
        default:
            return textKeys->Compare(a, b);
        }
    };
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Descending flips the test rather than the order, so equal keys give false both ways and
    // stable_sort keeps their first order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = compare(a, b);
        return Ascending ? result < 0 : result > 0;
    });

    // Read through const access: a column still shared with the list it was copied from would
    // otherwise be copied whole by its first non-const access, only to be replaced.
    for (QStringList &column : m_columns) {
        const QStringList &source = column;
        QStringList sorted;
        sorted.reserve(count);
        for (const int row : order)
            sorted.append(source[row]);
        column = std::move(sorted);
    }
    // The stamps are rebuilt in the same order as the columns so each row keeps its moment.
    QList<QDateTime> stamps;
    stamps.reserve(count);
    for (const int row : order)
        stamps.append(std::as_const(m_stamps)[row]);
    m_stamps = std::move(stamps);
}

} // namespace qd
