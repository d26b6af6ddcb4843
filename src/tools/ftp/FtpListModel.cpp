/*
 * Presents a remote folder listing as a flat table. The model keeps its own copies of a
 * component's folder and file lists and computes each cell when a view asks for it. Rebuild copies
 * the lists, filters the files by masks, sorts both lists, rebuilds the upper-case names
 * FindCaption searches and decides whether a parent row leads; all of this runs between
 * beginResetModel and endResetModel, so views never read half-built lists. Rows map to the lists
 * by offset: the parent row, when shown, is row 0, then come the folders, then the files. Type
 * names and icons are cached in mutable hashes that the const data() path fills.
 */
#include "tools/ftp/FtpListModel.h"

#include "ftp/Ftp.h"
#include "ftp/FtpUtils.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

#include <algorithm>

namespace qd {

namespace {

// Captions, Widths and Sorts are indexed by the Col values, so each must keep ColCount entries in
// the enum's order.
const char *const Captions[FtpListModel::ColCount]
    = { "Name", "Size", "Type", "Modified", "Attributes", "Owner", "Group", "Description" };
const int Widths[FtpListModel::ColCount] = { 128, 84, 108, 108, 80, 80, 80, 128 };
const TMFtpSortBase Sorts[FtpListModel::ColCount]
    = { stName, stSize, stFileType, stDateTime, stAttrib, stOwner, stGroup, stDescription };

// Turns a view sort choice into the key the file info lists sort by; stSymbolLink sorts by name,
// and stNone or any value outside the switch gives sortNone.
int ListSortKey(TMFtpSortBase sort)
{
    switch (sort) {
    case stName:
        return TMFtpFileInfoList::sortName;
    case stSize:
        return TMFtpFileInfoList::sortSize;
    case stFileType:
        return TMFtpFileInfoList::sortTypeName;
    case stDateTime:
        return TMFtpFileInfoList::sortDate;
    case stAttrib:
        return TMFtpFileInfoList::sortAttrib;
    case stOwner:
        return TMFtpFileInfoList::sortOwner;
    case stGroup:
        return TMFtpFileInfoList::sortGroup;
    case stDescription:
        return TMFtpFileInfoList::sortDescription;
    case stSymbolLink: // the lists have no link order of their own: names stand in
    case stNone:
        break;
    }
    return sort == stSymbolLink ? TMFtpFileInfoList::sortName : TMFtpFileInfoList::sortNone;
}

// Inserts a comma every three digits from the right: "1234567" gets one at 4 ("1234,567") and then
// one at 1, giving "1,234,567"; numbers of three digits or fewer are returned unchanged.
QString GroupThousands(qint64 value)
{
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

} // namespace

// The folder icon comes from the desktop theme when it has "folder", else from the style's
// directory icon; it is looked up once and shared by the parent row and every folder row.
FtpListModel::FtpListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_folderIcon(QIcon::fromTheme(
          QStringLiteral("folder"), QApplication::style()->standardIcon(QStyle::SP_DirIcon)))
{
}

// An out-of-range column gives an empty caption; ColumnWidth and ColumnSort likewise give 0 and
// stNone instead of reading past their tables.
QString FtpListModel::ColumnCaption(int column)
{
    return column >= 0 && column < ColCount ? QString::fromLatin1(Captions[column]) : QString();
}

int FtpListModel::ColumnWidth(int column)
{
    return column >= 0 && column < ColCount ? Widths[column] : 0;
}

TMFtpSortBase FtpListModel::ColumnSort(int column)
{
    return column >= 0 && column < ColCount ? Sorts[column] : stNone;
}

QString FtpListModel::SizeText(const QString &size)
{
    // Trimmed first, so " 0 " also counts as the literal zero.
    const QString text = size.trimmed();
    if (text == QLatin1String("0"))
        return QStringLiteral("0KB");
    const qint64 bytes = TMFtpFileInfoList::SizeValue(text);
    // A size the server did not give as a number is unknown, not one kilobyte.
    if (bytes < 0)
        return QString();
    // Rounds to the nearest kilobyte: 1536 bytes gives (1536+512)/1024 = 2, shown as "2KB", and
    // 1,500,000 bytes gives 1465, shown as "1,465KB". A size that rounds to 0 is shown as "1KB";
    // only the exact text "0" reads "0KB".
    const qint64 kilobytes = (bytes + 512) / 1024;
    return kilobytes == 0 ? QStringLiteral("1KB") : GroupThousands(kilobytes) + QLatin1String("KB");
}

// Copies descriptions by name from the component's current lists into the existing rows, without a
// reset or a re-sort, so order and selection survive. Folders are matched only against folders and
// files only against files. same turns false when any model row's name is missing from the
// component's list, and that row keeps its old description; names the component has but the model
// lacks do not affect the result.
bool FtpListModel::RefreshDescriptions(TMFtp *client)
{
    if (!client)
        return false;
    bool same = true;
    auto take = [&same](const TMFtpFileInfoList &from, TMFtpFileInfoList &into) {
        // With duplicate names in from, the last description wins, because insert replaces the
        // earlier entry.
        QHash<QString, QString> described;
        described.reserve(from.Count());
        for (int row = 0; row < from.Count(); ++row)
            described.insert(from.Name(row), from.Description(row));
        for (int row = 0; row < into.Count(); ++row) {
            const auto found = described.constFind(into.Name(row));
            if (found == described.cend())
                same = false;
            else
                into.SetField(row, TMFtpFileInfoList::colDescription, found.value());
        }
    };
    take(client->CurrentFolders(), m_folders);
    take(client->CurrentFiles(), m_files);
    // Only the Description column is announced as changed, and only when rows exist, since
    // index(-1, ...) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, ColDescription), index(rowCount() - 1, ColDescription));
    return same;
}

// Child indexes have no rows. The count is the parent row (0 or 1) plus both lists.
int FtpListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return (m_parentRow ? 1 : 0) + m_folders.Count() + m_files.Count();
}

int FtpListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

// Example with a parent row and two folders: row 0 is the parent, rows 1 and 2 are folders and row
// 3 is the first file.
FtpListModel::RowKind FtpListModel::KindOf(int row) const
{
    if (m_parentRow && row == 0)
        return RowKind::Parent;
    return row - (m_parentRow ? 1 : 0) < m_folders.Count() ? RowKind::Folder : RowKind::File;
}

QString FtpListModel::Caption(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    // i is the position after the parent row; files subtract the folder count again, so in the
    // example above row 3 reads m_files.Name(0).
    const int i = row - (m_parentRow ? 1 : 0);
    switch (KindOf(row)) {
    case RowKind::Parent:
        return QStringLiteral("Parent Directory");
    case RowKind::Folder:
        return m_folders.Name(i);
    case RowKind::File:
        return m_files.Name(i - m_folders.Count());
    }
    return QString();
}

QString FtpListModel::Cell(const TMFtpFileInfoList &list, int i, int column, bool folder) const
{
    switch (column) {
    case ColName:
        return VisibleName(list.Name(i));
    case ColSize:
        // Folders show no size.
        return folder ? QString() : SizeText(list.Size(i));
    case ColType: {
        if (folder)
            return QStringLiteral("File Folder");
        // The type name is cached by the lower-cased extension, dot included, so "A.TXT" and
        // "b.txt" share the key ".txt" and a name without a dot uses the empty key. The first row
        // seen for an extension decides the name shown for all later ones, and neither Clear nor
        // Rebuild empties this cache.
        const QString name = list.Name(i);
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
        auto known = m_typeNames.constFind(extension);
        if (known == m_typeNames.cend())
            known = m_typeNames.insert(extension, list.TypeName(i));
        return *known;
    }
    case ColModified:
        return list.DateTime(i);
    case ColAttributes:
        return list.Attrib(i);
    case ColOwner:
        return VisibleName(list.Owner(i));
    case ColGroup:
        return VisibleName(list.Group(i));
    case ColDescription:
        return VisibleName(list.Description(i));
    }
    return QString();
}

QIcon FtpListModel::FileIcon(const QString &name) const
{
    // One MIME database serves every model; matching is by extension because only the name is
    // passed in.
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Icons are cached by MIME type name, so all files of one type share one lookup. On a miss the
    // code tries the type's icon, then its generic icon, then the style's plain file icon.
    auto known = m_iconsByType.constFind(type.name());
    if (known != m_iconsByType.cend())
        return *known;
    QIcon icon = QIcon::fromTheme(type.iconName(),
        QIcon::fromTheme(
            type.genericIconName(), QApplication::style()->standardIcon(QStyle::SP_FileIcon)));
    m_iconsByType.insert(type.name(), icon);
    return icon;
}

QVariant FtpListModel::data(const QModelIndex &index, int role) const
{
    // A row at or past rowCount, such as a stale index after a reset, gives an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const RowKind kind = KindOf(row);
    const int i = row - (m_parentRow ? 1 : 0);
    switch (role) {
    case Qt::DisplayRole:
        if (kind == RowKind::Parent)
            return index.column() == ColName ? Caption(row) : QString();
        if (kind == RowKind::Folder)
            return Cell(m_folders, i, index.column(), true);
        return Cell(m_files, i - m_folders.Count(), index.column(), false);
    case Qt::DecorationRole:
        if (index.column() != ColName)
            return {};
        // Folders and the parent row share the folder icon; files get theirs by the MIME type of
        // their caption.
        return kind == RowKind::File ? FileIcon(Caption(row)) : m_folderIcon;
    case Qt::TextAlignmentRole:
        // Sizes are right aligned, matching the alignment headerData gives the Size header.
        if (index.column() == ColSize)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant FtpListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return ColumnCaption(section);
    if (role == Qt::TextAlignmentRole && section == ColSize)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void FtpListModel::Clear()
{
    // Besides the lists, drops the type-ahead names and the parent row, so rowCount becomes 0.
    beginResetModel();
    m_folders.Clear();
    m_files.Clear();
    m_upperNames.clear();
    m_parentRow = false;
    endResetModel();
}

void FtpListModel::Rebuild(
    TMFtp *client, const QStringList &masks, TMFtpSortBase sort, bool ascending)
{
    if (!client) {
        Clear();
        return;
    }
    beginResetModel();
    m_folders.CopyFrom(client->CurrentFolders());
    m_files.Clear();
    const TMFtpFileInfoList &files = client->CurrentFiles();
    if (masks.isEmpty()) {
        m_files.CopyFrom(files);
    } else {
        // A file is taken once, by the first mask it matches, whatever the others say.
        std::vector<bool> taken(std::size_t(files.Count()), false);
        MFtpFileInfo info;
        // Masks are tried in order, so with "*.txt" and "a*" the file "a.txt" is taken once, by
        // "*.txt". The final order comes from the sort below, not from mask order.
        for (const QString &mask : masks) {
            for (int i = 0; i < files.Count(); ++i) {
                if (taken[std::size_t(i)] || !WildcardMatch(mask, files.Name(i)))
                    continue;
                taken[std::size_t(i)] = true;
                files.GetInfo(i, info);
                m_files.AddInfo(info);
            }
        }
    }
    // Folders and files are sorted separately with the same key, so folders always come before
    // files.
    const int key = ListSortKey(sort);
    m_folders.Sort(key, ascending);
    m_files.Sort(key, ascending);
    // The upper-case names are rebuilt after sorting, so each position matches its row minus the
    // parent offset; FindCaption depends on this.
    m_upperNames.clear();
    m_upperNames.reserve(m_folders.Count() + m_files.Count());
    for (int i = 0; i < m_folders.Count(); ++i)
        m_upperNames << VisibleName(m_folders.Name(i)).toUpper();
    for (int i = 0; i < m_files.Count(); ++i)
        m_upperNames << VisibleName(m_files.Name(i)).toUpper();
    // A component that has no folder yet has nothing to go up to either.
    const QString &folder = client->CurrentDirectory();
    m_parentRow = !folder.isEmpty() && folder != QLatin1String("/");
    endResetModel();
}

// Works on positions in m_upperNames shifted by the parent row. With a parent row, start 5 begins
// at name 4, and a hit at name 6 returns row 7. Because start is clamped into range, the parent
// row is never a result. The search runs from start to the end and then, when wrap is set, from
// the top to just before start.
int FtpListModel::FindCaption(const QString &text, int start, bool wrap) const
{
    if (text.isEmpty() || m_upperNames.isEmpty())
        return -1;
    const QString wanted = text.toUpper();
    const int offset = m_parentRow ? 1 : 0;
    const int count = int(m_upperNames.size());
    const int first = std::clamp(start - offset, 0, count);
    for (int i = first; i < count; ++i)
        if (m_upperNames[i].startsWith(wanted))
            return i + offset;
    if (wrap)
        for (int i = 0; i < first; ++i)
            if (m_upperNames[i].startsWith(wanted))
                return i + offset;
    return -1;
}

} // namespace qd
