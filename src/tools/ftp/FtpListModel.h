#pragma once

#include "ftp/FtpFileInfoList.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QStringList>

namespace qd {

class TMFtp;

enum TMFtpSortBase {
    stNone,
    stName,
    stSize,
    stFileType,
    stDateTime,
    stAttrib,
    stOwner,
    stGroup,
    stDescription,
    stSymbolLink,
};

// The rows of a remote folder as a table: an optional parent row first, then the folders, then
// the files, each list sorted on its own. Rows are produced on demand from the model's own
// copies of the component's lists, so a listing of any size costs one row count, not one item
// per cell.
class FtpListModel : public QAbstractTableModel {
public:
    enum Col {
        ColName,
        ColSize,
        ColType,
        ColModified,
        ColAttributes,
        ColOwner,
        ColGroup,
        ColDescription,
        ColCount
    };
    enum class RowKind { Parent, Folder, File };

    explicit FtpListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Copies the folders and the files matching any mask (all files without masks), sorts both
    // and decides on the parent row. With no component the model is empty.
    void Rebuild(TMFtp *client, const QStringList &masks, TMFtpSortBase sort, bool ascending);
    void Clear();
    // Takes the component's descriptions into the rows as they stand (order and selection
    // stay); false when the model no longer lists what the component does.
    bool RefreshDescriptions(TMFtp *client);

    bool HasParentRow() const { return m_parentRow; }
    RowKind KindOf(int row) const;
    QString Caption(int row) const;
    // The first row from start (wrapping to the top when asked, up to start) whose name begins
    // with text, ignoring case; -1 when none. The parent row is never found.
    int FindCaption(const QString &text, int start, bool wrap) const;

    const TMFtpFileInfoList &Folders() const { return m_folders; }
    const TMFtpFileInfoList &Files() const { return m_files; }

    // "#,##KB" of the size in bytes, "1KB" below 512 bytes, "0KB" for the text "0".
    static QString SizeText(const QString &size);
    static QString ColumnCaption(int column);
    static int ColumnWidth(int column);
    static TMFtpSortBase ColumnSort(int column);

private:
    QIcon FileIcon(const QString &name) const;
    QString Cell(const TMFtpFileInfoList &list, int index, int column, bool folder) const;

    TMFtpFileInfoList m_folders, m_files;
    QStringList m_upperNames; // folders then files, for type-ahead
    bool m_parentRow = false;
    QIcon m_folderIcon;
    mutable QHash<QString, QIcon> m_iconsByType;
    mutable QHash<QString, QString> m_typeNames;
};

} // namespace qd
