#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace qd {

// One entry's texts, as the listing views and the index reader pass them around. Other3 is not
// read or written by GetInfo and AddInfo.
struct MFtpFileInfo {
    QString Attrib;
    QString DateTime;
    QString Other3;
    QString Description;
    QString Name;
    QString Size;
    QString SymbolLink;
    QString Owner;
    QString Group;
};

// The entries of one remote folder listing (its folders or its files) as nine parallel columns of
// text. Every column always has Count() rows. Each row also keeps the moment its date text stands
// for, which the date sort compares.
class TMFtpFileInfoList {
public:
    // Column numbers of SetField and ClearColumn.
    enum Column {
        colFileType = 0, // the date sort's key, else empty
        colAttrib = 1,
        colDateTime = 2,
        colSize = 3,
        colSymbolLink = 4,
        colDescription = 5,
        colName = 6,
        colOwner = 7,
        colGroup = 8,
    };
    static constexpr int ColumnCount = 9;

    // Sort keys of Sort.
    enum SortKey {
        sortAttrib = 0,
        sortDate = 1,
        sortSize = 2,
        sortNone = 3,
        sortDescription = 4,
        sortName = 5,
        sortOwner = 6,
        sortGroup = 7,
        sortTypeName = 8,
    };

    // A type name is cut to this many characters.
    static constexpr int MaxTypeNameLength = 80;

    int Count() const { return int(m_stamps.size()); }

    void Add(const QString &Name, const QString &Attrib, const QString &DateTime,
        const QString &Size, const QString &SymbolLink, const QString &Owner, const QString &Group,
        const QString &Description);
    void AddInfo(const MFtpFileInfo &info);
    void Clear();
    void CopyFrom(const TMFtpFileInfoList &source);
    // Fills every field but Other3 from row index.
    void GetInfo(int index, MFtpFileInfo &info) const;
    // Rows or columns out of range are ignored.
    void SetField(int row, int column, const QString &text);
    void ClearColumn(int column);
    void Exchange(int i, int j);
    // The first row whose name is exactly name (case matters: remote names differ by case);
    // -1 when none.
    int IndexOf(const QString &name) const;

    // Column getters by row; an empty text for a row out of range.
    QString Field(int row, int column) const;
    QString Name(int row) const { return Field(row, colName); }
    QString Attrib(int row) const { return Field(row, colAttrib); }
    QString DateTime(int row) const { return Field(row, colDateTime); }
    QString SortKeyText(int row) const { return Field(row, colFileType); }
    QString Description(int row) const { return Field(row, colDescription); }
    QString Size(int row) const { return Field(row, colSize); }
    QString SymbolLink(int row) const { return Field(row, colSymbolLink); }
    QString Owner(int row) const { return Field(row, colOwner); }
    QString Group(int row) const { return Field(row, colGroup); }
    // The desktop's name for the type of file the entry's name suggests (by its extension).
    QString TypeName(int row) const;
    // The moment the row's date text stands for; invalid when it cannot be read.
    QDateTime Stamp(int row) const;

    // Reorders the rows by the key's column (sortNone leaves them); only with more than one row.
    // Texts compare by CompareNoCase, sizes as 64-bit numbers, dates by their moment. Rows of
    // equal keys keep their order in either direction.
    void Sort(int key, bool Ascending);

    // The size text as a number; -1 when it is not one (such rows sort before every size).
    static qint64 SizeValue(const QString &size);

private:
    bool validRow(int row) const { return row >= 0 && row < Count(); }

    std::array<QStringList, ColumnCount> m_columns;
    QList<QDateTime> m_stamps;
};

// The desktop's type name for a file name, by its extension alone, cut to 80 characters.
QString FileTypeName(const QString &fileName);

} // namespace qd
