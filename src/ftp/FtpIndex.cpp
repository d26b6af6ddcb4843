#include "ftp/FtpIndex.h"

#include "ftp/FtpFileInfoList.h"

#include <QHash>
#include <QStringList>

namespace qd {

namespace {

const QString separatorRule(78, QLatin1Char('-'));
const QString twoLineEnd(78, QLatin1Char('*'));

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= ' ' || c.unicode() == 0x7f;
}

// Leading and trailing blanks and control characters removed.
QString trimmed(QStringView text)
{
    while (!text.isEmpty() && isBlankOrControl(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlankOrControl(text.back()))
        text.chop(1);
    return text.toString();
}

// Characters from..to (1-based, inclusive) of a line; to 0: to the end.
QString columns(const QString &line, int from, int to = 0)
{
    return trimmed(
        to ? QStringView(line).mid(from - 1, to - from + 1) : QStringView(line).mid(from - 1));
}

// A listing with its rows by name, looked up once per index line: index files of large archives
// name tens of thousands of entries.
struct Listing {
    explicit Listing(TMFtpFileInfoList &entries)
        : list(entries)
    {
        rows.reserve(entries.Count());
        for (int row = entries.Count() - 1; row >= 0; --row)
            rows.insert(entries.Name(row), row); // the first row of a name wins
    }
    TMFtpFileInfoList &list;
    QHash<QString, int> rows;
};

void describe(Listing &listing, const QString &name, const QString &description)
{
    if (name.isEmpty())
        return;
    const auto found = listing.rows.constFind(name);
    if (found != listing.rows.cend())
        listing.list.SetField(found.value(), TMFtpFileInfoList::colDescription,
            description.left(MaxIndexDescriptionLength));
}

void describeInBoth(
    Listing &folders, Listing &files, const QString &name, const QString &description)
{
    describe(folders, name, description);
    describe(files, name, description);
}

void readSeparatorLayout(const QStringList &lines, Listing &folders, Listing &files)
{
    qsizetype start = -1;
    for (qsizetype i = 1; i < lines.size() && start < 0; ++i) {
        if (lines[i] == separatorRule)
            start = i + 1;
    }
    if (start < 0)
        return;
    for (qsizetype i = start; i < lines.size(); ++i) {
        const QString line = trimmed(lines[i]);
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        QString name = line.left(space);
        const QString description = trimmed(QStringView(line).mid(space + 1));
        if (name.endsWith(QLatin1Char('/'))) {
            name.chop(1);
            describe(folders, name, description);
        } else {
            describe(files, name, description);
        }
    }
}

void readDefaultLayout(const QStringList &lines, Listing &folders, Listing &files)
{
    for (const QString &raw : lines) {
        QString line = trimmed(raw);
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        QString name;
        qsizetype descriptionStart = -1;
        if (line.startsWith(QLatin1Char('"'))) {
            const qsizetype close = line.indexOf(QLatin1Char('"'), 1);
            if (close < 0)
                continue;
            name = trimmed(QStringView(line).mid(1, close - 1));
            descriptionStart = close + 1;
        } else {
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            if (space < 0)
                continue;
            name = line.left(space);
            descriptionStart = space + 1;
        }
        describeInBoth(folders, files, name, trimmed(QStringView(line).mid(descriptionStart)));
    }
}

} // namespace

bool ParseIndexFile(const QString &text, TMFtpFileInfoList &folderList, TMFtpFileInfoList &fileList)
{
    folderList.ClearColumn(TMFtpFileInfoList::colDescription);
    fileList.ClearColumn(TMFtpFileInfoList::colDescription);
    if (text.size() > MaxIndexTextLength)
        return false;
    Listing folders(folderList), files(fileList);

    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }

    const qsizetype count = lines.size();
    if (count >= 2 && lines[0].contains(QLatin1String("do not edit by hand!"))
        && lines[0].toLower().contains(QLatin1String("keeper"))) {
        readSeparatorLayout(lines, folders, files);
    } else if (count >= 2
        && lines[1]
            == QLatin1String("Some files may have been added or deleted since that date.  See")) {
        for (qsizetype i = 9; i < count; ++i)
            describeInBoth(folders, files, columns(lines[i], 1, 13), columns(lines[i], 34));
    } else if (count >= 2 && lines[1] == TwoLineIndexBanner) {
        for (qsizetype i = 22; i + 1 < count && lines[i] != twoLineEnd; i += 2)
            describeInBoth(folders, files, columns(lines[i], 1, 13), trimmed(lines[i + 1]));
    } else if (count >= 3
        && lines[2] == QLatin1String("File     Ext     Size   Date     Time   Description")) {
        for (qsizetype i = 4; i < count; ++i) {
            const QString base = columns(lines[i], 1, 8);
            const QString extension = columns(lines[i], 10, 12);
            if (base.isEmpty())
                continue;
            const QString name = extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
            describeInBoth(folders, files, name, columns(lines[i], 41));
        }
    } else {
        readDefaultLayout(lines, folders, files);
    }
    return true;
}

} // namespace qd
